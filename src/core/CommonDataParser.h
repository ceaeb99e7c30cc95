// The parser tree over the input: exactly one parser processor of the detected container or bare elementary
// stream, whose stream is the root stream object of the core. It recognises a container or a bare video stream
// in the first bytes, feeds every input window to the processor, and builds for navigation and index building
// an independent scan processor of the same type, seeded with the streams found so far.
//
// One lock (recursive) guards the processor, the pending skip, the type code and the stream-type overrides; every
// operation takes it, so that the pull thread, the mapping of outputs and the index build thread never meet
// inside the tree.
#pragma once

#include <map>
#include <memory>

#include "core/IDataDispatcher.h"
#include "platform/HResult.h"
#include "platform/Types.h"
#include "streamlib/ParserProcessorBase.h"
#include "streamlib/StreamState.h"
#include "streamlib/sys/CCritSec.h"

namespace DMX
{
class CommonDataParser
{
public:
    // Not owned: the factory outlives the parser.
    explicit CommonDataParser(IDataDispatcher* pFactory);
    virtual ~CommonDataParser();
    CommonDataParser(const CommonDataParser&) = delete;
    CommonDataParser& operator=(const CommonDataParser&) = delete;

    // The processor deleted, type code 0, no pending skip.
    void ResetParser();
    // The processor forgets partial parser state (its streams stay); no pending skip.
    void FlushParser();

    // One input window, which begins with the bytes kept from the previous call: the front the processor asked
    // to skip is dropped, the processor runs over the rest at its own byte position, and *pdwLength becomes the
    // bytes consumed; the caller passes the rest again at the front of its next window. Without a processor the
    // whole window is consumed. Always S_OK.
    HRESULT ProcessData(LONGLONG llPosition, const BYTE* pData, UINT32* pdwLength);
    // The last window (any length, 0 too): processed as ProcessData does, and what is left presented again as
    // long as some of it is consumed; then the processor's end of stream.
    HRESULT EndOfData(LONGLONG llPosition, const BYTE* pData, UINT32 dwLength);

    // Enters or replaces the replacement of a PMT stream_type; acts on a transport container detected later.
    HRESULT SetStreamTypeOverride(WORD wStreamType, WORD wReplacement);

    // 0 when a container was found and its processor built, 1 when none, E_OUTOFMEMORY.
    HRESULT DetectContainer(const BYTE* pData, UINT32 dwSize);
    // 0 when a bare video stream was found and its processor built (its output created), 1 when none, E_ABORT
    // for HEVC slices without complete parameter sets (read more and try again), E_OUTOFMEMORY. bAtEnd: the
    // bytes reach the end of the source (an H.264 stream of one picture then still decides).
    HRESULT DetectVideoStream(const BYTE* pData, UINT32 dwSize, BYTE bStrict, BYTE bAtEnd = 0);

    // A new scan processor of the current type, owned by the caller, whose stream the listener follows, holding
    // the streams the playback tree found so far; null for type 0 or without memory.
    SPL::ParserProcessorBase* CreateScanParser(SPL::BaseNotify* pListener);

    UINT32 GetTypeCode() const;
    // Valid while the lock is held or nothing else changes the tree.
    SPL::ParserProcessorBase* GetProcessor() const { return m_pProcessor.get(); }
    SPL_SYS::CCritSec& GetLock() const { return m_Lock; }

protected:
    // Under the lock.
    void SetProcessor(std::unique_ptr<SPL::ParserProcessorBase> processor, UINT32 dwTypeCode);
    IDataDispatcher* GetStreamFactory() const { return m_pFactory; }

    mutable SPL_SYS::CCritSec m_Lock;
    std::unique_ptr<SPL::ParserProcessorBase> m_pProcessor;
    // Bytes at the start of the next window that the processor asked to skip beyond the end of the last one.
    UINT32 m_dwPendingSkip = 0;
    // E_STREAM_TYPE; 0 until detection or the first mapping.
    UINT32 m_dwTypeCode = 0;

private:
    IDataDispatcher* m_pFactory;
    std::map<WORD, WORD> m_StreamTypeOverrides;
};
} // namespace DMX
