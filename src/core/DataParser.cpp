/*
 * Finds out what type of stream a source holds and which streams are in it. Init reads a first
 * probe into the buffer, InitDetectType picks a processor for it, and InitByType runs the
 * detection pass that the type needs. The passes pull the source through ReadChunk, which feeds
 * the processor and keeps what it leaves for the next read. The buffer holds the bytes just before
 * the reader's position, so moving the reader also means emptying the buffer, which Jump does. A
 * successful Init leaves the reader at the first byte and the buffer freed.
 */
#include "core/DataParser.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/DemuxerSettings.h"
#include "core/ReadToBuffer.h"
#include "core/streams/BareStreamProcessors.h"
#include "core/streams/ContainerProcessors.h"
#include "streamlib/Logging.h"
#include "streamlib/formats/aac/AACStreamDescriptor.h"
#include "streamlib/formats/ac3/AC3StreamDescriptor.h"
#include "streamlib/formats/mpa/AESStreamDescriptor.h"

namespace DMX
{
namespace
{
using namespace DMX::STREAMS;

// The buffering wait: sleeps and their length, and the share of the rest of the source worth waiting for.
constexpr int BUFFERING_SLEEPS = 5;
// Together with BUFFERING_SLEEPS this limits the sleep asked for to 5 * 15 = 75 ms.
constexpr DWORD BUFFERING_SLEEP_MS = 15;
// A divisor: with 1000000 bytes left in the source, the wait aims for 40000 available ones.
constexpr LONGLONG BUFFERING_SHARE = 25;
// The buffer is compacted when less than this is free.
constexpr UINT32 COMPACT_BELOW = 0x20000;
// Program-stream sampling: sevenths of the length, five points, each on a 64 KiB boundary.
constexpr LONGLONG SAMPLING_PARTS = 7;
constexpr LONGLONG SAMPLING_POINTS = 5;
constexpr LONGLONG SAMPLING_ALIGN = 0x10000;

// One row of the table in CheckBlockedFormat. The bytes are not owned, and the size test before
// the table must cover offset plus size of each row.
struct Signature
{
    const wchar_t* name;
    // Offset of the bytes and the bytes.
    UINT32 offset;
    const BYTE* bytes;
    UINT32 size;
};

constexpr BYTE kMatroska[] = {0x1A, 0x45, 0xDF, 0xA3};
constexpr BYTE kASF[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                         0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr BYTE kMXF[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                         0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x04, 0x00};
constexpr BYTE kWTV[] = {0xB7, 0xD8, 0x00, 0x20, 0x37, 0x49, 0xDA, 0x11,
                         0xA6, 0x4E, 0x00, 0x07, 0xE9, 0x5E, 0xAD, 0x8D};
// ISO 9660 8.4: the standard identifier "CD001" of the volume descriptor in sector 16.
constexpr BYTE kISO[] = {0x43, 0x44, 0x30, 0x30, 0x31};
// Sixteen sectors of 2048 bytes end at 32768, and the descriptor's type byte comes before the
// identifier.
constexpr UINT32 ISO_OFFSET = 32769;
// The MP4 box types that open a file (ISO/IEC 14496-12 4.2: size, then type).
constexpr const char* kMP4Boxes[] = {"ftyp", "moov", "moof", "mfra", "mdat", "free", "skip", "wide"};

// Checks no bounds: the caller must know that offset plus size lies within the data.
bool Matches(const BYTE* pData, UINT32 offset, const void* bytes, UINT32 size)
{
    return std::memcmp(pData + offset, bytes, size) == 0;
}

void TraceBlocked(const wchar_t* name)
{
    SPL_LOG(Logging::CAT_TRACE, 1, L"DataParser::CheckBlockedFormat %ls", name);
}

// The stream container of a processor of type P held as the parser's processor, or null.
template <class P> auto* ContainerOf(SPL::ParserProcessorBase* processor)
{
    // The cast gives null for another processor type and for no processor at all. The container is
    // part of the processor, so the pointer must not be used once the processor is replaced.
    auto* typed = dynamic_cast<P*>(processor);
    return typed != nullptr ? &typed->GetStream() : nullptr;
}
} // namespace

DataParser::DataParser(IDataDispatcher* pFactory, BYTE bStreamParser)
    : CommonDataParser(pFactory), m_bStreamParser(bStreamParser), m_pClock(&ParserClock::System())
{
}

DataParser::~DataParser() = default;

// Null brings the system clock back. The clock is not owned and must stay valid for as long as it
// is set here.
void DataParser::SetClock(ParserClock* pClock)
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    m_pClock = pClock != nullptr ? pClock : &ParserClock::System();
}

// Parser state and buffered bytes go together: a partial unit kept in one without the other would
// be joined to data from a different position.
void DataParser::Flush()
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    FlushParser();
    m_Buffer.Reset();
}

