#!/usr/bin/env bash
# make-streams.sh OUTDIR
#
# Makes the generated test stream set with ffmpeg and writes beside every stream X what ffprobe reports of it:
#   X.packets.csv  stream_index,pts,dts,pos,size,flags   one line per packet (absent values empty)
#   X.streams.csv  index,codec_name,profile,id,sample_rate,channels,width,height,r_frame_rate   one line per stream
# OUTDIR/manifest.txt lists the streams made, one name a line; OUTDIR/.done is written last, and only when every
# wanted stream was made. When .done is newer than this script, the files of streams.d/ and the subtitle source,
# the set is complete and the script does nothing; otherwise it makes the whole set again.
# A stream that cannot be made (ffmpeg or ffprobe missing, an encoder this ffmpeg lacks, a failed step) is left out
# with a line naming it and the reason on stderr, and the log of every failed step goes to stderr too. Without
# ffmpeg/ffprobe or an encoder the script still exits 0 (the tests that need those streams skip); a failed step
# exits 1. With KOLBRIN_REQUIRE_STREAMS=1 (as CI runs it) any stream left out exits 1.
# The output is deterministic: two runs with the same tools make byte-identical files.
#
# The DVB subtitle source, dvbsub_clock.ts beside this script, is a committed file (a running clock as a bitmap once
# a second, 720x576, four pages); make-dvbsub-source.sh remakes it with GStreamer. ffmpeg copies its subtitles into
# ts_mpeg2_mp2_dvbsub.ts and transcodes them to the DVD subtitles of the two VOBs below.
#
# Video comes from testsrc2 (320x240, 25 fps unless said), audio from a 1 kHz sine (48 kHz mono unless said);
# a stream lasts 3 s unless said.
#
# Transport streams (188-byte packets unless said)
#   ts_h264_aac.ts              H.264 High (B-frames) + AAC LC stereo
#   ts_hevc_ac3.ts              HEVC Main + AC-3 stereo
#   ts_h264_eac3.ts             H.264 High + E-AC-3 stereo (stream type 0x87)
#   ts_mpeg2_mp2.ts             MPEG-2 video (B-frames, GOP 12) + MP2 stereo
#   ts_mpeg2_mp2_nit.ts         the same with a NIT
#   ts_mpeg2_mp2_dvbsub.ts      MPEG-2 video + MP2 + DVB subtitles (one page a second, 720x576 display)
#   ts_two_programs.ts          program 1: MPEG-2 video + MP2; program 2: H.264 + AAC (1 kHz and 440 Hz tones)
#   ts_h264_aac_latm.ts         H.264 + AAC in LATM/LOAS (stream type 0x11)
#   ts_mpeg2_s302m.ts           MPEG-2 video + SMPTE 302M PCM stereo (2 s)
#   ts_h264_dts.ts              H.264 + DTS stereo (2 s)
#   ts_h264_ac3_eac3_systemb.ts H.264 + AC-3 + E-AC-3, DVB signalling (private data + descriptors)
#   ts_mpeg4_mp3.ts             MPEG-4 Visual simple profile + MP3 stereo
#   m2ts_h264_lpcm.m2ts         192-byte packets (arrival time stamps, muxrate 2.5 Mbit/s): H.264 + Blu-ray LPCM
#                               16-bit stereo (2 s)
#   ts_pts_wrap.ts              H.264 + AAC starting just before the 33-bit PTS wrap (wraps about 0.3 s in;
#                               ffprobe reports the times before the wrap as negative, i.e. less 2^33)
#   ts_time_jump.ts             two 2 s H.264 + AAC files joined by cat: times start near 10 s, then near 1000 s
#                               (continuity counters restart at the join)
# Program streams and MPEG-1 system streams
#   vob_mpeg2_ac3_lpcm_dvdsub.vob  -f vob: MPEG-2 352x288 + AC-3 stereo + DVD LPCM 16-bit stereo + DVD subtitles (2 s)
#   dvd_mpeg2_ac3_lpcm_dvdsub.vob  -f dvd (NAV packs): MPEG-2 720x576 + AC-3 + DVD LPCM + DVD subtitles (2 s)
#   vob_mpeg2_dts.vob           MPEG-2 video + DTS stereo
#   vob_mpeg2_lpcm24_96k.vob    MPEG-2 video + DVD LPCM 24-bit 96 kHz stereo (1 s)
#   vob_mpeg2_lpcm_6ch.vob      MPEG-2 video + DVD LPCM 16-bit 48 kHz 5.1 (1 s)
#   vob_h264_ac3.vob            H.264 + AC-3 stereo in a program stream
#   mpeg1_system.mpg            MPEG-1 system stream: MPEG-1 video (B-frames) + MP2 stereo
#   vcd_pal.mpg                 VCD: MPEG-1 video 352x288 1150 kbit/s + MP2 44.1 kHz 224 kbit/s (2 s)
#   svcd_pal.mpg                SVCD: MPEG-2 video 480x576 + MP2 44.1 kHz (2 s)
# Bare video streams
#   mpeg1.m1v                   MPEG-1 video with B-frames
#   mpeg2_closed_gop.m2v        MPEG-2, closed GOPs of 12 with B-frames
#   mpeg2_open_gop.m2v          MPEG-2, open GOPs of 12 with B-frames
#   mpeg2_interlaced.m2v        MPEG-2 720x576 interlaced (field DCT and motion, top field first), B-frames (2 s)
#   mpeg2_23976.m2v             MPEG-2 at 24000/1001 fps with B-frames
#   mpeg2_16x9.m2v              MPEG-2 with a 16:9 display aspect ratio
#   h264_high_bframes.h264      H.264 High, 2 B-frames, no pyramid
#   h264_high_no_bframes.h264   H.264 High, no B-frames
#   h264_main_bframes.h264      H.264 Main, 2 B-frames
#   h264_main_hrd.h264          H.264 Main, 2 B-frames, NAL HRD (buffering period and picture timing SEI), 400 kbit/s
#   h264_baseline.h264          H.264 Constrained Baseline
#   h264_bpyramid.h264          H.264 High, 3 B-frames with B-pyramid
#   h264_open_gop.h264          H.264 High, open GOPs: I pictures after the first are not IDR (recovery point SEI)
#   h264_mbaff.h264             H.264 High 720x576 interlaced (MBAFF, top field first) (2 s)
#   h264_1080p.h264             H.264 High 1920x1080, 2 Mbit/s (1 s)
#   hevc_main.hevc              HEVC Main
#   hevc_main10.hevc            HEVC Main 10 (2 s)
#   mpeg4_simple.m4v            MPEG-4 Visual simple profile (I and P)
#   mpeg4_asp_bframes.m4v       MPEG-4 Visual advanced simple, 2 B-frames
#   mpeg4_asp_qpel.m4v          MPEG-4 Visual advanced simple, 2 B-frames, quarter-pel
#   h263_qcif.h263              H.263 176x144 at 30000/1001 fps
#   h263_cif.h263               H.263 352x288 at 25 fps (ffprobe says 30000/1001, the picture clock)
#   h263p_320x240.h263          H.263+ 320x240 at 25 fps (custom picture format and clock)
# Bare audio streams
#   mp2_48k.mp2                 MPEG-1 Layer II 48 kHz stereo 192 kbit/s
#   mp2_24k.mp2                 MPEG-2 Layer II (half rate) 24 kHz mono 64 kbit/s
#   mp3_stereo.mp3              MP3 48 kHz stereo 128 kbit/s, no Xing/ID3 tags
#   mp3_mono.mp3                MP3 44.1 kHz mono 64 kbit/s (padded frames), no tags
#   mp3_vbr.mp3                 MP3 48 kHz stereo VBR (-q:a 4), no tags
#   ac3_stereo.ac3              AC-3 48 kHz stereo 192 kbit/s
#   ac3_51.ac3                  AC-3 48 kHz 5.1 448 kbit/s
#   ac3_44k.ac3                 AC-3 44.1 kHz stereo (frame sizes alternate)
#   eac3_stereo.eac3            E-AC-3 48 kHz stereo
#   aac_lc_44k_51.aac           ADTS AAC LC 44.1 kHz 5.1
#   aac_main_44k_51.aac         ADTS AAC Main 44.1 kHz 5.1
#   aac_lc_8k_mono.aac          ADTS AAC LC 8 kHz mono
#   aac_lc_22k_stereo.aac       ADTS AAC LC 22.05 kHz stereo
#   aac_lc_48k_stereo.aac       ADTS AAC LC 48 kHz stereo
#   aac_lc_96k_mono.aac         ADTS AAC LC 96 kHz mono
#   aac_lc.latm                 AAC LC 48 kHz stereo in LATM/LOAS
#   dts_51.dts                  DTS 48 kHz 5.1 768 kbit/s (2 s)
set -euo pipefail

