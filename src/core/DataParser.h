// What the source holds, decided before any stream exists: foreign containers refused by their signatures, a
// transport, program, MPEG-1 system or PVA container recognised, or bare audio (stream parser only) or bare video;
// then the container's parser fed from the start of the source until its program structure is complete, so that
// every stream has been created before playback starts.
//
// The source is read in 64 KiB chunks into one detection buffer that always holds the bytes just before the
// reader's position, so every chunk is parsed at its true byte position; a jump of the reader flushes the parser
// and empties the buffer first. Waits for a source that is still being written go through the parser's clock:
// at most 5 sleeps of 15 ms for the buffering before the second detection read, and 30 s of 1 ms polls in all
// for chunks that are not there yet.
#pragma once

#include "core/CommonDataParser.h"
#include "core/IInputStreamReader.h"
#include "core/ParserClock.h"
#include "platform/HResult.h"
#include "platform/Types.h"
#include "streamlib/BufferSequential.h"

namespace DMX
{
class DataParser : public CommonDataParser
{
public:
    // Sizes of the detection buffer and of the reads that fill it.
    static constexpr UINT32 BUFFER_SIZE = 0x400000;
    static constexpr UINT32 BUFFER_SIZE_RETRY = 0x500000;
    static constexpr UINT32 PROBE_SIZE = 0x40000;
    static constexpr UINT32 SMALLEST_PROBE = 8192;
    static constexpr UINT32 CHUNK_SIZE = 0x10000;
    static constexpr UINT32 SECOND_READ = 0x200000;
    static constexpr UINT32 RETRY_READ = 0x300000;
    // Polls for chunks that are not there yet give up after this long in one Init.
    static constexpr DWORD POLL_BUDGET_MS = 30000;
    // Program streams this long or longer are not sampled.
    static constexpr LONGLONG NO_SAMPLING_LENGTH = 16000000000LL;

    // bStreamParser: bare audio is accepted, and nothing else.
    DataParser(IDataDispatcher* pFactory, BYTE bStreamParser);
    ~DataParser() override;

    // Not owned; null: the system's clock.
    void SetClock(ParserClock* pClock);

    // Under the lock for its whole run. S_OK with the streams created, the parser flushed, the reader at 0 and
    // the detection buffer freed; E_POINTER, E_OUTOFMEMORY, E_FAIL (probe read failed) or
    // VFW_E_UNSUPPORTED_STREAM (nothing usable, or the initial parse found no stream).
    HRESULT Init(IInputStreamReader* pReader, UINT32 dwScanLimit);
    // Whether the bytes start as a container this demultiplexer does not take.
    bool CheckBlockedFormat(const BYTE* pData, INT32 lSize);
    // 0 found (processor and type code set), 1 nothing found, an error.
    HRESULT InitDetectType(IInputStreamReader* pReader, BYTE bBlocked);
    HRESULT InitByType(IInputStreamReader* pReader);
    // 0 the program structure is complete, 1 not complete, E_FAIL or a read error.
    HRESULT InitTS(IInputStreamReader* pReader);
    HRESULT InitPS(IInputStreamReader* pReader);
    HRESULT InitSS(IInputStreamReader* pReader);
    HRESULT InitPVA(IInputStreamReader* pReader);
    // 0 a chunk was read and processed, 1 end of data, E_FAIL.
    HRESULT ReadChunk(IInputStreamReader* pReader);
    // Under the lock: the parser forgets its partial state (streams and detectors stay) and the detection
    // buffer is emptied.
    void Flush();

    BYTE IsStreamParser() const { return m_bStreamParser; }
    UINT32 GetScanLimit() const { return m_dwScanLimit; }
    // The polling time spent in the running (or last) Init.
    DWORD GetPollTime() const { return m_dwPollTime; }

private:
    // The reader moves to the position; what the parser and the buffer held belongs to the old one and goes.
    // A transport container that takes PES on PIDs no PMT lists goes on doing so.
    void Jump(IInputStreamReader* pReader, LONGLONG llPosition);
    // A bare-audio processor P over the descriptor, its stream registered under its name.
    template <class P, class D> HRESULT InitBareAudio(const D& descriptor, UINT32 dwTypeCode);
    // The buffering wait before the second detection read.
    void WaitForBuffering(IInputStreamReader* pReader);
    // The chunk loop of MPEG-1 system and PVA streams; Processor is the container's processor type.
    template <class Processor> HRESULT InitDetectedStreams(IInputStreamReader* pReader, UINT32 dwTypeCode);
    // A chunk of the transport scan, traced.
    HRESULT ReadChunkTS(IInputStreamReader* pReader);

    UINT32 m_dwScanLimit = 0;
    SPL::BufferSequential m_Buffer;
    BYTE m_bStreamParser;
    ParserClock* m_pClock;
    DWORD m_dwPollTime = 0;
};
} // namespace DMX
