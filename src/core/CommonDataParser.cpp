#include "core/CommonDataParser.h"

#include <algorithm>
#include <new>

#include "containers/ps/DetectPES.h"
#include "containers/pva/PVAStreamDescriptor.h"
#include "containers/ss/SSSystemStreamDescriptor.h"
#include "containers/ts/TSStreamDescriptor.h"
#include "core/DemuxerSettings.h"
#include "core/ScanProcessors.h"
#include "core/streams/BareStreamProcessors.h"
#include "core/streams/ContainerProcessors.h"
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
    // A stream whose output the filter does not give consumes its input without delivering.
    processor->GetStream().Init(pFactory, &descriptor);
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
} // namespace DMX
