#include "core/CommonDataParser.h"

#include <algorithm>
#include <new>

#include "containers/ESType.h"
#include "containers/ps/DetectPES.h"
#include "containers/pva/PVAStreamDescriptor.h"
#include "containers/ss/SSSystemStreamDescriptor.h"
#include "containers/ts/TSStreamDescriptor.h"
#include "core/DemuxerSettings.h"
#include "core/ScanProcessors.h"
#include "core/streams/BareStreamProcessors.h"
#include "core/streams/ContainerProcessors.h"
#include "core/streams/DPSPESStream.h"
#include "core/streams/DSSESStream.h"
#include "core/streams/DStreamEPVA.h"
#include "core/streams/DTSStreamPID.h"
#include "core/streams/DTSStreamPIDSplice.h"
#include "core/streams/DTSStreamPIDTS.h"
#include "streamlib/Logging.h"
#include "streamlib/formats/h263/H263StreamDescriptor.h"
#include "streamlib/formats/h264/H264StreamDescriptor.h"
#include "streamlib/formats/hevc/HEVCDescriptor.h"
#include "streamlib/formats/mpeg4/MPEG4StreamDescriptor.h"
#include "streamlib/formats/mpv/VESStreamDetector.h"
#include "streamlib/formats/vc1/VC1StreamDescriptor.h"

namespace DMX
{
namespace
{
using namespace DMX::STREAMS;

// The packet size goes into the consumer, and from it into the scanner, so that the first window is already
// read on the probe's packet grid.
template <class P> void SetPacketSize(P& processor, UINT32 dwPacketSize)
{
    processor.GetConsumer().SetPacketSize(static_cast<BYTE>(dwPacketSize));
    processor.GetParser().SetConsumer(&processor.GetConsumer());
}

// A container processor P whose container creates its streams through the factory (detection: mapped mode off).
template <class P> std::unique_ptr<P> NewContainer(IDataDispatcher* pFactory)
{
    auto processor = std::make_unique<P>();
    processor->GetStream().SetStreamFactory(pFactory, 0);
    return processor;
}

// A bare video processor P: configure(processor) hands the consumer the descriptor's configuration, then the
// stream's Init creates its output through the factory; the processor starts from its initial state.
template <class P, class D, class Configure>
std::unique_ptr<SPL::ParserProcessorBase> NewBareVideo(IDataDispatcher* pFactory, const D& descriptor,
                                                       Configure configure)
{
    auto processor = std::make_unique<P>();
    configure(*processor);
    // A bare stream is the whole input: without its output there is nothing to deliver, and the connection fails.
    if (FAILED(processor->GetStream().Init(pFactory, &descriptor)))
    {
        SPL_LOG(Logging::CAT_ERROR, 1, L"CommonDataParser: the bare stream got no output");
        throw std::bad_alloc();
    }
    processor->Reset();
    return processor;
}
template <class P, class D>
std::unique_ptr<SPL::ParserProcessorBase> NewBareVideo(IDataDispatcher* pFactory, const D& descriptor)
{
    return NewBareVideo<P>(pFactory, descriptor, [](P&) {});
}

// A scan processor S whose stream the listener follows.
template <class S> std::unique_ptr<S> NewScan(SPL::BaseNotify* pListener)
{
    auto processor = std::make_unique<S>();
    processor->GetStream().Subscribe(pListener);
    return processor;
}
} // namespace

CommonDataParser::CommonDataParser(IDataDispatcher* pFactory) : m_pFactory(pFactory) {}

CommonDataParser::~CommonDataParser()
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    m_pProcessor.reset();
}

void CommonDataParser::ResetParser()
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    ForgetMappings();
    m_pProcessor.reset();
    m_dwTypeCode = 0;
    m_dwPendingSkip = 0;
}

void CommonDataParser::FlushParser()
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    if (m_pProcessor != nullptr)
        m_pProcessor->Reset();
    m_dwPendingSkip = 0;
}

void CommonDataParser::SetProcessor(std::unique_ptr<SPL::ParserProcessorBase> processor, UINT32 dwTypeCode)
{
    ForgetMappings();
    m_pProcessor = std::move(processor);
    m_dwTypeCode = dwTypeCode;
}

