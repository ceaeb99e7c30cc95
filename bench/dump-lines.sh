#!/usr/bin/env bash
# dump-lines.sh record|compare OUT_DIR [BUILD_DIR]
#
# Records, or compares with an earlier record, kolbrin-dump's output over every generated test stream: a change
# that only makes a hot path faster must leave every line as it was.
#   record   writes one file of output per (stream, command) into OUT_DIR;
#   compare  runs the same commands and reports every output that differs from the one in OUT_DIR (exit 1).
# The commands: `core` under --window 65536, 189 and random:7 and `demux` over every stream; `ts` over the
# transport streams; `startcode` over the video elementary streams and `h264`, `hevc`, `mpv` over their own.
# The streams are the tests' (BUILD_DIR/streams, made by tests/data/make-streams.sh). BUILD_DIR: build/dev.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
MODE=${1:?record or compare}
OUT=${2:?output directory}
BUILD=${3:-$ROOT/build/dev}
DUMP=$BUILD/tools/kolbrin-dump/kolbrin-dump
STREAMS=${KOLBRIN_STREAMS_DIR:-$BUILD/streams}
[[ -x $DUMP ]] || { echo "no $DUMP: build first" >&2; exit 2; }
[[ -f $STREAMS/.done ]] || { echo "no streams in $STREAMS: run tests/data/make-streams.sh" >&2; exit 2; }
[[ $MODE == record || $MODE == compare ]] || { echo "record or compare" >&2; exit 2; }

mkdir -p "$OUT"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

differ=0
runs=0
# run NAME ARGS...: kolbrin-dump ARGS (standard output and exit status) into OUT/NAME or compared with it.
run() {
    local name=$1
    shift
    local status=0
    "$DUMP" "$@" >"$WORK/out" 2>/dev/null || status=$?
    echo "exit $status" >>"$WORK/out"
    runs=$((runs + 1))
    if [[ $MODE == record ]]; then
        mv "$WORK/out" "$OUT/$name"
    elif ! cmp -s "$WORK/out" "$OUT/$name"; then
        echo "differs: kolbrin-dump $*"
        differ=$((differ + 1))
    fi
}

for file in "$STREAMS"/*; do
    base=$(basename "$file")
    case $base in *.csv | .done) continue ;; esac
    for window in 65536 189 random:7; do
        run "$base.core.${window/:/-}" core "$file" --window "$window"
    done
    run "$base.demux" demux "$file"
    case $base in
    *.ts | *.m2ts) run "$base.ts" ts "$file" ;;
    *.h264) run "$base.startcode" startcode "$file"; run "$base.h264" h264 "$file" ;;
    *.hevc) run "$base.startcode" startcode "$file"; run "$base.hevc" hevc "$file" ;;
    *.m1v | *.m2v) run "$base.startcode" startcode "$file"; run "$base.mpv" mpv "$file" ;;
    esac
done
if [[ $MODE == record ]]; then
    echo "recorded $runs outputs in $OUT"
else
    echo "compared $runs outputs with $OUT: $differ differ"
    [[ $differ -eq 0 ]]
fi
