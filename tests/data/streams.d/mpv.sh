# MPEG-1/2 video streams beyond the main set (sourced by make-streams.sh).
#
#   mpeg2_2997_matrix.m2v       MPEG-2 at 30000/1001 fps with B-frames, its own intra and non-intra quantiser
#                               matrices in every sequence header, and a sequence display extension with colour
#                               description (BT.709) (2 s)

# Any matrix other than the defaults makes the encoder write both into the sequence header.
MPV_MATRIX=8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39
MPV_MATRIX=$MPV_MATRIX,40,41,42,43,44,45,46,47,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39

want mpeg2_2997_matrix.m2v mpeg2video
mk_mpeg2_2997_matrix_m2v() {
    ff -f lavfi -i testsrc2=size=320x240:rate=30000/1001 -t 2 "${MP2V[@]}" -intra_matrix "$MPV_MATRIX" \
        -inter_matrix "$MPV_MATRIX" -color_primaries bt709 -color_trc bt709 -colorspace bt709 "${BE[@]}" \
        -f mpeg2video "$1"
}
