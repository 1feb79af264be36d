#!/usr/bin/env bash
# Compresses the script fixtures and the real-page corpus with the maximum
# preset and checks that every SCRIPT block that was valid JavaScript still
# is, and is still the same program (script-check.mjs). Installs the
# checker's npm package and fetches the corpus first when they are missing.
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
command -v node >/dev/null || { echo "run-script-check: node is missing" >&2; exit 2; }

if [ ! "$here/node_modules/.package-lock.json" -nt "$here/package-lock.json" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi
if [ ${#sources[@]} -eq 0 ]; then
  export WEBBREVIX_CORPUS=${WEBBREVIX_CORPUS:-${XDG_CACHE_HOME:-$HOME/.cache}/webbrevix-corpus}
  "$repo/scripts/fetch-corpus.sh" >/dev/null
  sources=("$here/fixtures" "$WEBBREVIX_CORPUS")
fi
exec node "$here/script-check.mjs" --driver "$driver" "${args[@]}" "${sources[@]}"
