#!/usr/bin/env bash
# The text decoder and the sine text generator side by side with other
# tools, in one run; prints wall times (the CPU time of the same run beside
# them: the generator computes its sines on a second thread), throughputs,
# ratios and peak memory.
#
# Decoder: a generated sine text (16 bit, ", " between numbers, CR LF every
# 8 numbers, about SIZE_MB) through `sonalt-cli text` with each parser
# kernel this processor runs (SONALT_KERNEL), beside `cat` of the same file
# to /dev/null and, when Debian's python3-numpy is there, numpy's text parser
# writing the same samples. Then the same samples with Shift-JIS words
# between them ("、" for ", ", "データ" before each line break) through every
# kernel and cat, compared per byte with the plain text.
# Generator: 60 s of 16-bit mono at 44100 Hz through `sonalt-cli sine`,
# beside `sox ... synth 60 sine 440` (binary output, for scale), a bare C
# loop with sin and snprintf (when a C compiler is there) and a pure-Python
# loop of the same formula writing the same text.
#
#   bench/compare_text.sh [BUILD_DIR]    (default build/release)
#   SIZE_MB=100 RUNS=3 WORK=/tmp         text size, runs per tool (the best
#                                        counts), where the files go
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
cli=$build/cli/sonalt-cli
[ -x "$cli" ] || { echo "compare_text.sh: $cli is not built" >&2; exit 1; }
size_mb=${SIZE_MB:-100}
runs=${RUNS:-3}
work=$(mktemp -d "${WORK:-${TMPDIR:-/tmp}}/sonalt-compare-text.XXXXXX")
trap 'rm -rf "$work"' EXIT
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3 || true)

# The text: about 7.3 bytes per number at 44100 numbers a second.
seconds=$(( size_mb * 1000000 / 44100 / 7 + 1 ))
echo "compare_text.sh: generating a sine text of about $size_mb MB in $work" >&2
"$cli" sine -q --bits 16 --channels mono --time "$seconds" "$work/sine.txt"
head -c $(( size_mb * 1000000 )) "$work/sine.txt" >"$work/text.txt"
rm "$work/sine.txt"
bytes=$(stat -c %s "$work/text.txt")
LC_ALL=C sed 's/, /\x81\x41/g; s/\r$/\x83\x66\x81\x5B\x83\x5E\r/' "$work/text.txt" >"$work/sjis.txt"
sjis_bytes=$(stat -c %s "$work/sjis.txt")
cat "$work/text.txt" "$work/sjis.txt" >/dev/null  # every tool reads them from the page cache

# The parser kernels this processor has (the lists of core/cpu/kernel_choice.h,
# as /proc/cpuinfo spells them).
flags=" $(grep -m1 '^flags' /proc/cpuinfo | cut -d: -f2) "
has() { for f in "$@"; do [[ $flags == *" $f "* ]] || return 1; done; }
kernels=(plain)
has sse2 && kernels+=(sse2)
has avx2 bmi1 bmi2 abm popcnt pclmulqdq && kernels+=(avx2)
has avx512f avx512bw avx512vbmi avx512_vbmi2 avx2 bmi1 bmi2 abm popcnt pclmulqdq && kernels+=(avx512)
echo "compare_text.sh: processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'); kernels: ${kernels[*]}" >&2

cat >"$work/numpy_decode.py" <<'PY'
import sys, numpy
text = open(sys.argv[1], "rb").read()
# Every line after the first begins with ", ", so dropping CR LF leaves one
# ", "-separated list (replacing CR LF by "," would leave ",," and stop
# numpy after the first line).
samples = numpy.fromstring(text.replace(b"\r\n", b""), dtype=numpy.int16, sep=",")
open(sys.argv[2], "wb").write(samples.astype("<i2").tobytes())
PY
cat >"$work/python_sine.py" <<'PY'
import math, struct, sys
DEG = struct.unpack(">d", bytes.fromhex("3F91DF46A2506B91"))[0]
TWOPI = 6.283185307
fs, t_end, f, vol = 44100.0, 60.0, 440.0, 100.0
n = fs * t_end
dt = 1.0 / fs
phase = math.fmod(0.0, 360.0) * DEG
omega = f * TWOPI
out = open(sys.argv[1], "w", newline="")
out.write("%d" % math.ceil(((math.sin(phase) * 32767.0) * vol) * 0.01))
i, t = 1, 1.0
while t < n:
    out.write(", %d" % math.ceil(((math.sin((t * omega) * dt + phase) * 32767.0) * vol) * 0.01))
    i += 1
    if i >= 8:
        out.write("\r\n")
        i = 0
    t += 1.0
