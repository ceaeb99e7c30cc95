# Files of containers that the container probes must refuse (sourced by make-streams.sh).
#
#   probe_h264_aac.mp4          MP4: H.264 High + AAC LC stereo (1 s)
#   probe_mpeg2_mp2.mp4         MP4: MPEG-2 video + MP2 stereo, MPEG start codes in the media data (1 s)
#   probe_mpeg2_mp2.mkv         Matroska: MPEG-2 video + MP2 stereo (1 s)
#   probe_h264_ac3.mkv          Matroska: H.264 High + AC-3 stereo (1 s)

want probe_h264_aac.mp4 libx264 aac
mk_probe_h264_aac_mp4() { ff "${V[@]}" "${A[@]}" -t 1 "${X264[@]}" -c:a aac -ac 2 "${BE[@]}" -f mp4 "$1"; }

want probe_mpeg2_mp2.mp4 mpeg2video mp2
mk_probe_mpeg2_mp2_mp4() { ff "${V[@]}" "${A[@]}" -t 1 "${MP2V[@]}" "${MP2A[@]}" "${BE[@]}" -f mp4 "$1"; }

want probe_mpeg2_mp2.mkv mpeg2video mp2
mk_probe_mpeg2_mp2_mkv() { ff "${V[@]}" "${A[@]}" -t 1 "${MP2V[@]}" "${MP2A[@]}" "${BE[@]}" -f matroska "$1"; }

want probe_h264_ac3.mkv libx264 ac3
mk_probe_h264_ac3_mkv() { ff "${V[@]}" "${A[@]}" -t 1 "${X264[@]}" -c:a ac3 -ac 2 "${BE[@]}" -f matroska "$1"; }
