// One sub-stream of a program stream's private_stream_1, told apart by the first payload byte: collects the
// sub-stream's payload and decides it as AC-3, LPCM, sub-pictures or DTS, reporting to the stream's detector.
#pragma once

#include "containers/templates/SUBPStreamDescriptor.h"
#include "platform/Types.h"
#include "streamlib/BufferSequential.h"
#include "streamlib/StreamKey.h"
#include "streamlib/formats/ac3/AC3StreamDescriptor.h"
#include "streamlib/formats/dts/DTSStreamDescriptor.h"
#include "streamlib/formats/lpcm/LPCMStreamDescriptor.h"

namespace SPL
{
class DetectStreams;

class DetectPrivatePS
{
public:
    static constexpr UINT32 KIND_AC3 = 1;
    static constexpr UINT32 KIND_LPCM = 2;
    static constexpr UINT32 KIND_SUBPICTURE = 3;
    static constexpr UINT32 KIND_DTS = 4;
    // DVD-Video: the sub-stream id, the number of frame headers and the two-byte first access unit pointer
    // stand before the AC-3 and DTS frames.
    static constexpr UINT32 AUDIO_HEADER_LENGTH = 4;

    // kind: one of the KIND_ values; key: the stream's key with this sub-stream's id.
    DetectPrivatePS(DetectStreams* owner, const StreamKey& key, UINT32 kind);
    virtual ~DetectPrivatePS() = default;
    DetectPrivatePS(const DetectPrivatePS&) = delete;
    DetectPrivatePS& operator=(const DetectPrivatePS&) = delete;

    // One chunk of the sub-stream's payload, from its sub-stream id byte on when payloadStart is set.
    void Feed(const BYTE* data, UINT32 size, BYTE payloadStart);
    // AC-3 and DTS decide from the collected frames; LPCM and sub-pictures decide while fed.
    void Decide();

    const StreamKey& GetKey() const { return m_Key; }
    UINT32 GetKind() const { return m_dwKind; }
    UINT32 GetDecidedKind() const { return m_dwDecidedKind; }
    bool IsDecided() const { return m_dwDecidedKind != 0; }
    UINT32 GetHeaderLength() const { return m_dwHeaderLength; }
    const BufferSequential& GetBuffer() const { return m_Buffer; }

    SPL_AC3::AC3StreamDescriptor m_AC3;
    SPL_LPCM::LPCMStreamDescriptor m_LPCM;
    SPL_DTS::DTSStreamDescriptor m_DTS;
    SPL_SUBP::SUBPStreamDescriptor m_SUBP;

private:
    // Marks the sub-stream decided, and with it the whole stream as split into sub-streams.
    void Decided(UINT32 kind);

    DetectStreams* m_pOwner;
    StreamKey m_Key;
    UINT32 m_dwDecidedKind = 0;
    UINT32 m_dwKind;
    UINT32 m_dwHeaderLength;
    BufferSequential m_Buffer;
    // Header bytes of the current packet still to be left out: a payload start cut inside the header leaves
    // the rest of it at the front of the continuation.
    UINT32 m_dwHeaderLeft = 0;
};
} // namespace SPL
