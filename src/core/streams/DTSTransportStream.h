// The core's transport stream at the root of the parser tree: the library's
// container, whose PID streams are the core's (each offering its elementary
// streams to the stream factory), with the application's stream-type overrides
// applied to every PMT entry, and with the PMTs and splicing points passed on
// to the dispatcher. In mapped mode it makes no PID streams for what the PMTs
// list: only the PIDs an application mapped are served.
#pragma once

#include <map>

#include "containers/ts/TSAdaptationField.h"
#include "containers/ts/TSStreamPIDBase.h"
#include "containers/ts/TSTablePMT.h"
#include "containers/ts/TSTablePMTDescriptors.h"
#include "containers/ts/TSTableSDT.h"
#include "containers/ts/TSTransportStream.h"
#include "core/IDataDispatcher.h"
#include "platform/Types.h"
#include "streamlib/BaseEvent.h"
#include "streamlib/SkipInfo.h"
#include "streamlib/StreamState.h"

namespace DMX::STREAMS
{
class DTSTransportStream : public SPL_TS::TSTransportStream
{
public:
    DTSTransportStream() = default;

    // The factory is not owned and outlives the container; mapped: PIDs and
    // stream ids are mapped by an application.
    void SetStreamFactory(IDataDispatcher* factory, BYTE mapped);
    // The (stream_type, replacement) pairs, in place of those held.
    void SetStreamTypeOverride(const std::map<WORD, WORD>& overrides);

    // Also the core's PES and SL PID streams.
    bool IsPlainPIDStream(const SPL_TS::TSStreamPIDBase& stream) const override;
    // Also the feed of the core's PES and SL PID streams, whose OnPESStart and OnPESData only hand it their
    // bytes with their PID.
    SPL_TS::TSPESFeed* GetDirectFeed(SPL_TS::TSStreamPIDBase& stream) const override;
    // A splicing point tells every output first. Defined here, so that the packet loop over this stream runs it
    // and the packet steps inline, without a call per packet.
    bool OnTSPacketHdr(SPL::BaseEventParser<SPL_TS::TSPacketHdr>* event, SPL::SkipInfo* info) override
    {
        const SPL_TS::TSPacketHdr& hdr = *event->GetHeader();
        if (hdr.HasAdaptationField() && m_pFactory != nullptr &&
            (hdr.GetAdaptationField()->flags & SPL_TS::TSAdaptationField::SPLICING_POINT_FLAG) != 0)
            m_pFactory->QuerySinks();
        return TakePacket(event, info);
    }
    // The core's PID stream for the entry: SL (0x12, 0x13, with its
    // ES_Descriptor), splice information, or PES; none without factory, in mapped
    // mode, or when it cannot be made.
    SPL_TS::TSStreamPIDBase* CreateStream(WORD PID, WORD program_number, BYTE stream_type, UINT32 esType) override;
    // Also every stream_type that an override names.
    bool IsStreamTypeSupported(BYTE stream_type, const SPL_TS::TSTablePMTDescriptors& descriptors) override;
    // The override's replacement, on every PID.
    BYTE MapStreamType(BYTE stream_type, WORD PID) override;
    // Then the dispatcher's outputs of the PMT's PIDs take its program number.
    void OnPMT(SPL_TS::TSTablePMT& pmt) override;
    void OnSDT(SPL_TS::TSTableSDT& sdt) override;
    // From then on a new PID stream that is decided without payload completes its
    // detection as it is added.
    void CompleteDetection() override;
    void AddStream(SPL_TS::TSStreamPIDBase* stream) override;

    // The PES and SL PID streams, made anew as the library's in the target (built
    // empty, of the same packet size), with the streams they found; the listener
    // follows each copy's state.
    void CloneStreams(SPL_TS::TSTransportStream* target, SPL::BaseNotify* listener);

    IDataDispatcher* GetStreamFactory() const { return m_pFactory; }
    BYTE IsMappedMode() const { return m_bMapped; }
    const std::map<WORD, WORD>& GetStreamTypeOverrides() const { return m_StreamTypeOverrides; }

private:
    IDataDispatcher* m_pFactory = nullptr;
    BYTE m_bMapped = 0;
    std::map<WORD, WORD> m_StreamTypeOverrides;
    BYTE m_bDetectionCompleted = 0;
};
} // namespace DMX::STREAMS