out.close()
PY
cat >"$work/c_sine.c" <<'C'
#include <math.h>
#include <stdio.h>
int main(int argc, char** argv) {
  FILE* out = fopen(argv[1], "wb");
  const double deg = 3.1415926535 / 180, twopi = 6.283185307, fs = 44100.0, n = fs * 60.0, dt = 1.0 / fs;
  const double omega = 440.0 * twopi, phase = fmod(0.0, 360.0) * deg;
  char cell[32];
  int i = 0;
  for (double t = 0.0; t < n; t += 1.0) {
    const int len = snprintf(cell, sizeof cell, t == 0.0 ? "%d" : ", %d",
                             (short)(int)ceil(((sin((t * omega) * dt + phase) * 32767.0) * 100.0) * 0.01));
    fwrite(cell, 1, (size_t)len, out);
    if (++i >= 8) { fwrite("\r\n", 1, 2, out); i = 0; }
  }
  return fclose(out) != 0;
}
C

tools=()
for k in "${kernels[@]}"; do
  tools+=("decode:sonalt-cli text $k|env SONALT_KERNEL=$k $cli text -q --bits 16 --channels mono -o $work/out $work/text.txt")
  tools+=("sjis:sonalt-cli text $k|env SONALT_KERNEL=$k $cli text -q --bits 16 --channels mono -o $work/out-sjis $work/sjis.txt")
done
tools+=(
  "decode:cat|cat $work/text.txt"
  "sjis:cat|cat $work/sjis.txt"
  "sine:sonalt-cli sine|$cli sine -q --bits 16 --channels mono --time 60 $work/out/sine.txt"
  "sine:sox synth|sox -n -r 44100 -c 1 -b 16 $work/out/sox.wav synth 60 sine 440"
)
if [ -n "$python" ] && "$python" -c "import numpy" 2>/dev/null; then
  tools+=("decode:numpy|$python -W ignore $work/numpy_decode.py $work/text.txt $work/out/numpy.raw")
fi
if command -v cc >/dev/null && cc -O2 -o "$work/c_sine" "$work/c_sine.c" -lm 2>/dev/null; then
  tools+=("sine:C sin+snprintf|$work/c_sine $work/out/c.txt")
fi
[ -n "$python" ] && tools+=("sine:Python loop|$python $work/python_sine.py $work/out/py.txt")
command -v sox >/dev/null || tools=("${tools[@]/*sox synth*/}")

