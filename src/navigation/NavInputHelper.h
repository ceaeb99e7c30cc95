// Navigation's link to the input: the positions last handed to it, the source's bitrate and lengths, and the
// filter's callback through which the input is repositioned.
//
// Nothing analyses the source yet, so navigation is never ready: the input is never repositioned and times are
// answered as the positions and lengths themselves.
#pragma once

#include "platform/HResult.h"
#include "platform/Types.h"

namespace DMX
{
class IDemuxerPullCallback;
}

namespace DMX::NAV
{
class NavInputHelper
{
public:
    NavInputHelper() = default;
    virtual ~NavInputHelper() = default;
    NavInputHelper(const NavInputHelper&) = delete;
    NavInputHelper& operator=(const NavInputHelper&) = delete;

    // Not ready: S_FALSE, nothing stored and the input not moved.
    virtual HRESULT SetPositions(LONGLONG llStart, LONGLONG llStop, BYTE bLock);
    // TIME_NOT_SET without a reader or before the source was analysed.
    virtual LONGLONG GetTotalLength() = 0;
    virtual LONGLONG GetAvailableLength() = 0;
    // Without a bitrate, the start position itself.
    virtual LONGLONG GetStartTime();
    // Without a bitrate, the total length itself.
    virtual LONGLONG GetDuration();

    LONGLONG m_llStartPos = 0;
    LONGLONG m_llStopPos = 0;
    // Bits per second; 0: none.
    UINT32 m_dwBitrate = 0;
    LONGLONG m_llAnalyzedLength = 0;
    // The filter's, set by the core before it initialises navigation; not owned.
    IDemuxerPullCallback* m_pCallback = nullptr;
    // Set once the source was analysed; never cleared.
    BYTE m_bReady = 0;
};
} // namespace DMX::NAV
