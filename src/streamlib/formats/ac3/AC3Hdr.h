// The syncframe header of AC-3 and E-AC-3 (ATSC A/52 5.3 and Annex E), in the standard byte order and in the
// byte-swapped order of 16-bit little-endian words.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_AC3
{
class AC3Hdr : public SPL::BaseHeaderSimple
{
public:
    // The most bytes a header read looks at: the syncinfo and the bit stream information up to langcod, 79 bits
    // with every optional field; the parser's minimum tail leaves them behind every sync, in either order.
    static constexpr UINT32 kMaxHeaderBytes = 10;

    void Reset() override;
    // The header at data. False also when the fields it must read lie beyond size.
    virtual bool Read(const BYTE* data, UINT32 size);
    // Whether other belongs to another stream: another sampling rate or frame size. At 44.1 kHz an AC-3 stream
    // alternates between the two frame sizes of its bit rate (the odd frmsizecod carries one word more,
    // A/52 Table 5.18), which is one stream.
    bool IsDifferent(const AC3Hdr& other) const;

    UINT32 GetSamplingRate() const { return m_wSamplingRate; }
    UINT32 GetChannels() const { return m_byChannels; }
    UINT32 GetFrameSize() const { return m_wFrameSize; }
    LONGLONG GetFrameDuration() const { return m_rtFrameDuration; }
    // Audio blocks of 256 samples in the syncframe: 6 for AC-3, by numblkscod for E-AC-3.
    UINT32 GetBlocks() const { return m_byBlocks; }
    UINT32 GetBitrate() const { return m_dwBitrate; }
    bool IsEAC3() const { return m_bEAC3 != 0; }

    // 1 when the frame starts 0B 77, 0 when it starts 77 0B.
    BYTE m_bStandardByteOrder = 0;
    WORD crc1 = 0;
    BYTE fscod = 0;
    BYTE frmsizecod = 0;
    // Hz.
    WORD m_wSamplingRate = 0;
    // Full-bandwidth channels plus the LFE channel.
    BYTE m_byChannels = 0;
    // Bytes of the whole syncframe.
    WORD m_wFrameSize = 0;
    // Bits per second.
    UINT32 m_dwBitrate = 0;
    // 100-ns units.
    LONGLONG m_rtFrameDuration = 0;
    BYTE m_byBlocks = 0;
    // Bit stream information. bsid is read from every frame; the others from AC-3 frames only, each where the
    // frame carries it.
    BYTE bsid = 0;
    BYTE bsmod = 0;
    BYTE acmod = 0;
    BYTE cmixlev = 0;
    BYTE surmixlev = 0;
    BYTE dsurmod = 0;
    BYTE lfeon = 0;
    BYTE dialnorm = 0;
    BYTE compre = 0;
    BYTE compr = 0;
    BYTE langcode = 0;
    BYTE langcod = 0;
    // 1 when bsid is 11 to 16 (A/52 E.2.3.1.6).
    BYTE m_bEAC3 = 0;
    BYTE strmtyp = 0;
    BYTE substreamid = 0;
    // The E-AC-3 fscod; 3 means a reduced rate given by fscod2.
    BYTE eac3_fscod = 0;
};
} // namespace SPL_AC3
