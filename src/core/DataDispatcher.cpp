/*
 * Turns the units a stream parser emits into samples at the matching outputs. CreateStream ties an
 * output, a record and a sink together; units then enter through the sink's OnData or
 * OnUntimedData, pass the checks of Admits and leave through the sink's Deliver. Units without a
 * time stamp can take a short road, while others may be cut at a seek start, timed by the
 * supervisor, ended at a stop time or split along navigation's delivery list. m_Lock guards the
 * list of sinks and is not taken for delivery. RebaseTime clears the old timing, then loads new
 * base times from the records.
 */
#include "core/DataDispatcher.h"

#include <algorithm>
#include <limits>
#include <new>

#include "containers/templates/SUBPStreamDescriptor.h"
#include "containers/ts/TSTablePMT.h"
#include "core/DataDelivererBase.h"
#include "core/DataDispatcherCallback.h"
#include "core/IDemuxerPinOutput.h"
#include "core/IDemuxerPullCallback.h"
#include "core/SRRoot.h"
#include "core/SRStreamAudio.h"
#include "core/SRStreamH263.h"
#include "core/SRStreamH264.h"
#include "core/SRStreamHEVC.h"
#include "core/SRStreamMPEG4.h"
#include "core/SRStreamPES.h"
#include "core/SRStreamVC1.h"
#include "core/SRStreamVES.h"
#include "platform/Disp.h"
#include "streamlib/Logging.h"
#include "streamlib/formats/aac/AACStreamDescriptor.h"
#include "streamlib/formats/ac3/AC3StreamDescriptor.h"
#include "streamlib/formats/aes3/AES3StreamDescriptor.h"
#include "streamlib/formats/mpa/AESStreamDescriptor.h"

