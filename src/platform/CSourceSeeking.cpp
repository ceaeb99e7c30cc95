/*
 * Holds the seeking state of a media source and answers the few IMediaSeeking calls that need no
 * knowledge of the stream. A subclass supplies the rest by overriding the E_NOTIMPL methods and
 * reacting in its change hooks. Of those hooks, only ChangeRate is called from here.
 */
#include "platform/CSourceSeeking.h"

namespace
{
// Far from the end of the range, so that a position plus a duration stays representable.
constexpr REFERENCE_TIME kUnknownLength = 0x3FFFFFFFFFFFFFFFLL;
} // namespace

// Stop and duration start at the same large value; even their sum, 0x7FFFFFFFFFFFFFFE, still fits
// in 64 signed bits. The lock is borrowed, so it must outlive this object.
CSourceSeeking::CSourceSeeking(const wchar_t* pName, IUnknown* pUnk, HRESULT* phr, CCritSec* pLock)
    : CUnknown(pName, pUnk, phr), m_rtDuration(kUnknownLength), m_rtStart(0), m_rtStop(kUnknownLength),
      m_dRateSeeking(1.0),
      m_dwSeekingCaps(AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
                      AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration),
      m_pLock(pLock)
{
}

HRESULT CSourceSeeking::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IMediaSeeking)
        return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CSourceSeeking::GetCapabilities(DWORD* pCapabilities)
{
    if (pCapabilities == nullptr)
        return E_POINTER;
    *pCapabilities = m_dwSeekingCaps;
    return S_OK;
}

HRESULT CSourceSeeking::CheckCapabilities(DWORD* pCapabilities)
{
    if (pCapabilities == nullptr)
        return E_POINTER;
    // Any bit left after masking is unsupported: asking 0x9 against the initial 0x37 leaves 0x8,
    // hence S_FALSE. Asking for nothing gives S_OK.
    return (*pCapabilities & ~m_dwSeekingCaps) == 0 ? S_OK : S_FALSE;
}

HRESULT CSourceSeeking::SetRate(double dRate)
{
    {
        // The inner scope frees the lock before ChangeRate, which may therefore take it itself. If
        // ChangeRate fails, the new rate stays stored.
        CAutoLock lock(m_pLock);
        m_dRateSeeking = dRate;
    }
    return ChangeRate();
}

HRESULT CSourceSeeking::GetPreroll(LONGLONG* pllPreroll)
{
    if (pllPreroll == nullptr)
        return E_POINTER;
    *pllPreroll = 0;
    return S_OK;
}

// The initial capabilities promise seeking, stop position and duration, so a subclass keeping them
// must override the matching methods below.
HRESULT CSourceSeeking::IsFormatSupported(const GUID*) { return E_NOTIMPL; }
HRESULT CSourceSeeking::QueryPreferredFormat(GUID*) { return E_NOTIMPL; }
HRESULT CSourceSeeking::GetTimeFormat(GUID*) { return E_NOTIMPL; }
HRESULT CSourceSeeking::IsUsingTimeFormat(const GUID*) { return E_NOTIMPL; }
HRESULT CSourceSeeking::SetTimeFormat(const GUID*) { return E_NOTIMPL; }
HRESULT CSourceSeeking::GetDuration(LONGLONG*) { return E_NOTIMPL; }
HRESULT CSourceSeeking::GetStopPosition(LONGLONG*) { return E_NOTIMPL; }
HRESULT CSourceSeeking::GetCurrentPosition(LONGLONG*) { return E_NOTIMPL; }
HRESULT CSourceSeeking::ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) { return E_NOTIMPL; }
HRESULT CSourceSeeking::SetPositions(LONGLONG*, DWORD, LONGLONG*, DWORD) { return E_NOTIMPL; }
HRESULT CSourceSeeking::GetPositions(LONGLONG*, LONGLONG*) { return E_NOTIMPL; }
HRESULT CSourceSeeking::GetAvailable(LONGLONG*, LONGLONG*) { return E_NOTIMPL; }
HRESULT CSourceSeeking::GetRate(double*) { return E_NOTIMPL; }
