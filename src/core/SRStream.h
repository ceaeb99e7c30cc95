// The registry record of one detected stream, the base of one record class per codec. Navigation writes into it
// what its analysis and seeks find; the registry computes bitrates and base times from that; delivery reads its
// seek data. Each codec record builds and owns the stream's navigation analyser, scaner and seek calculator, its
// index stream and its first-sample deliverer.
#pragma once

#include <vector>

#include "core/SRSeekData.h"
#include "index/IDXIndexEntryHandler.h"
#include "index/UnitEntry.h"
#include "navigation/NavCollection.h"
#include "platform/Types.h"
#include "streamlib/StreamKey.h"

namespace DMX
{
class DataDelivererBase;
class IDemuxerPinOutput;
class SRProgram;
class SRRoot;
namespace NAV
{
class NavAnalyzeBase;
class NavScanerBase;
class NavScanerCalculator;
} // namespace NAV
namespace IDX
{
class IDXStreamBase;
}

class SRStream : public IDX::IDXIndexEntryHandler
{
public:
    // A bitrate at or above this is no bitrate a header can be trusted with.
    static constexpr UINT32 MAX_HEADER_BITRATE = 104857200;
    // The frame duration where nothing tells one.
    static constexpr UINT32 DEFAULT_FRAME_DURATION = 333333;
    // Where the headers of a video codec tell no bitrate (VC-1, MPEG-4 Part 2, H.263).
    static constexpr UINT32 DEFAULT_VIDEO_BITRATE = 500000;

    SRStream(SRRoot* pRoot, const SPL::StreamKey& key, UINT32 dwType);
    SRStream(const SRStream&) = delete;
    SRStream& operator=(const SRStream&) = delete;

    // Hands the records to the index stream.
    void SetIndexEntries(std::vector<IDX::UnitEntry>& entries) override;
    virtual SPL::StreamKey GetKey() const { return m_Key; }
    // Empties the collection; its units are the record's.
    virtual ~SRStream();
    virtual bool HasUnits() const { return !m_Collection.empty(); }
    virtual bool IsVideo() const = 0;
    // The record's part of the source's bitrate and duration, after an analysis; llLength in bytes, dwInitMode
    // EInitMode. It writes the root's bitrate and duration only while the root's bitrate is 0.
    virtual void CalculateBitrate(LONGLONG llLength, UINT32 dwInitMode) = 0;
    // 100-ns units; 0 for audio and PES records.
    virtual UINT32 GetFrameDuration() const { return 0; }
    virtual NAV::NavAnalyzeBase* GetNavAnalyze() = 0;
    virtual NAV::NavScanerBase* GetNavScaner() = 0;
    virtual NAV::NavScanerCalculator* GetSeekCalculator() = 0;
    virtual IDX::IDXStreamBase* GetIDXStream() = 0;
    // Null for the records whose samples go straight to the output.
    virtual DataDelivererBase* GetDeliverer() { return nullptr; }
    // The first timed position and the first time from the collection.
    virtual void UpdateStartTime();
    // Sets the time-jump flag at the first time more than 10 s below the time before it.
    virtual void CheckTimeOrder();

    SRRoot* GetRoot() const { return m_pRoot; }
    // The highest position in the collection; 0 when it is empty.
    LONGLONG GetLastUnitPosition() const;
    void ClearUnits() { m_Collection.Clear(); }
    // The end mark of the begin scan := the highest unit position (0 when none).
    void StoreLastUnitPosition();
    // The second mark := the position of the first unit beyond the end mark (0 when none).
    void StoreFirstUnitAfterMark();
    void ResetSeekData() { m_SeekData.Reset(); }

    // Time of the first unit in position order that carries a time; TIME_NOT_SET: none.
    REFERENCE_TIME m_rtTimeFirst = TIME_NOT_SET;
    // The latest time the analysis found, and the position it recorded with it.
    REFERENCE_TIME m_rtTimeLast = TIME_NOT_SET;
    LONGLONG m_llPosFirst = TIME_NOT_SET;
    LONGLONG m_llPosLast = TIME_NOT_SET;
    // Bits per second: set at construction, may be replaced by the bitrate calculation.
    UINT32 m_dwBitrate = 0;
    // From frame sizes, by the analysis; 0 until then.
    UINT32 m_dwBitrateEstimate = 0;
    BYTE m_bTimeJump = 0;
    // Subtitles, teletext, PGS, splice information and subpictures: not time-synchronised, so navigation leaves
    // the record out of its analysis and never steers a seek by it. The registry's own operations do not test it.
    BYTE m_bNavExclude = 0;
    SRSeekData m_SeekData;
    LONGLONG m_llBeginScanEnd = TIME_NOT_SET;
    LONGLONG m_llFirstUnitAfterMark = TIME_NOT_SET;
    SPL::StreamKey m_Key;
    // Consulted only by index-driven seeking.
    UINT32 m_dwType;
    // Set when the program takes the record.
    SRProgram* m_pProgram = nullptr;
    // Not owned.
    IDemuxerPinOutput* m_pOutput = nullptr;
    NAV::NavCollection m_Collection;

protected:
    // The terms every record's bitrate calculation shares.
    // Bits per second from the time stamps: the last timed position over the span from the first to the last
    // time; 1.0 for a span of 0 (also when either end is not set) and for a rate of 0 (bNonPositive: of 0 or
    // below).
    double PtsRate(bool bNonPositive) const;
    // The span in seconds, in single precision; 0 when either end is not set.
    double PtsDuration() const;
    REFERENCE_TIME PtsSpan() const;
    // max / min - 1; infinite when either is not above 0, so that no tolerance admits it.
    static double Dev(double a, double b);
    // Seconds that llLength bytes last at dBitrate; 0 for no bitrate.
    static double DurationAt(LONGLONG llLength, double dBitrate);
    // The root's bitrate and duration, when the root's bitrate is still 0; true when written.
    bool WriteResult(double dBitrate, double dDuration) const;
    void FlagPtsUnreliable() const;
    // Bits per second held to the u32 range; NaN gives 0.
    static UINT32 ToBitrate(double dBitrate);
    // A frame duration of a header as the registry keeps it: 0 stays 0, anything beyond the u32 range is held.
    static UINT32 ToFrameDuration(LONGLONG llDuration);
    // The header bitrate sum, or the record's estimate where the sum has reached the top of its range (the
    // audio and PES records' H).
    double HeaderOrEstimate() const;
    // The one procedure of the VC-1, MPEG-4 and H.263 records: the time stamps' rate when it lies within the wide
    // tolerance of the header bitrate, the header bitrate otherwise; the time stamps are flagged in both cases.
    void CalculateBitrateWide(LONGLONG llLength);

    SRRoot* m_pRoot;
};
} // namespace DMX
