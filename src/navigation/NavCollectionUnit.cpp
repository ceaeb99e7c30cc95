/*
 * Tells picture types from the rest and gives a plain unit its dispatch to a visitor.
 */
#include "navigation/NavCollectionUnit.h"

#include "navigation/NavCollectionVisitor.h"

namespace DMX::NAV
{
bool IsPictureUnitType(UINT32 dwType)
{
    switch (dwType)
    {
    case NAV_UNIT_VES_PICTURE:
    case NAV_UNIT_H264_SLICE:
    case NAV_UNIT_MPEG4_VOP:
    case NAV_UNIT_H263_PICTURE:
    case NAV_UNIT_VC1_PICTURE:
    case NAV_UNIT_HEVC_SLICE:
        return true;
    default:
        return false;
    }
}

void NavCollectionUnit::Accept(LONGLONG llPosition, NavCollectionVisitor& visitor)
{
    // *this is a NavCollectionUnit here, so overload resolution picks the generic visit.
    visitor.Visit(llPosition, *this);
}
} // namespace DMX::NAV
