#pragma once

#include "streamlib/BaseESStream.h"
#include "streamlib/formats/mpa/AESHdr.h"

namespace SPL_AES
{
enum E_AESStreamState : UINT32
{
    AES_STATE_HEADER = 0, // a frame header was read
};

class AESStream : public SPL::BaseESStream<E_AESStreamState>
{
public:
    using BaseESStream::BaseESStream;

    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override;
    // Publishes the frame, then skips it whole: the next sync is looked for right behind it.
    virtual bool OnAESHdr(SPL::BaseEventParser<AESHdr>* event, UINT32* skip);
};
} // namespace SPL_AES