// Moves the reader and drops everything read before the move. The flush comes first, and the
// transport container's unannounced-PES setting is read before it and set again after it, so a
// pass that turned it on keeps it across the move. The callers in Init and its passes hold the
// lock.
void DataParser::Jump(IInputStreamReader* pReader, LONGLONG llPosition)
{
    auto* ts = ContainerOf<ProcessorDTS>(m_pProcessor.get());
    const bool unannounced = ts != nullptr && ts->IsUnannouncedPESEnabled();
    Flush();
    if (unannounced)
        ts->EnableUnannouncedPES();
    pReader->SetPosition(llPosition);
}

// Runs the whole detection and reports a source it cannot handle as VFW_E_UNSUPPORTED_STREAM,
// whatever the inner failure was; a null reader, no memory and a failed probe keep codes of their
// own. The methods it calls take the lock again, so the lock must allow the same thread to enter
// more than once.
HRESULT DataParser::Init(IInputStreamReader* pReader, UINT32 dwScanLimit)
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    if (pReader == nullptr)
    {
        SPL_LOG_FAILED(E_POINTER);
        return E_POINTER;
    }
    // InitDetectType refuses to run while a type code or processor is set, so the result of an
    // earlier Init has to go first.
    ResetParser();
    m_dwScanLimit = dwScanLimit;
    m_dwPollTime = 0;
    if (!m_Buffer.Allocate(BUFFER_SIZE))
    {
        SPL_LOG_FAILED(E_OUTOFMEMORY);
        return E_OUTOFMEMORY;
    }
    Flush();

    pReader->SetPosition(0);
    const LONGLONG position = pReader->GetPosition();
    const LONGLONG available = pReader->GetAvailable();
    const LONGLONG total = pReader->GetLength();
    LONGLONG probe = std::min<LONGLONG>(available - position, PROBE_SIZE);
    SPL_LOG(Logging::CAT_TRACE, 1,
            L"DataParser::Init llDataAvailable %I64d, AvailableLength %I64d, TotalLength %I64d, GetPosition %I64d",
            probe, available, total, position);
    // Negative when the source reports fewer available bytes than its own position; the cast to
    // UINT32 below would turn that into a huge read.
    if (probe < 0)
    {
        SPL_LOG_FAILED(E_FAIL);
        return E_FAIL;
    }
    UINT32 read = 0;
    if (ReadToBuffer(m_Buffer, pReader, static_cast<UINT32>(probe), &read) < 0)
    {
        SPL_LOG_FAILED(E_FAIL);
        return E_FAIL;
    }
    // A source that answers nothing to the whole probe may still give a shorter one.
    while (read == 0 && probe > SMALLEST_PROBE)
    {
        // Each try asks for three quarters of the last, rounded down: 1000, 750, 562. The smaller
        // value also makes the test before InitByType start over from the first byte.
        probe = probe * 3 / 4;
        if (ReadToBuffer(m_Buffer, pReader, static_cast<UINT32>(probe), &read) < 0)
        {
            SPL_LOG_FAILED(E_FAIL);
            return E_FAIL;
        }
    }
    m_dwPendingSkip = m_Buffer.GetDataSize();

    const BYTE blocked = CheckBlockedFormat(m_Buffer.GetReadPtr(), static_cast<INT32>(m_Buffer.GetDataSize())) ? 1 : 0;
    HRESULT hr = InitDetectType(pReader, blocked);
    if (FAILED(hr))
    {
        SPL_LOG_FAILED(hr);
        return VFW_E_UNSUPPORTED_STREAM;
    }
    // InitDetectType hands on any success code of the video detection, so success alone does not
    // prove that a type was chosen.
    if (m_dwTypeCode == 0 || m_pProcessor == nullptr)
        return VFW_E_UNSUPPORTED_STREAM;
    // After a short probe the data is dropped and read again from the start. After a full one the
    // buffered bytes stay, and the first ReadChunk appends to them.
    if (probe != PROBE_SIZE)
        Jump(pReader, 0);
    hr = InitByType(pReader);
    if (FAILED(hr))
    {
        SPL_LOG_FAILED(hr);
        return VFW_E_UNSUPPORTED_STREAM;
    }
    m_Buffer.Free();
    return S_OK;
}

