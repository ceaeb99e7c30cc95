// What a consumer hands to a stream for one syntax unit.
#pragma once

#include "platform/Types.h"

namespace SPL
{
class BaseEvent
{
public:
    virtual ~BaseEvent() = default;

    // Stores the four values; the unit-start flag goes back to 0.
    void Set(LONGLONG position, const BYTE* data, UINT32 length, BYTE discontinuity)
    {
        m_llPosition = position;
        m_pData = data;
        m_dwLength = length;
        m_bDiscontinuity = discontinuity;
        m_bUnitStart = 0;
    }

    // Byte position of the unit start in the source (for units inside a carrier's payload, the position the
    // carrier gave with those bytes).
    LONGLONG m_llPosition = 0;
    // First byte of the unit; valid only during the call that delivers the event.
    const BYTE* m_pData = nullptr;
    // Bytes from the unit start to the end of the data handed to the parser, not the unit's own size.
    UINT32 m_dwLength = 0;
    BYTE m_bDiscontinuity = 0;
    BYTE m_bUnitStart = 0;
};

// An event with the header record read for its unit. The record belongs to the consumer and is overwritten by
// the next unit of its kind; receivers tell the kinds apart by the event's dynamic type.
template <class Header>
class BaseEventParser : public BaseEvent
{
public:
    explicit BaseEventParser(Header* header = nullptr) : m_pHeader(header) {}

    Header* GetHeader() const { return m_pHeader; }
    void SetHeader(Header* header) { m_pHeader = header; }

    Header* m_pHeader;
};
} // namespace SPL