namespace DMX
{
namespace
{
// The bitrates of the audio kinds whose descriptors tell none.
constexpr UINT32 AAC_BITRATE = 64000;
constexpr UINT32 AES3_BITRATE = 640000;
// A stop time that stands for none.
constexpr REFERENCE_TIME STOP_NONE = 0x3FFFFFFFFFFFFFFF;
// The notify code sent after every timed unit; the filter takes no action on it.
constexpr UINT32 NOTIFY_TIMED_SAMPLE = 4;

// Tells a descriptor of another kind from a failed allocation: both give null, but the second
// leaves bMatched true, so MakeRecord tries no further codec and falls back to the plain PES
// record.
template <class Record, class Descriptor>
SRStream* MakeCodecRecord(SRRoot* pRoot, const SPL::StreamKey& key, const SPL::BaseStreamDescriptor* pDescriptor,
                          bool& bMatched)
{
    const auto* descriptor = dynamic_cast<const Descriptor*>(pDescriptor);
    if (descriptor == nullptr)
        return nullptr;
    bMatched = true;
    return new (std::nothrow) Record(pRoot, key, *descriptor);
}

// The data as one piece, timed as the record says.
// The checks of every unit after the initialising flag; false, with the answer in hr, when it is not delivered.
inline bool Admits(DataDispatcherCallback* pSink, LONGLONG llPosition, const BYTE* pData, UINT32 dwLength, HRESULT& hr)
{
    // A unit whose end would lie beyond the range of byte positions is no data of a source.
    if (dwLength == 0 || pData == nullptr ||
        llPosition > std::numeric_limits<LONGLONG>::max() - static_cast<LONGLONG>(dwLength))
    {
        // S_FALSE is a success code, so a caller that tests with FAILED does not take a refused
        // unit for an error.
        hr = S_FALSE;
        return false;
    }
    IDemuxerPinOutput* output = pSink->GetOutput();
    if (output == nullptr || !output->IsConnected())
    {
        hr = S_OK;
        return false;
    }
    // A stream that passed its stop delivers nothing more, continuations without a PTS of their own included.
    if (pSink->IsStopped())
    {
        hr = S_FALSE;
        return false;
    }
    return true;
}

// Fills in the position, which UnitInfo leaves open, so info must not be sent to the sink before
// this step. The sink's answer goes back unchanged, success codes other than S_OK included.
inline HRESULT DeliverWhole(DataDispatcherCallback* pSink, LONGLONG llPosition, const BYTE* pData, UINT32 dwLength,
                            SampleInfo& info)
{
    info.m_llPosition = llPosition;
    const HRESULT hr = pSink->Deliver(pData, dwLength, &info);
    if (FAILED(hr))
        SPL_LOG_FAILED(hr);
    return hr;
}

SRStream* MakeAudioRecord(SRRoot* pRoot, const SPL::StreamKey& key, UINT32 dwKind, UINT32 dwBitrate)
{
    return new (std::nothrow) SRStreamAudio(pRoot, key, dwKind, dwBitrate);
}
} // namespace

DataDispatcher::DataDispatcher(const DemuxerSettings* pSettings, IDemuxerPullCallback* pCallback, SRRoot* pRoot,
                               BYTE bStreamParser)
    : m_DataParser(this, bStreamParser), m_pSettings(pSettings), m_pCallback(pCallback), m_pRoot(pRoot),
      m_bStreamParser(bStreamParser)
{
}

HRESULT DataDispatcher::Init(IInputStreamReader* pReader, UINT32 dwInitDataLength)
{
    // While the flag is up, OnDataGeneral answers S_OK and delivers nothing, so units the parser
    // emits during Init reach no output. It has to come down on both paths, or the dispatcher
    // would stay silent.
    m_bInitializing = 1;
    HRESULT hr = E_POINTER;
    if (pReader != nullptr)
    {
        // The parser gets a bare pointer to the view, so the member keeps the view alive after
        // Init returns.
        m_pReaderView = std::make_unique<InputReaderView>(pReader);
        hr = m_DataParser.Init(m_pReaderView.get(), dwInitDataLength);
    }
    else
        hr = m_DataParser.Init(nullptr, dwInitDataLength);
    m_bInitializing = 0;
    return hr;
}

HRESULT DataDispatcher::ProcessData(LONGLONG llPosition, const BYTE* pData, UINT32* pdwLength)
{
    // The parser's outcome does not show in the result, which is S_OK in every case; pdwLength is
    // passed on as a pointer, so the parser can write to it.
    m_DataParser.ProcessData(llPosition, pData, pdwLength);
    return S_OK;
}

HRESULT DataDispatcher::EndOfData(LONGLONG llPosition, const BYTE* pData, UINT32 dwLength)
{
    m_DataParser.EndOfData(llPosition, pData, dwLength);
    return S_OK;
}

DataDispatcher::~DataDispatcher()
{
    Reset();
}

// The first matching descriptor type decides the record. A null descriptor matches none, as
// dynamic_cast of null gives null, and ends as SRStreamPES like an unknown kind. The result is
// null only when that last allocation fails too.
SRStream* DataDispatcher::MakeRecord(const SPL::StreamKey& key, const SPL::BaseStreamDescriptor* pDescriptor)
{
    bool matched = false;
    SRStream* record = nullptr;
    // In this order: a detector of one kind may also be of another.
    if (!matched)
        record = MakeCodecRecord<SRStreamVES, SPL_VES::VESStreamDetector>(m_pRoot, key, pDescriptor, matched);
    if (!matched)
        record = MakeCodecRecord<SRStreamH264, SPL_H264::H264StreamDescriptor>(m_pRoot, key, pDescriptor, matched);
    if (!matched)
        record = MakeCodecRecord<SRStreamMPEG4, SPL_MPEG4::MPEG4StreamDescriptor>(m_pRoot, key, pDescriptor, matched);
    if (!matched)
        record = MakeCodecRecord<SRStreamVC1, SPL_VC1::VC1StreamDescriptor>(m_pRoot, key, pDescriptor, matched);
    if (!matched)
        record = MakeCodecRecord<SRStreamH263, SPL_H263::H263StreamDescriptor>(m_pRoot, key, pDescriptor, matched);
    if (!matched)
        record = MakeCodecRecord<SRStreamHEVC, SPL_HEVC::HEVCDescriptor>(m_pRoot, key, pDescriptor, matched);
    if (!matched)
    {
        if (const auto* mpa = dynamic_cast<const SPL_AES::AESStreamDescriptor*>(pDescriptor))
            record = MakeAudioRecord(m_pRoot, key, SRStreamAudio::KIND_MPEG_AUDIO, mpa->GetHeader().GetBitrate());
        else if (const auto* aac = dynamic_cast<const SPL_AAC::AACStreamDescriptor*>(pDescriptor))
            record = MakeAudioRecord(
                m_pRoot, key, aac->IsLATM() ? SRStreamAudio::KIND_AAC_LATM : SRStreamAudio::KIND_AAC, AAC_BITRATE);
        else if (const auto* ac3 = dynamic_cast<const SPL_AC3::AC3StreamDescriptor*>(pDescriptor))
            record = MakeAudioRecord(m_pRoot, key, SRStreamAudio::KIND_AC3, ac3->GetHeader().GetBitrate());
        else if (dynamic_cast<const SPL_AES3::AES3StreamDescriptor*>(pDescriptor) != nullptr)
            record = MakeAudioRecord(m_pRoot, key, SRStreamAudio::KIND_AES3, AES3_BITRATE);
    }
    if (record == nullptr)
        record = new (std::nothrow) SRStreamPES(m_pRoot, key);
    return record;
}

// Builds a stream in a fixed order: the output from the callback, the record that stores the
// output, then the sink that needs both. Null means a refusal or a failed step: subpictures
// without settings that enable them, no callback or root, no output, or no memory.
IDataDispatcherCallback* DataDispatcher::CreateStream(const wchar_t* pszName, const SPL::StreamKey& key,
                                                      const SPL::BaseStreamDescriptor* pDescriptor,
                                                      const StreamCreateInfo& info)
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    if (dynamic_cast<const SPL_SUBP::SUBPStreamDescriptor*>(pDescriptor) != nullptr &&
        (m_pSettings == nullptr || m_pSettings->m_bSubpictureSupport == 0))
        return nullptr;
    if (m_pCallback == nullptr || m_pRoot == nullptr)
        return nullptr;
    IDemuxerPinOutput* output = m_pCallback->CreateStreamOutput(pszName, key, pDescriptor, info.m_dwPayloadOffset);
    if (output == nullptr)
        return nullptr;
    SRStream* record = MakeRecord(key, pDescriptor);
    if (record == nullptr)
        return nullptr;
    record->m_bNavExclude = info.m_bNoSync != 0 ? 1 : 0;
    record->m_pOutput = output;
    m_pRoot->AddStream(record);

