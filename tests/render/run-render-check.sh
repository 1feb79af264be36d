#!/usr/bin/env bash
# Compresses the real-page corpus with brevix_driver and renders originals
# and copies in Debian's Chromium (render-check.mjs). Needs Chromium, Node.js
# and the checker's npm packages (./scripts/install-deps.sh installs them);
# fetches the corpus first when it is missing (scripts/fetch-corpus.sh).
#
#   run-render-check.sh [--driver PATH] --preset safe|maximum|off [--option KEY[=VALUE]]...
#                       [--sample N] [--expect-clean]
#   run-render-check.sh [--driver PATH] --options-table [--sample N] [--expect-clean]
#   run-render-check.sh [--driver PATH] --compress-only
# Common: --jobs N (pages at once), --no-selftest.
#
# --sample N takes every (count/N)th page of the sorted corpus, N pages in
# all, so the same pages come back on every run. --options-table compresses
# the sample once per engine option alone (on the "off" preset), once per
# preset and once for the maximum preset without its visible trade-offs, and
# prints one table; with --expect-clean, every run but the trade-offs must
# render the same. --compress-only runs the safe and maximum presets over
# the corpus without rendering: for sanitiser builds, where a crash is what
# counts. The checker's self-test runs before any rendering.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

driver=${BREVIX_DRIVER:-$repo/build/bin/brevix_driver}
preset=""
options=()
sample=0
expect_clean=0
mode=preset
selftest=1
jobs=""

usage() {
  sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

while [ $# -gt 0 ]; do
  case "$1" in
    --driver) driver=$2; shift 2 ;;
    --preset) preset=$2; shift 2 ;;
    --option) options+=("$2"); shift 2 ;;
    --sample) sample=$2; shift 2 ;;
    --expect-clean) expect_clean=1; shift ;;
    --options-table) mode=table; shift ;;
    --compress-only) mode=compress; shift ;;
    --jobs) jobs=$2; shift 2 ;;
    --no-selftest) selftest=0; shift ;;
    *) usage ;;
  esac
