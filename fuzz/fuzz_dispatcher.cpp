// Input: a settings byte (media-time mode, subpicture support, the PTS jump threshold), then records of an
// operation byte, a stream byte, a 16-bit length, a 64-bit position, a 64-bit time and, for a unit, its bytes.
// The streams are real records of every kind the dispatcher makes, two programs of them, and a sink of an output
// of the application's own. Operations: a unit to the stream's sink (unit start, PTS, calculated time and
// discontinuity from the operation's bits), the seek start with its offset, the stop time, a delivery-list entry,
// a time reset, a rebase on the stream's base, a reset of the seek data, the output's connection and its answer.
// Each unit lies in a buffer of its own exact size: every sample must lie inside it or, with the copy flag, be the
// stored sequence header.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "AcceptAll.h"
#include "CheckingOutput.h"
#include "containers/templates/SUBPStreamDescriptor.h"
#include "core/DataDispatcher.h"
#include "core/DataDispatcherCallback.h"
#include "core/IDemuxerPullCallback.h"
#include "core/SRRoot.h"
#include "core/SRStream.h"
#include "streamlib/formats/aac/AACStreamDescriptor.h"
#include "streamlib/formats/ac3/AC3StreamDescriptor.h"
#include "streamlib/formats/aes3/AES3StreamDescriptor.h"
#include "streamlib/formats/h264/H264StreamDescriptor.h"
#include "streamlib/formats/hevc/HEVCDescriptor.h"
#include "streamlib/formats/mpa/AESStreamDescriptor.h"
#include "streamlib/formats/mpv/VESStreamDetector.h"

