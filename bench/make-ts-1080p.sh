#!/usr/bin/env bash
# make-ts-1080p.sh OUT_DIR [COPIES [SMALL_COPIES]]
#
# Makes the transport streams the transport benchmarks run over, in OUT_DIR:
#   gen.ts    10 s of 1920x1080 25 fps H.264 at 8 Mbit/s (ffmpeg's testsrc2, libx264) and AAC stereo at
#             128 kbit/s (a 1 kHz sine), bit-exact and single-threaded, so that two runs make the same bytes;
#   big.ts    gen.ts COPIES times one after the other (30 by default: about 323 MB, 300 s), with -stream_loop, so
#             that the copies join with counters and times running on;
#   small.ts  the same with SMALL_COPIES copies (3 by default: about 33 MB), for the memory check.
# The files are made again only when their recipe (ffmpeg's version, the arguments, the copies) changed; the
# recipe is kept in OUT_DIR/recipe.txt. ffmpeg must be installed.
set -euo pipefail

OUT=${1:?output directory}
COPIES=${2:-30}
SMALL_COPIES=${3:-3}

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

GEN=(-f lavfi -i testsrc2=size=1920x1080:rate=25 -f lavfi -i sine=frequency=1000:sample_rate=48000 -t 10
    -c:v libx264 -preset veryfast -g 25 -b:v 8M -maxrate 8M -bufsize 8M -c:a aac -ac 2 -b:a 128k
    -fflags +bitexact -flags +bitexact -threads 1 -f mpegts)
RECIPE="$(ffmpeg -hide_banner -version | head -1) | ${GEN[*]} | $COPIES | $SMALL_COPIES"

mkdir -p "$OUT"
if [[ -f $OUT/recipe.txt && $(cat "$OUT/recipe.txt") == "$RECIPE" && -f $OUT/big.ts && -f $OUT/small.ts ]]; then
    exit 0
fi
echo "making the streams in $OUT"
rm -f "$OUT/recipe.txt" "$OUT/gen.ts" "$OUT/big.ts" "$OUT/small.ts"
ff "${GEN[@]}" "$OUT/gen.ts.tmp"
mv "$OUT/gen.ts.tmp" "$OUT/gen.ts"
for which in big small; do
    copies=$COPIES
    [[ $which == small ]] && copies=$SMALL_COPIES
    # -stream_loop N plays the input N + 1 times.
    ff -stream_loop "$((copies - 1))" -i "$OUT/gen.ts" -map 0 -c copy -fflags +bitexact -f mpegts "$OUT/$which.ts.tmp"
    mv "$OUT/$which.ts.tmp" "$OUT/$which.ts"
done
echo "$RECIPE" >"$OUT/recipe.txt"
