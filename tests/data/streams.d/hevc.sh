# HEVC streams beyond the main set (sourced by make-streams.sh).
#
#   hevc_hrd_layers.hevc        HEVC Main 330x250 (coded 336x256 with a conformance window) at 30000/1001 fps:
#                               two temporal sub-layers, NAL HRD with buffering period and picture timing SEI,
#                               default scaling lists, 3 B-frames with pyramid, access unit delimiters, parameter
#                               sets at every IRAP picture, SAR 16:11, BT.709 colour and chroma location (2 s)
#   hevc_rext444.hevc           HEVC format range extensions 4:4:4 8-bit, 25 fps (1 s)

want hevc_hrd_layers.hevc libx265
mk_hevc_hrd_layers_hevc() {
    ff -f lavfi -i testsrc2=size=330x250:rate=30000/1001 -t 2 -c:v libx265 -g 30 -b:v 300k \
        -x265-params "log-level=error:pools=none:frame-threads=1:hrd=1:vbv-bufsize=600:vbv-maxrate=400:scaling-list=default:temporal-layers=1:bframes=3:b-pyramid=1:repeat-headers=1:aud=1:sar=16\:11:colorprim=bt709:transfer=bt709:colormatrix=bt709:chromaloc=0" \
        "${BE[@]}" -f hevc "$1"
}

want hevc_rext444.hevc libx265
mk_hevc_rext444_hevc() { ff "${V[@]}" -t 1 "${X265[@]}" -pix_fmt yuv444p "${BE[@]}" -f hevc "$1"; }
