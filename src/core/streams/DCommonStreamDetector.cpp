/*
 * Turns the kind decided for a stream into a display name, a request to the factory and a stream
 * object. CreateStream has the base class finish detection, and the hook for the decided kind
 * fills a Creation record, directly or through MakeDTS or MakeSimple. All the hooks end in Make,
 * the single place where the name is built, the factory asked and a new object handed to the
 * owner.
 */
#include "core/streams/DCommonStreamDetector.h"

#include <cwchar>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>

#include "containers/detect/DetectPrivatePS.h"
#include "containers/ps/PSProgramStream.h"
#include "containers/pva/PVAStream.h"
#include "containers/ss/SSSystemStream.h"
#include "core/IDataDispatcherCallback.h"
#include "core/IStreamInfo.h"
#include "core/StreamCreateInfo.h"
#include "core/streams/DPSPESStream.h"
#include "core/streams/DSSESStream.h"
#include "core/streams/DStreamAAC.h"
#include "core/streams/DStreamAACLATM.h"
#include "core/streams/DStreamAC3.h"
#include "core/streams/DStreamAES.h"
#include "core/streams/DStreamEPVA.h"
#include "core/streams/DStreamH264.h"
#include "core/streams/DStreamLPCM.h"
#include "core/streams/DStreamVES.h"
#include "platform/HResult.h"
#include "streamlib/Logging.h"
#include "streamlib/StreamDescriptorSimple.h"
#include "streamlib/formats/lpcm/LPCMHdr.h"