    auto* sink = new (std::nothrow) DataDispatcherCallback(record, output, this, key, info.m_dwMediaKind,
                                                           info.m_dwPayloadOffset, info.m_bNoSync == 0);
    if (sink == nullptr)
        return nullptr;
    m_Sinks.push_back(sink);
    // Only sinks made here are registered with the time supervisor; those of CreateCallback are
    // not.
    m_TimeSupervisor.AddStream(sink);
    return sink;
}

// Makes a sink without a record. Its units therefore meet no seek cut, no stop time and no
// delivery list, and DeleteCallback may remove it on its own.
IDataDispatcherCallback* DataDispatcher::CreateCallback(const SPL::StreamKey& key, IDemuxerPinOutput* pOutput)
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    auto* sink = new (std::nothrow) DataDispatcherCallback(nullptr, pOutput, this, key, E_OTHER, 0, true);
    if (sink == nullptr)
        return nullptr;
    m_Sinks.push_back(sink);
    return sink;
}

void DataDispatcher::DeleteCallback(IDataDispatcherCallback* pSink)
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    auto found = std::find(m_Sinks.begin(), m_Sinks.end(), pSink);
    // A sink with a record stays until Reset. The pointer passed in is only compared with the
    // list, so an unknown or null one is ignored without being dereferenced.
    if (found == m_Sinks.end() || (*found)->GetRecord() != nullptr)
        return;
    DataDispatcherCallback* sink = *found;
    m_Sinks.erase(found);
    delete sink;
}

void DataDispatcher::QuerySinks()
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    for (DataDispatcherCallback* sink : m_Sinks)
        if (sink->GetOutput() != nullptr)
            sink->GetOutput()->QuerySink();
}

// Matches sinks to the table's entries by PID and rewrites the program number where it differs. A
// sink with PID 0x101 and program 1 gets program 2 when a table of program 2 lists 0x101.
void DataDispatcher::UpdateProgramNumbers(const SPL_TS::TSTablePMT& pmt)
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    for (const SPL_TS::TSTablePMT::ESEntry& entry : pmt.GetEntries())
        for (DataDispatcherCallback* sink : m_Sinks)
        {
            if (sink->GetKey().m_dwPID != entry.elementary_PID)
                continue;
            if (sink->GetKey().m_dwProgram != pmt.program_number)
            {
                SPL::StreamKey key = sink->GetKey();
                key.m_dwProgram = pmt.program_number;
                sink->SetStreamKey(key);
            }
            // The first sink with the PID settles the entry, whether or not its key had to change;
            // later sinks with the same PID are not looked at.
            break;
        }
}

void DataDispatcher::EndOfStream()
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    for (DataDispatcherCallback* sink : m_Sinks)
        if (sink->GetOutput() != nullptr)
            sink->GetOutput()->EndOfStream();
}

