#!/usr/bin/env bash
# Installs what building, running and testing need, when missing: the Debian
# packages, then the npm packages of the render check, the script check and
# the benchmarks. Tests only check for these; they never install.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  g++ cmake ninja-build pkg-config binutils
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  qt6-base-dev libzip-dev
  # The render check's browser, and what the program needs without a screen.
  chromium fonts-dejavu-core xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The render and script checks run Node.js; a machine may have it from
# elsewhere than Debian's package, and then its own npm, which Debian's
# would clash with.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  # Another apt (an unattended upgrade, a second run) may hold a lock for a
  # while; both steps wait for it rather than fail.
  scripts/apt-update.sh
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends \
    "${missing[@]}"
fi

for dir in tests/render tests/scripts bench; do
  # The lock keeps two runs at once from installing over each other. npm ci
  # rewrites node_modules/.package-lock.json, so an older one means the lock
  # file changed since the last install.
  (
    flock 9
    if [ ! "$dir/node_modules/.package-lock.json" -nt "$dir/package-lock.json" ]; then
      echo "npm ci in $dir"
      (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    fi
  ) 9<"$dir/package.json"
done
