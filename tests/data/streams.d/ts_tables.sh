# Transport streams for the table supervisor (sourced by make-streams.sh).
#
#   ts_mpeg2_mp2_pmt1fc8.ts     MPEG-2 video + MP2 stereo with the PMT on PID 0x1FC8 (2 s)

want ts_mpeg2_mp2_pmt1fc8.ts mpeg2video mp2
mk_ts_mpeg2_mp2_pmt1fc8_ts() {
    ff "${V[@]}" "${A[@]}" -t 2 "${MP2V[@]}" "${MP2A[@]}" "${BE[@]}" -f mpegts -mpegts_pmt_start_pid 0x1fc8 "$1"
}