SampleInfo DataDispatcher::UnitInfo(LONGLONG llPosition, REFERENCE_TIME rtStreamTime, BYTE bDiscontinuity,
                                    BYTE bUnitStart, LONGLONG llRawPTS) const
{
    SampleInfo info;
    info.m_rtStreamTime = rtStreamTime;
    // In position mode, or without settings, a unit at byte 1000 with raw PTS 90000 gets media
    // time 1000; in the other modes it gets 90000, or TIME_NOT_SET when the unit has no raw PTS.
    info.m_llMediaTime =
        m_pSettings != nullptr && m_pSettings->m_dwMediaTimeMode != E_MODE_MEDIA_TIME_POSITION ? llRawPTS : llPosition;
    info.m_bDiscontinuity = bDiscontinuity;
    info.m_bUnitStart = bUnitStart;
    // The data is referenced in place, so no copy is asked for here.
    info.m_bCopy = 0;
    return info;
}

HRESULT DataDispatcher::DeliverUntimed(DataDispatcherCallback* pSink, const SPL::StreamKey& key, LONGLONG llPosition,
                                       const BYTE* pData, UINT32 dwLength, BYTE bUnitStart, BYTE bDiscontinuity)
{
    // Most units of a stream: no time stamp, and no seek to cut or time them after. Answered here as the general
    // road would answer them; the rest takes that road.
    const SRStream* record = pSink->GetRecord();
    // Three cases need the general road: initialising, when nothing may be delivered; a seek
    // start, which may cut the unit; and a delivery list, which may give a time even to a unit
    // that has none. A sink without a record has neither of the last two.
    if (m_bInitializing != 0 || (record != nullptr && (record->m_SeekData.m_llSeekStart != TIME_NOT_SET ||
                                                       !record->m_SeekData.m_DeliveryList.empty())))
        return OnDataGeneral(pSink, key, llPosition, pData, dwLength, bUnitStart, TIME_NOT_SET, TIME_NOT_SET,
                             bDiscontinuity, TIME_NOT_SET);
    HRESULT hr = S_OK;
    if (!Admits(pSink, llPosition, pData, dwLength, hr))
        return hr;
    SampleInfo info = UnitInfo(llPosition, TIME_NOT_SET, bDiscontinuity, bUnitStart, TIME_NOT_SET);
    return DeliverWhole(pSink, llPosition, pData, dwLength, info);
}

HRESULT DataDispatcherCallback::OnData(const SPL::StreamKey& key, LONGLONG llPosition, const BYTE* pData,
                                       UINT32 dwLength, BYTE bUnitStart, REFERENCE_TIME rtPTS,
                                       REFERENCE_TIME rtCalculated, BYTE bDiscontinuity, LONGLONG llRawPTS)
{
    // The sink's own discontinuity is merged with the one passed in, so either of them marks the
    // sample.
    if (TakeDiscontinuity())
        bDiscontinuity = 1;
    return m_pOwner->OnData(this, key, llPosition, pData, dwLength, bUnitStart, rtPTS, rtCalculated, bDiscontinuity,
                            llRawPTS);
}

HRESULT DataDispatcherCallback::OnUntimedData(const SPL::StreamKey& key, LONGLONG llPosition, const BYTE* pData,
                                              UINT32 dwLength, BYTE bUnitStart, BYTE bDiscontinuity)
{
    if (TakeDiscontinuity())
        bDiscontinuity = 1;
    return m_pOwner->DeliverUntimed(this, key, llPosition, pData, dwLength, bUnitStart, bDiscontinuity);
}

HRESULT DataDispatcher::OnData(DataDispatcherCallback* pSink, const SPL::StreamKey& key, LONGLONG llPosition,
                               const BYTE* pData, UINT32 dwLength, BYTE bUnitStart, REFERENCE_TIME rtPTS,
                               REFERENCE_TIME rtCalculated, BYTE bDiscontinuity, LONGLONG llRawPTS)
{
    // Both stamps must be missing for the short road, since a raw PTS alone may still become the
    // media time. rtCalculated can be left out because it is used only together with rtPTS. A null
    // sink goes the general way, which checks for it; DeliverUntimed does not.
    if (rtPTS == TIME_NOT_SET && llRawPTS == TIME_NOT_SET && pSink != nullptr)
        return DeliverUntimed(pSink, key, llPosition, pData, dwLength, bUnitStart, bDiscontinuity);
    return OnDataGeneral(pSink, key, llPosition, pData, dwLength, bUnitStart, rtPTS, rtCalculated, bDiscontinuity,
                         llRawPTS);
}

