#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once in a
# normal build, once with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWEBBREVIX_SANITIZE=ON \
  -DWEBBREVIX_BENCH=OFF
cmake --build build-asan -j "$jobs"

# The fuzz target needs clang's libFuzzer.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWEBBREVIX_FUZZ=ON -DWEBBREVIX_TESTS=OFF -DWEBBREVIX_BENCH=OFF
cmake --build build-fuzz -j "$jobs" --target pipeline_fuzz

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

echo "== sanitizer build =="
ctest --test-dir build-asan --output-on-failure -j "$jobs"
echo "== fuzzing the pipeline for 60 seconds =="
fuzz_dir=$(mktemp -d)
trap 'rm -rf "$fuzz_dir"' EXIT
mkdir "$fuzz_dir/corpus"
fuzz_status=0
build-fuzz/bin/pipeline_fuzz -max_total_time=60 -timeout=10 -max_len=16384 \
  -dict=tests/fuzz/html.dict -print_final_stats=1 "$fuzz_dir/corpus" tests/fuzz/seeds \
  >"$fuzz_dir/log" 2>&1 || fuzz_status=$?
if [ "$fuzz_status" -ne 0 ]; then
  tail -n 60 "$fuzz_dir/log"
  echo "the fuzz target failed (exit $fuzz_status)"
  exit 1
fi
grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$fuzz_dir/log"

echo "== release build =="
ctest --test-dir build --output-on-failure -j "$jobs"