// Recognises files of other formats by fixed bytes near their start. The answer is only a hint to
// InitDetectType, which still looks for a container of its own first. Data under 4 bytes matches
// nothing, and under 16 bytes only the two signatures tested before the size check can match.
bool DataParser::CheckBlockedFormat(const BYTE* pData, INT32 lSize)
{
    if (pData == nullptr || lSize < 4)
        return false;
    const auto size = static_cast<UINT32>(lSize);
    if (Matches(pData, 0, "RIFF", 4))
    {
        TraceBlocked(L"AVI");
        return true;
    }
    if (Matches(pData, 0, kMatroska, sizeof(kMatroska)))
    {
        TraceBlocked(L"MATROSKA");
        return true;
    }
    if (size < 16)
        return false;
    if (Matches(pData, 0, kASF, sizeof(kASF)))
    {
        TraceBlocked(L"ASF");
        return true;
    }
    for (const char* box : kMP4Boxes)
        if (Matches(pData, 4, box, 4))
        {
            TraceBlocked(L"MP4");
            return true;
        }
    const Signature signatures[] = {
        {L"OGM", 0, reinterpret_cast<const BYTE*>("OggS"), 4},
        {L"MXF", 0, kMXF, sizeof(kMXF)},
        {L"WTV", 0, kWTV, sizeof(kWTV)},
    };
    for (const Signature& s : signatures)
        if (Matches(pData, s.offset, s.bytes, s.size))
        {
            TraceBlocked(s.name);
            return true;
        }
    // The five bytes at 32769 are the ones up to 32773, so this size keeps the compare inside the
    // data; a short probe skips the test.
    if (size > 32774 && Matches(pData, ISO_OFFSET, kISO, sizeof(kISO)))
    {
        TraceBlocked(L"ISO");
        return true;
    }
    // SMPTE 360M: a packet header (leader 00 00 00 00 01, packet type 0xBC for the map) and its trailer E1 E2.
    static constexpr BYTE kZero[4] = {0, 0, 0, 0};
    static constexpr BYTE kMap[2] = {0x01, 0xBC};
    static constexpr BYTE kTrailer[2] = {0xE1, 0xE2};
    // Bytes 6 to 9 hold the packet length, which varies, so they are left out of the compare. The
    // last byte read is 15, within the 16 checked above.
    if (Matches(pData, 0, kZero, 4) && Matches(pData, 4, kMap, 2) && Matches(pData, 10, kZero, 4) &&
        Matches(pData, 14, kTrailer, 2))
    {
        TraceBlocked(L"GXF");
        return true;
    }
    return false;
}

// Makes the processor for a source that is one bare audio stream. The descriptor that recognised
// the data initialises the stream, so no later pass has to detect it. The processor is handed over
// only when it is ready; if it cannot be allocated, the parser keeps its state.
template <class P, class D> HRESULT DataParser::InitBareAudio(const D& descriptor, UINT32 dwTypeCode)
{
    std::unique_ptr<P> processor(new (std::nothrow) P());
    if (processor == nullptr)
        return E_OUTOFMEMORY;
    processor->GetStream().Init(GetStreamFactory(), &descriptor);
    processor->Reset();
    SetProcessor(std::move(processor), dwTypeCode);
    return S_OK;
}

