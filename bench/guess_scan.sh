#!/usr/bin/env bash
# The guess and the scan on the labelled corpus, and their speed.
#   bench/guess_scan.sh [BUILD_DIR]   (default build/release)
# Makes the corpus (scripts/make-corpus: installs the sound packages it
# needs), measures the held-out split (top-1 / top-3, the confusion table,
# the non-audio rate, the scan's found and false regions), then in one run:
# guess on a 4 GiB file against a 1 MiB one, and scan of a 1 GiB file
# against cat of it into /dev/null (both on 8 cores, the file in the cache).
# TUNE=1 measures the tuning split instead; SEED (default 41, a layout the
# tuning never ran) picks the pieces, their places and the host files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
cli=$build/cli/sonalt-cli
corpus=$build/guess-corpus
work=${GUESS_BENCH_DIR:-$build/guess-bench}
cores=${GUESS_BENCH_CORES:-0-7}
mkdir -p "$work"

"$root/scripts/make-corpus" "$corpus"
split=held
[ "${TUNE:-}" = 1 ] && split=tune
echo "== guess_corpus ($split split)"
"$build/bench/guess_corpus" "$corpus" --split "$split" --seed "${SEED:-41}" --pieces "${PIECES:-1400}" --negatives "${NEGATIVES:-600}" \
  --scan-mib "${SCAN_MIB:-256}" --threads 4

# The median of RUNS runs (default 5) of a command, in seconds.
median() {
  local times=()
  for _ in $(seq "${RUNS:-5}"); do
    local start end
    start=$(date +%s.%N)
    taskset -c "$cores" "$@" > /dev/null
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (${RUNS:-5} + 1) / 2 ))p"
}

echo "== speed"
[ -s "$work/host-1g.bin" ] || "$build/bench/guess_corpus" "$corpus" --split held --write "$work/host-1g.bin" --mib 1024 > "$work/host-1g.labels"
head -c 1048576 "$work/host-1g.bin" > "$work/host-1m.bin"
[ -s "$work/host-4g.bin" ] || cat "$work/host-1g.bin" "$work/host-1g.bin" "$work/host-1g.bin" "$work/host-1g.bin" > "$work/host-4g.bin"
cat "$work/host-1g.bin" > /dev/null
small=$(median "$cli" guess "$work/host-1m.bin")
large=$(median "$cli" guess "$work/host-4g.bin")
echo "guess: 1 MiB $small s, 4 GiB $large s, ratio $(awk -v a="$large" -v b="$small" 'BEGIN { printf "%.2f", a / b }')"
# The scan takes a minute and more today: one run of each.
plain=$(RUNS=1 median cat "$work/host-1g.bin")
scan=$(RUNS=1 median "$cli" scan "$work/host-1g.bin")
echo "scan of 1 GiB: $scan s, cat $plain s, ratio $(awk -v a="$scan" -v b="$plain" 'BEGIN { printf "%.1f", a / b }')"
