#!/usr/bin/env bash
# Renders the hand-written pages of fixtures/ before and after compression
# with the safe preset and with the maximum preset without its visible
# trade-offs, in Debian's Chromium (render-check.mjs); every page must render
# the same. The pages exercise style sheets that change what whitespace,
# block tags, attributes or element types mean. The sheets and pictures
# beside them (all files but the pages) stand beside every compressed copy
# too, so a page that links a sheet finds it there, or misses it, as in the
# original folder.
#
#   run-fixture-check.sh [--driver PATH] [--jobs N] [--no-selftest]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
fixtures=$here/fixtures

driver=${BREVIX_DRIVER:-$repo/build/bin/brevix_driver}
jobs=""
selftest=1

usage() {
  sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

while [ $# -gt 0 ]; do
  case "$1" in
    --driver) driver=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --no-selftest) selftest=0; shift ;;
    *) usage ;;
  esac
done
[ -x "$driver" ] || { echo "run-fixture-check: no driver at $driver (build brevix_driver)" >&2; exit 2; }

missing=()
[ -x /usr/bin/chromium ] || missing+=("Chromium (/usr/bin/chromium)")
command -v node >/dev/null || missing+=(Node.js)
[ "$here/node_modules/.package-lock.json" -nt "$here/package-lock.json" ] ||
  missing+=("the npm packages of tests/render")
if [ ${#missing[@]} -gt 0 ]; then
  list=$(printf '%s, ' "${missing[@]}")
  echo "run-fixture-check: missing or out of date: ${list%, }; run ./scripts/install-deps.sh" >&2
  exit 2
fi

checker=(node "$here/render-check.mjs")
[ -n "$jobs" ] && checker+=(--jobs "$jobs")
if [ "$selftest" -eq 1 ]; then
  echo "== render check self-test =="
  "${checker[@]}" --selftest
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "label|preset|options", the options as KEY=VALUE joined by "+".
runs=("preset safe|safe|"
  "maximum without trade-offs|maximum|ADDRESSToI=0+NoDTD=0+StripNonHTML=0+StandardizeChars=4+MSNSOnly=0")

echo "== compressing $(find "$fixtures" -maxdepth 1 -name '*.html' | wc -l) pages =="
sets=()
i=0
for run in "${runs[@]}"; do
  IFS='|' read -r label run_preset run_options <<<"$run"
  args=(--preset "$run_preset")
  if [ -n "$run_options" ]; then
    IFS='+' read -r -a opts <<<"$run_options"
    for o in "${opts[@]}"; do args+=(--option "$o"); done
  fi
  out=$work/out-$i
  "$driver" "${args[@]}" "$fixtures" "$out" >"$work/driver-$i.log"
  echo "[$label] $(tail -n 1 "$work/driver-$i.log")"
  # Every page must come back compressed; the other files are no pages.
  if awk -F'\t' '$1 ~ /\.html$/ && $4 != 0 { print "  code " $4 ": " $1; bad = 1 } END { exit !bad }' \
    "$work/driver-$i.log"; then
    echo "run-fixture-check: a page was not compressed" >&2
    exit 1
  fi
  find "$fixtures" -maxdepth 1 -type f ! -name '*.html' -exec cp {} "$out/" \;
  sets+=(--set "$label" "$out")
  i=$((i + 1))
done

echo "== rendering =="
"${checker[@]}" --orig "$fixtures" "${sets[@]}" --expect-clean
