// A walk over scanned units that treats each header class apart: NavCollectionUnit::Accept calls the visit of
// the unit's header class (double dispatch), or the generic visit for the kinds without one of their own.
#pragma once

#include "platform/Types.h"

namespace SPL_HEVC
{
class HEVCHdrSlice;
class HEVCHdrPPS;
class HEVCHdrSPS;
class HEVCHdrVPS;
} // namespace SPL_HEVC
namespace SPL_VC1
{
class VC1HdrSequenceLayer;
class VC1HdrPictureLayer;
class VC1HdrEntryPoint;
} // namespace SPL_VC1
namespace SPL_H263
{
class H263HdrPicture;
}
namespace SPL_MPEG4
{
class MPEG4HdrVidObjPlane;
class MPEG4HdrVidObjLayer;
} // namespace SPL_MPEG4
namespace SPL_H264
{
class H264HdrSlice;
class H264HdrAccessUD;
class H264HdrSEI;
class H264HdrPictParSet;
class H264HdrSeqParSet;
} // namespace SPL_H264
namespace SPL_VES
{
class VESSeqExt;
class VESSeqHdr;
class VESGop;
class VESPictureCodingExt;
class VESPictureHdr;
} // namespace SPL_VES

namespace DMX::NAV
{
class NavCollectionUnit;
template <class Hdr> class NavCollectionUnitTemplate;

class NavCollectionVisitor
{
public:
    virtual void Visit(LONGLONG llPosition, NavCollectionUnitTemplate<SPL_HEVC::HEVCHdrSlice>& unit) = 0;
    // No unit kind dispatches here yet; an HEVC collector treats it as it treats a VPS.
    virtual void Visit(LONGLONG llPosition, NavCollectionUnitTemplate<SPL_HEVC::HEVCHdrPPS>& unit) = 0;
    virtual void Visit(LONGLONG llPosition, NavCollectionUnitTemplate<SPL_HEVC::HEVCHdrSPS>& unit) = 0;
    virtual void Visit(LONGLONG llPosition, NavCollectionUnitTemplate<SPL_HEVC::HEVCHdrVPS>& unit) = 0;
    virtual void Visit(LONGLONG llPosition, NavCollectionUnitTemplate<SPL_VC1::VC1HdrSequenceLayer>& unit) = 0;
    virtual void Visit(LONGLONG llPosition, NavCollectionUnitTemplate<SPL_VC1::VC1HdrPictureLayer>& unit) = 0;
    virtual void Visit(LONGLONG llPosition, NavCollectionUnitTemplate<SPL_VC1::VC1HdrEntryPoint>& unit) = 0;
    virtual void Visit(LONGLONG llPosition, NavCollectionUnitTemplate<SPL_H263::H263HdrPicture>& unit) = 0;
    virtual void Visit(LONGLONG llPosition, NavCollectionUnitTemplate<SPL_MPEG4::MPEG4HdrVidObjPlane>& unit) = 0;
    virtual void Visit(LONGLONG llPosition, NavCollectionUnitTemplate<SPL_MPEG4::MPEG4HdrVidObjLayer>& unit) = 0;
    virtual void Visit(LONGLONG llPosition, NavCollectionUnitTemplate<SPL_H264::H264HdrSlice>& unit) = 0;
    virtual void Visit(LONGLONG llPosition, NavCollectionUnitTemplate<SPL_H264::H264HdrAccessUD>& unit) = 0;
    virtual void Visit(LONGLONG llPosition, NavCollectionUnitTemplate<SPL_H264::H264HdrSEI>& unit) = 0;
    virtual void Visit(LONGLONG llPosition, NavCollectionUnitTemplate<SPL_H264::H264HdrPictParSet>& unit) = 0;
    virtual void Visit(LONGLONG llPosition, NavCollectionUnitTemplate<SPL_H264::H264HdrSeqParSet>& unit) = 0;
    virtual void Visit(LONGLONG llPosition, NavCollectionUnitTemplate<SPL_VES::VESSeqExt>& unit) = 0;
    virtual void Visit(LONGLONG llPosition, NavCollectionUnitTemplate<SPL_VES::VESSeqHdr>& unit) = 0;
    virtual void Visit(LONGLONG llPosition, NavCollectionUnitTemplate<SPL_VES::VESGop>& unit) = 0;
    virtual void Visit(LONGLONG llPosition, NavCollectionUnitTemplate<SPL_VES::VESPictureCodingExt>& unit) = 0;
    virtual void Visit(LONGLONG llPosition, NavCollectionUnitTemplate<SPL_VES::VESPictureHdr>& unit) = 0;
    // Every unit without a visit of its own: markers, PES packets, audio frames, MPEG-4 VO, GOV and visual object
    // sequence start.
    virtual void Visit(LONGLONG llPosition, NavCollectionUnit& unit) = 0;
    virtual ~NavCollectionVisitor() = default;
};
} // namespace DMX::NAV
