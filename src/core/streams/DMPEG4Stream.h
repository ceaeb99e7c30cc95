// The stream object of a bare MPEG-4 Part 2 visual stream: its first unit after a reset, of whatever kind, is
// delivered with time 0, and everything after it untimed.
#pragma once

#include "core/IDataDispatcher.h"
#include "core/streams/DBareStream.h"
#include "streamlib/formats/mpeg4/MPEG4Stream.h"
#include "streamlib/formats/mpeg4/MPEG4StreamDescriptor.h"

namespace DMX::STREAMS
{
class DMPEG4Stream : public DBareStreamAnyUnit<SPL_MPEG4::MPEG4Stream, true>
{
public:
    static constexpr const wchar_t* NAME = L"MPEG4";

    // The stream's output; E_OUTOFMEMORY when the factory wants none.
    HRESULT Init(IDataDispatcher* factory, const SPL_MPEG4::MPEG4StreamDescriptor* descriptor)
    {
        return CreateOutput(factory, NAME, descriptor, E_VIDEO);
    }
    using DBareStream::SetSink;
};
} // namespace DMX::STREAMS
