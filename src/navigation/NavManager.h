// Navigation: the object the core creates once with itself, that analyses the source for bitrate and duration,
// executes seeks and steps backwards for negative rates.
//
// Only its frame exists yet: Init keeps the reader and the scan parser but analyses nothing, so navigation never
// becomes ready and answers as one that cannot seek; no seek record is ever written beyond its reset state.
#pragma once

#include "navigation/INavManager.h"
#include "navigation/NavInputHelper.h"
#include "navigation/NavManagerInterface.h"
#include "navigation/NavParser.h"
#include "navigation/NavSeekPosition.h"
#include "platform/HResult.h"
#include "platform/Types.h"
#include "streamlib/sys/CCritSec.h"

namespace SPL
{
class ParserProcessorBase;
}

namespace DMX
{
class Demuxer;
class IInputStreamReader;
class IMediaIndexInternal;
} // namespace DMX

namespace DMX::NAV
{
// What the last seek decided; the core copies it whole for each new segment.
struct NavSeekState
{
    // Byte positions of the last seek; TIME_NOT_SET: no seek yet.
    LONGLONG m_llSeekStart = TIME_NOT_SET;
    LONGLONG m_llSeekStop = TIME_NOT_SET;
    NavSeekPosition m_posStart;
    // Kept only when the last seek had a stop, else reset.
    NavSeekPosition m_posStop;
    // The duration came from an index.
    BYTE m_bIndexDuration = 0;
    // Time in m_llTime, frame count in m_llFrame, total length in m_llPosition.
    NavSeekPosition m_posDuration;
    double m_dLastRate = 1.0;
    // 100-ns units, from the analysis.
    UINT32 m_dwTimePerFrame = 0;
};

class NavManager : public NavInputHelper, public SPL_SYS::CCritSec, public NavManagerInterface, public INavManager
{
public:
    explicit NavManager(Demuxer* pDemuxer) : m_pDemuxer(pDemuxer) {}
    ~NavManager() override;

    // NavInputHelper
    LONGLONG GetTotalLength() override;
    LONGLONG GetAvailableLength() override;
    // Accepted and not kept: no index-driven seeker uses a client index yet. S_OK.
    virtual HRESULT SetMediaIndex(IMediaIndexInternal* pIndex);

    // NavManagerInterface: nothing takes an index's duration yet.
    void OnIndexReady(bool bReady) override;

    // INavManager, answered as one that is not ready: nothing is sought (S_FALSE), no duration is known.
    HRESULT Seek(const NavSeekData& start, const NavSeekData& stop, float fRate) override;
    HRESULT SetRate(float fRate) override;
    HRESULT Reseek() override;
    LONGLONG GetDurationInFormat(UINT32 dwFormat) override;
    LONGLONG GetCurrentPosition(UINT32 dwFormat) override;
    bool IsInitialized() override;

    // Keeps the reader and takes ownership of the scan parser, which Reset deletes, and sets the registry's
    // source kind, type code, rate and bitrate; S_OK. The source is not analysed yet, so navigation stays not
    // ready.
    HRESULT Init(IInputStreamReader* pReader, SPL::ParserProcessorBase* pScanParser, UINT32 dwStreamType);
    // Forgets the connection: the scan parser deleted, the reader forgotten, the last seek unset, rate 1.0.
    void Reset();
    // The records' units emptied and the registry's base times and bitrate brought up to the grown source, then
    // the filter notified (code 1); nothing is analysed again yet. S_OK.
    HRESULT Rescan();
    // S_FALSE: no backward step is made.
    HRESULT CheckPlayBackward();
    NavSeekState* GetSeekState() { return &m_SeekState; }
    // The listener the core hands to the scan parser it makes.
    NavParser* GetNavParser() { return &m_NavParser; }
    Demuxer* GetDemuxer() const { return m_pDemuxer; }
    IInputStreamReader* GetReader() const { return m_pReader; }
    SPL::ParserProcessorBase* GetScanParser() const { return m_pScanParser; }

    // 1.0; the core's dispatcher reads it.
    double m_dRate = 1.0;

private:
    void DeleteScanParser();
    // Base times and bitrate of the registry, for the source's length now.
    void UpdateRegistry();

    // The owning core; not owned.
    Demuxer* m_pDemuxer;
    NavParser m_NavParser;
    // Owned from Init to Reset.
    SPL::ParserProcessorBase* m_pScanParser = nullptr;
    BYTE m_bInitDone = 0;
    NavSeekState m_SeekState;
    // Not owned.
    IInputStreamReader* m_pReader = nullptr;
};
} // namespace DMX::NAV
