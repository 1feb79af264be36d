#!/usr/bin/env bash
# Engine throughput on the real-page corpus, and two npm HTML minifiers on
# the same pages in the same run, with our figure as a ratio to each, and
# what each pass of ours costs on them (one timed round per preset).
# Usage: bench/compare-minifiers.sh [ROUNDS]   (after ./scripts/run.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}

if [ ! bench/node_modules/.package-lock.json -nt bench/package-lock.json ]; then
  echo "compare-minifiers: the npm packages of bench are missing or out of date;" \
    "run ./scripts/install-deps.sh" >&2
  exit 2
fi

corpus=$(./scripts/fetch-corpus.sh | sed -n 's/^corpus: \(.*\) (.*/\1/p')
[ -x build/bin/corpus_throughput ] || cmake --build build --target corpus_throughput

results=$(mktemp)
trap 'rm -f "$results"' EXIT
for preset in safe maximum; do
  build/bin/corpus_throughput --preset "$preset" --rounds "$rounds" --passes "$corpus" | tee -a "$results"
done
node bench/minifiers.mjs "$corpus" "$rounds" | tee -a "$results"

# Ratios: our MB/s over each minifier's.
awk '
  /^preset/ { preset = $2; sub(":", "", preset) }
  /^throughput/ { ours[preset] = $2 }
  /: .*throughput/ { name = $1; sub(":", "", name); theirs[name] = $(NF - 1) }
  END {
    for (p in ours) for (n in theirs)
      printf "ratio %s preset / %s: %.2f\n", p, n, ours[p] / theirs[n]
  }' "$results" | sort
