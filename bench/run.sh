#!/usr/bin/env bash
# Runs every Google Benchmark program of the build (bench/*_bench).
#   bench/run.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
found=0
for b in "$build"/bench/*_bench; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.5
done
[ $found = 1 ] || { echo "run.sh: no benchmarks in $build/bench (build with SONALT_BUILD_BENCH=ON)" >&2; exit 1; }
"$root/bench/guess_scan.sh" "$build"
