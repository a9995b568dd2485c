#!/usr/bin/env bash
# Converts one generated file with sonalt-cli at offset 0 and at offset 5,
# and with the dialog's raw run driven headless (bench/dialog_run),
# side by side in one run with dd bs=4M (the same 4 MiB read/write loop
# without any work), cp, and sox and ffmpeg raw-to-WAV when they are
# installed; also RF64 against WAV output, the WAV into a pipe against cat
# through a pipe, and restore against convert; then 5,000 files of 4 KiB in
# one sonalt-cli convert beside one cp of the same files, and a 3.5 GiB
# file (more than the page cache takes dirty) beside cp where the disk has
# room, and a 1-byte file beside cp. All in one interleaved run; prints
# throughputs, ratios and peak memory.
#
#   bench/compare.sh [BUILD_DIR]        (default build/release)
#   SIZE_MIB=1024 RUNS=5 WORK=/tmp      the file's size, runs per tool (the
#                                       best counts), where the files go;
#   BIG_MIB=3584 SMALL_FILES=5000       the large case (0: left out) and the
#                                       count of 4 KiB files (0: left out);
#   BIG_RUNS=RUNS                       runs of the large case's tools, which
#                                       vary most from run to run here;
#   VERBOSE=1                           every run's time on standard error
#   OLD=BUILD_DIR                       another build's sonalt-cli beside this
#                                       one (offset 0, pipe, small files, big
#                                       file), taking turns with it
#   INPUT_PAGES=disk                    the inputs dropped from the page cache
#                                       and read back, as a file read from the
#                                       disk is cached (in large folios);
#                                       default: as written (small pieces)
#   FRAGMENT_MIB=8192                   before the runs, that much page cache
#                                       held in every other 64 KiB piece
#                                       (bench/fragment_memory), so that the
#                                       free memory is in small blocks and in
#                                       large ones long free, as on a machine
#                                       long in use
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
cli=$build/cli/sonalt-cli
[ -x "$cli" ] || { echo "compare.sh: $cli is not built (make cli)" >&2; exit 1; }
size_mib=${SIZE_MIB:-1024}
runs=${RUNS:-5}
work=$(mktemp -d "${WORK:-${TMPDIR:-/tmp}}/sonalt-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT

input=$work/input.bin
out=$work/out
mkdir "$out"
echo "compare.sh: generating $size_mib MiB in $work" >&2
head -c $((size_mib * 1048576)) /dev/urandom >"$input"
# How the input's pages came into the cache matters to a writer from a
# mapping of it: a file read from the disk has large folios, one just
# written in small pieces has single pages.
cache_input() {
  [ "${INPUT_PAGES:-written}" = disk ] && dd if="$1" iflag=nocache count=0 status=none
  cat "$1" >/dev/null  # every tool reads it from the page cache
}
cache_input "$input"
old=${OLD:+$OLD/cli/sonalt-cli}
[ -z "$old" ] || [ -x "$old" ] || { echo "compare.sh: $old is not built" >&2; exit 1; }
# restore's input, made once, outside the folder every run empties.
"$cli" convert -q --offset-bits 5 -o "$work" "$input"
# Pipelines as scripts of their own: the tools' commands are split on blanks.
echo "\"$cli\" convert -q -o - \"$input\" | cat >/dev/null" >"$work/to-pipe.sh"
echo "cat \"$input\" | cat >/dev/null" >"$work/cat-pipe.sh"
[ -n "$old" ] && echo "\"$old\" convert -q -o - \"$input\" | cat >/dev/null" >"$work/old-to-pipe.sh"

small_files=${SMALL_FILES:-5000}
small=$work/small
if [ "$small_files" -gt 0 ]; then
  mkdir "$small"
  head -c $((small_files * 4096)) /dev/urandom | split -a 5 -d -b 4096 - "$small/f"
  cat "$small"/* >/dev/null
fi
# The large case needs its input, an output and room to spare.
big_mib=${BIG_MIB:-3584}
big=$work/big.bin
if [ "$big_mib" -gt 0 ]; then
  avail_mib=$(df -Pm "$work" | awk 'NR == 2 { print $4 }')
  if [ "$avail_mib" -lt $((big_mib * 3)) ]; then
    echo "compare.sh: $avail_mib MiB free in $work, the $big_mib MiB case is left out" >&2
    big_mib=0
  else
    echo "compare.sh: generating $big_mib MiB" >&2
    head -c $((big_mib * 1048576)) /dev/urandom >"$big"
    cache_input "$big"
  fi
fi

fragment_mib=${FRAGMENT_MIB:-0}
if [ "$fragment_mib" -gt 0 ]; then
  fragmenter=$build/bench/fragment_memory
  [ -x "$fragmenter" ] || { echo "compare.sh: $fragmenter is not built" >&2; exit 1; }
  avail_mem_mib=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)
  if [ "$avail_mem_mib" -lt $((fragment_mib / 2 + 3 * big_mib + 2 * size_mib)) ]; then
    echo "compare.sh: $avail_mem_mib MiB of memory available, too little to fragment $fragment_mib MiB" >&2
    exit 1
  fi
  echo "compare.sh: fragmenting $fragment_mib MiB of memory" >&2
  "$fragmenter" "$work/fragment.bin" "$fragment_mib"
fi

have_time=0
[ -x /usr/bin/time ] && have_time=1

# The tools, as NAME|MIB|INPUT|COMMAND lines; each is run $runs times,
# taking turns in a new random order every round: here a run can pay for
# what the run before it left behind (a large file deleted, pages to
# reclaim), so no tool keeps the same neighbour. Every run writes into an
# empty folder (a new file: no tool replaces one, which for sonalt-cli
# would add a sync before the rename), after its INPUT was read once more,
# so that each starts from the page cache holding its input and no dirty
# pages. The small files go through sh for their glob, both of them.
wav=$work/New_input.wav
tools=(
  "sonalt-cli offset 0|$size_mib|$input|$cli convert -q -o $out $input"
  "sonalt-cli offset 5|$size_mib|$input|$cli convert -q --offset-bits 5 -o $out $input"
  "dd bs=4M|$size_mib|$input|dd if=$input of=$out/dd.bin bs=4M status=none"
  "cp|$size_mib|$input|cp $input $out/cp.bin"
  "sonalt-cli RF64|$size_mib|$input|$cli convert -q --rf64 always -o $out $input"
  "sonalt-cli -o - into cat|$size_mib|$input|bash $work/to-pipe.sh"
  "cat into cat|$size_mib|$input|bash $work/cat-pipe.sh"
  "sonalt-cli restore 5|$size_mib|$wav|$cli restore -q --offset-bits 5 -o $out $wav"
)
# The dialog's raw run of the same file, driven headless, beside convert.
[ -x "$build/bench/dialog_run" ] && tools+=("dialog raw run|$size_mib|$input|$build/bench/dialog_run $out $input")
# One byte: what a run costs before it copies anything; 100 runs one after
# the other, each its own process, as a script calls them.
head -c 1 /dev/urandom >"$work/one.bin"
printf '%s\n' "for i in \$(seq 100); do $cli convert -q -o $out $work/one.bin || exit 1; done" >"$work/one-sonalt.sh"
printf '%s\n' "for i in \$(seq 100); do cp $work/one.bin $out/one\$i.bin || exit 1; done" >"$work/one-cp.sh"
tools+=("sonalt-cli 1 byte|0|$work/one.bin|sh $work/one-sonalt.sh"
        "cp 1 byte|0|$work/one.bin|sh $work/one-cp.sh")
command -v sox >/dev/null && tools+=("sox|$size_mib|$input|sox -t raw -r 44100 -e signed-integer -b 16 -c 2 $input -t wav $out/sox.wav")
command -v ffmpeg >/dev/null && tools+=("ffmpeg|$size_mib|$input|ffmpeg -v error -y -f s16le -ar 44100 -ac 2 -i $input -c:a copy $out/ffmpeg.wav")
if [ -n "$old" ]; then
  tools+=("old offset 0|$size_mib|$input|$old convert -q -o $out $input"
          "old -o - into cat|$size_mib|$input|bash $work/old-to-pipe.sh")
fi
if [ "$small_files" -gt 0 ]; then
  small_mib=$((small_files * 4 / 1024))
  printf '%s\n' "exec $cli convert -q -o $out/s $small/*" >"$work/small-sonalt.sh"
  printf '%s\n' "exec cp $small/* $out/c/" >"$work/small-cp.sh"
  tools+=("sonalt-cli small files|$small_mib|$small/*|sh $work/small-sonalt.sh"
          "cp small files|$small_mib|$small/*|sh $work/small-cp.sh")
  if [ -n "$old" ]; then
    printf '%s\n' "exec $old convert -q -o $out/s $small/*" >"$work/small-old.sh"
    tools+=("old small files|$small_mib|$small/*|sh $work/small-old.sh")
  fi
fi
if [ "$big_mib" -gt 0 ]; then
  tools+=("sonalt-cli big file|$big_mib|$big|$cli convert -q -o $out $big"
          "cp big file|$big_mib|$big|cp $big $out/big.bin")
  [ -n "$old" ] && tools+=("old big file|$big_mib|$big|$old convert -q -o $out $big")
fi

# A clean output folder for every run.
fresh_out() {
  rm -rf "$out"
  mkdir -p "$out/s" "$out/c"
}

load=$(cut -d' ' -f1-3 /proc/loadavg)
declare -A best peak cpubest
TIMEFORMAT='%R %U %S'
big_runs=${BIG_RUNS:-$runs}
rounds=$((big_runs > runs ? big_runs : runs))
for ((r = 0; r < rounds; r++)); do
  for k in $(shuf -i 0-$((${#tools[@]} - 1))); do
    tool=${tools[$k]}
    name=${tool%%|*}
    # The large case's tools run big_runs times, the others runs times.
    if [[ $name == *"big file" ]]; then ((r < big_runs)) || continue; else ((r < runs)) || continue; fi
    rest=${tool#*|}
    rest=${rest#*|}
    read -r -a cmd <<<"${rest#*|}"
    fresh_out
    # shellcheck disable=SC2086 # the small files' INPUT is a glob
    cat ${rest%%|*} >/dev/null
    sync
    # bash's own timer: no extra process between the shell and the tool.
    { time "${cmd[@]}" >/dev/null 2>"$work/err"; } 2>"$work/time" || { cat "$work/err" >&2; exit 1; }
    read -r real user sys <"$work/time"
    ns=$(awk -v t="$real" 'BEGIN { printf "%.0f", t * 1e9 }')
    cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.0f", (u + s) * 1000 }')
    [ -n "${VERBOSE:-}" ] && echo "run $r: $name $((ns / 1000000)) ms, cpu $cpu ms" >&2
    if [ -z "${best[$name]:-}" ] || [ $ns -lt "${best[$name]}" ]; then best[$name]=$ns; fi
    if [ -z "${cpubest[$name]:-}" ] || [ "$cpu" -lt "${cpubest[$name]}" ]; then cpubest[$name]=$cpu; fi
  done
done

# Peak memory in a run of its own, under /usr/bin/time.
for tool in "${tools[@]}"; do
  name=${tool%%|*}
  peak[$name]=0
  [ $have_time = 1 ] || continue
  rest=${tool#*|}
  rest=${rest#*|}
  read -r -a cmd <<<"${rest#*|}"
  fresh_out
  /usr/bin/time -f %M -o "$work/rss" "${cmd[@]}" >/dev/null 2>&1
  peak[$name]=$(tail -n 1 "$work/rss")
done

fresh_out

results=()
for tool in "${tools[@]}"; do
  name=${tool%%|*}
  rest=${tool#*|}
  results+=("$name|${best[$name]}|${peak[$name]}|${cpubest[$name]}|${rest%%|*}")
done

flags=" $(grep -m1 '^flags' /proc/cpuinfo | cut -d: -f2) "
features=""
for f in avx2 bmi2 avx512f avx512bw avx512vl avx512vbmi; do [[ $flags == *" $f "* ]] && features+=" $f"; done
echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(getconf _NPROCESSORS_ONLN) cores;$features; load before the runs: $load"
echo "best of $runs interleaved runs ($big_runs for the large case); $size_mib MiB input; input pages ${INPUT_PAGES:-written}; memory fragmented: ${fragment_mib} MiB"
printf '%s\n' "${results[@]}" | awk -F'|' -v have_time=$have_time '
  {
    name[NR] = $1; rate[$1] = $5 / ($2 / 1e9); peak[$1] = $3 / 1024; secs[$1] = $2 / 1e9; cpu[$1] = $4 / 1000
    printf "%-22s %8.3f s %9.0f MiB/s", $1, $2 / 1e9, rate[$1]
    printf "   cpu %6.3f s", $4 / 1000
    if (have_time) printf "   peak %6.1f MiB", peak[$1]
    printf "\n"
  }
  function ratio(a, b, goal,   r) {
    if (!(a in rate) || !(b in rate)) return
    r = rate[a] / rate[b]
    printf "%-22s / %-12s %6.2f   (goal %s: %s)\n", a, b, r, (goal >= 1 ? "at least " goal : ">= " goal), (r >= goal ? "met" : "MISSED")
  }
  # Time against the peer: at most goal times its time.
  function slower(a, b, goal,   r) {
    if (!(a in secs) || !(b in secs)) return
    r = secs[a] / secs[b]
    printf "%-22s / %-15s %6.2f x its time, cpu %5.2f x   (goal at most %s: %s)\n", a, b, r, cpu[a] / (cpu[b] > 0 ? cpu[b] : 1), goal, (r <= goal ? "met" : "MISSED")
  }
  # This build against the other one: their times.
  function against(a, b) {
    if (!(a in secs) || !(b in secs)) return
    printf "%-22s / %-15s %6.2f x its time, cpu %5.2f x\n", a, b, secs[a] / secs[b], cpu[a] / (cpu[b] > 0 ? cpu[b] : 1)
  }
  END {
    printf "\n"
    slower("sonalt-cli offset 0", "cp", 0.85)
    slower("sonalt-cli small files", "cp small files", 1.1)
    slower("sonalt-cli 1 byte", "cp 1 byte", 1.2)
    slower("dialog raw run", "sonalt-cli offset 0", 1.1)
    slower("sonalt-cli big file", "cp big file", 1.1)
    slower("old offset 0", "cp", 1.05)
    slower("old big file", "cp big file", 1.1)
    slower("old small files", "cp small files", 1.5)
    against("sonalt-cli offset 0", "old offset 0")
    against("sonalt-cli big file", "old big file")
    against("sonalt-cli small files", "old small files")
    against("sonalt-cli -o - into cat", "old -o - into cat")
    ratio("sonalt-cli offset 0", "dd bs=4M", 0.95)
    ratio("sonalt-cli offset 0", "cp", 0.9)
    ratio("sonalt-cli offset 5", "dd bs=4M", 0.85)
    ratio("sonalt-cli RF64", "sonalt-cli offset 0", 0.95)
    ratio("sonalt-cli -o - into cat", "cat into cat", 0.9)
    ratio("sonalt-cli restore 5", "sonalt-cli offset 5", 0.9)
    ratio("sonalt-cli offset 0", "sox", 4)
    ratio("sonalt-cli offset 5", "sox", 4)
    ratio("sonalt-cli offset 0", "ffmpeg", 4)
    ratio("sonalt-cli offset 5", "ffmpeg", 4)
    if (have_time) {
      for (n in peak) if (n ~ /^sonalt/) printf "%-22s peak memory %.1f MiB (goal under 16 MiB: %s)\n", n, peak[n], (peak[n] < 16 ? "met" : "MISSED")
    }
  }'
