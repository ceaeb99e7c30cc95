// What the H.264 and HEVC consumers share: units that are read whole, and header reads that may raise.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseParserConsumer.h"
#include "streamlib/formats/h264/H264Parser.h"

namespace SPL_H264
{
class NalUnitConsumer : public SPL::BaseParserConsumer
{
protected:
    // A parameter set or SEI unit cut by the end of the data would read zeros for what is missing (a wrong
    // picture size, lost messages). Answers the bytes of the unit at data up to the next start code among the
    // size bytes given; when none lies there the unit is reported incomplete, so that the processor presents
    // it again once more data has come, and the answer is 0.
    UINT32 WholeUnitSize(const BYTE* data, UINT32 size)
    {
        const BYTE* end = H264Parser::FindUnitEnd(data, size);
        if (end == nullptr)
        {
            m_bIncomplete = 1;
            return 0;
        }
        return static_cast<UINT32>(end - data);
    }

    // A header read that raises counts as a read that failed.
    template <class Read> static bool Reads(Read read)
    {
        try
        {
            return read();
        }
        catch (...)
        {
            return false;
        }
    }
};
} // namespace SPL_H264