done
case "$mode" in
  preset) case "$preset" in safe | maximum | off) ;; *) usage ;; esac ;;
  table)
    [ -z "$preset" ] && [ ${#options[@]} -eq 0 ] || usage
    [ "$sample" -gt 0 ] || sample=100
    ;;
  compress) [ -z "$preset" ] && [ ${#options[@]} -eq 0 ] || usage ;;
esac
[[ "$sample" =~ ^[0-9]+$ ]] || usage
[ -x "$driver" ] || { echo "run-render-check: no driver at $driver (build brevix_driver)" >&2; exit 2; }

# --- What the check needs ----------------------------------------------------

if [ "$mode" != compress ]; then
  missing=()
  [ -x /usr/bin/chromium ] || missing+=("Chromium (/usr/bin/chromium)")
  command -v node >/dev/null || missing+=(Node.js)
  # npm ci rewrites node_modules/.package-lock.json, so an older one means
  # the lock file changed since the last install.
  [ "$here/node_modules/.package-lock.json" -nt "$here/package-lock.json" ] ||
    missing+=("the npm packages of tests/render")
  if [ ${#missing[@]} -gt 0 ]; then
    list=$(printf '%s, ' "${missing[@]}")
    echo "run-render-check: missing or out of date: ${list%, }; run ./scripts/install-deps.sh" >&2
    exit 2
  fi
fi

export WEBBREVIX_CORPUS=${WEBBREVIX_CORPUS:-${XDG_CACHE_HOME:-$HOME/.cache}/webbrevix-corpus}
"$repo/scripts/fetch-corpus.sh"

checker=(node "$here/render-check.mjs")
[ -n "$jobs" ] && checker+=(--jobs "$jobs")

if [ "$mode" != compress ] && [ "$selftest" -eq 1 ]; then
  echo "== render check self-test =="
  "${checker[@]}" --selftest
fi

# --- Compressing -------------------------------------------------------------

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

orig=$WEBBREVIX_CORPUS
if [ "$sample" -gt 0 ]; then
  orig=$work/sample
  mkdir "$orig"
  mapfile -t all < <(find "$WEBBREVIX_CORPUS" -maxdepth 1 -type f ! -name '.*' -printf '%f\n' |
    LC_ALL=C sort)
  step=$((${#all[@]} / sample))
  [ "$step" -ge 1 ] || step=1
  for ((i = 0, n = 0; i < ${#all[@]} && n < sample; i += step, ++n)); do
    cp "$WEBBREVIX_CORPUS/${all[i]}" "$orig/"
  done
fi

# One run: "label|preset|options|kind", the options as KEY[=VALUE] joined by
# "+"; kind "trade-off" marks a run whose differences are the user's choice.
runs=()
case "$mode" in
  table)
    # The script block options act only inside optimised script blocks, and
    # MSNSOnly only inside the font pass, so each goes with the option it
    # refines.
    for o in STRONGtoB EMToI CITEToI ADDRESSToI DFNToI CODEToTT SAMPToTT KBDToTT \
      StripClosingP StripEmpties StripComments StripGenerator StripAllMeta NoDTD \
      StripClosingLI StandardColors ShrinkFontTags ShrinkFontTags+MSNSOnly UseISOTag \
      StandardizeChars=1 StandardizeChars=2 StandardizeChars=3 StandardizeChars=4 \
      StandardizeChars=5 StripNonHTML StripBlankLines OptimizeLines StripSpaces StripQuotes \
      CRLFToLF OptimizeStyleSheets OptimizeScripts ASPBlocks \
      OptimizeScripts+ScriptSpaces OptimizeScripts+ScriptLines \
      OptimizeScripts+ScriptComments OptimizeScripts+ScriptEOLs; do
      # What these options do is visible on purpose: ADDRESS set in italics,
      # quirks mode without a DOCTYPE, text outside the markup dropped, a
      # non-breaking blank made plain, BIG and SMALL for font sizes.
      case "$o" in
        ADDRESSToI | NoDTD | StripNonHTML | StandardizeChars=[125] | *MSNSOnly) kind=trade-off ;;
        *) kind=judged ;;
      esac
      runs+=("$o|off|$o|$kind")
    done
    runs+=("preset off|off||judged" "preset safe|safe||judged"
      "preset maximum|maximum||trade-off"
      "maximum without trade-offs|maximum|ADDRESSToI=0+NoDTD=0+StripNonHTML=0+StandardizeChars=4+MSNSOnly=0|judged")
    ;;
  compress) runs+=("preset safe|safe||judged" "preset maximum|maximum||judged") ;;
  preset)
    label="preset $preset"
    joined=$(IFS=+; echo "${options[*]}")
    [ -n "$joined" ] && label="$label + $joined"
    runs+=("$label|$preset|$joined|judged")
    ;;
esac

echo "== compressing $(find "$orig" -maxdepth 1 -type f ! -name '.*' | wc -l) documents =="
sets=()
i=0
started=$SECONDS
for run in "${runs[@]}"; do
  IFS='|' read -r label run_preset run_options kind <<<"$run"
  args=(--preset "$run_preset")
  if [ -n "$run_options" ]; then
    IFS='+' read -r -a opts <<<"$run_options"
    for o in "${opts[@]}"; do args+=(--option "$o"); done
  fi
  out=$work/out-$i
  if ! "$driver" "${args[@]}" "$orig" "$out" >"$work/driver-$i.log"; then
    echo "[$label] brevix_driver failed; its last lines:" >&2
    tail -n 5 "$work/driver-$i.log" >&2
    exit 1
  fi
  echo "[$label] $(tail -n 1 "$work/driver-$i.log")"
  # Codes other than 0 are the engine's answer for that document, not a
  # failure of the check; show the first few.
  awk -F'\t' '$1 != "total" && $4 != 0 { print "  code " $4 ": " $1; if (++n == 5) exit }' \
    "$work/driver-$i.log"
  if [ "$kind" = trade-off ]; then
    sets+=(--trade-off "$label" "$out")
  else
    sets+=(--set "$label" "$out")
  fi
  i=$((i + 1))
done
echo "compressing: $((SECONDS - started)) s"
[ "$mode" = compress ] && exit 0

# --- Rendering ---------------------------------------------------------------

echo "== rendering =="
check_args=(--orig "$orig" "${sets[@]}")
[ "$expect_clean" -eq 1 ] && check_args+=(--expect-clean)
[ "$mode" = table ] && check_args+=(--table --show 3)
"${checker[@]}" "${check_args[@]}"
