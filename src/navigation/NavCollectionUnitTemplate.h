// A scanned unit with a copy of its parsed header, so that it stays valid after the parser reuses its record.
#pragma once

#include "navigation/NavCollectionUnit.h"
#include "navigation/NavCollectionVisitor.h"
#include "platform/Types.h"

namespace DMX::NAV
{
template <class Hdr> class NavCollectionUnitTemplate : public NavCollectionUnit
{
public:
    NavCollectionUnitTemplate(LONGLONG llPosition, UINT32 dwType, const Hdr& hdr, LONGLONG rtTime)
        : NavCollectionUnit(llPosition, dwType, rtTime), m_Hdr(hdr)
    {
    }

    // The visitor's overload for this header class when it has one, else (by the conversion to the base) the
    // generic visit.
    void Accept(LONGLONG llPosition, NavCollectionVisitor& visitor) override { visitor.Visit(llPosition, *this); }

    Hdr m_Hdr;
};
} // namespace DMX::NAV
