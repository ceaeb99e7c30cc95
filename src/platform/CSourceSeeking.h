// CSourceSeeking: the base of a source's IMediaSeeking. It keeps the positions, duration, rate and capabilities
// a subclass seeks with, answers the capability queries and the preroll, and stores a new rate under the owner's
// lock before calling the subclass's ChangeRate outside it. Every other operation answers E_NOTIMPL until the
// subclass gives it: how positions are set and read, and in which time formats, is the subclass's own.
#pragma once

#include "platform/CCritSec.h"
#include "platform/CUnknown.h"
#include "platform/SeekingInterfaces.h"

class CSourceSeeking : public IMediaSeeking, public CUnknown
{
public:
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT GetCapabilities(DWORD* pCapabilities) override;
    // S_OK when every asked capability is in m_dwSeekingCaps, else S_FALSE; the asked value is not changed.
    HRESULT CheckCapabilities(DWORD* pCapabilities) override;
    HRESULT IsFormatSupported(const GUID* pFormat) override;
    HRESULT QueryPreferredFormat(GUID* pFormat) override;
    HRESULT GetTimeFormat(GUID* pFormat) override;
    HRESULT IsUsingTimeFormat(const GUID* pFormat) override;
    HRESULT SetTimeFormat(const GUID* pFormat) override;
    HRESULT GetDuration(LONGLONG* pDuration) override;
    HRESULT GetStopPosition(LONGLONG* pStop) override;
    HRESULT GetCurrentPosition(LONGLONG* pCurrent) override;
    HRESULT ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                              const GUID* pSourceFormat) override;
    HRESULT SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;
    HRESULT GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
    HRESULT GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
    // Stores the rate under the lock, then answers ChangeRate, called without it.
    HRESULT SetRate(double dRate) override;
    HRESULT GetRate(double* pdRate) override;
    // Always 0.
    HRESULT GetPreroll(LONGLONG* pllPreroll) override;

protected:
    // pUnk: the owner whose IUnknown every interface call reaches; pLock: the owner's lock, which guards the
    // fields below. Start 0, stop and duration 0x3FFFFFFFFFFFFFFF, rate 1.0; seeking absolute, forwards and
    // backwards, and the stop position and duration can be had.
    CSourceSeeking(const wchar_t* pName, IUnknown* pUnk, HRESULT* phr, CCritSec* pLock);

    // Called after a field changed, without the lock; the answer goes to the caller.
    virtual HRESULT ChangeStart() = 0;
    virtual HRESULT ChangeStop() = 0;
    virtual HRESULT ChangeRate() = 0;

    REFERENCE_TIME m_rtDuration;
    REFERENCE_TIME m_rtStart;
    REFERENCE_TIME m_rtStop;
    double m_dRateSeeking;
    DWORD m_dwSeekingCaps;
    CCritSec* m_pLock;
};
