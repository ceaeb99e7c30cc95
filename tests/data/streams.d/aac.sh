# AAC and LPCM streams beyond the main set (sourced by make-streams.sh).
#
#   aac_lc_48k_71.aac           ADTS AAC LC 48 kHz 7.1 (channel configuration 7)
#   aac_lc_7350_mono.aac        ADTS AAC LC 7350 Hz mono (sampling frequency index 12)
#   aac_lc_44k_51.latm          AAC LC 44.1 kHz 5.1 in LATM/LOAS
#   vob_mpeg2_lpcm16_stereo.vob MPEG-2 video + DVD LPCM 16-bit 48 kHz stereo (1 s)

want aac_lc_48k_71.aac aac
mk_aac_lc_48k_71_aac() { ff "${A[@]}" -t 3 -c:a aac -ac 8 "${BE[@]}" -f adts "$1"; }

want aac_lc_7350_mono.aac aac
mk_aac_lc_7350_mono_aac() { ff "${A[@]}" -t 3 -c:a aac -ar 7350 "${BE[@]}" -f adts "$1"; }

want aac_lc_44k_51.latm aac
mk_aac_lc_44k_51_latm() { ff "${A[@]}" -t 3 -c:a aac -ac 6 -ar 44100 "${BE[@]}" -f latm "$1"; }

want vob_mpeg2_lpcm16_stereo.vob mpeg2video pcm_dvd
mk_vob_mpeg2_lpcm16_stereo_vob() {
    ff "${V[@]}" "${A[@]}" -t 1 "${MP2V[@]}" -c:a pcm_dvd -sample_fmt s16 -ac 2 "${BE[@]}" -f vob "$1"
}
