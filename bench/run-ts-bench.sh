#!/usr/bin/env bash
# run-ts-bench.sh [BUILD_DIR]
#
# The transport-stream benchmark, run by hand (CI only builds it):
#   1. makes big.ts (30 copies of 10 s of 1920x1080 25 fps H.264 at 8 Mbit/s + AAC at 128 kbit/s, about 323 MB)
#      and small.ts (3 copies) with make-ts-1080p.sh, cached in BUILD_DIR/bench-data and made again only when
#      their recipe changes;
#   2. builds bench_ts_container, bench_core_ts and kolbrin-dump with the dev preset;
#   3. runs the benchmark over big.ts (the whole container with every parser, memchr over the same bytes and
#      the packet scan alone, 5 repetitions each) and prints the ratio to memchr; then five pairs of a run of
#      the container and the packet scan and a run of `ffmpeg -i big.ts -map 0 -c copy -f null -` (wall time),
#      and the median of their ratios (the container's target: 4);
#   3b. the core over big.ts (bench_core_ts: the core's transport stream, dispatcher, time supervision,
#      deliverers and null outputs, 64 KiB windows; fed directly and through PullDriver as the filter feeds it):
#      five pairs of a core run and an ffmpeg run, the median of their ratios (the pulled core's target: 3), the
#      allocations per sample once the streams exist and the pulled samples outside their window;
#   3c. when the build has the host program (tools/kolbrin/kolbrin), five pairs of `kolbrin demux --null big.ts`
#      and ffmpeg (target: 2.5);
#   4. memory: the peak resident size (GNU time %M) of `kolbrin-dump demux` and of `kolbrin-dump core` over
#      big.ts and over small.ts, read in the dump's default chunks; the larger file must need no more than the
#      smaller one (1 MiB of slack for the noise between runs, and one huge page for the input's pages that a
#      kernel with large page-cache folios maps ahead of the read; see there).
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
build_targets bench_ts_container bench_core_ts kolbrin-dump
BENCH=$BUILD/bench/bench_ts_container
CORE_BENCH=$BUILD/bench/bench_core_ts
DUMP=$BUILD/tools/kolbrin-dump/kolbrin-dump

# --- 3. the benchmark and ffmpeg ---------------------------------------------------------------------------------
cat "$BIG" >/dev/null # into the page cache, so that ffmpeg is timed on memory as the benchmark is
JSON=$DATA/bench.json
KOLBRIN_BENCH_TS=$BIG "$BENCH" --benchmark_repetitions=5 --benchmark_display_aggregates_only=true \
    --benchmark_out="$JSON" --benchmark_out_format=json

# MB/s (10^6 bytes) of a benchmark in a JSON result: "median" of its repetitions, or "best" of them.
mbps() {
    awk -v name="\"$1\"" -v median="\"$1_median\"" -v what="$2" '
        /"name":/ { n = $2; sub(/,$/, "", n) }
        /"bytes_per_second":/ {
            v = $2; sub(/,$/, "", v); v += 0
            if (n == median) m = v
            if (n == name && v > b) b = v
        }
        END { printf "%.0f", (what == "median" ? m : b) / 1e6 }' "${3:-$JSON}"
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The speed of a shared machine moves by half within minutes, so the ratio to ffmpeg is taken in pairs: a run of
# the container, then one of ffmpeg, five times.
CONTAINERS=()
SCANS=()
FFMPEGS=()
RATIOS=()
SCAN_RATIOS=()
for i in 1 2 3 4 5; do
    KOLBRIN_BENCH_TS=$BIG "$BENCH" --benchmark_filter='BM_Container|BM_PacketScan' --benchmark_min_time=1 \
        --benchmark_out="$DATA/pair.json" --benchmark_out_format=json >/dev/null 2>&1
    c=$(mbps BM_Container best "$DATA/pair.json")
    p=$(mbps BM_PacketScan best "$DATA/pair.json")
    t0=$(date +%s%N)
    ffmpeg -hide_banner -loglevel error -nostdin -i "$BIG" -map 0 -c copy -f null -
    t1=$(date +%s%N)
    f=$(awk -v b="$BIG_BYTES" -v ns="$((t1 - t0))" 'BEGIN { printf "%.0f", b / (ns / 1e9) / 1e6 }')
    CONTAINERS+=("$c")
    SCANS+=("$p")
    FFMPEGS+=("$f")
    RATIOS+=("$(awk -v c="$c" -v f="$f" 'BEGIN { printf "%.2f", c / f }')")
    SCAN_RATIOS+=("$(awk -v c="$p" -v f="$f" 'BEGIN { printf "%.2f", c / f }')")
    echo "pair $i: container $c MB/s, packet scan $p MB/s, ffmpeg $f MB/s, ratios ${RATIOS[-1]} ${SCAN_RATIOS[-1]}"
done

CONTAINER=$(mbps BM_Container median)
MEMCHR=$(mbps BM_Memchr median)
PACKETS=$(mbps BM_PacketScan median)
echo
echo "file: $BIG ($BIG_BYTES bytes); load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "one run, medians of 5 repetitions (MB/s):"
printf '  %-40s %6s\n' "container, every parser" "$CONTAINER" "memchr over the same bytes" "$MEMCHR" \
    "the transport packet scan alone" "$PACKETS"
awk -v c="$CONTAINER" -v m="$MEMCHR" -v p="$PACKETS" 'BEGIN {
    printf "container / memchr: %.2f\nshare of the packet scan in the container time: %.2f\n", c / m, c / p }'
