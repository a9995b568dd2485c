#!/usr/bin/env bash
# convert -r over a tree of many small files beside cp -r of the same tree:
# FILES files of 1 KiB in folders of 1000 (default 100000), each tool run
# RUNS times (default 3) into a fresh folder on the same file system; the
# best time of each and its ratio, and the peak memory of convert over the
# full tree beside a tenth of it (flat memory: the ratio stays near 1).
#   bench/compare_tree.sh [BUILD_DIR]   FILES=100000 RUNS=3 TREE_DIR=/tmp
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
cli="$build/cli/sonalt-cli"
files=${FILES:-100000}
runs=${RUNS:-3}
[ -x "$cli" ] || { echo "compare_tree.sh: no $cli (make cli)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "compare_tree.sh: needs /usr/bin/time (the time package)" >&2; exit 1; }
work=$(mktemp -d "${TREE_DIR:-/tmp}/sonalt-tree.XXXXXX")
trap 'rm -rf "$work"' EXIT

make_tree() {  # folder, count
  python3 - "$1" "$2" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
block = bytes(range(256)) * 4
for i in range(count):
    folder = os.path.join(root, f"d{i // 1000:03d}")
    if i % 1000 == 0:
        os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"f{i:06d}.bin"), "wb") as f:
        f.write(block)
PY
}

calc() { python3 -c "print($1)"; }

seconds() {  # command...: wall seconds of one run
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  calc "($end - $start) / 1e9"
}

best() {  # label, then a command that takes the output folder as $out
  local label=$1; shift
  local b=
  for i in $(seq "$runs"); do
    rm -rf "$work/out"
    sync
    local s
    s=$(out="$work/out" seconds "$@")
    if [ -z "$b" ] || [ "$(calc "$s < $b")" = True ]; then b=$s; fi
  done
  printf '%-28s %8.3f s\n' "$label" "$b" >&2
  echo "$b"
}

make_tree "$work/tree" "$files"
make_tree "$work/tenth" $((files / 10))
echo "tree: $files files of 1 KiB in folders of 1000, $runs runs each, best of each" >&2
cp_time=$(best "cp -r" sh -c 'cp -r "$0" "$out"' "$work/tree")
cv_time=$(best "sonalt-cli convert -r -q" sh -c '"$1" convert -r -q -o "$out" "$0"' "$work/tree" "$cli")
printf 'convert -r / cp -r: %.2f\n' "$(calc "$cv_time / $cp_time")"

rss() {  # tree: peak resident kB of convert -r over it
  rm -rf "$work/out"
  /usr/bin/time -f %M "$cli" convert -r -q -o "$work/out" "$1" 2>&1 >/dev/null | tail -1
}
full=$(rss "$work/tree")
tenth=$(rss "$work/tenth")
printf 'peak memory: %s kB over %s files, %s kB over %s (ratio %.2f)\n' "$full" "$files" "$tenth" $((files / 10)) \
  "$(calc "$full / $tenth")"