// Gives a slow source a short chance to deliver more before the second read. It returns at once
// when enough is there, and otherwise sleeps until the share or a full probe is reached, a sleep
// brings nothing new, or the sleeps are used up. Running out is no error: the caller reads what
// there is.
void DataParser::WaitForBuffering(IInputStreamReader* pReader)
{
    const LONGLONG position = pReader->GetPosition();
    LONGLONG available = pReader->GetAvailable();
    LONGLONG a = available - position;
    LONGLONG r = (pReader->GetLength() - position) / BUFFERING_SHARE;
    if (a >= r || a >= PROBE_SIZE)
        return;
    SPL_LOG(Logging::CAT_TRACE, 1, L"DataParser::InitDetectType start data buffering");
    int sleeps = 0;
    int grown = 0;
    for (;;)
    {
        available = pReader->GetAvailable();
        a = available - position;
        r = (pReader->GetLength() - position) / BUFFERING_SHARE;
        if (a > r || a >= PROBE_SIZE)
            break;
        m_pClock->Sleep(BUFFERING_SLEEP_MS);
        ++sleeps;
        if (pReader->GetAvailable() <= available)
            break;
        // Counts only sleeps after which more data was available, for the log.
        grown = sleeps;
        if (sleeps == BUFFERING_SLEEPS)
            break;
    }
    SPL_LOG(Logging::CAT_TRACE, 1, L"DataParser::InitDetectType data buffered (%d) cnt=%d", static_cast<int>(a), grown);
}

