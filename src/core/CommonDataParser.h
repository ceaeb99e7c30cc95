// The parser tree over the input: exactly one parser processor of the detected container or bare elementary
// stream, whose stream is the root stream object of the core. It recognises a container or a bare video stream
// in the first bytes, feeds every input window to the processor, and builds for navigation and index building
// an independent scan processor of the same type, seeded with the streams found so far.
//
// One lock (recursive) guards the processor, the pending skip, the type code and the stream-type overrides; every
// operation takes it, so that the pull thread, the mapping of outputs and the index build thread never meet
// inside the tree.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/IDataDispatcher.h"
#include "platform/HResult.h"
#include "platform/Types.h"
#include "streamlib/BaseRelation.h"
#include "streamlib/ParserProcessorBase.h"
#include "streamlib/StreamKey.h"
#include "streamlib/StreamState.h"
#include "streamlib/sys/CCritSec.h"

namespace SPL_TS
{
class TSStreamPIDBase;
}

namespace DMX
{
class IDataDispatcherCallback;
class IDemuxerPinOutput;

class CommonDataParser
{
public:
    // What a PID mapping delivers (the sample contents of the MPEG-2 PID map).
    static constexpr UINT32 PID_CONTENT_TRANSPORT_PACKET = 0;
    static constexpr UINT32 PID_CONTENT_ELEMENTARY_STREAM = 1;
    static constexpr UINT32 PID_CONTENT_MPEG2_PSI = 2;
    static constexpr UINT32 PID_CONTENT_TRANSPORT_PAYLOAD = 3;
    // The output's stream code that makes an elementary-stream PID mapping carry splice information.
    static constexpr UINT32 STREAM_CODE_SPLICE_INFO = 25;
    // What a stream-id mapping delivers, as the filter translates the stream-id map's sample contents.
    static constexpr UINT32 MAP_PS_PACK_HEADER = 7;
    static constexpr UINT32 MAP_PS_ELEMENTARY_STREAM = 5;
    static constexpr UINT32 MAP_PS_PES_STREAM = 8;
    static constexpr UINT32 MAP_PS_SYSTEM_HEADER = 9;
    static constexpr UINT32 MAP_SS_ELEMENTARY_STREAM = 10;
    static constexpr UINT32 MAP_PVA_ELEMENTARY_STREAM = 11;
    static constexpr UINT32 MAP_BARE_MPEG_VIDEO = 12;
    static constexpr UINT32 MAP_BARE_H264 = 13;
    static constexpr UINT32 MAP_BARE_MPEG4_VIDEO = 14;
    // ISO/IEC 13818-1 2.4.3.2: a PID has 13 bits; a stream_id has 8.
    static constexpr UINT32 PID_MAX = 0x1FFF;
    static constexpr UINT32 STREAM_ID_MAX = 0xFF;
    // Program of the stream keys of mapped PIDs: none.
    static constexpr UINT32 MAPPED_PID_PROGRAM = 0x7FFF;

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

    // Mapping of an application's own outputs. Each call is decided before anything changes: a call that fails
    // leaves the processor, the type code, the mapped mode and the sinks as they were. The handle names the
    // object built (a bare stream's own object for a bare stream) and is kept until it is unmapped or the tree
    // goes; an unmapping with a handle not kept is logged and ignored.
    //
    // What MapPID would answer for the PID and content, without building anything: S_OK, E_INVALIDARG (PID above
    // PID_MAX, unknown content) or E_FAIL (the input is no transport stream).
    HRESULT CheckMapPID(UINT32 dwPID, UINT32 dwContent) const;
    // Transport packets, PSI sections or payloads of the PID, or its elementary stream (splice information when
    // the stream code says so) to the sink, not owned; S_OK, E_POINTER, E_INVALIDARG, E_FAIL, E_OUTOFMEMORY.
    HRESULT MapPID(IDemuxerPinOutput* pOutput, UINT32 dwPID, UINT32 dwContent, IDataDispatcherCallback* pSink,
                   UINT64* pHandle, UINT32 dwPayloadOffset, UINT32 dwStreamCode);
    // The stream of the stream_id (and sub-stream, when a data offset is given) in a program stream, MPEG-1
    // system stream or PVA file, or a bare video stream, to a sink of the factory's for the output. A carrier
    // takes the key from the stream that had it, which is idle until the mapping goes; a bare stream's sink is
    // replaced the same way. S_OK, E_POINTER, E_INVALIDARG, E_FAIL, E_NOTIMPL (pack and system headers),
    // E_OUTOFMEMORY.
    HRESULT MapStreamId(IDemuxerPinOutput* pOutput, UINT32 dwStreamId, UINT32 dwCode, UINT32 dwSubStream,
                        UINT32 dwDataOffset, UINT64* pHandle);
    // The processor forgets its partial state and the mapped object leaves the tree; what it displaced takes its
    // place again and resumes at its next unit start. S_OK.
    HRESULT UnmapPID(IDemuxerPinOutput* pOutput, UINT64 qwHandle, WORD wPID);
    HRESULT UnmapStreamId(IDemuxerPinOutput* pOutput, UINT64 qwHandle);
    size_t GetMappingCount() const;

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
    // One live mapping.
    struct Mapping
    {
        UINT64 qwHandle = 0;
        // The object built and hung under the tree; null for a bare stream's sink.
        SPL::BaseRelation* pObject = nullptr;
        IDataDispatcherCallback* pSink = nullptr;
        // A carrier mapping: the carrier that held the key (compared, not followed), and how to give it back.
        const SPL::BaseRelation* pDisplaced = nullptr;
        std::function<void(const SPL::BaseRelation*)> fnRestore;
        // A bare stream's mapping: the sink it had before, and how to set a sink on it.
        IDataDispatcherCallback* pPreviousSink = nullptr;
        std::function<IDataDispatcherCallback*()> fnGetSink;
        std::function<void(IDataDispatcherCallback*)> fnSetSink;
        // An elementary-stream mapping of a PID holds the PID: the PID streams it set aside (compared, not
        // followed) and how to take one back.
        const SPL_TS::TSStreamPIDBase* pPIDStream = nullptr;
        WORD wHeldPID = 0;
        bool bHoldsPID = false;
        std::vector<const SPL_TS::TSStreamPIDBase*> setAside;
        std::function<void(const SPL_TS::TSStreamPIDBase*)> fnTakeBack;
    };
    // The processor type a stream-id code needs; 0 for an unknown code.
    static UINT32 TypeForStreamIdCode(UINT32 dwCode);
    HRESULT CheckMapStreamId(UINT32 dwStreamId, UINT32 dwCode) const;
    HRESULT Unmap(UINT64 qwHandle, const wchar_t* pszCaller);
    // Under the lock: the mapped objects went with the processor.
    void ForgetMappings() { m_Mappings.clear(); }

    IDataDispatcher* m_pFactory;
    std::vector<Mapping> m_Mappings;
    std::map<WORD, WORD> m_StreamTypeOverrides;
};
} // namespace DMX
