#pragma once

#include "streamlib/BaseESStream.h"
#include "streamlib/formats/dts/DTSHdr.h"

namespace SPL_DTS
{
enum E_DTSStreamState : UINT32
{
    DTS_STATE_HEADER = 0, // a core header was read
};

class DTSStream : public SPL::BaseESStream<E_DTSStreamState>
{
public:
    // The scan resumes right behind the sync word, not behind the frame.
    static constexpr UINT32 kSkip = 4;

    using BaseESStream::BaseESStream;

    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override;
    virtual bool OnDTSHdr(SPL::BaseEventParser<DTSHdr>* event, UINT32* skip);
};
} // namespace SPL_DTS