echo "five pairs (MB/s):"
printf '  %-40s %6s  (%s)\n' "container, every parser" "$(median "${CONTAINERS[@]}")" "${CONTAINERS[*]}" \
    "the transport packet scan alone" "$(median "${SCANS[@]}")" "${SCANS[*]}" \
    "ffmpeg -map 0 -c copy -f null (wall)" "$(median "${FFMPEGS[@]}")" "${FFMPEGS[*]}"
echo "packet scan / ffmpeg: $(median "${SCAN_RATIOS[@]}") (pairs: ${SCAN_RATIOS[*]})"
echo "container / ffmpeg: $(median "${RATIOS[@]}") (pairs: ${RATIOS[*]}); the target is at least 4"

# --- 3b. the core against ffmpeg, in pairs ---------------------------------------------------------------------
# ffmpeg's MB/s over big.ts, one wall-time run.
ffmpeg_mbps() {
    local t0 t1
    t0=$(date +%s%N)
    ffmpeg -hide_banner -loglevel error -nostdin -i "$BIG" -map 0 -c copy -f null -
    t1=$(date +%s%N)
    awk -v b="$BIG_BYTES" -v ns="$((t1 - t0))" 'BEGIN { printf "%.0f", b / (ns / 1e9) / 1e6 }'
}
# Each run of bench_core_ts gives the core's transport stream fed directly (BM_CoreTS) and the whole core as the
# filter drives it (BM_CorePull); the ffmpeg run after it pairs with both.
CORES=()
PULLS=()
CORE_FFMPEGS=()
CORE_RATIOS=()
PULL_RATIOS=()
for i in 1 2 3 4 5; do
    KOLBRIN_BENCH_TS=$BIG "$CORE_BENCH" --benchmark_min_time=1 --benchmark_out="$DATA/core.json" \
        --benchmark_out_format=json >/dev/null 2>&1
    c=$(mbps BM_CoreTS best "$DATA/core.json")
    p=$(mbps BM_CorePull best "$DATA/core.json")
    f=$(ffmpeg_mbps)
    CORES+=("$c")
    PULLS+=("$p")
    CORE_FFMPEGS+=("$f")
    CORE_RATIOS+=("$(awk -v c="$c" -v f="$f" 'BEGIN { printf "%.2f", c / f }')")
    PULL_RATIOS+=("$(awk -v c="$p" -v f="$f" 'BEGIN { printf "%.2f", c / f }')")
    echo "core pair $i: core $c MB/s, core pulled $p MB/s, ffmpeg $f MB/s, ratios ${CORE_RATIOS[-1]} ${PULL_RATIOS[-1]}"
done
# counter NAME BENCHMARK: the counter's value in the last run's result of the benchmark.
counter() {
    awk -v name="\"$2\"," -v key="\"$1\":" '
        /"name":/ { n = $2 }
        $1 == key && n == name { v = $2; sub(/,$/, "", v); print v; exit }' "$DATA/core.json"
}
echo "the core over the file, five pairs (MB/s):"
printf '  %-40s %6s  (%s)\n' "core, null outputs" "$(median "${CORES[@]}")" "${CORES[*]}" \
    "core through PullDriver, null outputs" "$(median "${PULLS[@]}")" "${PULLS[*]}" \
    "ffmpeg -map 0 -c copy -f null (wall)" "$(median "${CORE_FFMPEGS[@]}")" "${CORE_FFMPEGS[*]}"