namespace
{
using Output = fuzz::CheckingOutput;

using Filter = fuzz::AcceptAll<Output>;

struct Stream
{
    DMX::IDataDispatcherCallback* pSink = nullptr;
    DMX::SRStream* pRecord = nullptr;
    Output* pOutput = nullptr;
    SPL::StreamKey key;
};

constexpr size_t kHead = 1 + 1 + 2 + 8 + 8;
constexpr size_t kMaxListEntries = 4096;

LONGLONG Read64(const uint8_t* p)
{
    LONGLONG v = 0;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// The time just before t, wrapping at the least time: the input's times take every 64-bit value.
LONGLONG Before(LONGLONG t)
{
    return static_cast<LONGLONG>(static_cast<uint64_t>(t) - 1U);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 0x100000)
        return 0;
    DMX::DemuxerSettings settings;
    settings.m_dwMediaTimeMode = data[0] & 1;
    settings.m_bSubpictureSupport = (data[0] >> 1) & 1;
    const REFERENCE_TIME thresholds[] = {25000000, TIME_NOT_SET, 0, 1, 0x7FFFFFFFFFFFFFFE, -5, 10000000, 100};
    settings.m_rtPtsJumpThreshold = thresholds[(data[0] >> 2) & 7];

    Filter filter;
    DMX::SRRoot root(&settings);
    root.m_bContainer = (data[0] >> 5) & 1;
    DMX::DataDispatcher dispatcher(&settings, &filter, &root, 0);

    // The stored sequence header: the first unit's bytes.
    std::vector<BYTE> header;
    if (size >= 1 + kHead)
    {
        const size_t length = std::min<size_t>(static_cast<size_t>(data[3] | (data[4] << 8)), size - 1 - kHead);
        header.assign(data + 1 + kHead, data + 1 + kHead + length);
    }
    SPL_VES::VESStreamDetector ves;
    ves.SetData(header.data(), static_cast<UINT32>(header.size()));
    ves.SetDetected(true);
    SPL_AAC::AACStreamDescriptor latm;
    latm.m_bLATM = 1;
    const SPL_H264::H264StreamDescriptor h264;
    const SPL_HEVC::HEVCDescriptor hevc;
    const SPL_AES::AESStreamDescriptor mpa;
    const SPL_AAC::AACStreamDescriptor aac;
    const SPL_AC3::AC3StreamDescriptor ac3;
    const SPL_AES3::AES3StreamDescriptor aes3;
    const SPL_SUBP::SUBPStreamDescriptor subpicture;
    const SPL::BaseStreamDescriptor* descriptors[] = {&ves, &mpa,  &h264, &aac,        &hevc,
                                                      &ac3, &latm, &aes3, &subpicture, nullptr};

    std::vector<Stream> streams;
    for (size_t i = 0; i < sizeof(descriptors) / sizeof(descriptors[0]); ++i)
    {
        Stream s;
        s.key = SPL::StreamKey(i < 5 ? 1 : 2, 0, 0, static_cast<UINT32>(0x100 + i), 1);
        DMX::StreamCreateInfo info;
        info.m_dwMediaKind = i % 2 == 0 ? DMX::E_VIDEO : DMX::E_AUDIO;
        info.m_bNoSync = i >= 8 ? 1 : 0;
        s.pSink = dispatcher.CreateStream(L"stream", s.key, descriptors[i], info);
        if (s.pSink == nullptr)
            continue;
        s.pRecord = root.FindStream(s.key);
        s.pOutput = filter.m_Outputs.back().get();
        streams.push_back(s);
    }
    Output mapped;
    Stream app;
    app.key = SPL::StreamKey(SPL::PROGRAM_NONE, 0, 0, 0x100, 1);
    app.pSink = dispatcher.CreateCallback(app.key, &mapped);
    app.pOutput = &mapped;
    streams.push_back(app);
    for (Stream& s : streams)
        s.pOutput->m_Header = header;

    for (size_t at = 1; at + kHead <= size;)
    {
        const uint8_t op = data[at];
        Stream& s = streams[data[at + 1] % streams.size()];
        const LONGLONG position = Read64(data + at + 4);
        const LONGLONG time = Read64(data + at + 12);
        const size_t length =
            (op & 7) == 0 ? std::min<size_t>(static_cast<size_t>(data[at + 2] | (data[at + 3] << 8)), size - at - kHead)
                          : 0;
        const std::vector<BYTE> chunk(data + at + kHead, data + at + kHead + length);
        at += kHead + length;
        DMX::SRSeekData* seek = s.pRecord != nullptr ? &s.pRecord->m_SeekData : nullptr;
        switch (op & 7)
        {
        case 0:
            s.pOutput->m_pChunk = chunk.data();
            s.pOutput->m_dwChunk = static_cast<UINT32>(chunk.size());
            s.pSink->OnData(s.key, position, chunk.empty() ? nullptr : chunk.data(), static_cast<UINT32>(chunk.size()),
                            (op >> 3) & 1, (op & 0x10) != 0 ? TIME_NOT_SET : time,
                            (op & 0x20) != 0 ? Before(time) : TIME_NOT_SET, (op >> 6) & 1,
                            (op & 0x10) != 0 ? TIME_NOT_SET : time & 0x1FFFFFFFF);
            break;
        case 1:
            if (seek != nullptr)
            {
                seek->m_llSeekStart = position;
                seek->m_llStartOffset = (op & 8) != 0 ? TIME_NOT_SET : time;
            }
            break;
        case 2:
            if (seek != nullptr)
                seek->m_rtStop = time;
            break;
        case 3:
            if (seek != nullptr && seek->m_DeliveryList.size() < kMaxListEntries)
            {
                SPL::PairTimePosition entry;
                entry.m_rtTime = time;
                entry.m_llPosition = position;
                seek->m_DeliveryList.push_back(entry);
            }
            break;
        case 4:
            dispatcher.ResetTime();
            break;
        case 5:
            if (seek != nullptr)
            {
                seek->m_rtBasePTS = position;
                seek->m_rtBaseTime = time;
            }
            dispatcher.RebaseTime();
            break;
        case 6:
            if (seek != nullptr)
            {
                seek->Reset();
                seek->m_DeliveryList.clear();
            }
            break;
        default:
            s.pOutput->m_bConnected = (op & 8) == 0;
            s.pOutput->m_hrAnswer = (op & 0x10) != 0 ? E_FAIL : (op & 0x20) != 0 ? S_FALSE : S_OK;
            if ((op & 0x40) != 0)
            {
                dispatcher.QuerySinks();
                dispatcher.EndOfStream();
            }
            break;
        }
    }
    return 0;
}