// Works in an order that matters: refused units and those wholly ahead of the seek start return
// before ProcessTime, so their stamps never reach the supervisor. The stop test then needs the
// stream time that ProcessTime gives.
HRESULT DataDispatcher::OnDataGeneral(DataDispatcherCallback* pSink, const SPL::StreamKey&, LONGLONG llPosition,
                                      const BYTE* pData, UINT32 dwLength, BYTE bUnitStart, REFERENCE_TIME rtPTS,
                                      REFERENCE_TIME rtCalculated, BYTE bDiscontinuity, LONGLONG llRawPTS)
{
    if (m_bInitializing != 0)
        return S_OK;
    if (pSink == nullptr)
        return S_FALSE;
    HRESULT admitted = S_OK;
    if (!Admits(pSink, llPosition, pData, dwLength, admitted))
        return admitted;
    IDemuxerPinOutput* output = pSink->GetOutput();

    SRStream* record = pSink->GetRecord();
    if (record != nullptr && record->m_SeekData.m_llSeekStart != TIME_NOT_SET)
    {
        const SRSeekData& seek = record->m_SeekData;
        // The sums are made in 128 bits so that start plus offset cannot overflow. With start 1000
        // and offset 50, a unit ending at 1050 is dropped, while 188 bytes at 1000 lose 50 and go
        // on as 138 bytes at 1050.
        const __int128 first = static_cast<__int128>(seek.m_llSeekStart) +
                               (seek.m_llStartOffset != TIME_NOT_SET ? seek.m_llStartOffset : 0);
        const __int128 end = static_cast<__int128>(llPosition) + dwLength;
        if (end <= first)
            return S_FALSE;
        if (llPosition < first)
        {
            // The end lies beyond first, so the cut is smaller than dwLength: it fits 32 bits and
            // at least one byte remains.
            const UINT32 cut = static_cast<UINT32>(first - llPosition);
            llPosition += cut;
            pData += cut;
            dwLength -= cut;
        }
    }

    REFERENCE_TIME streamTime = TIME_NOT_SET;
    if (rtPTS != TIME_NOT_SET)
    {
        const REFERENCE_TIME threshold = m_pSettings != nullptr ? m_pSettings->m_rtPtsJumpThreshold : TIME_NOT_SET;
        streamTime = m_TimeSupervisor.ProcessTime(rtPTS, rtCalculated, pSink, threshold);
        // Asked again because ProcessTime was given the sink: a discontinuity raised there marks
        // this unit and not the next.
        if (pSink->TakeDiscontinuity())
            bDiscontinuity = 1;
        if (record != nullptr)
        {
            const REFERENCE_TIME stop = record->m_SeekData.m_rtStop;
            // A stop that is unset, STOP_NONE, zero or negative does not limit the stream. A unit
            // exactly at the stop time is still delivered; only a later one ends the stream.
            if (stop != TIME_NOT_SET && stop != STOP_NONE && stop >= 1 && streamTime != TIME_NOT_SET &&
                streamTime > stop)
            {
                SPL_LOG(Logging::CAT_TRACE, 1,
                        L"DataDispatcher::OnData reached requesed rtStop = %s, rtStreamTime = %s", CDisp(stop).Text(),
                        CDisp(streamTime).Text());
                // From here on Admits turns the sink's units away with S_FALSE, so this branch
                // does not end the output again until ResetTime lifts the mark.
                pSink->SetStopped(true);
                output->EndOfStream();
                return S_FALSE;
            }
        }
        if (m_pCallback != nullptr)
            m_pCallback->Notify(NOTIFY_TIMED_SAMPLE);
    }

    SampleInfo info = UnitInfo(llPosition, streamTime, bDiscontinuity, bUnitStart, llRawPTS);
    // Without navigation's list (no seek to follow), as Deliver would send it.
    if (record == nullptr || record->m_SeekData.m_DeliveryList.empty())
        return DeliverWhole(pSink, llPosition, pData, dwLength, info);
    return Deliver(pSink, record, llPosition, pData, dwLength, info);
}

