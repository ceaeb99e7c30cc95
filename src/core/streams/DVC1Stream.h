// The stream object of a bare VC-1 advanced-profile stream. Its first delivery after a reset is timed one frame
// duration after the reset for a stream that starts with a picture, 0 for one that starts with a sequence layer
// or an entry point.
#pragma once

#include "core/IDataDispatcher.h"
#include "core/streams/DBareStream.h"
#include "streamlib/formats/vc1/VC1HdrSequenceLayer.h"
#include "streamlib/formats/vc1/VC1Stream.h"
#include "streamlib/formats/vc1/VC1StreamDescriptor.h"

namespace DMX::STREAMS
{
class DVC1Stream : public DBareStream<SPL_VC1::VC1Stream>
{
public:
    static constexpr const wchar_t* NAME = L"VC1";

    // The descriptor's sequence layer and its frame duration, then the stream's output; E_OUTOFMEMORY when the
    // factory wants none.
    HRESULT Init(IDataDispatcher* factory, const SPL_VC1::VC1StreamDescriptor* descriptor);

    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override { return OnEventKeepingInfo(event, info); }

    bool OnVC1HdrEntryPoint(SPL_VC1::VC1EventEntryPoint* event, UINT32* skip) override;
    bool OnVC1HdrPictureLayer(SPL_VC1::VC1EventPictureLayer* event, UINT32* skip) override;
    bool OnVC1HdrSequenceLayer(SPL_VC1::VC1EventSequenceLayer* event, UINT32* skip) override;

private:
    UINT32 m_dwFrameDuration = 0;
    SPL_VC1::VC1HdrSequenceLayer m_SequenceLayer;
};
} // namespace DMX::STREAMS
