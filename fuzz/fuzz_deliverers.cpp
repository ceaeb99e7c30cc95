// Input: the deliverer (MPEG audio, AC-3, ADTS, LATM, MPEG-2 video, AES3) and the media-time mode, then records
// of an operation byte, a 16-bit chunk length, a 64-bit time and the chunk's bytes. Each chunk is handed over in a
// buffer of its own exact size, so that a read past it is caught, and every delivered sample must lie inside the
// chunk or, with the copy flag, be the stored header. Operation bit 0 resets the deliverer first, bit 1 leaves the
// chunk untimed, bit 2 makes the output fail. The first chunk also serves as the video's stored header.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "CheckingOutput.h"
#include "core/DataDilivererAudioAAC.h"
#include "core/DataDilivererAudioAACLATM.h"
#include "core/DataDilivererAudioAC3.h"
#include "core/DataDilivererAudioAES.h"
#include "core/DataDilivererAudioAES3.h"
#include "core/DataDilivererVideoVES.h"

namespace
{
using Output = fuzz::CheckingOutput;

std::unique_ptr<DMX::DataDelivererBase> Make(BYTE kind, const DMX::DemuxerSettings* settings,
                                             const SPL_VES::VESStreamDetector& detector)
{
    switch (kind % 6)
    {
    case 0:
        return std::make_unique<DMX::DataDilivererAudioAES>(settings);
    case 1:
        return std::make_unique<DMX::DataDilivererAudioAC3>(settings);
    case 2:
        return std::make_unique<DMX::DataDilivererAudioAAC>(settings);
    case 3:
        return std::make_unique<DMX::DataDilivererAudioAACLATM>(settings);
    case 4:
        return std::make_unique<DMX::DataDilivererVideoVES>(detector);
    default:
        return std::make_unique<DMX::DataDilivererAudioAES3>();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 0x100000)
        return 0;
    DMX::DemuxerSettings settings;
    settings.m_dwMediaTimeMode = data[1] & 1;
    constexpr size_t kHead = 1 + 2 + 8;
    SPL_VES::VESStreamDetector detector;
    if (size >= 2 + kHead)
    {
        const size_t length = static_cast<size_t>(data[3] | (data[4] << 8));
        detector.SetData(data + 2 + kHead, static_cast<UINT32>(std::min(length, size - 2 - kHead)));
        detector.SetDetected(true);
    }
    std::unique_ptr<DMX::DataDelivererBase> deliverer = Make(data[0], &settings, detector);
    Output out;
    out.m_Header.assign(detector.GetData(), detector.GetData() + detector.GetDataSize());
    // The deliverer keeps its own copy of the header.
    detector.Reset();

    LONGLONG position = 0;
    for (size_t at = 2; at + kHead <= size;)
    {
        const uint8_t op = data[at];
        const size_t length =
            std::min<size_t>(static_cast<size_t>(data[at + 1] | (data[at + 2] << 8)), size - at - kHead);
        LONGLONG time = 0;
        std::memcpy(&time, data + at + 3, sizeof(time));
        const std::vector<BYTE> chunk(data + at + kHead, data + at + kHead + length);
        at += kHead + length;
        if ((op & 1) != 0)
            deliverer->Reset();
        DMX::SampleInfo info;
        info.m_llPosition = position;
        info.m_rtStreamTime = (op & 2) != 0 ? TIME_NOT_SET : time;
        info.m_llMediaTime = settings.m_dwMediaTimeMode != 0 ? time : position;
        out.m_pChunk = chunk.data();
        out.m_dwChunk = static_cast<UINT32>(chunk.size());
        out.m_hrAnswer = (op & 4) != 0 ? E_FAIL : S_OK;
        if (!chunk.empty())
            deliverer->Deliver(&out, chunk.data(), static_cast<UINT32>(chunk.size()), &info);
        position += static_cast<LONGLONG>(length);
    }
    return 0;
}
