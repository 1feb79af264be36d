#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the program on the
# user's display.
set -euo pipefail
started_in=$PWD
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"

program=$(realpath --relative-to="$started_in" build/bin/WebBrevix)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); to start it under Xvfb: xvfb-run -a $program" >&2
  exit 1
fi
exec build/bin/WebBrevix "$@"
