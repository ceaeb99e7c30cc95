#!/usr/bin/env bash
# run-ps-bench.sh [BUILD_DIR]
#
# The program-stream benchmark of the core, run by hand (CI only builds it):
#   1. makes gen.vob (10 s of 720x576 25 fps MPEG-2 video at 8 Mbit/s + AC-3 stereo, bit-exact) and from it, with
#      -stream_loop, big.vob (about 300 MB), cached in BUILD_DIR/bench-data;
#   2. builds bench_core_carriers with the dev preset;
#   3. five pairs of a run of BM_CoreProgramStream over big.vob (the core's container, detectors, carrier
#      templates, dispatcher and null outputs) and a run of `ffmpeg -i big.vob -map 0 -c copy -f null -` (wall
#      time), and the median of their ratios; the benchmark's allocs_per_sample must be 0.
# BUILD_DIR defaults to build/dev.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:-$ROOT/build/dev}
cd "$ROOT"
# shellcheck source=bench/bench-common.sh
source "$ROOT/bench/bench-common.sh"

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
GEN=(-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i sine=frequency=1000:sample_rate=48000 -t 10
    -c:v mpeg2video -b:v 8M -maxrate 8M -bufsize 1835k -g 12 -bf 2 -c:a ac3 -ac 2
    -fflags +bitexact -flags +bitexact -threads 1 -f vob)
LOOPS=41
RECIPE="$(ffmpeg -hide_banner -version | head -1) | ${GEN[*]} | $LOOPS"
mkdir -p "$DATA"
if [[ ! -f $DATA/ps-recipe.txt || $(cat "$DATA/ps-recipe.txt") != "$RECIPE" || ! -f $DATA/big.vob ]]; then
    echo "making the stream in $DATA"
    ff "${GEN[@]}" "$DATA/gen.vob"
    ff -stream_loop "$LOOPS" -i "$DATA/gen.vob" -map 0 -c copy -fflags +bitexact -f vob "$DATA/big.vob"
    echo "$RECIPE" >"$DATA/ps-recipe.txt"
fi
BIG=$DATA/big.vob
BYTES=$(stat -c %s "$BIG")

build_targets bench_core_carriers
BENCH=$BUILD/bench/bench_core_carriers

cat "$BIG" >/dev/null
value() { awk -v key="\"$1\":" '$1 == key { v = $2; sub(/,$/, "", v); print v + 0; exit }' "$2"; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
RATIOS=()
for i in 1 2 3 4 5; do
    KOLBRIN_BENCH_PS=$BIG "$BENCH" --benchmark_filter=BM_CoreProgramStream --benchmark_min_time=1 \
        --benchmark_out="$DATA/ps-pair.json" --benchmark_out_format=json >/dev/null 2>&1
    c=$(awk -v b="$(value bytes_per_second "$DATA/ps-pair.json")" 'BEGIN { printf "%.0f", b / 1e6 }')
    allocs=$(value allocs_per_sample "$DATA/ps-pair.json")
    t0=$(date +%s%N)
    ffmpeg -hide_banner -loglevel fatal -nostdin -i "$BIG" -map 0 -c copy -f null -
    t1=$(date +%s%N)
    f=$(awk -v b="$BYTES" -v ns="$((t1 - t0))" 'BEGIN { printf "%.0f", b / (ns / 1e9) / 1e6 }')
    RATIOS+=("$(awk -v c="$c" -v f="$f" 'BEGIN { printf "%.2f", c / f }')")
    echo "pair $i: core $c MB/s, ffmpeg $f MB/s, ratio ${RATIOS[-1]}, allocs_per_sample $allocs"
done
echo "file: $BIG ($BYTES bytes); load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "core / ffmpeg: $(median "${RATIOS[@]}") (pairs: ${RATIOS[*]}); the target is at least 2"
