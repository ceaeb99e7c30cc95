// One syntax unit of a stream as a scan met it: its kind, the packet that carries it, its time, and whether the
// stretch of the source since the previous unit of its collection was read completely.
#pragma once

#include "platform/Types.h"

namespace DMX::NAV
{
class NavCollectionVisitor;

// The unit type codes. Each header kind has its own; NAV_UNIT_ANY_PICTURE is a search type only and is never
// stored. AAC in ADTS and in LATM share NAV_UNIT_AAC.
enum ENavUnitType : UINT32
{
    NAV_UNIT_MARKER = 1,
    NAV_UNIT_ANY_PICTURE = 2,
    NAV_UNIT_PES = 3,
    NAV_UNIT_VES_PICTURE = 5,
    NAV_UNIT_VES_PICTURE_CODING_EXT = 6,
    NAV_UNIT_VES_SEQ_HDR = 7,
    NAV_UNIT_VES_SEQ_EXT = 8,
    NAV_UNIT_VES_GOP = 9,
    NAV_UNIT_H264_SPS = 10,
    NAV_UNIT_H264_PPS = 11,
    NAV_UNIT_H264_SEI = 12,
    NAV_UNIT_H264_SLICE = 13,
    NAV_UNIT_H264_ACCESS_UD = 14,
    NAV_UNIT_MPEG4_VO = 15,
    NAV_UNIT_MPEG4_GOV = 16,
    NAV_UNIT_MPEG4_VOL = 17,
    NAV_UNIT_MPEG4_VOP = 18,
    NAV_UNIT_MPEG4_VOS_START = 19,
    NAV_UNIT_H263_PICTURE = 20,
    NAV_UNIT_VC1_ENTRY_POINT = 21,
    NAV_UNIT_VC1_PICTURE = 22,
    NAV_UNIT_VC1_SEQUENCE = 23,
    NAV_UNIT_AES = 24,
    NAV_UNIT_AC3 = 25,
    NAV_UNIT_AAC = 26,
    NAV_UNIT_AES3 = 27,
    NAV_UNIT_HEVC_SPS = 28,
    NAV_UNIT_HEVC_VPS = 29,
    NAV_UNIT_HEVC_SLICE = 30,
};

// Whether a stored unit of this type is a picture of some codec (what NAV_UNIT_ANY_PICTURE finds).
bool IsPictureUnitType(UINT32 dwType);

class NavCollectionUnit
{
public:
    NavCollectionUnit(LONGLONG llPosition, UINT32 dwType, LONGLONG rtTime)
        : m_dwType(dwType), m_llPosition(llPosition), m_rtTime(rtTime)
    {
    }
    virtual ~NavCollectionUnit() = default;
    NavCollectionUnit(const NavCollectionUnit&) = delete;
    NavCollectionUnit& operator=(const NavCollectionUnit&) = delete;

    // The visit of the visitor that matches the unit's header class; the generic visit here. The position is
    // the unit's key in its collection.
    virtual void Accept(LONGLONG llPosition, NavCollectionVisitor& visitor);

    UINT32 m_dwType;
    // The stretch from the previous unit of the collection (in position order) up to this one was read by a
    // scan: no unit of the stream is missing between the two.
    BYTE m_bScanned = 0;
    // The packet that carries the unit; for markers and PES packet units the unit's own position.
    LONGLONG m_llPosition;
    // 100-ns units; TIME_NOT_SET: the unit has none.
    LONGLONG m_rtTime;
};
} // namespace DMX::NAV
