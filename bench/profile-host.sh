#!/usr/bin/env bash
# profile-host.sh [BUILD_DIR]
#
# A perf profile of the host run, by hand (CI runs none):
#   1. big.ts, the 1080p transport stream of run-ts-bench.sh, made and cached in BUILD_DIR/bench-data by
#      bench/make-ts-1080p.sh when missing;
#   2. builds kolbrin (with the module beside it) with the dev preset;
#   3. `perf record` of `kolbrin demux big.ts --null`, every thread of the process;
#   4. a flat report of self time: the 30 functions with the most samples (ours and others': libc, libstdc++, the
#      kernel) with their share of all samples, the share per shared object, the share per thread with each
#      thread's three top functions; then the top function of ours (a symbol of the program or the module whose
#      source file lies in the tree the build was made from) and whether it is above 15 % of the run.
# BUILD_DIR defaults to build/dev. perf (and ffmpeg, for the stream) are installed with apt-get when missing.
# The record is kept in BUILD_DIR/bench-data/host.perf.data for `perf report -i` by hand.
#
# Self time needs no call chains: a sample is charged to the function its instruction pointer lies in, which the
# symbol tables of the RelWithDebInfo build give exactly (a function inlined into another is charged to the one it
# was inlined into, as in any optimised build). The dev build omits frame pointers, so frame-pointer chains (-g)
# would name wrong callers, and DWARF unwinding (--call-graph dwarf) copies a slice of stack per sample, which
# makes the record tens of times larger and the report minutes long for a run of a few seconds without changing a
# single self figure. So the record takes no chains; rerun perf with --call-graph dwarf by hand to see callers.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:-$ROOT/build/dev}
cd "$ROOT"
# shellcheck source=bench/bench-common.sh
source "$ROOT/bench/bench-common.sh"

install_missing ffmpeg:ffmpeg perf:linux-perf

# --- 1. the file -------------------------------------------------------------------------------------------------
make_1080p_files

# --- 2. the build ------------------------------------------------------------------------------------------------
build_targets kolbrin
KOLBRIN=$BUILD/tools/kolbrin/kolbrin
MODULE=$BUILD/tools/kolbrin/kolbrin.ax

# --- 3. the record -----------------------------------------------------------------------------------------------
PERF_DATA=$DATA/host.perf.data
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
echo "perf record: kolbrin demux $BIG --null"
KOLBRIN_REGISTRY=$WORK/registry perf record -q -o "$PERF_DATA" -- "$KOLBRIN" demux "$BIG" --null >"$WORK/lines"
grep '"source"' "$WORK/lines" || true

# --- 4. the report -----------------------------------------------------------------------------------------------
# report FILE ARGS...: perf's flat table into FILE, without its comment lines, one row a line:
# "PERCENT% FIELDS...". (Into a file, since a reader that stops early would end perf with SIGPIPE.)
report() {
    local to=$1
    shift
    perf report -i "$PERF_DATA" --stdio --no-children --percentage relative -q "$@" 2>/dev/null |
        sed -E '/^\s*$/d; /^#/d; s/^\s+//' >"$to"
}
indent() { head -"$1" "$2" | awk '{ printf "  %s\n", $0 }'; }
report "$WORK/top" --sort dso,sym
echo
echo "self time per function (top 30, all threads; [k] the kernel):"
indent 30 "$WORK/top"
echo
echo "self time per shared object:"
report "$WORK/dsos" --sort dso
indent 10 "$WORK/dsos"
echo
echo "per thread (tid:command), with its top functions (their share of the thread):"
report "$WORK/threads" --sort pid
report "$WORK/thread-functions" --sort pid,sym
while read -r share thread; do
    tops=$(awk -v t="$thread" -v total="${share%\%}" '$2 == t && n++ < 3 {
            $1 = sprintf("%.1f%%", 100 * substr($1, 1, length($1) - 1) / total); $2 = ""; print }' \
        "$WORK/thread-functions" | sed -E 's/\s+/ /g' | paste -sd ';' | sed 's/;/; /g')
    echo "  $share $thread: $tops"
done < <(head -12 "$WORK/threads")

# Ours: a function of the program or the module whose own source file lies in this tree (not a library template
# instantiated in it, nor the C++ runtime's). Mangled names, so that perf's and nm's names match exactly; the file is
# where addr2line puts the function's first instruction, its outermost frame (-i lists the inlined ones first).
report "$WORK/mangled" --sort dso,sym --no-demangle
nm --defined-only "$KOLBRIN" >"$WORK/nm.kolbrin"
nm --defined-only "$MODULE" >"$WORK/nm.kolbrin.ax"
# The tree the build was made from (another worktree's build may be given).
SOURCE=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$BUILD/CMakeCache.txt" 2>/dev/null)
SOURCE=${SOURCE:-$ROOT}
top="" topShare=""
while read -r share dso _ symbol; do
    case $dso in
    kolbrin) binary=$KOLBRIN ;;
    kolbrin.ax) binary=$MODULE ;;
    *) continue ;;
    esac
    address=$(awk -v s="$symbol" '$3 == s { print $1; exit }' "$WORK/nm.$dso")
    [[ -n $address ]] || continue
    file=$(addr2line -i -e "$binary" "0x$address" | tail -1)
    file=${file%%:*}
    if [[ $file == "$SOURCE"/* && $file != "$SOURCE"/build/* && $file != "$BUILD"/* ]]; then
        top=$(c++filt "$symbol") topShare=${share%\%}
        break
    fi
done <"$WORK/mangled"
echo
if [[ -z $top ]]; then
    echo "no function of ours among the samples"
else
    verdict=$(awk -v s="$topShare" 'BEGIN { print (s > 15 ? "above" : "not above") }')
    echo "top function of ours: $top, $topShare % of the run: $verdict 15 %"
fi