# Each run writes new files, as a first conversion does (replacing a file
# would add sonalt-cli's sync before the rename, a disk's time, not the
# decoder's); the tools take turns in a new random order every round.
fresh_out() {
  rm -rf "$work/out" "$work/out-sjis"
  mkdir "$work/out" "$work/out-sjis"
}
load=$(cut -d' ' -f1-3 /proc/loadavg)
declare -A best peak cpu
for ((r = 0; r < runs; r++)); do
  for k in $(shuf -i 0-$((${#tools[@]} - 1))); do
    tool=${tools[$k]}
    [ -n "$tool" ] || continue
    name=${tool%%|*}
    read -r -a cmd <<<"${tool#*|}"
    fresh_out
    sync
    t0=$(date +%s%N)
    /usr/bin/time -f '%M %U %S' -o "$work/rss" "${cmd[@]}" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    t1=$(date +%s%N)
    ns=$((t1 - t0))
    read -r kb user sys < <(tail -n 1 "$work/rss")
    if [ -z "${best[$name]:-}" ] || [ "$ns" -lt "${best[$name]}" ]; then
      best[$name]=$ns
      cpu[$name]=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.0f", (u + s) * 1000 }')
    fi
    peak[$name]=$kb
  done
done

numbers=$((44100 * 60))
features=""
for f in avx2 bmi2 avx512f avx512bw avx512vl avx512vbmi; do has $f && features+=" $f"; done
echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(getconf _NPROCESSORS_ONLN) cores;$features; load before the runs: $load"
echo "text: $bytes bytes (Shift-JIS: $sjis_bytes bytes); best of $runs interleaved runs; kernels: ${kernels[*]}"
for tool in "${tools[@]}"; do
  [ -n "$tool" ] || continue
  name=${tool%%|*}
  ns=${best[$name]}
  case $name in
    decode:*) awk -v n="${name#decode:}" -v ns="$ns" -v b="$bytes" -v kb="${peak[$name]}" -v cpu="${cpu[$name]}" \
      'BEGIN { printf "  decode %-24s %8.1f ms (CPU %5d ms) %8.1f MB/s  peak %6d KiB\n", n, ns / 1e6, cpu, b / (ns / 1e9) / 1e6, kb }' ;;
    sjis:*) awk -v n="${name#sjis:}" -v ns="$ns" -v b="$sjis_bytes" -v kb="${peak[$name]}" -v cpu="${cpu[$name]}" \
      'BEGIN { printf "  sjis   %-24s %8.1f ms (CPU %5d ms) %8.1f MB/s  peak %6d KiB\n", n, ns / 1e6, cpu, b / (ns / 1e9) / 1e6, kb }' ;;
    sine:*) awk -v n="${name#sine:}" -v ns="$ns" -v c="$numbers" -v kb="${peak[$name]}" -v cpu="${cpu[$name]}" \
      'BEGIN { printf "  sine   %-24s %8.1f ms (CPU %5d ms) %8.2f M numbers/s  peak %6d KiB\n", n, ns / 1e6, cpu, c / (ns / 1e9) / 1e6, kb }' ;;
  esac
done
ratio() {  # ratio NAME_A NAME_B: how many times faster A is than B
  [ -n "${best[$2]:-}" ] && [ -n "${best[$1]:-}" ] &&
    awk -v a="${best[$1]}" -v b="${best[$2]}" -v t="$3" 'BEGIN { printf "  %-46s %6.2f\n", t, b / a }'
  return 0
}
per_byte() {  # per_byte NAME_A BYTES_A NAME_B BYTES_B TEXT: A's time per byte over B's
  [ -n "${best[$1]:-}" ] && [ -n "${best[$3]:-}" ] &&
    awk -v a="${best[$1]}" -v ab="$2" -v b="${best[$3]}" -v bb="$4" -v t="$5" \
      'BEGIN { printf "  %-46s %6.2f\n", t, (a / ab) / (b / bb) }'
  return 0
}
echo "ratios (times faster):"
for k in "${kernels[@]}"; do
  ratio "decode:sonalt-cli text $k" "decode:numpy" "decoder ($k) vs numpy"
  ratio "decode:sonalt-cli text $k" "decode:cat" "decoder ($k) vs cat (below 1: slower than reading)"
done
for k in "${kernels[@]}"; do
  [ "$k" = plain ] || ratio "decode:sonalt-cli text $k" "decode:sonalt-cli text plain" "decoder ($k) vs the byte loop (plain)"
done
echo "time per byte, Shift-JIS text over plain text (goal <= 1.5):"
for k in "${kernels[@]}"; do
  per_byte "sjis:sonalt-cli text $k" "$sjis_bytes" "decode:sonalt-cli text $k" "$bytes" "decoder ($k)"
done
per_byte "sjis:cat" "$sjis_bytes" "decode:cat" "$bytes" "cat"
echo "generator ratios (times faster):"
ratio "sine:sonalt-cli sine" "sine:C sin+snprintf" "generator vs bare C sin+snprintf loop"
ratio "sine:sonalt-cli sine" "sine:Python loop" "generator vs pure-Python loop"
ratio "sine:sonalt-cli sine" "sine:sox synth" "generator vs sox synth (binary output)"
