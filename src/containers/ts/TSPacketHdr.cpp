#include "containers/ts/TSPacketHdr.h"

namespace SPL_TS
{
void TSPacketHdr::Reset()
{
    FreeAdaptationField();
    BaseHeaderSimple::Reset();
}

void TSPacketHdr::FreeAdaptationField()
{
    if (m_bAdaptationFieldOwned != 0)
        delete m_pAdaptationField;
    m_pAdaptationField = nullptr;
    m_bAdaptationFieldOwned = 0;
}

bool TSPacketHdr::Read(const BYTE* data, UINT32 size)
{
    TSAdaptationField field;
    if (!ReadHeader(data, size, &field))
        return false;
    if (m_pAdaptationField != nullptr)
    {
        m_pAdaptationField = new TSAdaptationField(field);
        m_bAdaptationFieldOwned = 1;
    }
    return true;
}

bool TSPacketHdr::ReadWithAdaptationField(const BYTE* data, UINT32 size, TSAdaptationField* adaptationField)
{
    return ReadHeader(data, size, adaptationField);
}

bool TSPacketHdr::ReadHeader(const BYTE* data, UINT32 size, TSAdaptationField* target)
{
    Reset();
    if (size < 4 || data[0] != kSyncByte)
        return false;
    m_bHeader[0] = data[1];
    m_bHeader[1] = data[2];
    m_bHeader[2] = data[3];
    // A packet the demodulator marked as damaged is not interpreted further (ISO/IEC 13818-1 2.4.3.3).
    if (transport_error_indicator() != 0)
        return true;
    if (adaptation_field_control() >= 2)
    {
        if (!target->Read(data + 4, size - 4))
            return false;
        m_pAdaptationField = target;
    }
    m_bValid = 1;
    return true;
}
} // namespace SPL_TS