UINT32 CommonDataParser::GetTypeCode() const
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    return m_dwTypeCode;
}

HRESULT CommonDataParser::ProcessData(LONGLONG llPosition, const BYTE* pData, UINT32* pdwLength)
{
    if (pdwLength == nullptr)
        return S_OK;
    SPL_SYS::CAutoLock lock(&m_Lock);
    const UINT32 length = *pdwLength;
    const UINT32 skipped = std::min(m_dwPendingSkip, length);
    m_dwPendingSkip -= skipped;
    const UINT32 n = length - skipped;
    // Nothing to parse, or nothing to parse it with: the whole window counts as consumed.
    if (n == 0 || m_pProcessor == nullptr || pData == nullptr)
        return S_OK;
    // The bytes parsed start behind the skipped ones, and so does their position.
    m_pProcessor->Process(llPosition + skipped, pData + skipped, n, 0, 0);
    m_dwPendingSkip = m_pProcessor->GetUnconsumed();
    *pdwLength = skipped + std::min(m_pProcessor->GetProcessed(), n);
    return S_OK;
}

HRESULT CommonDataParser::EndOfData(LONGLONG llPosition, const BYTE* pData, UINT32 dwLength)
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    while (dwLength != 0)
    {
        UINT32 consumed = dwLength;
        ProcessData(llPosition, pData, &consumed);
        if (consumed == 0)
            break;
        llPosition += consumed;
        pData += consumed;
        dwLength -= consumed;
    }
    if (m_pProcessor != nullptr)
        m_pProcessor->EndOfStream();
    return S_OK;
}

HRESULT CommonDataParser::SetStreamTypeOverride(WORD wStreamType, WORD wReplacement)
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    m_StreamTypeOverrides[wStreamType] = wReplacement;
    return S_OK;
}

