// Input: a byte choosing the format, then the bytes its detector looks at. A detected descriptor (and the same
// descriptor undetected) goes through the media-type builders; every wave-format block must say its own size.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "containers/mediatype/MakeMediaType.h"
#include "containers/templates/SUBPStreamDescriptor.h"
#include "platform/FormatStructs.h"
#include "platform/MediaGuids.h"
#include "streamlib/formats/aac/AACStreamDescriptor.h"
#include "streamlib/formats/ac3/AC3StreamDescriptor.h"
#include "streamlib/formats/aes3/AES3StreamDescriptor.h"
#include "streamlib/formats/dts/DTSStreamDescriptor.h"
#include "streamlib/formats/h263/H263StreamDescriptor.h"
#include "streamlib/formats/h264/H264StreamDescriptor.h"
#include "streamlib/formats/hevc/HEVCDescriptor.h"
#include "streamlib/formats/lpcm/LPCMStreamDescriptor.h"
#include "streamlib/formats/mpa/AESStreamDescriptor.h"
#include "streamlib/formats/mpeg4/MPEG4StreamDescriptor.h"
#include "streamlib/formats/mpv/VESStreamDetector.h"
#include "streamlib/formats/vc1/VC1StreamDescriptor.h"

namespace
{
// Receives each media type the builders offer and traps on a wave format whose sizes disagree, so
// a bad block stops the run at the builder call that made it. It holds no state, so one handler
// serves both calls.
class CheckedHandler : public DMX::IMediaTypeHandler
{
public:
    HRESULT AddMediaType(AM_MEDIA_TYPE& mt) override
    {
        // The length test comes first because cbSize may be read only when the block holds a whole
        // WAVEFORMATEX. With that struct at 18 bytes, a cbSize of 22 passes only with a cbFormat
        // of 40. Other format types pass unchecked.
        if (mt.formattype == FORMAT_WaveFormatEx &&
            (mt.cbFormat < sizeof(WAVEFORMATEX) ||
             sizeof(WAVEFORMATEX) + reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat)->cbSize != mt.cbFormat))
            __builtin_trap();
        return S_OK;
    }
};

// The results of the detectors are ignored: a descriptor comes back even when nothing was found,
// so the caller never gets null and can test the undetected state too.
std::unique_ptr<SPL::BaseStreamDescriptor> Detect(std::uint8_t kind, const BYTE* data, UINT32 size)
{
    // The remainder picks the format while bits 7 and 6 of the same byte serve as options. 7 and
    // 150 (0x96) both give case 7, but only 150 has bit 7 set and takes the LATM path.
    switch (kind % 13)
    {
    case 0:
    {
        auto d = std::make_unique<SPL_VES::VESStreamDetector>();
        d->Detect(data, size);
        return d;
    }
    case 1:
    {
        auto d = std::make_unique<SPL_H264::H264StreamDescriptor>();
        d->Detect(data, size, true, kind & 0x80);
        return d;
    }
    case 2:
    {
        auto d = std::make_unique<SPL_MPEG4::MPEG4StreamDescriptor>();
        d->Detect(data, size, kind & 0x80);
        return d;
    }
    case 3:
    {
        auto d = std::make_unique<SPL_VC1::VC1StreamDescriptor>();
        d->Detect(data, size);
        return d;
    }
    case 4:
    {
        auto d = std::make_unique<SPL_H263::H263StreamDescriptor>();
        d->Detect(data, size);
        return d;
    }
    case 5:
    {
        auto d = std::make_unique<SPL_HEVC::HEVCDescriptor>();
        d->Detect(data, size);
        return d;
    }
    case 6:
    {
        auto d = std::make_unique<SPL_AES::AESStreamDescriptor>();
        d->Detect(data, size, kind & 0x80);
        return d;
    }
    case 7:
    {
        auto d = std::make_unique<SPL_AAC::AACStreamDescriptor>();
        if (kind & 0x80)
            d->DetectLATM(data, size, true);
        else
            d->Detect(data, size, true);
        return d;
    }
    case 8:
    {
        auto d = std::make_unique<SPL_AC3::AC3StreamDescriptor>();
        d->Detect(data, size, kind & 0x80);
        return d;
    }
    case 9:
    {
        auto d = std::make_unique<SPL_DTS::DTSStreamDescriptor>();
        d->Detect(data, size, kind & 0x80);
        d->SetDTSHD(kind & 0x40);
        return d;
    }
    case 10:
    {
        auto d = std::make_unique<SPL_AES3::AES3StreamDescriptor>();
        d->Detect(data, size, true);
        // Runs on the same object, so it starts from whatever state the first call left.
        d->Detect(data, size, true);
        return d;
    }
    case 11:
    {
        auto d = std::make_unique<SPL_SUBP::SUBPStreamDescriptor>();
        d->Detect(data, size, true);
        return d;
    }
    default:
    {
        auto d = std::make_unique<SPL_LPCM::LPCMStreamDescriptor>();
        d->m_Hdr.Read(data, size);
        // Without this guard size - 6 would wrap for shorter data: 5 would become 4294967295.
        if (size > 6)
            d->m_HDMVHdr.Read(data + 6, size - 6);
        return d;
    }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The selector byte must exist; an input of just that byte goes on with size 0.
    if (size < 1)
        return 0;
    const auto descriptor = Detect(data[0], data + 1, static_cast<UINT32>(size - 1));
    CheckedHandler handler;
    SPL::MakeMediaType(&handler, descriptor.get());
    // Only the flag is flipped, the parsed fields stay. After a failed detection the second call
    // therefore builds from a descriptor marked detected whose fields no successful detection has
    // filled.
    descriptor->SetDetected(!descriptor->IsDetected());
    SPL::MakeMediaType(&handler, descriptor.get());
    return 0;
}
