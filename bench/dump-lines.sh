#!/usr/bin/env bash
# dump-lines.sh record|compare OUT_DIR [BUILD_DIR]
#
# Records, or compares with an earlier record, what kolbrin-dump and `kolbrin demux` write over every generated
# test stream: a change that only makes a hot path faster must leave every line and every file as it was.
#   record   writes one file of output per (stream, command) into OUT_DIR;
#   compare  runs the same commands and reports every output that differs from the one in OUT_DIR (exit 1). An
#            output OUT_DIR has no file for (a record made by an older form of this script) is named and counted,
#            not failed.
# kolbrin-dump (outputs STREAM.<command>): `core` under --window 65536, 189 and random:7 and `demux` over every
# stream; `ts` over the transport streams; `startcode` over the video elementary streams and `h264`, `hevc`, `mpv`
# over their own. Each output is the command's standard output and its exit status.
# kolbrin (outputs STREAM.kolbrin[.<variant>]): `kolbrin demux STREAM OUTDIR` over every stream, with
# --stream-parser for bare audio (as the program's own tests run it: bare LATM and DTS are refused through it, the
# files of foreign containers without it), and the variants
#   .align-512, .align-65536   the source's reads at that alignment (1 otherwise), over every stream;
#   .subpicture   --set "Subpicture support=1" over the streams with DVD subtitles;
#   .init-65536   --set "Init data length=65536", the least buffer budget, so that the receive window wraps round
#                 its region, over a few streams and over ten-fold loops (ffmpeg -stream_loop 9) of a transport
#                 stream, a VOB and an MPEG-1 system stream, made in each run (loop10_STREAM.kolbrin.init-65536).
# Each such output holds the pin lines and the summary (its "seconds" value masked; the program runs in the
# stream's folder, so "source" is the file's name), the exit status, then one line per file the run wrote into
# OUTDIR, "file NAME BYTES SHA256" (a loop's output ends with the same line for its input, "input NAME ...": a
# difference there is ffmpeg's). Every run has a registry folder of its own, so that no setting outlives its run.
# The streams are the tests' (BUILD_DIR/streams, made by tests/data/make-streams.sh). BUILD_DIR: build/dev.
# The runs go JOBS at a time (DUMP_LINES_JOBS, 8 by default); each is stopped after 300 s (exit 124 in its output).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
MODE=${1:?record or compare}
OUT=${2:?output directory}
BUILD=${3:-$ROOT/build/dev}
export DUMP=$BUILD/tools/kolbrin-dump/kolbrin-dump
export KOLBRIN=$BUILD/tools/kolbrin/kolbrin
STREAMS=${KOLBRIN_STREAMS_DIR:-$BUILD/streams}
JOBS=${DUMP_LINES_JOBS:-8}
[[ -x $DUMP ]] || { echo "no $DUMP: build first" >&2; exit 2; }
[[ -x $KOLBRIN ]] || { echo "no $KOLBRIN: build first" >&2; exit 2; }
[[ -f $STREAMS/.done ]] || { echo "no streams in $STREAMS: run tests/data/make-streams.sh" >&2; exit 2; }
[[ $MODE == record || $MODE == compare ]] || { echo "record or compare" >&2; exit 2; }
# The program runs in the streams' folder; kolbrin-dump is given the paths as they are.
STREAMS_HERE=$(cd "$STREAMS" && pwd)
export STREAMS_HERE

mkdir -p "$OUT"
WORK=$(mktemp -d)
export WORK
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/out" "$WORK/demux" "$WORK/registry"

# The streams that also run at other alignments and with the least buffer budget: one of each container, a bare
# video and a bare audio stream.
FEW=" ts_h264_aac.ts ts_mpeg2_mp2_dvbsub.ts m2ts_h264_lpcm.m2ts vob_mpeg2_ac3_lpcm_dvdsub.vob mpeg1_system.mpg
      mpeg2_closed_gop.m2v h264_high_bframes.h264 aac_lc_48k_stereo.aac ac3_stereo.ac3 "

# One job a line: the output's name, then the tool (dump or kolbrin) and its arguments, separated by tabs.
jobs=$WORK/jobs
job() {
    local IFS=$'\t'
    echo "$*" >>"$jobs"
}

