# Program streams for the demultiplexer core's container streams (sourced by make-streams.sh).
#
#   vob_mpeg2_ac3x2.vob         -f vob: MPEG-2 video + two AC-3 stereo tracks (1 kHz and 440 Hz) (2 s)

want vob_mpeg2_ac3x2.vob mpeg2video ac3
mk_vob_mpeg2_ac3x2_vob() {
    ff "${V[@]}" "${A[@]}" "${A2[@]}" -map 0:v -map 1:a -map 2:a -t 2 "${MP2V[@]}" -c:a ac3 -ac 2 "${BE[@]}" \
        -f vob "$1"
}
