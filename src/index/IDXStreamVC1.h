// The index stream of a VC-1 stream.
//
// It builds no records yet: the navigation parser sends it no headers, and records reach it only through
// SetEntries.
#pragma once

#include "index/IDXStreamBase.h"
#include "platform/Types.h"
#include "streamlib/StreamKey.h"

namespace DMX::IDX
{
class IDXStreamVC1 : public IDXStreamBase
{
public:
    // The frame duration in 100-ns units, from the sequence layer.
    IDXStreamVC1(const SPL::StreamKey& key, UINT32 dwTimePerFrame)
        : IDXStreamBase(key), m_dwTimePerFrame(dwTimePerFrame)
    {
    }

    UINT32 GetTimePerFrame() const { return m_dwTimePerFrame; }

private:
    UINT32 m_dwTimePerFrame;
};
} // namespace DMX::IDX