// Splits one unit at the listed positions and uses up the list as it goes. With entries at 1000
// and 1100, 200 bytes at 950 go out as 50 untimed bytes, 100 with the first entry's time and 50
// with the second's.
HRESULT DataDispatcher::Deliver(DataDispatcherCallback* pSink, SRStream* pRecord, LONGLONG llPosition,
                                const BYTE* pData, UINT32 dwLength, SampleInfo& info)
{
    const REFERENCE_TIME streamTime = info.m_rtStreamTime;
    while (dwLength > 0)
    {
        info.m_llPosition = llPosition;
        auto* list = pRecord != nullptr ? &pRecord->m_SeekData.m_DeliveryList : nullptr;
        if (list == nullptr || list->empty())
        {
            info.m_rtStreamTime = streamTime;
            return DeliverWhole(pSink, llPosition, pData, dwLength, info);
        }
        // The pieces take their times from navigation's list after a seek: data before the first listed
        // position goes untimed, and each entry times the data up to the next one.
        const SPL::PairTimePosition& entry = list->front();
        UINT32 count = 0;
        if (entry.m_llPosition > llPosition)
        {
            info.m_rtStreamTime = TIME_NOT_SET;
            count = static_cast<UINT32>(
                std::min<__int128>(static_cast<__int128>(entry.m_llPosition) - llPosition, dwLength));
        }
        else
        {
            // The last entry has no successor to bound it, so it covers the rest of this unit.
            const __int128 until = list->size() > 1 ? static_cast<__int128>((*list)[1].m_llPosition)
                                                    : static_cast<__int128>(llPosition) + dwLength;
            // An entry whose successor lies at or before the data times nothing of it.
            if (until <= llPosition)
            {
                // With entries at 1000 and 1100 and data at 1100, the first entry is discarded and
                // the loop looks again at the second. The list cannot run empty here, as only an
                // entry with a successor gets this far.
                list->pop_front();
                continue;
            }
            info.m_rtStreamTime = entry.m_rtTime;
            count = static_cast<UINT32>(std::min<__int128>(until - llPosition, dwLength));
            // An entry times one piece only. If the unit ends before the next entry's position,
            // the following unit starts untimed and stays so up to that position.
            list->pop_front();
        }
        const HRESULT hr = pSink->Deliver(pData, count, &info);
        if (FAILED(hr))
        {
            SPL_LOG_FAILED(hr);
            return hr;
        }
        llPosition += count;
        pData += count;
        dwLength -= count;
        // Only the first piece carries the break; the pieces after it follow on without a gap.
        info.m_bDiscontinuity = 0;
    }
    return S_OK;
}

void DataDispatcher::Reset()
{
    // The supervisor was handed pointers to the sinks, so it is cleared before they are deleted.
    m_TimeSupervisor.Clear();
    m_DataParser.ResetParser();
    m_bInitializing = 0;
    std::vector<DataDispatcherCallback*> sinks;
    {
        SPL_SYS::CAutoLock lock(&m_Lock);
        // The list is emptied under the lock but the sinks are deleted after its release, so their
        // destructors do not run with m_Lock held. The records are not deleted here.
        sinks.swap(m_Sinks);
    }
    for (DataDispatcherCallback* sink : sinks)
        delete sink;
}

// Forgets timing and parser state but keeps the sinks. The stop marks are lifted last, so units
// the parser might emit during Flush still meet the old marks; without this step a stream that
// reached its stop would stay silent.
void DataDispatcher::ResetTime()
{
    m_TimeSupervisor.ResetAll();
    m_DataParser.Flush();
    SPL_SYS::CAutoLock lock(&m_Lock);
    for (DataDispatcherCallback* sink : m_Sinks)
        sink->SetStopped(false);
}

void DataDispatcher::RebaseTime()
{
    // Has to come first, as its ResetAll would otherwise run after the new bases are set.
    ResetTime();
    if (m_pRoot == nullptr)
        return;
    std::vector<SRStream*> streams;
    m_pRoot->GetStreams(streams);
    for (SRStream* stream : streams)
    {
        m_TimeSupervisor.SetSynchroBase(stream->m_Key, stream->m_SeekData.m_rtBasePTS, stream->m_SeekData.m_rtBaseTime);
        // Puts the first-sample deliverer back to its start, so the first delivery after the
        // rebase is prepared like that of a new stream. Not every record has one.
        if (DataDelivererBase* deliverer = stream->GetDeliverer())
            deliverer->Reset();
    }
}

std::vector<DataDispatcherCallback*> DataDispatcher::GetSinks() const
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    // The caller gets a copy of the list, which it can walk without the lock, but the sinks still
    // belong to the dispatcher: Reset and DeleteCallback leave such pointers dangling.
    return m_Sinks;
}
} // namespace DMX
