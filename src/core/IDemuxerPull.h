// The demultiplexer core as the filter drives it: connection, the input windows, stop, time resets, seeks'
// new segments, the end of the input, information for the filter's own sizing, options, and the index files.
#pragma once

#include <string>

#include "core/IInputStreamReader.h"
#include "core/IStreamMapInterface.h"
#include "platform/HResult.h"
#include "platform/Types.h"

namespace DMX
{
class IMediaIndexInternal;
class INavManager;
namespace NAV
{
class NavManager;
}

class IDemuxerPull : public IStreamMapInterface
{
public:
    virtual void Release() = 0;
    // Detection and the initial parse of the source, then navigation and the index; the filter refuses the
    // connection on a failure.
    virtual HRESULT CompleteConnect(IInputStreamReader* pReader, const wchar_t* pszSourceName) = 0;
    virtual INavManager* GetNavigation() = 0;
    // One input window; *pdwLength in: bytes from pData, out: bytes consumed. Always S_OK.
    virtual HRESULT ProcessData(LONGLONG llPosition, const BYTE* pData, UINT32* pdwLength) = 0;
    virtual void Stop() = 0;
    virtual void ResetTime() = 0;
    virtual HRESULT Rescan() = 0;
    virtual void NewSegment() = 0;
    // 1: a backward step was scheduled and reading goes on; 0: the input is at its end and every output ended.
    virtual UINT32 CheckPlayBackward() = 0;
    virtual UINT32 GetInfo(UINT32 dwCode) = 0;
    virtual HRESULT SetOption(UINT32 dwOption, UINT32 dwValue) = 0;
    virtual HRESULT SetStreamTypeOverride(WORD wStreamType, WORD wReplacement) = 0;
    virtual HRESULT IndexLoad(const wchar_t* pszName) = 0;
    virtual HRESULT IndexSave(const wchar_t* pszName) = 0;
    virtual HRESULT SetIndexingStatus(UINT32 dwStatus) = 0;
    virtual UINT32 GetIndexingStatus() = 0;
    virtual HRESULT GetIndexFileName(std::wstring& name) = 0;
    virtual HRESULT SetMediaIndex(IMediaIndexInternal* pIndex) = 0;
    virtual ~IDemuxerPull() = default;
    virtual NAV::NavManager* GetNavManager() = 0;
};
} // namespace DMX
