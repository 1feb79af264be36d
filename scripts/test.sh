#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once in a
# normal build, once with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
# The render and script tests read the corpus. Fetched here, before ctest
# starts them side by side, so no test reaches for apt.
./scripts/fetch-corpus.sh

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

# Root reads and writes past permission bits: the cases that need those
# bits to hold for an ordinary user (an unreadable file, a folder without
# write access) skip under root, and CI runs as root; a file without any
# write bit is read-only to root too, so those cases run under root as well.
# Run them all again as nobody, from copies of the test programs (the work tree may be closed to
# others) and with their temporary folders and test home where nobody may
# write. A new case of that kind joins this list: "program:Suite.Case" (for a
# Qt Test program "program:Class.function", which runs all its rows).
unprivileged_cases=(
  "platform_tests:ReplaceFileTest.AFileWithoutAWriteBitIsReadOnlyForEveryone"
  "shared_tests:FileSizeOfTest.UnreadableFileGivesMinusOneAndKeepsItsMode"
  "shared_tests:ReadDocumentFileTest.ExistingButUnreadableGivesMinus8"
  "shared_tests:WriteDocumentFileTest.FolderWithoutWriteAccessKeepsTheOldOutput"
  "shared_tests:WriteDocumentFileTest.ReadOnlyOutputGivesMinus9AndKeepsItsBytes"
  "engine_tests:PipelineTest.UnreadableDocumentIsLoggedLikeAMissingOne"
  "engine_tests:ReportTest.ReadOnlyReportIsKeptAndFails"
  "file_services_test:FileServicesTest.undoKeepsADocumentTheUserMayNotWrite"
  "file_services_test:FileServicesTest.failedCopyKeepsTheOldDestination"
  "file_services_test:FileServicesTest.deleteTreeOfAFolderItCannotSeeFails"
  "file_services_test:FileServicesTest.undoReportsABackupItCouldNotRemove"
  "single_file_job_test:SingleFileJobTest.readOnlyDocumentIsLeftAsItWas"
  "batch_job_test:BatchJobTest.documentTheEngineCouldNotWriteCountsAsAnError"
  "asp_assistant_test:AspAssistantTest.readOnlyPageIsNeverReplaced"
  "files_list_builder_test:FilesListBuilderTest.saveReplacesTheListAsTheOldOneWas"
  "zip_repack_test:ZipRepackTest.readOnlyFolderLeavesTheArchive"
  "zip_repack_test:ZipRepackTest.readOnlyArchiveIsLeftAsItWas"
)
run_unprivileged_cases() {
  local build=$1
  if [ "$(id -u)" -ne 0 ]; then return 0; fi
  if ! id nobody >/dev/null 2>&1; then
    echo "no user nobody: the permission cases stayed skipped under root"
    return 0
  fi
  echo "== permission cases as nobody ($build) =="
  local work
  work=$(mktemp -d)
  chmod 755 "$work"
  mkdir "$work/bin" "$work/home"
  cp "$build"/bin/*.so* "$work/bin/"
  mkdir -p "$work/home/tmp" "$work/home/program" "$work/home/config"
  chown -R nobody:"$(id -gn nobody)" "$work/home"
  local as_nobody=(setpriv --reuid=nobody --regid="$(id -gn nobody)" --clear-groups)
  if ! "${as_nobody[@]}" test -w "$work/home/tmp" -a -x "$work/bin"; then
    echo "nobody cannot reach $work (under TMPDIR); the permission cases cannot run"
    rm -rf "$work"
    return 1
  fi
  local status=0 program filter count log name
  local cases=()
  for program in $(printf '%s\n' "${unprivileged_cases[@]}" | cut -d: -f1 | sort -u); do
    mapfile -t cases < <(printf '%s\n' "${unprivileged_cases[@]}" | sed -n "s/^$program://p")
    filter=$(printf '%s\n' "${cases[@]}" | paste -sd:)
    count=${#cases[@]}
    cp "$build/bin/$program" "$work/bin/"
    log=$work/$program.log
    local run=("${as_nobody[@]}" env HOME="$work/home" TMPDIR="$work/home/tmp"
      WEBBREVIX_PROGRAM_DIR="$work/home/program/"
      WEBBREVIX_REGISTRY="$work/home/registry.reg" XDG_CONFIG_HOME="$work/home/config"
      XDG_RUNTIME_DIR="$work/home/tmp" QT_QPA_PLATFORM=offscreen "$work/bin/$program")
    # A case that was renamed away or skipped again would pass unseen.
    if readelf -d "$work/bin/$program" | grep -q 'libQt6Test'; then
      "${run[@]}" "${cases[@]#*.}" >"$log" 2>&1 || status=1
      grep -q '^Totals: [0-9]* passed, 0 failed, 0 skipped' "$log" || status=1
      for name in "${cases[@]}"; do
        grep -q "^PASS   : ${name%%.*}::${name#*.}(" "$log" || status=1
      done
    else
      "${run[@]}" --gtest_filter="$filter" >"$log" 2>&1 || status=1
      if ! grep -q "^\[  PASSED  \] $count test" "$log" || grep -q '^\[  SKIPPED \]' "$log"; then
        status=1
      fi
    fi
    if [ "$status" -ne 0 ]; then
      cat "$log"
      echo "$program: the permission cases failed as nobody (expected $count to run and pass)"
      break
    fi
    echo "$program: $(grep -E '^(\[  PASSED  \]|Totals:)' "$log")"
  done
  rm -rf "$work"
  return "$status"
}

echo "== sanitizer build =="
ctest --test-dir build-asan --output-on-failure -j "$jobs"
run_unprivileged_cases build-asan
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
run_unprivileged_cases build
