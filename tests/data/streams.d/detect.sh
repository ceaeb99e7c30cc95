# Program streams with the video formats that a program stream's video stream_ids are detected as beyond MPEG
# video and H.264 (sourced by make-streams.sh).
#
#   vob_hevc_mp2.vob            -f vob: HEVC Main + MP2 stereo (2 s)
#   vob_mpeg4_ac3.vob           -f vob: MPEG-4 Visual simple profile + AC-3 stereo (2 s)

want vob_hevc_mp2.vob libx265 mp2
mk_vob_hevc_mp2_vob() { ff "${V[@]}" "${A[@]}" -t 2 "${X265[@]}" "${MP2A[@]}" "${BE[@]}" -f vob "$1"; }

want vob_mpeg4_ac3.vob mpeg4 ac3
mk_vob_mpeg4_ac3_vob() { ff "${V[@]}" "${A[@]}" -t 2 -c:v mpeg4 -c:a ac3 -ac 2 "${BE[@]}" -f vob "$1"; }