// Tries the cheap answers first: a container in the probe, then bare audio, then after more
// reading a container again, and bare video last. From DetectContainer, S_OK means the type is
// set, a failure ends the search, and any other success means nothing was found yet.
HRESULT DataParser::InitDetectType(IInputStreamReader* pReader, BYTE bBlocked)
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    if (pReader == nullptr)
        return E_POINTER;
    if (m_dwTypeCode != 0 || m_pProcessor != nullptr)
        return E_FAIL;
    HRESULT hr = DetectContainer(m_Buffer.GetReadPtr(), m_Buffer.GetDataSize());
    if (FAILED(hr))
    {
        SPL_LOG_FAILED(hr);
        return hr;
    }
    if (hr == S_OK)
        return S_OK;
    // Tested after the container search, so a container that is found wins over a foreign
    // signature at the start.
    if (bBlocked != 0)
    {
        SPL_LOG(Logging::CAT_TRACE, 1, L"DataParser::InitDetectType HasBlockedHeaderPresent");
        return VFW_E_UNSUPPORTED_STREAM;
    }

    const BYTE* data = m_Buffer.GetReadPtr();
    const UINT32 size = m_Buffer.GetDataSize();
    SPL_AC3::AC3StreamDescriptor ac3;
    SPL_AAC::AACStreamDescriptor aac;
    SPL_AES::AESStreamDescriptor aes;
    enum class Audio
    {
        None,
        AC3,
        AAC,
        AES,
    };
    Audio audio = Audio::None;
    // The first descriptor that accepts the data wins, so the order decides where more than one
    // would.
    if (ac3.Detect(data, size, true))
        audio = Audio::AC3;
    else if (aac.Detect(data, size, true))
        audio = Audio::AAC;
    else if (aes.Detect(data, size, true))
        audio = Audio::AES;
    if (audio != Audio::None)
    {
        const wchar_t* name = audio == Audio::AC3 ? L"AC3" : audio == Audio::AAC ? L"AAC" : L"AES";
        if (m_bStreamParser == 0)
        {
            SPL_LOG(Logging::CAT_TRACE, 1, L"DataParser::InitDetectType VFW_E_UNSUPPORTED_STREAM %ls only", name);
            return VFW_E_UNSUPPORTED_STREAM;
        }
        SPL_LOG(Logging::CAT_TRACE, 1, L"DataParser::InitDetectType %ls only", name);
        if (audio == Audio::AC3)
            return InitBareAudio<ProcessorDAC3Only>(ac3, E_STREAM_TYPE_AC3);
        if (audio == Audio::AAC)
            return InitBareAudio<ProcessorDAACOnly>(aac, E_STREAM_TYPE_AAC);
        return InitBareAudio<ProcessorDAESOnly>(aes, E_STREAM_TYPE_MPEG2_AUDIO);
    }
    // The stream parser takes bare audio only: a bare video found later would register an output first.
    if (m_bStreamParser != 0)
        return VFW_E_UNSUPPORTED_STREAM;

    WaitForBuffering(pReader);
    // The clamp turns a position beyond the available bytes into an empty read instead of a
    // negative size.
    const LONGLONG second = std::clamp<LONGLONG>(pReader->GetAvailable() - pReader->GetPosition(), 0, SECOND_READ);
    if (ReadToBuffer(m_Buffer, pReader, static_cast<UINT32>(second), nullptr) < 0)
        return E_FAIL;
    m_dwPendingSkip = m_Buffer.GetDataSize();

    // Only the last PROBE_SIZE bytes are searched, so what was just appended gets its turn even if
    // the start of the source hides the container. The video detection below gets the whole
    // buffer.
    const UINT32 tail = std::min(m_Buffer.GetDataSize(), PROBE_SIZE);
    hr = DetectContainer(m_Buffer.GetReadPtr() + (m_Buffer.GetDataSize() - tail), tail);
    if (FAILED(hr))
    {
        SPL_LOG_FAILED(hr);
        return hr;
    }
    if (hr == S_OK)
        return S_OK;

    const auto atEnd = [&] { return static_cast<BYTE>(pReader->GetPosition() >= pReader->GetLength() ? 1 : 0); };
    hr = DetectVideoStream(m_Buffer.GetReadPtr(), m_Buffer.GetDataSize(), 1, atEnd());
    if (hr != E_ABORT)
        return hr;
    // HEVC slices came before all parameter sets did: once more with more of the source.
    if (!m_Buffer.Grow(BUFFER_SIZE_RETRY))
        return E_OUTOFMEMORY;
    const LONGLONG retry = std::clamp<LONGLONG>(pReader->GetAvailable() - pReader->GetPosition(), 0, RETRY_READ);
    if (ReadToBuffer(m_Buffer, pReader, static_cast<UINT32>(retry), nullptr) < 0)
        return E_FAIL;
    m_dwPendingSkip = m_Buffer.GetDataSize();
    return DetectVideoStream(m_Buffer.GetReadPtr(), m_Buffer.GetDataSize(), 1, atEnd());
}

// Chooses the pass for the detected type. A pass answers S_FALSE when it ran through but no usable
// streams were found, and that becomes an unsupported source here. For a stream parser the type is
// only checked, since InitBareAudio has already set up the stream.
HRESULT DataParser::InitByType(IInputStreamReader* pReader)
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    if (m_pProcessor == nullptr || pReader == nullptr)
    {
        SPL_LOG_FAILED(E_FAIL);
        return E_FAIL;
    }
    HRESULT hr = S_OK;
    if (m_bStreamParser != 0)
    {
        if (m_dwTypeCode != E_STREAM_TYPE_MPEG2_AUDIO && m_dwTypeCode != E_STREAM_TYPE_AC3 &&
            m_dwTypeCode != E_STREAM_TYPE_AAC)
        {
            SPL_LOG_FAILED(E_FAIL);
            return E_FAIL;
        }
    }
    else
    {
        switch (m_dwTypeCode)
        {
        case E_STREAM_TYPE_TRANSPORT:
            hr = InitTS(pReader);
            break;
        case E_STREAM_TYPE_PROGRAM:
            hr = InitPS(pReader);
            break;
        case E_STREAM_TYPE_SYSTEM:
            hr = InitSS(pReader);
            break;
        case E_STREAM_TYPE_PVA:
            hr = InitPVA(pReader);
            break;
        // Bare video needs no pass, as InitDetectType has already looked at the stream itself.
        case E_STREAM_TYPE_MPEG2_VIDEO:
        case E_STREAM_TYPE_MPEG1_VIDEO:
        case E_STREAM_TYPE_H264_VIDEO:
        case E_STREAM_TYPE_MPEG4_VIDEO:
        case E_STREAM_TYPE_VC1_VIDEO:
        case E_STREAM_TYPE_H263_VIDEO:
        case E_STREAM_TYPE_HEVC:
            break;
        default:
            SPL_LOG_FAILED(E_FAIL);
            return E_FAIL;
        }
        if (FAILED(hr))
        {
            SPL_LOG_FAILED(hr);
            return hr;
        }
        if (hr == S_FALSE)
            return VFW_E_UNSUPPORTED_STREAM;
    }
    // Playback starts from the first byte with the streams found and no partial state.
    Jump(pReader, 0);
    return S_OK;
}

