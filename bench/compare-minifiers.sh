#!/usr/bin/env bash
# Engine throughput on the real-page corpus, and two npm HTML minifiers on
# the same pages in the same run, with our figure as a ratio to each, and
# what each pass of ours costs on them (one timed round per preset).
#
# A shared machine's load changes from one second to the next: each figure
# is the fastest of its rounds, and the measurement is repeated, each repeat
# timing both presets and the fast minifier back to back. The ratios printed
# last are the medians of the repeats' ratios. The slow minifier is timed in
# the first repeat only.
#
# Usage: bench/compare-minifiers.sh [ROUNDS [REPEATS]]   (after ./scripts/run.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
repeats=${2:-3}

if [ ! bench/node_modules/.package-lock.json -nt bench/package-lock.json ]; then
  echo "compare-minifiers: the npm packages of bench are missing or out of date;" \
    "run ./scripts/install-deps.sh" >&2
  exit 2
fi

corpus=$(./scripts/fetch-corpus.sh | sed -n 's/^corpus: \(.*\) (.*/\1/p')
cmake --build build --target corpus_throughput >/dev/null

results=$(mktemp)
trap 'rm -f "$results"' EXIT
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((r = 1; r <= repeats; r++)); do
  echo "== repeat $r of $repeats"
  for preset in safe maximum; do
    build/bin/corpus_throughput --preset "$preset" --rounds "$rounds" "$corpus" |
      sed "s/^/repeat $r /" | tee -a "$results"
  done
  only=(@minify-html/node)
  [ "$r" -eq 1 ] && only=()
  node bench/minifiers.mjs "$corpus" "$rounds" "${only[@]}" | sed "s/^/repeat $r /" |
    tee -a "$results"
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

for preset in maximum safe; do
  echo "== what each pass costs, $preset preset"
  build/bin/corpus_throughput --preset "$preset" --rounds 1 --passes "$corpus" | sed -n '/^pass /,$p'
done

# Ratios: our MB/s over each minifier's, per repeat, then their median.
echo "== ratios (median of the repeats)"
awk '
  /^repeat [0-9]+ preset/ { preset = $4; sub(":", "", preset) }
  /^repeat [0-9]+ throughput/ { ours[$2, preset] = $4; presets[preset] = 1; runs[$2] = 1 }
  /^repeat [0-9]+ .*: .*throughput/ {
    name = $3; sub(":", "", name); names[name] = 1
    for (i = 4; i < NF; i++) if ($i == "throughput") theirs[$2, name] = $(i + 1)
  }
  function median(list, n,    i, j, t) {
    for (i = 2; i <= n; i++)
      for (j = i; j > 1 && list[j - 1] > list[j]; j--) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
    return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
  }
  END {
    for (p in presets) for (m in names) {
      n = 0; text = ""
      for (r in runs) if ((r, m) in theirs && theirs[r, m] > 0) {
        list[++n] = ours[r, p] / theirs[r, m]
        text = text sprintf(" %.2f", list[n])
      }
      if (n > 0) printf "ratio %s preset / %s: %.2f (repeats:%s)\n", p, m, median(list, n), text
    }
  }' "$results" | sort