if [[ $# -ne 1 || -z $1 ]]; then
    echo "usage: $0 OUTDIR" >&2
    exit 2
fi
OUT=$1
SELF=${BASH_SOURCE[0]}
SUBS=$(cd "$(dirname "$SELF")" && pwd)/dvbsub_clock.ts
REQUIRE=${KOLBRIN_REQUIRE_STREAMS:-0}

# More streams come from the files in streams.d/ beside this script, each with its own want/mk_ entries and its
# own description lines in the form used at the top of this script.
shopt -s nullglob
EXTRA=("$(dirname "$SELF")"/streams.d/*.sh)
shopt -u nullglob

fresh=0
if [[ -f $OUT/.done && $OUT/.done -nt $SELF ]]; then
    fresh=1
    for f in "${EXTRA[@]}" "$SUBS"; do
        [[ $OUT/.done -nt $f ]] || fresh=0
    done
fi
if [[ $fresh == 1 ]]; then
    exit 0
fi
for tool in ffmpeg ffprobe; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        if [[ $REQUIRE == 1 ]]; then
            echo "make-streams: $tool is not installed; no stream of the set can be made" >&2
            exit 1
        fi
        echo "make-streams: $tool is not installed; no test streams made (the tests that need them skip)"
        exit 0
    fi
done
if [[ ! -s $SUBS ]]; then
    echo "make-streams: the DVB subtitle source $SUBS is missing (make-dvbsub-source.sh remakes it)" >&2
    exit 1
fi

mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
rm -f "$OUT/.done"
# Streams of an earlier run go, so none is left from another tool version.
if [[ -f $OUT/manifest.txt ]]; then
    while IFS= read -r old; do
        [[ -n $old && $old != */* ]] && rm -f "$OUT/$old" "$OUT/$old.packets.csv" "$OUT/$old.streams.csv"
    done <"$OUT/manifest.txt"
    rm -f "$OUT/manifest.txt"
fi
WORK=$(mktemp -d "$OUT/.work.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

ENCODERS=" $(ffmpeg -hide_banner -encoders 2>/dev/null | awk 'seen { printf "%s ", $2 } /^ *-+$/ { seen = 1 }') "

# ---------------------------------------------------------------------------------------------------------------
# Building blocks

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
# The sources; a second tone for a second program.
V=(-f lavfi -i testsrc2=size=320x240:rate=25)
V576=(-f lavfi -i testsrc2=size=720x576:rate=25)
A=(-f lavfi -i sine=frequency=1000:sample_rate=48000)
A2=(-f lavfi -i sine=frequency=440:sample_rate=48000)
# Reproducible output: no version strings, one encoder thread. A job that sets its own -flags:v keeps +bitexact.
BE=(-fflags +bitexact -flags +bitexact -threads 1)
# H.264 and HEVC get a key frame a second (MPEG-1/2 and MPEG-4 Visual one every 12 pictures).
X264=(-c:v libx264 -g 25)
X265=(-c:v libx265 -g 25 -x265-params log-level=error:pools=none:frame-threads=1)
MP2V=(-c:v mpeg2video -bf 2 -g 12)
MP2A=(-c:a mp2 -ac 2 -b:a 192k)

NAMES=()
NEEDS=()
# want FILE NEED...: FILE is made by mk_FILE (dots and dashes as underscores); it needs these ffmpeg encoders.
want() {
    local file=$1
    shift
    NAMES+=("$file")
    NEEDS+=("$*")
}

# ---------------------------------------------------------------------------------------------------------------
# Transport streams

want ts_h264_aac.ts libx264 aac
mk_ts_h264_aac_ts() { ff "${V[@]}" "${A[@]}" -t 3 "${X264[@]}" -c:a aac -ac 2 "${BE[@]}" -f mpegts "$1"; }

want ts_hevc_ac3.ts libx265 ac3
mk_ts_hevc_ac3_ts() { ff "${V[@]}" "${A[@]}" -t 3 "${X265[@]}" -c:a ac3 -ac 2 "${BE[@]}" -f mpegts "$1"; }

want ts_h264_eac3.ts libx264 eac3
mk_ts_h264_eac3_ts() { ff "${V[@]}" "${A[@]}" -t 3 "${X264[@]}" -c:a eac3 -ac 2 "${BE[@]}" -f mpegts "$1"; }

want ts_mpeg2_mp2.ts mpeg2video mp2
mk_ts_mpeg2_mp2_ts() { ff "${V[@]}" "${A[@]}" -t 3 "${MP2V[@]}" "${MP2A[@]}" "${BE[@]}" -f mpegts "$1"; }

want ts_mpeg2_mp2_nit.ts mpeg2video mp2
mk_ts_mpeg2_mp2_nit_ts() {
    ff "${V[@]}" "${A[@]}" -t 3 "${MP2V[@]}" "${MP2A[@]}" "${BE[@]}" -f mpegts -mpegts_flags nit "$1"
}

want ts_mpeg2_mp2_dvbsub.ts mpeg2video mp2
mk_ts_mpeg2_mp2_dvbsub_ts() {
    ff "${V[@]}" "${A[@]}" -i "$SUBS" -map 0:v -map 1:a -map 2:s -t 3 "${MP2V[@]}" "${MP2A[@]}" -c:s copy "${BE[@]}" \
        -f mpegts "$1"
}

want ts_two_programs.ts mpeg2video mp2 libx264 aac
mk_ts_two_programs_ts() {
    ff "${V[@]}" "${A[@]}" "${A2[@]}" -map 0:v -map 1:a -map 0:v -map 2:a -t 3 \
        -c:v:0 mpeg2video -bf 2 -g 12 -c:a:0 mp2 -b:a:0 192k -c:v:1 libx264 -g:v:1 25 -c:a:1 aac -ac 2 "${BE[@]}" \
        -program title=P1:st=0:st=1 -program title=P2:st=2:st=3 -f mpegts "$1"
}

want ts_h264_aac_latm.ts libx264 aac
mk_ts_h264_aac_latm_ts() {
    ff "${V[@]}" "${A[@]}" -t 3 "${X264[@]}" -c:a aac -ac 2 "${BE[@]}" -f mpegts -mpegts_flags latm "$1"
}

want ts_mpeg2_s302m.ts mpeg2video s302m
mk_ts_mpeg2_s302m_ts() {
    ff "${V[@]}" "${A[@]}" -t 2 "${MP2V[@]}" -c:a s302m -strict -2 -ac 2 "${BE[@]}" -f mpegts "$1"
}

want ts_h264_dts.ts libx264 dca
mk_ts_h264_dts_ts() {
    ff "${V[@]}" "${A[@]}" -t 2 "${X264[@]}" -c:a dca -strict -2 -ac 2 -b:a 768k "${BE[@]}" -f mpegts "$1"
}

want ts_h264_ac3_eac3_systemb.ts libx264 ac3 eac3
mk_ts_h264_ac3_eac3_systemb_ts() {
    ff "${V[@]}" "${A[@]}" -map 0:v -map 1:a -map 1:a -t 3 "${X264[@]}" -c:a:0 ac3 -c:a:1 eac3 -ac 2 "${BE[@]}" \
        -f mpegts -mpegts_flags system_b "$1"
}

want ts_mpeg4_mp3.ts mpeg4 libmp3lame
mk_ts_mpeg4_mp3_ts() { ff "${V[@]}" "${A[@]}" -t 3 -c:v mpeg4 -c:a libmp3lame -ac 2 "${BE[@]}" -f mpegts "$1"; }

want m2ts_h264_lpcm.m2ts libx264 pcm_bluray
mk_m2ts_h264_lpcm_m2ts() {
    ff "${V[@]}" "${A[@]}" -t 2 "${X264[@]}" -c:a pcm_bluray -ac 2 "${BE[@]}" \
        -f mpegts -mpegts_m2ts_mode 1 -muxrate 2500k "$1"
}

want ts_pts_wrap.ts libx264 aac
mk_ts_pts_wrap_ts() {
    ff "${V[@]}" "${A[@]}" -t 3 "${X264[@]}" -c:a aac -ac 2 "${BE[@]}" -output_ts_offset 95442 -f mpegts "$1"
}

want ts_time_jump.ts libx264 aac
mk_ts_time_jump_ts() {
    ff "${V[@]}" "${A[@]}" -t 2 "${X264[@]}" -c:a aac -ac 2 "${BE[@]}" -output_ts_offset 10 -f mpegts "$1.a"
    ff "${V[@]}" "${A[@]}" -t 2 "${X264[@]}" -c:a aac -ac 2 "${BE[@]}" -output_ts_offset 1000 -f mpegts "$1.b"
    cat "$1.a" "$1.b" >"$1"
    rm -f "$1.a" "$1.b"
}

# ---------------------------------------------------------------------------------------------------------------
# Program streams and MPEG-1 system streams

want vob_mpeg2_ac3_lpcm_dvdsub.vob mpeg2video ac3 pcm_dvd dvdsub
mk_vob_mpeg2_ac3_lpcm_dvdsub_vob() {
    ff -f lavfi -i testsrc2=size=352x288:rate=25 "${A[@]}" -i "$SUBS" -map 0:v -map 1:a -map 1:a -map 2:s -t 2 \
        "${MP2V[@]}" -b:v 800k -c:a:0 ac3 -c:a:1 pcm_dvd -ac 2 -c:s dvdsub -s:s 720x576 "${BE[@]}" -f vob "$1"
}

want dvd_mpeg2_ac3_lpcm_dvdsub.vob mpeg2video ac3 pcm_dvd dvdsub
mk_dvd_mpeg2_ac3_lpcm_dvdsub_vob() {
    ff "${V576[@]}" "${A[@]}" -i "$SUBS" -map 0:v -map 1:a -map 1:a -map 2:s -t 2 -target pal-dvd \
        -q:v 20 -bf 2 -c:a:0 ac3 -b:a:0 192k -c:a:1 pcm_dvd -ac 2 -c:s dvdsub -s:s 720x576 "${BE[@]}" -f dvd "$1"
}

want vob_mpeg2_dts.vob mpeg2video dca
mk_vob_mpeg2_dts_vob() {
    ff "${V[@]}" "${A[@]}" -t 3 "${MP2V[@]}" -c:a dca -strict -2 -ac 2 -b:a 768k "${BE[@]}" -f vob "$1"
}

want vob_mpeg2_lpcm24_96k.vob mpeg2video pcm_dvd
mk_vob_mpeg2_lpcm24_96k_vob() {
    ff "${V[@]}" -f lavfi -i sine=frequency=1000:sample_rate=96000 -t 1 "${MP2V[@]}" \
        -c:a pcm_dvd -sample_fmt s32 -ac 2 "${BE[@]}" -f vob "$1"
}

want vob_mpeg2_lpcm_6ch.vob mpeg2video pcm_dvd
mk_vob_mpeg2_lpcm_6ch_vob() {
    ff "${V[@]}" "${A[@]}" -t 1 "${MP2V[@]}" -c:a pcm_dvd -sample_fmt s16 -af 'aformat=channel_layouts=5.1(side)' \
        "${BE[@]}" -f vob "$1"
}

want vob_h264_ac3.vob libx264 ac3
mk_vob_h264_ac3_vob() { ff "${V[@]}" "${A[@]}" -t 3 "${X264[@]}" -c:a ac3 -ac 2 "${BE[@]}" -f vob "$1"; }

want mpeg1_system.mpg mpeg1video mp2
mk_mpeg1_system_mpg() {
    ff "${V[@]}" "${A[@]}" -t 3 -c:v mpeg1video -bf 2 -g 12 -c:a mp2 -ac 2 -b:a 192k "${BE[@]}" -f mpeg "$1"
}

want vcd_pal.mpg mpeg1video mp2
mk_vcd_pal_mpg() { ff "${V[@]}" "${A[@]}" -t 2 -target pal-vcd "${BE[@]}" -f vcd "$1"; }

want svcd_pal.mpg mpeg2video mp2
mk_svcd_pal_mpg() { ff "${V[@]}" "${A[@]}" -t 2 -target pal-svcd -b:v 1000k -ac 2 "${BE[@]}" -f svcd "$1"; }

# ---------------------------------------------------------------------------------------------------------------
# Bare video streams

want mpeg1.m1v mpeg1video
mk_mpeg1_m1v() { ff "${V[@]}" -t 3 -c:v mpeg1video -bf 2 -g 12 "${BE[@]}" -f mpeg1video "$1"; }

want mpeg2_closed_gop.m2v mpeg2video
mk_mpeg2_closed_gop_m2v() {
    ff "${V[@]}" -t 3 "${MP2V[@]}" -sc_threshold 1000000000 "${BE[@]}" -flags:v +bitexact+cgop -f mpeg2video "$1"
}

want mpeg2_open_gop.m2v mpeg2video
mk_mpeg2_open_gop_m2v() { ff "${V[@]}" -t 3 "${MP2V[@]}" -sc_threshold 1000000000 "${BE[@]}" -f mpeg2video "$1"; }

want mpeg2_interlaced.m2v mpeg2video
mk_mpeg2_interlaced_m2v() {
    ff "${V576[@]}" -t 2 "${MP2V[@]}" -q:v 20 -top 1 "${BE[@]}" -flags:v +bitexact+ilme+ildct -f mpeg2video "$1"
}

want mpeg2_23976.m2v mpeg2video
mk_mpeg2_23976_m2v() {
    ff -f lavfi -i testsrc2=size=320x240:rate=24000/1001 -t 3 "${MP2V[@]}" "${BE[@]}" -f mpeg2video "$1"
}

want mpeg2_16x9.m2v mpeg2video
mk_mpeg2_16x9_m2v() { ff "${V[@]}" -t 3 "${MP2V[@]}" -aspect 16:9 "${BE[@]}" -f mpeg2video "$1"; }

want h264_high_bframes.h264 libx264
mk_h264_high_bframes_h264() {
    ff "${V[@]}" -t 3 "${X264[@]}" -bf 2 -x264-params b-pyramid=none "${BE[@]}" -f h264 "$1"
}

want h264_high_no_bframes.h264 libx264
mk_h264_high_no_bframes_h264() { ff "${V[@]}" -t 3 "${X264[@]}" -bf 0 "${BE[@]}" -f h264 "$1"; }

want h264_main_bframes.h264 libx264
mk_h264_main_bframes_h264() { ff "${V[@]}" -t 3 "${X264[@]}" -profile:v main -bf 2 "${BE[@]}" -f h264 "$1"; }

want h264_main_hrd.h264 libx264
mk_h264_main_hrd_h264() {
    ff "${V[@]}" -t 3 "${X264[@]}" -profile:v main -bf 2 -b:v 400k -maxrate 400k -bufsize 800k \
        -x264-params nal-hrd=vbr "${BE[@]}" -f h264 "$1"
}

want h264_baseline.h264 libx264
mk_h264_baseline_h264() { ff "${V[@]}" -t 3 "${X264[@]}" -profile:v baseline "${BE[@]}" -f h264 "$1"; }

want h264_bpyramid.h264 libx264
mk_h264_bpyramid_h264() {
    ff "${V[@]}" -t 3 "${X264[@]}" -bf 3 -x264-params b-pyramid=normal "${BE[@]}" -f h264 "$1"
}

want h264_open_gop.h264 libx264
mk_h264_open_gop_h264() { ff "${V[@]}" -t 3 "${X264[@]}" -x264-params open-gop=1 "${BE[@]}" -f h264 "$1"; }

want h264_mbaff.h264 libx264
mk_h264_mbaff_h264() {
    ff "${V576[@]}" -t 2 "${X264[@]}" -x264-params interlaced=1:tff=1 "${BE[@]}" -f h264 "$1"
}

want h264_1080p.h264 libx264
mk_h264_1080p_h264() {
    ff -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 1 "${X264[@]}" -b:v 2M "${BE[@]}" -f h264 "$1"
}

want hevc_main.hevc libx265
mk_hevc_main_hevc() { ff "${V[@]}" -t 3 "${X265[@]}" "${BE[@]}" -f hevc "$1"; }

want hevc_main10.hevc libx265
mk_hevc_main10_hevc() { ff "${V[@]}" -t 2 "${X265[@]}" -pix_fmt yuv420p10le "${BE[@]}" -f hevc "$1"; }

want mpeg4_simple.m4v mpeg4
mk_mpeg4_simple_m4v() { ff "${V[@]}" -t 3 -c:v mpeg4 "${BE[@]}" -f m4v "$1"; }

want mpeg4_asp_bframes.m4v mpeg4
mk_mpeg4_asp_bframes_m4v() { ff "${V[@]}" -t 3 -c:v mpeg4 -bf 2 "${BE[@]}" -f m4v "$1"; }

want mpeg4_asp_qpel.m4v mpeg4
mk_mpeg4_asp_qpel_m4v() { ff "${V[@]}" -t 3 -c:v mpeg4 -bf 2 "${BE[@]}" -flags:v +bitexact+qpel -f m4v "$1"; }

want h263_qcif.h263 h263
mk_h263_qcif_h263() { ff -f lavfi -i testsrc2=size=176x144:rate=30000/1001 -t 3 -c:v h263 "${BE[@]}" -f h263 "$1"; }

want h263_cif.h263 h263
mk_h263_cif_h263() { ff -f lavfi -i testsrc2=size=352x288:rate=25 -t 3 -c:v h263 "${BE[@]}" -f h263 "$1"; }

want h263p_320x240.h263 h263p
mk_h263p_320x240_h263() { ff "${V[@]}" -t 3 -c:v h263p "${BE[@]}" -f h263 "$1"; }

# ---------------------------------------------------------------------------------------------------------------
# Bare audio streams

want mp2_48k.mp2 mp2
mk_mp2_48k_mp2() { ff "${A[@]}" -t 3 -c:a mp2 -ac 2 -b:a 192k "${BE[@]}" -f mp2 "$1"; }

want mp2_24k.mp2 mp2
mk_mp2_24k_mp2() { ff "${A[@]}" -t 3 -c:a mp2 -ar 24000 -b:a 64k "${BE[@]}" -f mp2 "$1"; }

MP3=(-c:a libmp3lame -write_xing 0 -id3v2_version 0)
want mp3_stereo.mp3 libmp3lame
mk_mp3_stereo_mp3() { ff "${A[@]}" -t 3 "${MP3[@]}" -ac 2 -b:a 128k "${BE[@]}" -f mp3 "$1"; }

want mp3_mono.mp3 libmp3lame
mk_mp3_mono_mp3() { ff "${A[@]}" -t 3 "${MP3[@]}" -ar 44100 -b:a 64k "${BE[@]}" -f mp3 "$1"; }

want mp3_vbr.mp3 libmp3lame
mk_mp3_vbr_mp3() { ff "${A[@]}" -t 3 "${MP3[@]}" -ac 2 -q:a 4 "${BE[@]}" -f mp3 "$1"; }

want ac3_stereo.ac3 ac3
mk_ac3_stereo_ac3() { ff "${A[@]}" -t 3 -c:a ac3 -ac 2 -b:a 192k "${BE[@]}" -f ac3 "$1"; }

want ac3_51.ac3 ac3
mk_ac3_51_ac3() { ff "${A[@]}" -t 3 -c:a ac3 -ac 6 -b:a 448k "${BE[@]}" -f ac3 "$1"; }

want ac3_44k.ac3 ac3
mk_ac3_44k_ac3() { ff "${A[@]}" -t 3 -c:a ac3 -ac 2 -ar 44100 -b:a 192k "${BE[@]}" -f ac3 "$1"; }

want eac3_stereo.eac3 eac3
mk_eac3_stereo_eac3() { ff "${A[@]}" -t 3 -c:a eac3 -ac 2 "${BE[@]}" -f eac3 "$1"; }

want aac_lc_44k_51.aac aac
mk_aac_lc_44k_51_aac() { ff "${A[@]}" -t 3 -c:a aac -ac 6 -ar 44100 "${BE[@]}" -f adts "$1"; }

want aac_main_44k_51.aac aac
mk_aac_main_44k_51_aac() { ff "${A[@]}" -t 3 -c:a aac -profile:a aac_main -ac 6 -ar 44100 "${BE[@]}" -f adts "$1"; }

want aac_lc_8k_mono.aac aac
mk_aac_lc_8k_mono_aac() { ff "${A[@]}" -t 3 -c:a aac -ar 8000 "${BE[@]}" -f adts "$1"; }

want aac_lc_22k_stereo.aac aac
mk_aac_lc_22k_stereo_aac() { ff "${A[@]}" -t 3 -c:a aac -ac 2 -ar 22050 "${BE[@]}" -f adts "$1"; }

want aac_lc_48k_stereo.aac aac
mk_aac_lc_48k_stereo_aac() { ff "${A[@]}" -t 3 -c:a aac -ac 2 "${BE[@]}" -f adts "$1"; }

want aac_lc_96k_mono.aac aac
mk_aac_lc_96k_mono_aac() { ff "${A[@]}" -t 3 -c:a aac -ar 96000 "${BE[@]}" -f adts "$1"; }

want aac_lc.latm aac
mk_aac_lc_latm() { ff "${A[@]}" -t 3 -c:a aac -ac 2 "${BE[@]}" -f latm "$1"; }

want dts_51.dts dca
mk_dts_51_dts() {
    ff "${A[@]}" -t 2 -c:a dca -strict -2 -b:a 768k -af 'aformat=channel_layouts=5.1(side)' "${BE[@]}" -f dts "$1"
}

# ---------------------------------------------------------------------------------------------------------------
# What ffprobe says, in the column order the tests read (ffprobe's own order differs, so the values go by name).

PACKET_COLS=stream_index,pts,dts,pos,size,flags
STREAM_COLS=index,codec_name,profile,id,sample_rate,channels,width,height,r_frame_rate

probe() {
    local f=$1
    {
        echo "$PACKET_COLS"
        ffprobe -v error -show_entries "packet=$PACKET_COLS" -of compact "$f" |
            awk -F'|' -v cols="$PACKET_COLS" '
                BEGIN { n = split(cols, c, ",") }
                $1 == "packet" {
                    split("", v)
                    for (i = 2; i <= NF; i++)
                        if ((p = index($i, "=")) > 0)
                            v[substr($i, 1, p - 1)] = substr($i, p + 1)
                    line = ""
                    for (j = 1; j <= n; j++) {
                        x = (c[j] in v) ? v[c[j]] : ""
                        if (x == "N/A") x = ""
                        line = line (j > 1 ? "," : "") x
                    }
                    print line
                }'
    } >"$f.packets.csv"
    {
        echo "$STREAM_COLS"
        ffprobe -v error -show_entries "stream=$STREAM_COLS" -of flat "$f" |
            awk -v cols="$STREAM_COLS" '
                BEGIN { n = split(cols, c, ",") }
                /^streams\.stream\.[0-9]+\./ {
                    p = index($0, "=")
                    split(substr($0, 1, p - 1), k, ".")
                    x = substr($0, p + 1)
                    if (x ~ /^".*"$/) x = substr(x, 2, length(x) - 2)
                    if (x == "N/A") x = ""
                    if (!(k[3] in seen)) { seen[k[3]] = 1; order[++m] = k[3] }
                    v[k[3], k[4]] = x
                }
                END {
                    for (i = 1; i <= m; i++) {
                        line = ""
                        for (j = 1; j <= n; j++)
                            line = line (j > 1 ? "," : "") v[order[i], c[j]]
                        print line
                    }
                }'
    } >"$f.streams.csv"
    if [[ $(wc -l <"$f.packets.csv") -lt 2 || $(wc -l <"$f.streams.csv") -lt 2 ]]; then
        echo "make-streams: ffprobe finds no packets or streams in $(basename "$f")" >&2
        return 1
    fi
}

# One job: make the stream in the work directory, probe it, move the three files into OUTDIR, mark it made.
run_job() {
    local file=$1
    local fn=mk_${file//[.-]/_}
    "$fn" "$WORK/$file"
    probe "$WORK/$file"
    mv -f "$WORK/$file.packets.csv" "$WORK/$file.streams.csv" "$OUT/"
    mv -f "$WORK/$file" "$OUT/"
    touch "$WORK/$file.ok"
}

for f in "${EXTRA[@]}"; do
    # shellcheck source=/dev/null
    source "$f"
done

# ---------------------------------------------------------------------------------------------------------------
# Run the jobs in parallel.

# Every stream is named in the list at the top (or at the top of its streams.d file).
for file in "${NAMES[@]}"; do
    if ! grep -q "^#   $file " "$SELF" "${EXTRA[@]}"; then
        echo "make-streams: $file is not described at the top of the script" >&2
        exit 1
    fi
done

PAR=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 4)
MADE=()
LEFT_OUT=0
for i in "${!NAMES[@]}"; do
    file=${NAMES[$i]}
    missing=()
    for need in ${NEEDS[$i]}; do
        [[ $ENCODERS == *" $need "* ]] || missing+=("encoder $need")
    done
    if [[ ${#missing[@]} -gt 0 ]]; then
        echo "make-streams: $file left out: this ffmpeg has no ${missing[*]}" >&2
        LEFT_OUT=1
        continue
    fi
    MADE+=("$file")
    while [[ $(jobs -rp | wc -l) -ge $PAR ]]; do
        wait -n || true
    done
    (run_job "$file") >"$WORK/$file.log" 2>&1 &
done
wait || true

failed=0
DONE=()
for file in "${MADE[@]}"; do
    if [[ -f $WORK/$file.ok ]]; then
        DONE+=("$file")
    else
        echo "make-streams: $file left out: a step failed; its log:" >&2
        sed 's/^/  /' "$WORK/$file.log" >&2
        failed=1
    fi
done

printf '%s\n' "${DONE[@]}" >"$OUT/manifest.txt"
if [[ $failed != 0 ]]; then
    exit 1
fi
if [[ $LEFT_OUT != 0 ]]; then
    # No .done: the next run makes what is missing once its cause is gone.
    [[ $REQUIRE == 1 ]] && exit 1
    exit 0
fi
touch "$OUT/.done"