HRESULT CommonDataParser::DetectContainer(const BYTE* pData, UINT32 dwSize)
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    if (pData == nullptr)
        return 1;
    SPL_TS::TSStreamDescriptor ts;
    SPL_PS::DetectPES pes;
    SPL_SS::SSSystemStreamDescriptor ss;
    SPL_PVA::PVAStreamDescriptor pva;
    try
    {
        if (ts.Detect(pData, dwSize))
        {
            auto processor = NewContainer<ProcessorDTS>(m_pFactory);
            SetPacketSize(*processor, ts.GetPacketSize());
            processor->GetStream().SetStreamTypeOverride(m_StreamTypeOverrides);
            SetProcessor(std::move(processor), E_STREAM_TYPE_TRANSPORT);
        }
        else if (pes.DetectProgramStream(pData, dwSize) || pes.Detect(pData, dwSize))
            SetProcessor(NewContainer<ProcessorDPS>(m_pFactory), E_STREAM_TYPE_PROGRAM);
        else if (ss.DetectByPack(pData, dwSize) || ss.DetectByPacket(pData, dwSize))
            SetProcessor(NewContainer<ProcessorDSS>(m_pFactory), E_STREAM_TYPE_SYSTEM);
        else if (pva.Detect(pData, dwSize))
            SetProcessor(NewContainer<ProcessorDPVA>(m_pFactory), E_STREAM_TYPE_PVA);
        else
            return 1;
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CommonDataParser::DetectVideoStream(const BYTE* pData, UINT32 dwSize, BYTE bStrict, BYTE bAtEnd)
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    if (pData == nullptr)
        return 1;
    SPL_VES::VESStreamDetector ves;
    SPL_H264::H264StreamDescriptor h264;
    SPL_MPEG4::MPEG4StreamDescriptor mpeg4;
    SPL_VC1::VC1StreamDescriptor vc1;
    SPL_H263::H263StreamDescriptor h263;
    SPL_HEVC::HEVCDescriptor hevc;
    const bool strict = bStrict != 0;
    try
    {
        if (ves.Detect(pData, dwSize))
            SetProcessor(NewBareVideo<ProcessorDVES>(m_pFactory, ves),
                         ves.m_SeqExt.IsValid() ? E_STREAM_TYPE_MPEG2_VIDEO : E_STREAM_TYPE_MPEG1_VIDEO);
        else if (h264.Detect(pData, dwSize, bAtEnd != 0, strict))
            SetProcessor(NewBareVideo<ProcessorDH264>(
                             m_pFactory, h264, [&](ProcessorDH264& p) { p.GetConsumer().SetParameterSets(h264); }),
                         E_STREAM_TYPE_H264_VIDEO);
        else if (mpeg4.Detect(pData, dwSize, strict))
            SetProcessor(NewBareVideo<ProcessorDMPEG4>(
                             m_pFactory, mpeg4, [&](ProcessorDMPEG4& p) { p.GetConsumer().SetVidObjLayer(mpeg4); }),
                         E_STREAM_TYPE_MPEG4_VIDEO);
        else if (vc1.Detect(pData, dwSize))
            SetProcessor(NewBareVideo<ProcessorDVC1>(m_pFactory, vc1), E_STREAM_TYPE_VC1_VIDEO);
        else if (h263.Detect(pData, dwSize))
            SetProcessor(NewBareVideo<ProcessorDH263>(m_pFactory, h263), E_STREAM_TYPE_H263_VIDEO);
        else if (hevc.Detect(pData, dwSize))
        {
            // Slices without the parameter sets they need: more data may bring them.
            if (!hevc.IsDetected())
                return E_ABORT;
            SetProcessor(NewBareVideo<ProcessorDHEVC>(
                             m_pFactory, hevc, [&](ProcessorDHEVC& p) { p.GetConsumer().SetParameterSets(hevc); }),
                         E_STREAM_TYPE_HEVC);
        }
        else
            return 1;
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

SPL::ParserProcessorBase* CommonDataParser::CreateScanParser(SPL::BaseNotify* pListener)
{
    // The playback streams are read while they are cloned: the pull thread must not add to them meanwhile.
    SPL_SYS::CAutoLock lock(&m_Lock);
    SPL::ParserProcessorBase* playback = m_pProcessor.get();
    try
    {
        switch (m_dwTypeCode)
        {
        case E_STREAM_TYPE_TRANSPORT:
        {
            auto scan = NewScan<ScanProcessorTS>(pListener);
            if (auto* source = dynamic_cast<ProcessorDTS*>(playback))
            {
                SetPacketSize(*scan, source->GetConsumer().GetPacketSize());
                source->GetStream().CloneStreams(&scan->GetStream(), pListener);
            }
            return scan.release();
        }
        case E_STREAM_TYPE_PROGRAM:
        {
            auto scan = NewScan<ScanProcessorPS>(pListener);
            if (auto* source = dynamic_cast<ProcessorDPS*>(playback))
                source->GetStream().CloneStreams(&scan->GetStream());
            return scan.release();
        }
        case E_STREAM_TYPE_SYSTEM:
        {
            auto scan = NewScan<ScanProcessorSS>(pListener);
            if (auto* source = dynamic_cast<ProcessorDSS*>(playback))
                source->GetStream().CloneStreams(&scan->GetStream());
            return scan.release();
        }
        case E_STREAM_TYPE_PVA:
        {
            auto scan = NewScan<ScanProcessorPVA>(pListener);
            if (auto* source = dynamic_cast<ProcessorDPVA*>(playback))
                source->GetStream().CloneStreams(&scan->GetStream());
            return scan.release();
        }
        case E_STREAM_TYPE_H264_VIDEO:
        {
            auto scan = NewScan<ScanProcessorH264>(pListener);
            if (auto* source = dynamic_cast<ProcessorDH264*>(playback))
                scan->GetConsumer() = source->GetConsumer();
            return scan.release();
        }
        case E_STREAM_TYPE_HEVC:
        {
            auto scan = NewScan<ScanProcessorHEVC>(pListener);
            if (auto* source = dynamic_cast<ProcessorDHEVC*>(playback))
                scan->GetConsumer() = source->GetConsumer();
            return scan.release();
        }
        case E_STREAM_TYPE_MPEG2_VIDEO:
        case E_STREAM_TYPE_MPEG1_VIDEO:
            return NewScan<ScanProcessorVES>(pListener).release();
        case E_STREAM_TYPE_MPEG4_VIDEO:
            return NewScan<ScanProcessorMPEG4>(pListener).release();
        case E_STREAM_TYPE_VC1_VIDEO:
            return NewScan<ScanProcessorVC1>(pListener).release();
        case E_STREAM_TYPE_H263_VIDEO:
            return NewScan<ScanProcessorH263>(pListener).release();
        case E_STREAM_TYPE_MPEG2_AUDIO:
            return NewScan<ScanProcessorAES>(pListener).release();
        case E_STREAM_TYPE_AC3:
            return NewScan<ScanProcessorAC3>(pListener).release();
        case E_STREAM_TYPE_AAC:
            return NewScan<ScanProcessorAAC>(pListener).release();
        default:
            return nullptr;
        }
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

// ---- Mapping of an application's outputs ----

namespace
{
using namespace DMX::STREAMS;

// The processor of type P that the call maps into: the one in place, else a new one it owns until the call
// commits; null when the one in place is of another type.
template <class P>
P* MappingProcessor(SPL::ParserProcessorBase* current, std::unique_ptr<P>& created, IDataDispatcher* factory)
{
    if (current != nullptr)
        return dynamic_cast<P*>(current);
    created = NewContainer<P>(factory);
    return created.get();
}

// The stream key of a mapped stream id: program 0, no PID.
SPL::StreamKey StreamIdKey(UINT32 dwStreamId, UINT32 dwSubStream)
{
    return SPL::StreamKey(0, static_cast<BYTE>(dwStreamId), static_cast<BYTE>(dwSubStream), 0, 0);
}
} // namespace

HRESULT CommonDataParser::CheckMapPID(UINT32 dwPID, UINT32 dwContent) const
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    if (m_dwTypeCode != E_STREAM_TYPE_UNKNOWN && m_dwTypeCode != E_STREAM_TYPE_TRANSPORT)
        return E_FAIL;
    if (dwPID > PID_MAX || dwContent > PID_CONTENT_TRANSPORT_PAYLOAD)
        return E_INVALIDARG;
    return S_OK;
}

HRESULT CommonDataParser::MapPID(IDemuxerPinOutput*, UINT32 dwPID, UINT32 dwContent, IDataDispatcherCallback* pSink,
                                 UINT64* pHandle, UINT32 dwPayloadOffset, UINT32 dwStreamCode)
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    if (pHandle == nullptr || pSink == nullptr)
        return E_POINTER;
    const HRESULT hr = CheckMapPID(dwPID, dwContent);
    if (FAILED(hr))
        return hr;
    const WORD PID = static_cast<WORD>(dwPID);
    try
    {
        std::unique_ptr<ProcessorDTS> created;
        ProcessorDTS* processor = MappingProcessor(m_pProcessor.get(), created, m_pFactory);
        if (processor == nullptr)
            return E_FAIL;
        if (created != nullptr)
            processor->GetStream().SetStreamTypeOverride(m_StreamTypeOverrides);

        // Everything is built before anything is hung in: a failed allocation leaves the tree as it was.
        std::unique_ptr<DTSStreamPID> pesLayer;
        std::unique_ptr<DPSPESStream> carrier;
        std::unique_ptr<DTSStreamPIDTS> plain;
        if (dwContent == PID_CONTENT_ELEMENTARY_STREAM)
        {
            if (dwStreamCode == STREAM_CODE_SPLICE_INFO)
            {
                auto splice = std::make_unique<DTSStreamPIDSplice>(m_pFactory, PID, MAPPED_PID_PROGRAM, 0);
                splice->SetSink(pSink);
                pesLayer = std::move(splice);
            }
            else
            {
                pesLayer = std::make_unique<DTSStreamPID>(m_pFactory, PID, MAPPED_PID_PROGRAM, 0, SPL::ES_TYPE_NONE);
                pesLayer->SetStreamFactory(m_pFactory, 1);
            }
            carrier = std::make_unique<DPSPESStream>(SPL::StreamKey(MAPPED_PID_PROGRAM, 0, 0, PID, 1), nullptr, pSink,
                                                     dwPayloadOffset);
        }
        else
            plain = std::make_unique<DTSStreamPIDTS>(PID, MAPPED_PID_PROGRAM, 0, pSink, 0, dwContent);
        m_Mappings.reserve(m_Mappings.size() + 1);

        DTSTransportStream& ts = processor->GetStream();
        Mapping mapping;
        if (dwContent == PID_CONTENT_ELEMENTARY_STREAM)
        {
            // The mapped stream takes the PID from the streams detection made for it: they stay idle until it
            // goes. Other mappings of the PID keep their packets.
            std::vector<SPL_TS::TSStreamPIDBase*> current;
            ts.GetPIDStreams(PID, current);
            for (SPL_TS::TSStreamPIDBase* stream : current)
            {
                bool mapped = stream->IsSetAside();
                for (const Mapping& other : m_Mappings)
                    mapped = mapped || other.pPIDStream == stream;
                if (!mapped)
                    mapping.setAside.push_back(stream);
            }
            mapping.bHoldsPID = true;
            mapping.wHeldPID = PID;
            mapping.fnTakeBack = [&ts, PID](const SPL_TS::TSStreamPIDBase* stream) { ts.SetAside(PID, stream, false); };
        }
        ts.SetStreamFactory(m_pFactory, 1);
        SPL_TS::TSStreamPIDBase* pidStream = nullptr;
        SPL::BaseRelation* object = nullptr;
        if (pesLayer != nullptr)
        {
            pesLayer->OnStreamDetected(carrier.release());
            pidStream = pesLayer.get();
            object = pesLayer.release();
        }
        else
        {
            pidStream = plain.get();
            object = plain.release();
        }
        try
        {
            ts.AddChild(object);
            ts.AddStream(pidStream);
        }
        catch (const std::bad_alloc&)
        {
            object->DetachAll();
            throw;
        }
        for (const SPL_TS::TSStreamPIDBase* stream : mapping.setAside)
            ts.SetAside(PID, stream, true);
        if (created != nullptr)
            SetProcessor(std::move(created), E_STREAM_TYPE_TRANSPORT);
        mapping.pPIDStream = pidStream;
        mapping.qwHandle = reinterpret_cast<UINT64>(object);
        mapping.pObject = object;
        mapping.pSink = pSink;
        m_Mappings.push_back(std::move(mapping));
        *pHandle = reinterpret_cast<UINT64>(object);
    }
    catch (const std::bad_alloc&)
    {
        SPL_LOG_FAILED(E_OUTOFMEMORY);
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

UINT32 CommonDataParser::TypeForStreamIdCode(UINT32 dwCode)
{
    switch (dwCode)
    {
    case MAP_PS_ELEMENTARY_STREAM:
    case MAP_PS_PES_STREAM:
    case MAP_PS_PACK_HEADER:
    case MAP_PS_SYSTEM_HEADER:
        return E_STREAM_TYPE_PROGRAM;
    case MAP_SS_ELEMENTARY_STREAM:
        return E_STREAM_TYPE_SYSTEM;
    case MAP_PVA_ELEMENTARY_STREAM:
        return E_STREAM_TYPE_PVA;
    case MAP_BARE_MPEG_VIDEO:
        return E_STREAM_TYPE_MPEG2_VIDEO;
    case MAP_BARE_H264:
        return E_STREAM_TYPE_H264_VIDEO;
    case MAP_BARE_MPEG4_VIDEO:
        return E_STREAM_TYPE_MPEG4_VIDEO;
    default:
        return E_STREAM_TYPE_UNKNOWN;
    }
}

HRESULT CommonDataParser::CheckMapStreamId(UINT32 dwStreamId, UINT32 dwCode) const
{
    UINT32 type = TypeForStreamIdCode(dwCode);
    // A code of no kind is answered as a program-stream code that is not supported.
    const bool known = type != E_STREAM_TYPE_UNKNOWN;
    if (!known)
        type = E_STREAM_TYPE_PROGRAM;
    // One processor serves MPEG-1 and MPEG-2 video alike.
    const bool sameType =
        m_dwTypeCode == type || (type == E_STREAM_TYPE_MPEG2_VIDEO && m_dwTypeCode == E_STREAM_TYPE_MPEG1_VIDEO);
    if (m_dwTypeCode != E_STREAM_TYPE_UNKNOWN && !sameType)
        return E_FAIL;
    if (dwCode == MAP_PS_PACK_HEADER || dwCode == MAP_PS_SYSTEM_HEADER)
        return E_NOTIMPL;
    if (!known || dwStreamId > STREAM_ID_MAX)
        return E_INVALIDARG;
    return S_OK;
}

HRESULT CommonDataParser::MapStreamId(IDemuxerPinOutput* pOutput, UINT32 dwStreamId, UINT32 dwCode, UINT32 dwSubStream,
                                      UINT32 dwDataOffset, UINT64* pHandle)
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    if (pHandle == nullptr)
        return E_POINTER;
    HRESULT hr = CheckMapStreamId(dwStreamId, dwCode);
    if (FAILED(hr))
        return hr;
    const UINT32 sub = dwDataOffset != 0 ? dwSubStream & 0xFF : 0;
    IDataDispatcherCallback* sink = nullptr;
    try
    {
        m_Mappings.reserve(m_Mappings.size() + 1);
        Mapping mapping;
        std::unique_ptr<SPL::ParserProcessorBase> created;
        UINT32 type = TypeForStreamIdCode(dwCode);
        if (type == E_STREAM_TYPE_MPEG2_VIDEO && m_dwTypeCode == E_STREAM_TYPE_MPEG1_VIDEO)
            type = E_STREAM_TYPE_MPEG1_VIDEO;
        // The sink comes last of what can fail, and goes again when the call fails after it.
        auto makeSink = [&](const SPL::StreamKey& key)
        {
            sink = m_pFactory != nullptr ? m_pFactory->CreateCallback(key, pOutput) : nullptr;
            if (sink == nullptr)
                throw std::bad_alloc();
            mapping.pSink = sink;
        };
        // A carrier C of the container processor P hung under the key; the PS branch then resets the processor.
        auto mapCarrier = [&]<class P, class C>(const SPL::StreamKey& key, UINT32 offset, bool resetAfter)
        {
            std::unique_ptr<P> own;
            P* processor = MappingProcessor(m_pProcessor.get(), own, m_pFactory);
            if (processor == nullptr)
                throw std::bad_alloc();
            makeSink(key);
            auto carrier = std::make_unique<C>(key, nullptr, sink, offset);
            auto& container = processor->GetStream();
            mapping.fnRestore = [&container, key](const SPL::BaseRelation* displaced)
            { container.RestoreCarrier(key, displaced); };
            container.SetStreamFactory(m_pFactory, 1);
            C* raw = carrier.release();
            mapping.pDisplaced = container.MapCarrier(raw);
            mapping.pObject = raw;
            if (resetAfter)
                processor->Reset();
            created = std::move(own);
        };
        // A bare stream processor P: its own stream object takes the sink.
        auto mapBare = [&]<class P>()
        {
            std::unique_ptr<P> own;
            P* processor = m_pProcessor != nullptr ? dynamic_cast<P*>(m_pProcessor.get()) : nullptr;
            if (processor == nullptr)
            {
                own = std::make_unique<P>();
                own->Reset();
                processor = own.get();
            }
            makeSink(StreamIdKey(0xE0, 0));
            auto& stream = processor->GetStream();
            mapping.fnGetSink = [&stream]() { return stream.GetSink(); };
            mapping.fnSetSink = [&stream](IDataDispatcherCallback* next) { stream.SetSink(next); };
            mapping.pPreviousSink = stream.GetSink();
            stream.SetSink(sink);
            mapping.qwHandle = reinterpret_cast<UINT64>(static_cast<SPL::BaseRelation*>(&stream));
            created = std::move(own);
        };
        switch (dwCode)
        {
        case MAP_PS_ELEMENTARY_STREAM:
            mapCarrier.operator()<ProcessorDPS, DPSPESStream>(StreamIdKey(dwStreamId, sub), dwDataOffset, true);
            break;
        case MAP_PS_PES_STREAM:
            mapCarrier.operator()<ProcessorDPS, DPSPESStream>(StreamIdKey(dwStreamId, 0), 0, true);
            break;
        case MAP_SS_ELEMENTARY_STREAM:
            mapCarrier.operator()<ProcessorDSS, DSSESStream>(StreamIdKey(dwStreamId, sub), dwDataOffset, false);
            break;
        case MAP_PVA_ELEMENTARY_STREAM:
            mapCarrier.operator()<ProcessorDPVA, DStreamEPVA>(StreamIdKey(dwStreamId, 0), dwDataOffset, false);
            break;
        case MAP_BARE_MPEG_VIDEO:
            mapBare.operator()<ProcessorDVES>();
            break;
        case MAP_BARE_H264:
            mapBare.operator()<ProcessorDH264>();
            break;
        case MAP_BARE_MPEG4_VIDEO:
            mapBare.operator()<ProcessorDMPEG4>();
            break;
        default:
            return E_INVALIDARG;
        }
        if (mapping.qwHandle == 0)
            mapping.qwHandle = reinterpret_cast<UINT64>(mapping.pObject);
        if (created != nullptr)
            SetProcessor(std::move(created), type);
        *pHandle = mapping.qwHandle;
        m_Mappings.push_back(std::move(mapping));
    }
    catch (const std::bad_alloc&)
    {
        if (sink != nullptr && m_pFactory != nullptr)
            m_pFactory->DeleteCallback(sink);
        SPL_LOG_FAILED(E_OUTOFMEMORY);
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CommonDataParser::Unmap(UINT64 qwHandle, const wchar_t* pszCaller)
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    // The latest mapping of the handle: a bare stream's object is the handle of every mapping onto it.
    auto it = m_Mappings.end();
    for (auto m = m_Mappings.begin(); m != m_Mappings.end(); ++m)
        if (m->qwHandle == qwHandle)
            it = m;
    if (it == m_Mappings.end())
    {
        SPL_LOG(Logging::CAT_ERROR, 1, L"%s: handle 0x%llX is not mapped", pszCaller,
                static_cast<unsigned long long>(qwHandle));
        return S_OK;
    }
    Mapping mapping = std::move(*it);
    m_Mappings.erase(it);
    if (m_pProcessor != nullptr)
        m_pProcessor->Reset();
    if (mapping.pObject != nullptr)
    {
        // A later mapping that displaced this one gives back, when it goes, what this one displaced.
        for (Mapping& other : m_Mappings)
            if (other.pDisplaced == mapping.pObject)
                other.pDisplaced = mapping.pDisplaced;
        mapping.pObject->DetachAll();
        if (mapping.fnRestore)
            mapping.fnRestore(mapping.pDisplaced);
        // Another mapping that still holds the PID keeps what this one set aside; else it comes back.
        Mapping* holder = nullptr;
        for (Mapping& other : m_Mappings)
            if (mapping.bHoldsPID && other.bHoldsPID && other.wHeldPID == mapping.wHeldPID)
                holder = &other;
        if (holder != nullptr)
            holder->setAside.insert(holder->setAside.end(), mapping.setAside.begin(), mapping.setAside.end());
        else if (mapping.fnTakeBack)
            for (const SPL_TS::TSStreamPIDBase* stream : mapping.setAside)
                mapping.fnTakeBack(stream);
    }
    else if (mapping.fnGetSink)
    {
        if (mapping.fnGetSink() == mapping.pSink)
            mapping.fnSetSink(mapping.pPreviousSink);
        else
            for (Mapping& other : m_Mappings)
                if (other.pPreviousSink == mapping.pSink)
                    other.pPreviousSink = mapping.pPreviousSink;
    }
    return S_OK;
}

HRESULT CommonDataParser::UnmapPID(IDemuxerPinOutput*, UINT64 qwHandle, WORD)
{
    return Unmap(qwHandle, L"CommonDataParser::UnmapPID");
}

HRESULT CommonDataParser::UnmapStreamId(IDemuxerPinOutput*, UINT64 qwHandle)
{
    return Unmap(qwHandle, L"CommonDataParser::UnmapStreamId");
}

size_t CommonDataParser::GetMappingCount() const
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    return m_Mappings.size();
}
} // namespace DMX