echo "core / ffmpeg: $(median "${CORE_RATIOS[@]}") (pairs: ${CORE_RATIOS[*]})"
echo "core pulled / ffmpeg: $(median "${PULL_RATIOS[@]}") (pairs: ${PULL_RATIOS[*]}); the target is at least 3"
echo "allocations per sample once the streams exist: $(counter allocs_per_sample BM_CoreTS)," \
    "pulled $(counter allocs_per_sample BM_CorePull) (must be 0)"
echo "pulled samples outside their window: $(counter misplaced BM_CorePull) (must be 0)"

# --- 3c. the host with null sinks against ffmpeg, in pairs ------------------------------------------------------
HOST=$BUILD/tools/kolbrin/kolbrin
if [[ -x $HOST ]]; then
    HOST_RATIOS=()
    for i in 1 2 3 4 5; do
        t0=$(date +%s%N)
        "$HOST" demux --null "$BIG" >/dev/null
        t1=$(date +%s%N)
        h=$(awk -v b="$BIG_BYTES" -v ns="$((t1 - t0))" 'BEGIN { printf "%.0f", b / (ns / 1e9) / 1e6 }')
        f=$(ffmpeg_mbps)
        HOST_RATIOS+=("$(awk -v c="$h" -v f="$f" 'BEGIN { printf "%.2f", c / f }')")
        echo "host pair $i: kolbrin demux --null $h MB/s, ffmpeg $f MB/s, ratio ${HOST_RATIOS[-1]}"
    done
    echo "host / ffmpeg: $(median "${HOST_RATIOS[@]}") (pairs: ${HOST_RATIOS[*]}); the target is at least 2.5"
else
    echo "no host program in $BUILD (tools/kolbrin/kolbrin): the host is not timed"
fi

# --- 4. memory ---------------------------------------------------------------------------------------------------
# peak COMMAND FILE: the peak resident size in KiB of `kolbrin-dump COMMAND FILE`.
peak() {
    /usr/bin/time -f %M -o "$DATA/time.txt" "$DUMP" "$1" "$2" >/dev/null
    cat "$DATA/time.txt"
}
# Two runs over one file differ by up to about 100 KiB (allocator and page rounding): 1 MiB more is still "no
# more"; a file read whole would show as the difference of the file sizes.
# The resident size also counts the pages of the input that the dump has mapped: those behind its window, until it
# lets them go a few MiB at a time, and those the kernel maps ahead of the byte it reads. A kernel that keeps files
# in large folios maps a whole folio at a fault, up to a transparent huge page, and it builds them larger as a
# sequential read goes on: the pages of a long file come to lie in 2 MiB folios, those of a short one (the first
# few tens of MiB) do not, and the long file then shows up to one such folio more mapped ahead, however long it
# is. So the slack also takes one huge page where the kernel has them; the heap itself is the same for both.
FOLIO_KB=0
if [[ -r /sys/kernel/mm/transparent_hugepage/hpage_pmd_size ]]; then
    FOLIO_KB=$(($(cat /sys/kernel/mm/transparent_hugepage/hpage_pmd_size) / 1024))
fi
SLACK_KB=$((1024 + FOLIO_KB))
failed=0
for command in demux core; do
    BIG_KB=$(peak "$command" "$BIG")
    SMALL_KB=$(peak "$command" "$SMALL")
    echo
    echo "peak resident size of kolbrin-dump $command (its default chunks):"
    printf '  %-10s %10s bytes  %8s KiB\n' big.ts "$BIG_BYTES" "$BIG_KB" small.ts "$SMALL_BYTES" "$SMALL_KB"
    if [[ $BIG_KB -le $((SMALL_KB + SLACK_KB)) ]]; then
        echo "memory: the larger file needs no more than the smaller one ($((BIG_KB - SMALL_KB)) KiB, slack $SLACK_KB KiB)"
    else
        echo "memory: the larger file needs $((BIG_KB - SMALL_KB)) KiB more than the smaller one"
        failed=1
    fi
done
exit $failed
