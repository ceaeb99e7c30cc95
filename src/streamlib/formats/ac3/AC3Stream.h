#pragma once

#include "streamlib/BaseESStream.h"
#include "streamlib/formats/ac3/AC3Hdr.h"

namespace SPL_AC3
{
enum E_AC3StreamState : UINT32
{
    AC3_STATE_HEADER = 0, // a syncframe header was read
};

class AC3Stream : public SPL::BaseESStream<E_AC3StreamState>
{
public:
    using BaseESStream::BaseESStream;

    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override;
    // Publishes the frame, then skips it whole: the next sync is looked for right behind it.
    virtual bool OnAC3Hdr(SPL::BaseEventParser<AC3Hdr>* event, UINT32* skip);
};
} // namespace SPL_AC3