// One step of every pass: read, parse, then keep or skip. S_OK means that more may follow and
// S_FALSE that the source ended, though the data read last has still been parsed. Callers must
// therefore look at the detection state after S_FALSE too.
HRESULT DataParser::ReadChunk(IInputStreamReader* pReader)
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    if (m_pProcessor == nullptr || pReader == nullptr)
    {
        SPL_LOG_FAILED(E_FAIL);
        return E_FAIL;
    }
    LONGLONG position = pReader->GetPosition();
    LONGLONG available = pReader->GetAvailable();
    LONGLONG total = pReader->GetLength();
    LONGLONG n = std::clamp<LONGLONG>(available - position, 0, CHUNK_SIZE);
    while (n == 0)
    {
        // A source still being written is asked for a whole chunk: the read answers at once what it has.
        if (available != total)
        {
            n = CHUNK_SIZE;
            break;
        }
        // Exactly at the end means finished. Only a reader standing beyond the available bytes
        // goes on to the polling.
        if (position == available)
            return S_FALSE;
        // The polls of one Init share one budget, so that a source that stops short cannot hold it per chunk.
        if (m_dwPollTime > POLL_BUDGET_MS)
            return S_FALSE;
        const DWORD before = m_pClock->GetTickCount();
        m_pClock->Sleep(1);
        // A poll counts at least 1 ms, so a coarse tick counter that shows no change still uses up
        // the budget. The unsigned difference stays right when the counter wraps.
        m_dwPollTime += std::max<DWORD>(m_pClock->GetTickCount() - before, 1);
        position = pReader->GetPosition();
        available = pReader->GetAvailable();
        total = pReader->GetLength();
        n = std::clamp<LONGLONG>(available - position, 0, CHUNK_SIZE);
    }

    const INT32 read = ReadToBuffer(m_Buffer, pReader, static_cast<UINT32>(n), nullptr);
    if (read < 0)
    {
        SPL_LOG_FAILED(E_FAIL);
        return E_FAIL;
    }
    HRESULT result = read == IInputStreamReader::READ_END ? S_FALSE : S_OK;
    const UINT32 buffered = m_Buffer.GetDataSize();
    if (buffered == 0)
        return result;

    // The buffer holds the bytes just before the reader's position.
    m_pProcessor->Process(pReader->GetPosition() - buffered, m_Buffer.GetReadPtr(), buffered, 0, 0);
    // Nonzero when the processor wants to skip past the end of the buffer. The buffered bytes are
    // then all done with, and the reader moves on by the rest without reading it.
    const UINT32 unconsumed = m_pProcessor->GetUnconsumed();
    if (unconsumed > 0)
    {
        m_Buffer.Reset();
        // A skip beyond what the source holds ends the data where the source ends, not somewhere past it.
        const LONGLONG from = pReader->GetPosition();
        // Never below the current position, so the reader cannot move backwards.
        const LONGLONG end = std::max(pReader->GetAvailable(), from);
        const LONGLONG to = std::min<LONGLONG>(from + unconsumed, end);
        // With the reader at 900, 1000 bytes available and a skip of 300, the reader goes to 1000
        // and the pass is told that the source ended.
        if (to < from + unconsumed)
            result = S_FALSE;
        pReader->SetPosition(to);
    }
    else
        m_Buffer.Skip(static_cast<INT32>(std::min(m_pProcessor->GetProcessed(), buffered)));

    if (m_Buffer.GetFreeSize() < COMPACT_BELOW)
    {
        m_Buffer.Compact();
        if (m_Buffer.GetFreeSize() < COMPACT_BELOW)
        {
            // Compacting gained too little because the processor is leaving nearly everything
            // unconsumed. A chunk of it is given up, since otherwise the buffer would stay full
            // and the pass could not go on reading.
            m_Buffer.Skip(static_cast<INT32>(CHUNK_SIZE));
            m_Buffer.Compact();
        }
    }
    m_dwPendingSkip = m_Buffer.GetDataSize();
    return result;
}

