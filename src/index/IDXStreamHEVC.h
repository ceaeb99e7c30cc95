// The index stream of an HEVC stream.
//
// It builds no records yet: the navigation parser sends it no headers, and records reach it only through
// SetEntries.
#pragma once

#include "index/IDXStreamBase.h"
#include "streamlib/StreamKey.h"

namespace SPL_HEVC
{
class HEVCDescriptor;
}

namespace DMX
{
class SRStream;
}

namespace DMX::IDX
{
class IDXStreamHEVC : public IDXStreamBase
{
public:
    // The record that owns the index stream; not owned.
    IDXStreamHEVC(SRStream* pRecord, const SPL::StreamKey& key, const SPL_HEVC::HEVCDescriptor&)
        : IDXStreamBase(key), m_pRecord(pRecord)
    {
    }

    SRStream* GetRecord() const { return m_pRecord; }

private:
    SRStream* m_pRecord;
};
} // namespace DMX::IDX
