# Files of foreign containers that detection must refuse, each holding streams that a demultiplexer takes when it
# stands alone in a file (sourced by make-streams.sh).
#
#   refuse_mpeg2_mp2.avi        AVI: MPEG-2 video + MP2 stereo (1 s)
#   refuse_mpeg2_mp2.asf        ASF: MPEG-2 video + MP2 stereo (1 s)
#   refuse_mpeg2_mp2.wtv        WTV: MPEG-2 video + MP2 stereo (1 s)
#   refuse_mpeg2_pcm.mxf        MXF OP1a: MPEG-2 video + 16-bit PCM stereo (1 s)
#   refuse_mpeg2_pcm.gxf        GXF: MPEG-2 video 720x576 + 16-bit PCM mono (1 s)
#   refuse_theora_vorbis.ogg    Ogg: Theora + Vorbis stereo (1 s)

want refuse_mpeg2_mp2.avi mpeg2video mp2
mk_refuse_mpeg2_mp2_avi() { ff "${V[@]}" "${A[@]}" -t 1 "${MP2V[@]}" "${MP2A[@]}" "${BE[@]}" -f avi "$1"; }

want refuse_mpeg2_mp2.asf mpeg2video mp2
mk_refuse_mpeg2_mp2_asf() { ff "${V[@]}" "${A[@]}" -t 1 "${MP2V[@]}" "${MP2A[@]}" "${BE[@]}" -f asf "$1"; }

want refuse_mpeg2_mp2.wtv mpeg2video mp2
mk_refuse_mpeg2_mp2_wtv() { ff "${V[@]}" "${A[@]}" -t 1 "${MP2V[@]}" "${MP2A[@]}" "${BE[@]}" -f wtv "$1"; }

# Neither MXF nor GXF carries MP2 here, so both take PCM.
want refuse_mpeg2_pcm.mxf mpeg2video pcm_s16le
mk_refuse_mpeg2_pcm_mxf() { ff "${V[@]}" "${A[@]}" -t 1 "${MP2V[@]}" -c:a pcm_s16le -ac 2 "${BE[@]}" -f mxf "$1"; }

# GXF takes only standard-definition video and mono audio tracks.
want refuse_mpeg2_pcm.gxf mpeg2video pcm_s16le
mk_refuse_mpeg2_pcm_gxf() { ff "${V576[@]}" "${A[@]}" -t 1 "${MP2V[@]}" -c:a pcm_s16le -ac 1 "${BE[@]}" -f gxf "$1"; }

want refuse_theora_vorbis.ogg libtheora libvorbis
mk_refuse_theora_vorbis_ogg() {
    ff "${V[@]}" "${A[@]}" -t 1 -c:v libtheora -c:a libvorbis -ac 2 "${BE[@]}" -f ogg "$1"
}