HRESULT DataParser::ReadChunkTS(IInputStreamReader* pReader)
{
    const HRESULT hr = ReadChunk(pReader);
    SPL_LOG(Logging::CAT_TRACE, 1,
            L"DataParser::InitTS hr %d, AvailableLength %I64d, TotalLength %I64d,\tGetPosition %I64d",
            static_cast<int>(hr), pReader->GetAvailable(), pReader->GetLength(), pReader->GetPosition());
    if (FAILED(hr))
        SPL_LOG_FAILED(hr);
    return hr;
}

// Makes up to three passes, each reaching further than the one before. The first stops early once
// the streams are decided, the second starts again at the first byte, and the third also accepts
// PES on PIDs that no table lists. S_FALSE means that even this found nothing usable.
HRESULT DataParser::InitTS(IInputStreamReader* pReader)
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    auto* ts = m_dwTypeCode == E_STREAM_TYPE_TRANSPORT ? ContainerOf<ProcessorDTS>(m_pProcessor.get()) : nullptr;
    if (ts == nullptr || pReader == nullptr)
        return E_FAIL;
    // Held in 64 bits because the passes multiply it by up to 100, which overflows 32 bits from a
    // limit of 42949673 on.
    const LONGLONG limit = m_dwScanLimit;
    bool far = false;
    bool decided = false;

    // First pass, from where the reader stands.
    HRESULT hr = ReadChunkTS(pReader);
    for (;;)
    {
        if (FAILED(hr))
            return hr;
        // Being complete is not enough before the limit: the pass reads at least that far, so that
        // streams starting a little later are met too.
        if (pReader->GetPosition() > limit && ts->IsDetectionComplete(false))
        {
            decided = true;
            break;
        }
        if (pReader->GetPosition() > 10 * limit)
        {
            // Records that the source is longer than ten limits, so the second pass needs a bound
            // of its own. A source that ended sooner is read to its end.
            far = true;
            break;
        }
        if (hr == S_FALSE)
            break;
        hr = ReadChunkTS(pReader);
    }

    // Second pass, from the start.
    if (!decided)
    {
        Jump(pReader, 0);
        hr = ReadChunkTS(pReader);
        for (;;)
        {
            if (FAILED(hr))
                return hr;
            // With a limit of 1000000 the first pass gives up after 10000000 bytes and this one
            // after 100000000.
            if (ts->IsDetectionComplete(false) || (far && pReader->GetPosition() > 100 * limit) || hr == S_FALSE)
                break;
            hr = ReadChunkTS(pReader);
        }
    }

    if (ts->IsDetectionComplete(true))
    {
        ts->CompleteDetection();
        return S_OK;
    }
    // Nothing decided on what the tables announce: PES on PIDs no table lists may still carry the streams.
    Jump(pReader, 0);
    ts->EnableUnannouncedPES();
    do
    {
        hr = ReadChunkTS(pReader);
        if (FAILED(hr))
            return hr;
    } while (hr == S_OK && !ts->IsDetectionComplete(false) && pReader->GetPosition() <= 100 * limit);
    if (!ts->IsDetectionComplete(true))
        return S_FALSE;
    // The unannounced-PES setting stays on, and the Jump that ends InitByType carries it over to
    // playback.
    ts->CompleteDetection();
    return S_OK;
}

