#!/usr/bin/env bash
# make-dvbsub-source.sh [OUT]
#
# Remakes tests/data/dvbsub_clock.ts, the DVB subtitle source of the generated stream set (make-streams.sh copies
# its subtitle stream into ts_mpeg2_mp2_dvbsub.ts and transcodes it to the DVD subtitles of the two VOBs).
# GStreamer renders a running clock as a bitmap once a second (720x576, transparent elsewhere), encodes it as DVB
# subtitles and writes a transport stream: four pages, a second apart, 28388 bytes. Two runs with the same
# GStreamer make byte-identical files. Needs gst-launch-1.0 with videotestsrc, timeoverlay, dvbsubenc and mpegtsmux
# (Debian: gstreamer1.0-tools, -plugins-base, -plugins-good, -plugins-bad).
set -euo pipefail

OUT=${1:-$(dirname "${BASH_SOURCE[0]}")/dvbsub_clock.ts}
for element in videotestsrc timeoverlay dvbsubenc mpegtsmux; do
    if ! gst-inspect-1.0 "$element" >/dev/null 2>&1; then
        echo "make-dvbsub-source: GStreamer element $element is not installed" >&2
        exit 1
    fi
done
TMP=$(mktemp "$OUT.XXXXXX")
trap 'rm -f "$TMP"' EXIT
# gst-launch waits for a debugger after a crash: the timeout ends that.
timeout -s KILL 60 gst-launch-1.0 -q videotestsrc pattern=solid-color foreground-color=0x00000000 num-buffers=4 ! \
    video/x-raw,format=AYUV,width=720,height=576,framerate=1/1 ! \
    timeoverlay font-desc="DejaVu Sans 32" valignment=bottom halignment=center ! \
    dvbsubenc ! mpegtsmux ! filesink location="$TMP"
chmod 644 "$TMP"
mv -f "$TMP" "$OUT"
trap - EXIT