# run_job LINE: runs one job, its output into WORK/out/NAME.
run_job() {
    local name tool status=0 out
    local -a args
    IFS=$'\t' read -r -a args <<<"$1"
    name=${args[0]}
    tool=${args[1]}
    args=("${args[@]:2}")
    out=$WORK/out/$name
    if [[ $tool == dump ]]; then
        timeout 300 "$DUMP" "${args[@]}" >"$out" 2>/dev/null || status=$?
        echo "exit $status" >>"$out"
        return 0
    fi
    local dir=$WORK/demux/$name
    (cd "${args[0]}" && KOLBRIN_REGISTRY=$WORK/registry/$name timeout 300 "$KOLBRIN" demux "${args[1]}" "$dir" \
        "${args[@]:2}" 2>/dev/null) >"$out.raw" || status=$?
    sed -E 's/"seconds": [^,}]*/"seconds": "masked"/' "$out.raw" >"$out"
    rm -f "$out.raw"
    echo "exit $status" >>"$out"
    if [[ -d $dir ]]; then
        local file
        while IFS= read -r file; do
            echo "file $file $(stat -c %s "$dir/$file") $(sha256sum <"$dir/$file" | cut -d' ' -f1)" >>"$out"
        done < <(cd "$dir" && find . -type f -printf '%P\n' | LC_ALL=C sort)
        rm -rf "$dir"
    fi
    if [[ -f $out.input ]]; then
        cat "$out.input" >>"$out"
    fi
}
export -f run_job

for file in "$STREAMS"/*; do
    base=$(basename "$file")
    case $base in *.csv | .done) continue ;; esac
    for window in 65536 189 random:7; do
        job "$base.core.${window/:/-}" dump core "$file" --window "$window"
    done
    job "$base.demux" dump demux "$file"
    case $base in
    *.ts | *.m2ts) job "$base.ts" dump ts "$file" ;;
    *.h264) job "$base.startcode" dump startcode "$file"; job "$base.h264" dump h264 "$file" ;;
    *.hevc) job "$base.startcode" dump startcode "$file"; job "$base.hevc" dump hevc "$file" ;;
    *.m1v | *.m2v) job "$base.startcode" dump startcode "$file"; job "$base.mpv" dump mpv "$file" ;;
    esac

    [[ $base == manifest.txt ]] && continue
    parser=()
    case $base in
    probe_* | refuse_*) ;;
    *.mp2 | *.mp3 | *.ac3 | *.eac3 | *.aac | *.latm | *.dts) parser=(--stream-parser) ;;
    esac
    demux=(kolbrin "$STREAMS_HERE" "$base" "${parser[@]}")
    job "$base.kolbrin" "${demux[@]}"
    for align in 512 65536; do
        job "$base.kolbrin.align-$align" "${demux[@]}" --align "$align"
    done
    if [[ $base == *dvdsub* ]]; then
        job "$base.kolbrin.subpicture" "${demux[@]}" --set "Subpicture support=1"
    fi
    if [[ $FEW == *" $base "* ]]; then
        job "$base.kolbrin.init-65536" "${demux[@]}" --set "Init data length=65536"
    fi
done

# Ten-fold loops of a transport stream, a VOB and an MPEG-1 system stream under the least buffer budget, so that
# the receive window wraps round its region many times; made with ffmpeg in each run, their checksum in the output
# (a new ffmpeg may write other bytes).
mkdir -p "$WORK/loops"
for pair in ts_h264_aac.ts:mpegts vob_mpeg2_ac3_lpcm_dvdsub.vob:vob mpeg1_system.mpg:mpeg; do
    base=${pair%:*}
    [[ -f $STREAMS_HERE/$base ]] || continue
    if ! command -v ffmpeg >/dev/null 2>&1; then
        echo "no ffmpeg: no loop of $base" >&2
        continue
    fi
    loop=loop10_$base
    ffmpeg -nostdin -v error -y -stream_loop 9 -i "$STREAMS_HERE/$base" -map 0 -c copy -fflags +bitexact \
        -f "${pair##*:}" "$WORK/loops/$loop"
    job "$loop.kolbrin.init-65536" kolbrin "$WORK/loops" "$loop" --set "Init data length=65536"
    echo "input $loop $(stat -c %s "$WORK/loops/$loop") $(sha256sum <"$WORK/loops/$loop" | cut -d' ' -f1)" \
        >"$WORK/out/$loop.kolbrin.init-65536.input"
done

# shellcheck disable=SC2016 # $1 is the job line, expanded by the shell xargs starts
xargs -d '\n' -P "$JOBS" -n 1 bash -c 'run_job "$1"' _ <"$jobs"

differ=0
missing=0
runs=0
while IFS=$'\t' read -r name tool rest; do
    runs=$((runs + 1))
    if [[ $MODE == record ]]; then
        mv "$WORK/out/$name" "$OUT/$name"
    elif [[ ! -f $OUT/$name ]]; then
        echo "not in the record: $name"
        missing=$((missing + 1))
    elif ! cmp -s "$WORK/out/$name" "$OUT/$name"; then
        what="kolbrin demux"
        [[ $tool == dump ]] && what=kolbrin-dump
        echo "differs: $name ($what ${rest//$'\t'/ })"
        differ=$((differ + 1))
    fi
done <"$jobs"
if [[ $MODE == record ]]; then
    echo "recorded $runs outputs in $OUT"
else
    echo "compared $runs outputs with $OUT: $differ differ, $missing not in the record"
    [[ $differ -eq 0 ]]
fi
