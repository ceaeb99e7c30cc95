// The core frame header of DTS Coherent Acoustics (ETSI TS 102 114 5.3.1); extension substreams are not read.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_DTS
{
class DTSHdr : public SPL::BaseHeaderSimple
{
public:
    // The sync word and the fields up to SFREQ.
    static constexpr UINT32 kHeaderBytes = 9;

    void Reset() override;
    // The header at data; only the sync word is tested.
    virtual bool Read(const BYTE* data, UINT32 size);

    // Whether other belongs to another stream: either record invalid, or other channels, rate or frame type.
    bool IsDifferent(const DTSHdr& other) const;

    UINT32 GetSamplingRate() const { return m_dwSamplingRate; }
    UINT32 GetChannels() const { return m_dwChannels; }
    // Bytes of the whole frame: FSIZE + 1.
    UINT32 GetFrameSize() const { return FSIZE + 1u; }

    // From AMODE; the LFE channel is not counted.
    UINT32 m_dwChannels = 0;
    // Hz: the top rate of the SFREQ code's family (32, 44.1 or 48 kHz).
    UINT32 m_dwSamplingRate = 0;
    UINT32 m_dwBitsPerSample = 0;
    BYTE FTYPE = 0;
    BYTE SHORT = 0;
    BYTE CPF = 0;
    BYTE NBLKS = 0;
    // The frame is FSIZE + 1 bytes.
    WORD FSIZE = 0;
    BYTE AMODE = 0;
    BYTE SFREQ = 0;
};
} // namespace SPL_DTS
