// The base of every per-codec index stream: a listener of the navigation parser for one stream that owns the
// stream's index records, and the read-only face through which seeking and the duration update see them.
#pragma once

#include <vector>

#include "index/IDXIndexStream.h"
#include "index/UnitEntry.h"
#include "navigation/NavParserNotify.h"
#include "platform/Types.h"
#include "streamlib/StreamKey.h"

namespace DMX::IDX
{
// What a synchronised build keeps per stream to place its records on the index's time line.
struct IDXSyncBlock
{
    // The last anchor PTS.
    LONGLONG m_llSyncPTS = TIME_NOT_SET;
    // The time given to the anchor.
    LONGLONG m_llSyncTime = 0;
    // The anchor record's time as the index stream computed it.
    LONGLONG m_llSyncTimeCalc = 0;
    // The last time assigned (traced only).
    LONGLONG m_llCurTime = 0;
    // PTS minus assigned time at the anchor.
    LONGLONG m_llDelta = 0;
};

class IDXStreamBase : public NAV::NavParserNotify, public IDXIndexStream
{
public:
    // IDXStreamBase::m_dwLastI
    static constexpr UINT32 NO_I_RECORD = 0xFFFFFFFF;

    explicit IDXStreamBase(const SPL::StreamKey& key) : NavParserNotify(key) {}
    ~IDXStreamBase() override = default;

    // The listener's reset, at every repositioning of the parser: the running time and picture count 0, the
    // pending positions unset, the last I record 0. The synchronisation block and the records stay.
    virtual void Reset();
    // At the end of a build; nothing here.
    virtual void Flush();
    // Takes over the storage of the given records by swapping: the stream's own are destroyed and the caller's
    // vector comes back empty.
    virtual void SetEntries(std::vector<UnitEntry>& entries);
    virtual void ClearEntries();

    // IDXIndexStream
    UINT32 GetReserved() const override { return 0; }
    INT32 GetEntryCount() const override;
    IDXIndexEntry* GetEntry(INT32 lIndex) override;
    UINT32 GetProgram() const override { return m_Key.m_dwProgram; }
    BYTE GetStreamId() const override { return m_Key.m_bStreamId; }
    BYTE GetSubStreamId() const override { return m_Key.m_bSubStreamId; }
    UINT32 GetPID() const override { return m_Key.m_dwPID; }
    bool IsVideo() const override { return true; }
    void DumpEntries() const override;

    // The index-stream face of an index stream; null for none.
    static IDXIndexStream* GetIndexStream(IDXStreamBase* pStream) { return pStream; }
    // One trace line with the five values as time texts.
    static void DumpSync(const IDXSyncBlock& sync);

    const std::vector<UnitEntry>& GetEntries() const { return m_Entries; }

    IDXSyncBlock m_Sync;
    // The time given to the next picture or frame.
    LONGLONG m_rtRunning = 0;
    // Pictures already turned into records by completed groups; added to each picture's display index.
    LONGLONG m_llPictureCount = 0;
    // A sequence-level header seen before the next picture, and its packet.
    LONGLONG m_llPendingPos = TIME_NOT_SET;
    LONGLONG m_llPendingPack = TIME_NOT_SET;
    // The index in the records of the last I picture of the previous group; NO_I_RECORD: none yet.
    UINT32 m_dwLastI = 0;

protected:
    std::vector<UnitEntry> m_Entries;
};
} // namespace DMX::IDX
