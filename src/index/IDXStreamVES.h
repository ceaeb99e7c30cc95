// The index stream of an MPEG-1/2 video stream.
//
// It builds no records yet: the navigation parser sends it no headers, and records reach it only through
// SetEntries.
#pragma once

#include "index/IDXStreamBase.h"
#include "streamlib/StreamKey.h"

namespace SPL_VES
{
class VESStreamDetector;
}

namespace DMX
{
class SRStream;
}

namespace DMX::IDX
{
class IDXStreamVES : public IDXStreamBase
{
public:
    // The record that owns the index stream; not owned.
    IDXStreamVES(SRStream* pRecord, const SPL::StreamKey& key, const SPL_VES::VESStreamDetector&)
        : IDXStreamBase(key), m_pRecord(pRecord)
    {
    }

    SRStream* GetRecord() const { return m_pRecord; }

private:
    SRStream* m_pRecord;
};
} // namespace DMX::IDX
