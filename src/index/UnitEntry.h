// The index record: one per picture of a video stream (in the stream's order of appearance) or per frame of an
// audio stream, with its time, its byte positions and, for pictures, its type and its distances to the pictures
// it depends on.
#pragma once

#include <vector>

#include "index/IDXIndexEntry.h"
#include "platform/Types.h"

namespace DMX::IDX
{
// m_dwType
enum EUnitEntryType : UINT32
{
    IDX_ENTRY_NONE = 0, // audio frames, unit records read from a file
    IDX_ENTRY_I = 1,
    IDX_ENTRY_P = 2,
    IDX_ENTRY_B = 3, // also VC-1 BI and every non-intra HEVC picture
    IDX_ENTRY_IDR = 4,
    IDX_ENTRY_LAYER_IDR = 5, // the same four of an H.264 enhancement layer
    IDX_ENTRY_LAYER_I = 6,
    IDX_ENTRY_LAYER_P = 7,
    IDX_ENTRY_LAYER_B = 8,
};

class UnitEntry : public IDXIndexEntry
{
public:
    // Time, PTS, pack and pos not set; the rest 0.
    UnitEntry() = default;
    UnitEntry(LONGLONG rtTime, LONGLONG rtPTS, UINT32 dwNum, LONGLONG llPack, LONGLONG llPos, UINT32 dwType)
        : m_rtTime(rtTime), m_rtPTS(rtPTS), m_dwNum(dwNum), m_llPack(llPack), m_llPos(llPos), m_dwType(dwType)
    {
    }

    UINT32 GetNum() const override { return m_dwNum; }
    LONGLONG GetTime() const override { return m_rtTime; }
    LONGLONG GetPos() const override { return m_llPos != TIME_NOT_SET ? m_llPos : m_llPack; }
    LONGLONG GetPack() const override { return m_llPack; }
    UINT32 GetKey1() const override { return m_dwKey1; }
    UINT32 GetKey2() const override { return m_dwKey2; }
    void Dump() const override;

    // Every record's key2 := its distance in records to the last IDR record at or before it; records before the
    // first IDR record get their own index.
    static void UpdateKeyDistances(std::vector<UnitEntry>& entries);

    // On the index's time line; after a synchronised build bit 0 of a non-video record's time is a flag.
    LONGLONG m_rtTime = TIME_NOT_SET;
    // The unit's own presentation time stamp; records read from a file carry none.
    LONGLONG m_rtPTS = TIME_NOT_SET;
    // A picture's number in display order from the start of the stream; an audio record's index.
    UINT32 m_dwNum = 0;
    LONGLONG m_llPack = TIME_NOT_SET;
    LONGLONG m_llPos = TIME_NOT_SET;
    // EUnitEntryType.
    UINT32 m_dwType = IDX_ENTRY_NONE;
    // Distance in records to the picture this one depends on; 0 for audio.
    UINT32 m_dwKey1 = 0;
    UINT32 m_dwKey2 = 0;
    // The layer mark of an H.264 scalable stream.
    UINT16 m_wExtra = 0;
};
} // namespace DMX::IDX
