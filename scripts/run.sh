#!/usr/bin/env bash
# Installs what is missing and builds the engine library. The desktop program
# is not part of the tree yet, so this says what it built instead of starting it.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"

echo
echo "Built:"
echo "  engine library   $(pwd)/build/bin/libWebBrevix.so"
echo "  platform library $(pwd)/build/bin/libwbplatform.so"
echo "Exported functions: $(nm -D --defined-only build/bin/libWebBrevix.so | grep -c ' T ')"
