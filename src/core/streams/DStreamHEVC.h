// The stream object of a bare HEVC stream: its first unit after a reset, of whatever kind, is delivered with
// time 0, and everything after it untimed.
#pragma once

#include "core/IDataDispatcher.h"
#include "core/streams/DBareStream.h"
#include "streamlib/formats/hevc/HEVCDescriptor.h"
#include "streamlib/formats/hevc/HEVCStream.h"

namespace DMX::STREAMS
{
class DStreamHEVC : public DBareStreamAnyUnit<SPL_HEVC::HEVCStream, true>
{
public:
    static constexpr const wchar_t* NAME = L"HEVC";

    // The stream's output; E_OUTOFMEMORY when the factory wants none.
    HRESULT Init(IDataDispatcher* factory, const SPL_HEVC::HEVCDescriptor* descriptor)
    {
        return CreateOutput(factory, NAME, descriptor, E_VIDEO);
    }
};
} // namespace DMX::STREAMS
