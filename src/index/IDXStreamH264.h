// The index stream of an H.264 stream.
//
// It builds no records yet: the navigation parser sends it no headers, and records reach it only through
// SetEntries.
#pragma once

#include "index/IDXStreamBase.h"
#include "streamlib/StreamKey.h"

namespace SPL_H264
{
class H264StreamDescriptor;
}

namespace DMX
{
class SRStream;
}

namespace DMX::IDX
{
class IDXStreamH264 : public IDXStreamBase
{
public:
    // The record that owns the index stream; not owned.
    IDXStreamH264(SRStream* pRecord, const SPL::StreamKey& key, const SPL_H264::H264StreamDescriptor&)
        : IDXStreamBase(key), m_pRecord(pRecord)
    {
    }

    SRStream* GetRecord() const { return m_pRecord; }

private:
    SRStream* m_pRecord;
};
} // namespace DMX::IDX
