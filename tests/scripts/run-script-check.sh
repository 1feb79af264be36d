#!/usr/bin/env bash
# Compresses the script fixtures and the real-page corpus with the maximum
# preset and checks that every SCRIPT block that was valid JavaScript still
# is, and is still the same program (script-check.mjs). Needs Node.js and the
# checker's npm package (./scripts/install-deps.sh installs them); fetches the
# corpus first when it is missing.
#
#   run-script-check.sh [--driver PATH] [script-check.mjs options] [SOURCE...]
#
# Without a SOURCE it checks fixtures/ and the corpus.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
driver=${BREVIX_DRIVER:-$repo/build/bin/brevix_driver}
args=()
sources=()
while [ $# -gt 0 ]; do
  case "$1" in
    --driver) driver=$2; shift 2 ;;
    --preset | --option | --max | --show) args+=("$1" "$2"); shift 2 ;;
    *) sources+=("$1"); shift ;;
  esac
done
[ -x "$driver" ] || { echo "run-script-check: no driver at $driver (build brevix_driver)" >&2; exit 2; }
missing=()
command -v node >/dev/null || missing+=(Node.js)
# npm ci rewrites node_modules/.package-lock.json, so an older one means the
# lock file changed since the last install.
[ "$here/node_modules/.package-lock.json" -nt "$here/package-lock.json" ] ||
  missing+=("the npm packages of tests/scripts")
if [ ${#missing[@]} -gt 0 ]; then
  list=$(printf '%s, ' "${missing[@]}")
  echo "run-script-check: missing or out of date: ${list%, }; run ./scripts/install-deps.sh" >&2
  exit 2
fi
if [ ${#sources[@]} -eq 0 ]; then
  export WEBBREVIX_CORPUS=${WEBBREVIX_CORPUS:-${XDG_CACHE_HOME:-$HOME/.cache}/webbrevix-corpus}
  "$repo/scripts/fetch-corpus.sh" >/dev/null
  sources=("$here/fixtures" "$WEBBREVIX_CORPUS")
fi
exec node "$here/script-check.mjs" --driver "$driver" "${args[@]}" "${sources[@]}"
