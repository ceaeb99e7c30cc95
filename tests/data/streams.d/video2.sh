# MPEG-4 Part 2 visual streams beyond the main set (sourced by make-streams.sh).
#
#   mpeg4_xvid_gmc.m4v          MPEG-4 Visual advanced simple (Xvid), 2 B-frames, global motion compensation
#                               (S-VOPs) on a scrolling picture, packed B-frames with not-coded VOPs

want mpeg4_xvid_gmc.m4v libxvid
mk_mpeg4_xvid_gmc_m4v() {
    ff "${V[@]}" -t 3 -vf scroll=horizontal=0.01 -c:v libxvid -gmc 1 -bf 2 "${BE[@]}" -f m4v "$1"
}
