// The stream object of a bare H.263 stream: its first picture after a reset is delivered with time 0, and
// everything after it untimed.
#pragma once

#include "core/IDataDispatcher.h"
#include "core/streams/DBareStream.h"
#include "streamlib/formats/h263/H263Stream.h"
#include "streamlib/formats/h263/H263StreamDescriptor.h"

namespace DMX::STREAMS
{
class DStreamH263 : public DBareStreamAnyUnit<SPL_H263::H263Stream, true>
{
public:
    static constexpr const wchar_t* NAME = L"H263";

    // The stream's output; E_OUTOFMEMORY when the factory wants none.
    HRESULT Init(IDataDispatcher* factory, const SPL_H263::H263StreamDescriptor* descriptor)
    {
        return CreateOutput(factory, NAME, descriptor, E_VIDEO);
    }
};
} // namespace DMX::STREAMS
