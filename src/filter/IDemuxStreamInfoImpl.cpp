/*
 * Answers which stream a pin carries out of the stream key and payload offset held in the object.
 * The getters share one helper for the pointer check, and read the key at each call, so a replaced
 * key shows in the next answer.
 */
#include "filter/IDemuxStreamInfoImpl.h"

namespace DMX
{
namespace
{
HRESULT Answer(DWORD* pdwValue, DWORD dwValue)
{
    if (pdwValue == nullptr)
        return E_POINTER;
    *pdwValue = dwValue;
    return S_OK;
}
} // namespace

HRESULT IDemuxStreamInfoImpl::GetProgramNumber(DWORD* pdwValue)
{
    return Answer(pdwValue, m_Key.m_dwProgram);
}

HRESULT IDemuxStreamInfoImpl::GetStreamId(DWORD* pdwValue)
{
    return Answer(pdwValue, m_Key.m_bStreamId);
}

HRESULT IDemuxStreamInfoImpl::GetSubStreamId(DWORD* pdwValue)
{
    return Answer(pdwValue, m_Key.m_bSubStreamId);
}

HRESULT IDemuxStreamInfoImpl::GetPID(DWORD* pdwValue)
{
    return Answer(pdwValue, m_Key.m_dwPID);
}

HRESULT IDemuxStreamInfoImpl::GetPayloadOffset(DWORD* pdwValue)
{
    return Answer(pdwValue, m_dwPayloadOffset);
}
} // namespace DMX
