// The transport stream's rules that turn a PMT entry and a PES stream_id into an elementary-stream type code
// (containers/ESType.h).
#pragma once

#include "platform/Types.h"

namespace SPL_TS
{
class TSTablePMTDescriptors;

// The transport stream's type rules. The transport stream derives from this class, and the core overrides the
// stream-type hook and the gate (user overrides of stream types), so every rule stays a virtual member.
class TSStreamTypeMapping
{
public:
    virtual ~TSStreamTypeMapping() = default;

    // Applied to a PMT stream_type before anything else; the library keeps it as it is.
    virtual BYTE MapStreamType(BYTE stream_type, WORD PID);
    // Whether an ES entry of this (mapped) stream_type gets a PID stream at all.
    virtual bool IsStreamTypeSupported(BYTE stream_type, const TSTablePMTDescriptors& descriptors);
    // The code chosen for a PMT entry from its mapped stream_type and descriptors; a non-zero requested code
    // wins.
    virtual UINT32 ChooseESTypePMT(BYTE stream_type, const TSTablePMTDescriptors& descriptors, UINT32 requested);
    // The code of a PES stream met inside a PID: from the stream_id, then the PID's (mapped) stream_type, then
    // the code the PMT level chose.
    virtual UINT32 ChooseESTypePES(BYTE stream_id, BYTE stream_type, UINT32 pmtType);

    // The PMT-level steps for one ES entry: maps the stream_type, parses the ES_info loop into `descriptors`
    // (a fresh object), asks the gate and chooses the code. Answers false when the gate refuses the entry.
    bool MapPMTEntry(BYTE stream_type, WORD PID, const BYTE* ES_info, INT32 ES_info_length, UINT32 requested,
                     TSTablePMTDescriptors& descriptors, BYTE* mappedStreamType, UINT32* esType);
};
} // namespace SPL_TS