// Reads the start of the source up to the scan limit, then samples points further in, because a
// program stream may begin some of its streams late. The verdict is asked for once, after all
// reading.
HRESULT DataParser::InitPS(IInputStreamReader* pReader)
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    auto* ps = m_dwTypeCode == E_STREAM_TYPE_PROGRAM ? ContainerOf<ProcessorDPS>(m_pProcessor.get()) : nullptr;
    if (ps == nullptr || pReader == nullptr)
        return E_FAIL;
    SPL_LOG(Logging::CAT_TRACE, 1, L"DataParser::InitPS");
    const auto chunk = [&]
    {
        const HRESULT hr = ReadChunk(pReader);
        SPL_LOG(Logging::CAT_TRACE, 1,
                L"DataParser::InitPS hr %d, AvailableLength %I64d, TotalLength %I64d,\tGetPosition %I64d",
                static_cast<int>(hr), pReader->GetAvailable(), pReader->GetLength(), pReader->GetPosition());
        if (FAILED(hr))
            SPL_LOG_FAILED(hr);
        return hr;
    };
    const LONGLONG limit = m_dwScanLimit;

    HRESULT hr = S_OK;
    do
    {
        hr = chunk();
        if (FAILED(hr))
            return hr;
    } while (hr == S_OK && pReader->GetPosition() <= limit);

    const LONGLONG available = pReader->GetAvailable();
    const LONGLONG total = pReader->GetLength();
    // Sampling needs a source that is completely there, as a point in a part not yet available
    // could not be read.
    if (available == total && total < NO_SAMPLING_LENGTH)
    {
        const LONGLONG step = available / SAMPLING_PARTS;
        // No longer than one step, so a window does not run far into the next one on a short
        // source.
        const LONGLONG window = std::min(limit, step);
        for (LONGLONG k = 1; k <= SAMPLING_POINTS; ++k)
        {
            // For 7000000 bytes the step is 1000000; the first point rounds down from 1000000 to
            // 983040 and the fifth from 5000000 to 4980736. The division comes before the
            // multiplication on purpose, as that does the rounding.
            const LONGLONG point = k * step / SAMPLING_ALIGN * SAMPLING_ALIGN;
            Jump(pReader, point);
            do
            {
                // S_FALSE ends only this window; the next point is still visited.
                hr = chunk();
                if (FAILED(hr))
                    return hr;
            } while (hr == S_OK && pReader->GetPosition() - point <= window);
        }
    }
    if (!ps->IsDetected(true))
        return S_FALSE;
    ps->CompleteDetection();
    return S_OK;
}

// The single pass shared by the system and PVA containers. It stops when the container has
// decided, at the end of the source or past the scan limit, whichever comes first, and does not
// start over. A type code or processor that does not fit the template argument gives E_FAIL.
template <class Processor> HRESULT DataParser::InitDetectedStreams(IInputStreamReader* pReader, UINT32 dwTypeCode)
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    auto* container = m_dwTypeCode == dwTypeCode ? ContainerOf<Processor>(m_pProcessor.get()) : nullptr;
    if (container == nullptr || pReader == nullptr)
        return E_FAIL;
    const LONGLONG limit = m_dwScanLimit;
    for (;;)
    {
        const HRESULT hr = ReadChunk(pReader);
        if (FAILED(hr))
        {
            SPL_LOG_FAILED(hr);
            return E_FAIL;
        }
        // Every stream met has decided.
        if (container->IsDetected(false))
            break;
        if (hr == S_FALSE || pReader->GetPosition() > limit)
            break;
    }
    // Asked again with true, because the loop may also have ended at the limit or the end of the
    // source with streams still undecided.
    if (!container->IsDetected(true))
        return S_FALSE;
    container->CompleteDetection();
    return S_OK;
}

HRESULT DataParser::InitSS(IInputStreamReader* pReader)
{
    return InitDetectedStreams<ProcessorDSS>(pReader, E_STREAM_TYPE_SYSTEM);
}

HRESULT DataParser::InitPVA(IInputStreamReader* pReader)
{
    return InitDetectedStreams<ProcessorDPVA>(pReader, E_STREAM_TYPE_PVA);
}
} // namespace DMX