namespace DMX
{
namespace
{
// Descriptor types of the streams whose descriptors are made from a transport PID's PMT entry.
constexpr UINT32 DESCRIPTOR_TELETEXT = 2;
constexpr UINT32 DESCRIPTOR_SUBTITLE = 3;
constexpr UINT32 DESCRIPTOR_PGS = 5;
// DVD-Video: the sub-stream id and the 6-byte LPCM header before LPCM samples; the sub-stream id before a
// sub-picture.
constexpr UINT32 LPCM_SUB_STREAM_HEADER = 1 + SPL_LPCM::LPCMHdr::HEADER_SIZE;
constexpr UINT32 SUBPICTURE_SUB_STREAM_HEADER = 1;
} // namespace

// The answer is true whether or not a hook ran or the factory accepted, so it does not tell the
// caller that a stream exists.
template <class Program, class PES, class DPES> bool DCommonStreamDetector<Program, PES, DPES>::CreateStream()
{
    this->Detect(true);
    return true;
}

template <class Program, class PES, class DPES>
void DCommonStreamDetector<Program, PES, DPES>::BuildDisplayName(const wchar_t* base, const SPL::StreamKey& key)
{
    // The identifiers and the language, each short enough for its buffer; the whole cut to the display name's.
    wchar_t ids[64];
    const int program = static_cast<int>(key.m_dwProgram);
    if (key.IsPIDKey())
        std::swprintf(ids, std::size(ids), L" (PID %d @ Prog# %d)", static_cast<int>(key.m_dwPID), program);
    else if (key.m_bSubStreamId != 0)
        std::swprintf(ids, std::size(ids), L" (ID %d/%d @ Prog# %d)", static_cast<int>(key.m_bStreamId),
                      static_cast<int>(key.m_bSubStreamId), program);
    else
        std::swprintf(ids, std::size(ids), L" (ID %d @ Prog# %d)", static_cast<int>(key.m_bStreamId), program);

    // The ISO 639 code of the first subtitling entry, overridden by that of an ISO 639 language descriptor.
    const SPL_TS::TSTablePMTDescriptors& pmt = this->GetPMTDescriptors();
    const BYTE* code = nullptr;
    if (pmt.HasKind(SPL::PMT_DESC_SUBTITLING) && pmt.m_bSubtitlingLength >= 4)
        code = pmt.m_SubtitlingBody;
    // Coming second, this entry wins even when its code begins with a zero byte; the name then
    // shows no language, not the subtitling one.
    if (pmt.HasKind(SPL::PMT_DESC_LANGUAGE) && pmt.m_bLanguageLength >= 4)
        code = pmt.m_LanguageBody;
    wchar_t language[16] = {};
    // The code's bytes taken as Latin-1.
    if (code != nullptr && code[0] != 0)
        std::swprintf(language, std::size(language), L" lang:%lc%lc%lc", static_cast<wint_t>(code[0]),
                      static_cast<wint_t>(code[1]), static_cast<wint_t>(code[2]));

    // The bound n + 1 < 260 keeps one place for the terminator, so at most 259 characters are
    // copied; once the buffer is full, the rest of that part and the parts after it are dropped. A
    // null base counts as empty.
    size_t n = 0;
    for (const wchar_t* part : {base != nullptr ? base : L"", static_cast<const wchar_t*>(ids),
                                static_cast<const wchar_t*>(language)})
        for (; *part != L'\0' && n + 1 < DISPLAY_NAME_SIZE; ++part)
            m_szDisplayName[n++] = *part;
    m_szDisplayName[n] = L'\0';
}

template <class Program, class PES, class DPES>
template <class Stream>
void DCommonStreamDetector<Program, PES, DPES>::Make(const Creation& c)
{
    // The name is built before the factory is looked at, so GetDisplayName answers the latest one
    // even for a stream that was refused or never asked for.
    BuildDisplayName(c.base, c.key);
    if (m_pFactory == nullptr)
        return;
    StreamCreateInfo info;
    info.m_dwPayloadOffset = c.payloadOffset;
    info.m_bNoSync = c.noSync;
    info.m_bDetected = 1;
    info.m_dwMediaKind = c.mediaKind;
    // The sink comes first because the stream's constructor takes it; a null answer is a refusal
    // and ends here with no stream object built.
    IDataDispatcherCallback* sink = m_pFactory->CreateStream(m_szDisplayName, c.key, c.descriptor, info);
    if (sink == nullptr)
        return;
    try
    {
        auto stream = std::make_unique<Stream>(c.key, c.descriptor, sink, c.payloadOffset);
        // release gives up the pointer before the call is entered, so the unique_ptr no longer
        // deletes the object and the owner has to take it over.
        this->GetOwner()->OnStreamDetected(stream.release());
    }
    catch (const std::bad_alloc&)
    {
        // The parse goes on without this stream.
        SPL_LOG_FAILED(E_OUTOFMEMORY);
    }
}

template <class Program, class PES, class DPES>
void DCommonStreamDetector<Program, PES, DPES>::OnVideo(SPL_VES::VESStreamDetector& d)
{
    // The zeros are the payload offset and noSync: the payload is passed on from its first byte.
    Make<STREAMS::DStreamVES<DPES>>({L"Video", Own(), &d, 0, 0, E_VIDEO});
}

template <class Program, class PES, class DPES>
void DCommonStreamDetector<Program, PES, DPES>::OnAudio(SPL_AES::AESStreamDescriptor& d)
{
    Make<STREAMS::DStreamAES<DPES>>({L"Audio", Own(), &d, 0, 0, E_AUDIO});
}

template <class Program, class PES, class DPES>
void DCommonStreamDetector<Program, PES, DPES>::OnAAC(SPL_AAC::AACStreamDescriptor& d)
{
    const Creation c{L"AAC", Own(), &d, 0, 0, E_AUDIO};
    if (d.IsLATM())
        Make<STREAMS::DStreamAACLATM<DPES>>(c);
    else
        Make<STREAMS::DStreamAAC<DPES>>(c);
}

template <class Program, class PES, class DPES>
void DCommonStreamDetector<Program, PES, DPES>::OnAES3(SPL_AES3::AES3StreamDescriptor& d)
{
    // The carrier class itself serves as the stream object, with no format-specific class over it;
    // MPEG-4, VC-1, HEVC and the E_OTHER streams are made the same way.
    Make<DPES>({L"AES3", Own(), &d, 0, 0, E_AUDIO});
}

// A private_stream_1 detector serves every sub-stream: each is named by its own key.
template <class Program, class PES, class DPES>
void DCommonStreamDetector<Program, PES, DPES>::OnAC3(SPL_AC3::AC3StreamDescriptor& d, const SPL::StreamKey& key)
{
    Make<STREAMS::DStreamAC3<DPES>>({L"AC3", key, &d, SPL::DetectPrivatePS::AUDIO_HEADER_LENGTH, 0, E_AUDIO});
}

template <class Program, class PES, class DPES>
void DCommonStreamDetector<Program, PES, DPES>::OnTrueHD(SPL_AC3::AC3StreamDescriptor& d)
{
    // The hook provides for descriptors of other kinds than TrueHD: those are named AC3, and both
    // go to the same stream class.
    const wchar_t* base = d.GetStreamKind() == SPL_AC3::AC3StreamDescriptor::kKindTrueHD ? L"TrueHD" : L"AC3";
    Make<STREAMS::DStreamAC3<DPES>>({base, Own(), &d, 0, 0, E_AUDIO});
}

template <class Program, class PES, class DPES>
void DCommonStreamDetector<Program, PES, DPES>::MakeDTS(SPL_DTS::DTSStreamDescriptor& d, const SPL::StreamKey& key,
                                                        UINT32 payloadOffset)
{
    // DTS is carried as AC-3 is.
    Make<STREAMS::DStreamAC3<DPES>>({d.IsDTSHD() ? L"DTS HD" : L"DTS", key, &d, payloadOffset, 0, E_AUDIO});
}

template <class Program, class PES, class DPES>
void DCommonStreamDetector<Program, PES, DPES>::OnDTS(SPL_DTS::DTSStreamDescriptor& d, const SPL::StreamKey& key)
{
    // Under a PID key the frames begin the payload, so 0 bytes are left out; under a stream id key
    // the audio sub-stream header stands before them and its length is the offset.
    MakeDTS(d, key, key.IsPIDKey() ? 0 : SPL::DetectPrivatePS::AUDIO_HEADER_LENGTH);
}

// Frames that begin the payload without a sub-stream header: nothing to leave out.
template <class Program, class PES, class DPES>
void DCommonStreamDetector<Program, PES, DPES>::OnDTSOwnKey(SPL_DTS::DTSStreamDescriptor& d)
{
    MakeDTS(d, Own(), 0);
}

template <class Program, class PES, class DPES>
void DCommonStreamDetector<Program, PES, DPES>::OnLPCM(SPL_LPCM::LPCMStreamDescriptor& d, const SPL::StreamKey& key)
{
    // The offset is 1 + 6 = 7 bytes, the sub-stream id and the LPCM header, so that the samples
    // come first.
    Make<STREAMS::DStreamLPCM<DPES>>({L"LPCM", key, &d, LPCM_SUB_STREAM_HEADER, 0, E_AUDIO});
}

template <class Program, class PES, class DPES>
void DCommonStreamDetector<Program, PES, DPES>::OnLPCMHeader(SPL_LPCM::LPCMStreamDescriptor& d, UINT32 headerLength)
{
    Make<STREAMS::DStreamLPCM<DPES>>({L"LPCM", Own(), &d, headerLength, 0, E_AUDIO});
}

template <class Program, class PES, class DPES>
void DCommonStreamDetector<Program, PES, DPES>::OnH264(SPL_H264::H264StreamDescriptor& d)
{
    Make<STREAMS::DStreamH264<DPES>>({L"H264", Own(), &d, 0, 0, E_VIDEO});
}

template <class Program, class PES, class DPES>
void DCommonStreamDetector<Program, PES, DPES>::OnMPEG4(SPL_MPEG4::MPEG4StreamDescriptor& d)
{
    Make<DPES>({L"MPEG4", Own(), &d, 0, 0, E_VIDEO});
}

template <class Program, class PES, class DPES>
void DCommonStreamDetector<Program, PES, DPES>::OnVC1(SPL_VC1::VC1StreamDescriptor& d)
{
    Make<DPES>({L"VC1", Own(), &d, 0, 0, E_VIDEO});
}

template <class Program, class PES, class DPES>
void DCommonStreamDetector<Program, PES, DPES>::OnSubpicture(SPL_SUBP::SUBPStreamDescriptor& d,
                                                             const SPL::StreamKey& key)
{
    // The last 1 is noSync: it goes together with E_OTHER and a name starting with a tilde, here
    // as for subtitles, teletext, splice info and PGS.
    Make<DPES>({L"~Subpicture", key, &d, SUBPICTURE_SUB_STREAM_HEADER, 1, E_OTHER});
}

template <class Program, class PES, class DPES>
void DCommonStreamDetector<Program, PES, DPES>::OnHEVC(SPL_HEVC::HEVCDescriptor& d)
{
    Make<DPES>({L"HEVC", Own(), &d, 0, 0, E_VIDEO});
}

template <class Program, class PES, class DPES>
void DCommonStreamDetector<Program, PES, DPES>::MakeSimple(const wchar_t* base, UINT32 type, bool withLoop)
{
    // Make catches bad_alloc only around the stream object, so building and filling the descriptor
    // needs a try of its own.
    try
    {
        SPL::StreamDescriptorSimple d(type);
        const std::vector<BYTE>& loop = this->GetPMTDescriptors().GetRaw();
        // An empty loop leaves the descriptor with its type alone, as withLoop false does.
        if (withLoop && !loop.empty())
            d.SetData(loop.data(), static_cast<UINT32>(loop.size()));
        // Make gets the address of a local: the descriptor lives only until this function's try
        // block ends.
        Make<DPES>({base, Own(), &d, 0, 1, E_OTHER});
    }
    catch (const std::bad_alloc&)
    {
        SPL_LOG_FAILED(E_OUTOFMEMORY);
    }
}

template <class Program, class PES, class DPES> void DCommonStreamDetector<Program, PES, DPES>::OnSubtitle()
{
    MakeSimple(L"~Subtitle", DESCRIPTOR_SUBTITLE, true);
}

template <class Program, class PES, class DPES> void DCommonStreamDetector<Program, PES, DPES>::OnTeletext()
{
    MakeSimple(L"~Teletext", DESCRIPTOR_TELETEXT, true);
}

template <class Program, class PES, class DPES> void DCommonStreamDetector<Program, PES, DPES>::OnSpliceInfo()
{
    const SPL::BaseStreamDescriptor d;
    Make<DPES>({L"~Splice info", Own(), &d, 0, 1, E_OTHER});
}

template <class Program, class PES, class DPES> void DCommonStreamDetector<Program, PES, DPES>::OnPGS()
{
    MakeSimple(L"~PGS", DESCRIPTOR_PGS, false);
}

// The members are defined in this source only, so these three lines produce the code that the
// extern template declarations in the header refer to. A detector for a further container needs a
// line in both places, or its members stay unresolved at link time.
template class DCommonStreamDetector<SPL_PS::PSProgramStream, SPL_PS::PSPESStream, STREAMS::DPSPESStream>;
template class DCommonStreamDetector<SPL_SS::SSSystemStream, SPL_SS::SSESStream, STREAMS::DSSESStream>;
template class DCommonStreamDetector<SPL_PVA::PVAStream, SPL_PVA::PVAEStream, STREAMS::DStreamEPVA>;
} // namespace DMX
