#!/usr/bin/env bash
# run-host-bench.sh [BUILD_DIR]
#
# The program against ffmpeg, run by hand (CI only builds it):
#   1. the 1080p transport streams big.ts and small.ts, made and cached in BUILD_DIR/bench-data by
#      bench/make-ts-1080p.sh, as run-ts-bench.sh has them;
#   2. builds kolbrin (with the module beside it) and bench_host with the dev preset;
#   3. five pairs, back to back: `kolbrin demux big.ts --null`, then `ffmpeg -i big.ts -map 0 -c copy -f null -`
#      (wall time of each), and the median of their ratios (ffmpeg's time over kolbrin's: above 1 is faster);
#   4. bench_host over big.ts: the module in process, the allocations per sample past the first second;
#   5. memory: the peak resident size (GNU time %M) of `kolbrin demux --null` over big.ts and over small.ts; the
#      larger file must need no more than the smaller one, with the slack run-ts-bench.sh gives (1 MiB for the noise
#      between runs and one huge page for the input's pages the kernel maps ahead of the read).
# BUILD_DIR defaults to build/dev. ffmpeg is installed with apt-get when missing.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:-$ROOT/build/dev}
cd "$ROOT"
# shellcheck source=bench/bench-common.sh
source "$ROOT/bench/bench-common.sh"

install_missing ffmpeg:ffmpeg /usr/bin/time:time

# --- 1. the files ------------------------------------------------------------------------------------------------
make_1080p_files

# --- 2. the build ------------------------------------------------------------------------------------------------
build_targets kolbrin bench_host
KOLBRIN=$BUILD/tools/kolbrin/kolbrin
HOST_BENCH=$BUILD/bench/bench_host

# --- 3. kolbrin and ffmpeg, in pairs -----------------------------------------------------------------------------
# The wall time of a command in ns.
wall() {
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null
    t1=$(date +%s%N)
    echo $((t1 - t0))
}
mbps() { awk -v b="$BIG_BYTES" -v ns="$1" 'BEGIN { printf "%.0f", b / (ns / 1e9) / 1e6 }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

cat "$BIG" >/dev/null # into the page cache, so that both read from memory
KOLBRINS=()
FFMPEGS=()
RATIOS=()
for i in 1 2 3 4 5; do
    k=$(wall "$KOLBRIN" demux "$BIG" --null)
    f=$(wall ffmpeg -hide_banner -loglevel error -nostdin -i "$BIG" -map 0 -c copy -f null -)
    KOLBRINS+=("$(mbps "$k")")
    FFMPEGS+=("$(mbps "$f")")
    RATIOS+=("$(awk -v k="$k" -v f="$f" 'BEGIN { printf "%.2f", f / k }')")
    echo "pair $i: kolbrin ${KOLBRINS[-1]} MB/s, ffmpeg ${FFMPEGS[-1]} MB/s, ratio ${RATIOS[-1]}"
done
echo
echo "file: $BIG ($BIG_BYTES bytes); load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "five pairs (MB/s):"
printf '  %-40s %6s  (%s)\n' "kolbrin demux --null (wall)" "$(median "${KOLBRINS[@]}")" "${KOLBRINS[*]}" \
    "ffmpeg -map 0 -c copy -f null (wall)" "$(median "${FFMPEGS[@]}")" "${FFMPEGS[*]}"
RATIO=$(median "${RATIOS[@]}")
echo "kolbrin / ffmpeg: $RATIO (pairs: ${RATIOS[*]}); the target is at least 1"
failed=0
awk -v r="$RATIO" 'BEGIN { exit !(r >= 1) }' || failed=1

# --- 4. the module in process ------------------------------------------------------------------------------------
JSON=$DATA/host.json
KOLBRIN_BENCH_TS=$BIG "$HOST_BENCH" --benchmark_out="$JSON" --benchmark_out_format=json >/dev/null 2>&1
counter() {
    awk -v key="\"$1\":" '$1 == key { v = $2; sub(/,$/, "", v); printf "%.3g\n", v; exit }' "$JSON"
}
echo
echo "bench_host over big.ts: $(counter module_allocs) allocations while the module made its filter (not 0: the" \
    "counting operator new serves the module)"
echo "allocations per sample past the first second: $(counter allocs_per_sample) (must be 0 but for a few;" \
    "$(counter steady_allocs) over $(counter steady_samples) samples), on a first run over a new graph" \
    "$(counter first_run_allocs_per_sample)"

# --- 5. memory ---------------------------------------------------------------------------------------------------
peak() {
    /usr/bin/time -f %M -o "$DATA/time.txt" "$KOLBRIN" demux "$1" --null >/dev/null
    cat "$DATA/time.txt"
}
FOLIO_KB=0
if [[ -r /sys/kernel/mm/transparent_hugepage/hpage_pmd_size ]]; then
    FOLIO_KB=$(($(cat /sys/kernel/mm/transparent_hugepage/hpage_pmd_size) / 1024))
fi
SLACK_KB=$((1024 + FOLIO_KB))
BIG_KB=$(peak "$BIG")
SMALL_KB=$(peak "$SMALL")
echo
echo "peak resident size of kolbrin demux --null:"
printf '  %-10s %10s bytes  %8s KiB\n' big.ts "$BIG_BYTES" "$BIG_KB" small.ts "$SMALL_BYTES" "$SMALL_KB"
if [[ $BIG_KB -le $((SMALL_KB + SLACK_KB)) ]]; then
    echo "memory: the larger file needs no more than the smaller one ($((BIG_KB - SMALL_KB)) KiB, slack $SLACK_KB KiB)"
else
    echo "memory: the larger file needs $((BIG_KB - SMALL_KB)) KiB more than the smaller one"
    failed=1
fi
exit $failed
