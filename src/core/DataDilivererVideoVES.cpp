#include "core/DataDilivererVideoVES.h"

#include "core/TimeArithmetic.h"
#include "streamlib/formats/mpv/VESParser.h"
#include "streamlib/formats/mpv/VESStartCode.h"

namespace DMX
{
namespace
{
// Every start code of the data whose four bytes it holds, down to its last four bytes.
constexpr UINT32 kStartCodeTail = 3;

// The first unit of the data whose start code is one of the two codes, or null.
const BYTE* FindUnit(const BYTE* data, UINT32 length, BYTE code, BYTE other)
{
    SPL_VES::VESParser scanner(kStartCodeTail);
    scanner.SetData(data, length);
    for (const BYTE* unit = scanner.FindNext(); unit != nullptr; unit = scanner.FindNext())
        if (unit[3] == code || unit[3] == other)
            return unit;
    return nullptr;
}
} // namespace

DataDilivererVideoVES::DataDilivererVideoVES(const SPL_VES::VESStreamDetector& detector) : m_Detector(detector)
{
    m_pStoredHeader = &m_Detector;
}

bool DataDilivererVideoVES::HasSequenceHeader(const BYTE* pData, UINT32 dwLength)
{
    return FindUnit(pData, dwLength, SPL_VES::VES_SEQUENCE_HEADER_CODE, SPL_VES::VES_SEQUENCE_HEADER_CODE) != nullptr;
}

HRESULT DataDilivererVideoVES::Deliver(IDemuxerPinOutput* pOutput, const BYTE* pData, UINT32 dwLength,
                                       const SampleInfo* pInfo)
{
    if (m_bStarted != 0 || HasSequenceHeader(pData, dwLength))
    {
        m_bStarted = 1;
        return pOutput->DeliverSample(pData, dwLength, pInfo);
    }
    m_bStarted = 1;
    const BYTE* unit = FindUnit(pData, dwLength, SPL_VES::VES_GROUP_START_CODE, SPL_VES::VES_PICTURE_START_CODE);
    if (unit == nullptr)
        return pOutput->DeliverSample(pData, dwLength, pInfo);

    // The bytes ahead of the unit, the stored header, then the rest from the unit on, at its own position; all
    // three with the chunk's times and discontinuity flag.
    const UINT32 offset = static_cast<UINT32>(unit - pData);
    if (offset != 0)
    {
        const HRESULT hr = pOutput->DeliverSample(pData, offset, pInfo);
        if (FAILED(hr))
            return hr;
    }
    const HRESULT hr = DeliverStoredHeader(pOutput, pInfo);
    if (FAILED(hr))
        return hr;
    SampleInfo rest = *pInfo;
    if (rest.m_llPosition != TIME_NOT_SET)
        rest.m_llPosition = TimeArithmetic::Saturate(static_cast<TimeArithmetic::Wide>(rest.m_llPosition) + offset);
    const HRESULT hrRest = pOutput->DeliverSample(unit, dwLength - offset, &rest);
    return FAILED(hrRest) ? hrRest : S_OK;
}
} // namespace DMX
