#!/usr/bin/env bash
# run-ts-bench.sh [BUILD_DIR]
#
# The transport-stream benchmark, run by hand (CI only builds it):
#   1. makes gen.ts (10 s of 1920x1080 25 fps H.264 at 8 Mbit/s + AAC stereo, from ffmpeg's testsrc2 and a sine,
#      bit-exact and single-threaded so that two runs make the same bytes) and from it, with -stream_loop, big.ts
#      (28 copies, about 300 MB) and small.ts (3 copies, about 30 MB); the copies join with counters and times
#      running on. The files are cached in BUILD_DIR/bench-data and made again only when their recipe changes;
#   2. builds bench_ts_container and kolbrin-dump with the dev preset;
#   3. runs the benchmark over big.ts (the whole container with every parser, and memchr over the same bytes),
#      and in the same run times `ffmpeg -i big.ts -map 0 -c copy -f null -` (best of 5 wall times), then prints
#      both ratios;
#   4. memory: the peak resident size (GNU time %M) of `kolbrin-dump demux` over big.ts and over small.ts, read
#      in the dump's default chunks; the larger file must need no more than the smaller one.
# BUILD_DIR defaults to build/dev. ffmpeg is installed with apt-get when missing.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:-$ROOT/build/dev}
DATA=$BUILD/bench-data
cd "$ROOT"

need=()
command -v ffmpeg >/dev/null 2>&1 || need+=(ffmpeg)
[[ -x /usr/bin/time ]] || need+=(time)
if [[ ${#need[@]} -gt 0 ]]; then
    sudo=""
    [[ $(id -u) -eq 0 ]] || sudo=sudo
    $sudo apt-get update
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "${need[@]}"
fi

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

# --- 1. the files ------------------------------------------------------------------------------------------------
GEN=(-f lavfi -i testsrc2=size=1920x1080:rate=25 -f lavfi -i sine=frequency=1000:sample_rate=48000 -t 10
    -c:v libx264 -preset veryfast -g 25 -b:v 8M -maxrate 8M -bufsize 8M -c:a aac -ac 2 -b:a 192k
    -fflags +bitexact -flags +bitexact -threads 1 -f mpegts)
BIG_LOOPS=27   # -stream_loop N plays the input N + 1 times
SMALL_LOOPS=2
RECIPE="$(ffmpeg -hide_banner -version | head -1) | ${GEN[*]} | $BIG_LOOPS | $SMALL_LOOPS"

mkdir -p "$DATA"
if [[ ! -f $DATA/recipe.txt || $(cat "$DATA/recipe.txt") != "$RECIPE" || ! -f $DATA/big.ts || ! -f $DATA/small.ts ]]; then
    echo "making the streams in $DATA"
    rm -f "$DATA/recipe.txt" "$DATA/gen.ts" "$DATA/big.ts" "$DATA/small.ts"
    ff "${GEN[@]}" "$DATA/gen.ts.part"
    mv "$DATA/gen.ts.part" "$DATA/gen.ts"
    for which in big small; do
        loops=$BIG_LOOPS
        [[ $which == small ]] && loops=$SMALL_LOOPS
        ff -stream_loop "$loops" -i "$DATA/gen.ts" -map 0 -c copy -fflags +bitexact -f mpegts "$DATA/$which.ts.part"
        mv "$DATA/$which.ts.part" "$DATA/$which.ts"
    done
    echo "$RECIPE" >"$DATA/recipe.txt"
fi
BIG=$DATA/big.ts
SMALL=$DATA/small.ts
BIG_BYTES=$(stat -c %s "$BIG")
SMALL_BYTES=$(stat -c %s "$SMALL")

# --- 2. the build ------------------------------------------------------------------------------------------------
if [[ $BUILD == "$ROOT/build/dev" ]]; then
    [[ -f $BUILD/CMakeCache.txt ]] || cmake --preset dev >/dev/null
    cmake --build --preset dev --target bench_ts_container kolbrin-dump
else
    cmake --build "$BUILD" --target bench_ts_container kolbrin-dump
fi
BENCH=$BUILD/bench/bench_ts_container
DUMP=$BUILD/tools/kolbrin-dump/kolbrin-dump

# --- 3. the benchmark and ffmpeg ---------------------------------------------------------------------------------
cat "$BIG" >/dev/null # into the page cache, so that ffmpeg is timed on memory as the benchmark is
CSV=$DATA/bench.csv
KOLBRIN_BENCH_TS=$BIG "$BENCH" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$CSV" --benchmark_out_format=csv

# Median of the repetitions, in MB/s (10^6 bytes).
mbps() {
    awk -F, -v name="\"$1_median\"" '$1 == name { printf "%.0f", $6 / 1e6 }' "$CSV"
}
CONTAINER=$(mbps BM_Container)
MEMCHR=$(mbps BM_Memchr)

best=""
for _ in 1 2 3 4 5; do
    t0=$(date +%s%N)
    ffmpeg -hide_banner -loglevel error -nostdin -i "$BIG" -map 0 -c copy -f null -
    t1=$(date +%s%N)
    ns=$((t1 - t0))
    [[ -z $best || $ns -lt $best ]] && best=$ns
done
FFMPEG=$(awk -v b="$BIG_BYTES" -v ns="$best" 'BEGIN { printf "%.0f", b / (ns / 1e9) / 1e6 }')

echo
echo "file: $BIG ($BIG_BYTES bytes)"
printf '%-44s %6s MB/s\n' "container, every parser (median of 5)" "$CONTAINER" "memchr over the same bytes (median of 5)" \
    "$MEMCHR" "ffmpeg -map 0 -c copy -f null (best of 5)" "$FFMPEG"
awk -v c="$CONTAINER" -v m="$MEMCHR" -v f="$FFMPEG" 'BEGIN {
    printf "container / memchr: %.2f\ncontainer / ffmpeg: %.2f (target: at least 2)\n", c / m, c / f }'

# --- 4. memory ---------------------------------------------------------------------------------------------------
peak() {
    /usr/bin/time -f %M -o "$DATA/time.txt" "$DUMP" demux "$1" >/dev/null
    cat "$DATA/time.txt"
}
BIG_KB=$(peak "$BIG")
SMALL_KB=$(peak "$SMALL")
echo
echo "peak resident size of kolbrin-dump demux (64 KiB chunks):"
printf '  %-10s %10s bytes  %8s KiB\n' big.ts "$BIG_BYTES" "$BIG_KB" small.ts "$SMALL_BYTES" "$SMALL_KB"
if [[ $BIG_KB -le $SMALL_KB ]]; then
    echo "memory: the larger file needs no more than the smaller one"
else
    echo "memory: the larger file needs $((BIG_KB - SMALL_KB)) KiB more than the smaller one"
    exit 1
fi
