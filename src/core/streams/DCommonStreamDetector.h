// The core's stream detector: the library's detector of a stream a container meets for the first time, whose
// hooks, once the stream's kind is decided, name the stream, ask the stream factory for it and, only when the
// factory answers a sink, build the core's stream object of that kind and hand it to the container, which
// routes the stream's packets to it from then on. A stream the factory refuses gets no stream object, and
// nothing of it reaches a sink.
#pragma once

#include "containers/templates/CommonStreamDetector.h"
#include "core/IDataDispatcher.h"
#include "platform/Types.h"
#include "streamlib/BaseStreamDescriptor.h"
#include "streamlib/StreamKey.h"

namespace DMX
{
// Program: the container; PES: its library carrier; DPES: the core carrier, plain or under the templates.
template <class Program, class PES, class DPES>
class DCommonStreamDetector : public SPL::CommonStreamDetector<Program, PES>
{
public:
    // Wide characters of the display name, its terminator included.
    static constexpr UINT32 DISPLAY_NAME_SIZE = 260;

    DCommonStreamDetector(const SPL::StreamKey& key, UINT32 hint, Program* owner, IDataDispatcher* factory)
        : SPL::CommonStreamDetector<Program, PES>(key, owner, hint), m_pFactory(factory)
    {
    }

    // Completes the decision; the hooks make the streams.
    bool CreateStream() override;

    // "<base> (PID p @ Prog# n)" for a PID key, "<base> (ID s/u @ Prog# n)" for a sub-stream,
    // "<base> (ID s @ Prog# n)" otherwise, then " lang:xxx" when the PMT descriptors name a language.
    void BuildDisplayName(const wchar_t* base, const SPL::StreamKey& key);
    const wchar_t* GetDisplayName() const { return m_szDisplayName; }

    void OnVideo(SPL_VES::VESStreamDetector& descriptor) override;
    void OnAudio(SPL_AES::AESStreamDescriptor& descriptor) override;
    void OnAAC(SPL_AAC::AACStreamDescriptor& descriptor) override;
    void OnAES3(SPL_AES3::AES3StreamDescriptor& descriptor) override;
    void OnAC3(SPL_AC3::AC3StreamDescriptor& descriptor, const SPL::StreamKey& key) override;
    void OnTrueHD(SPL_AC3::AC3StreamDescriptor& descriptor) override;
    void OnDTS(SPL_DTS::DTSStreamDescriptor& descriptor, const SPL::StreamKey& key) override;
    void OnDTSOwnKey(SPL_DTS::DTSStreamDescriptor& descriptor) override;
    void OnLPCM(SPL_LPCM::LPCMStreamDescriptor& descriptor, const SPL::StreamKey& key) override;
    void OnLPCMHeader(SPL_LPCM::LPCMStreamDescriptor& descriptor, UINT32 headerLength) override;
    void OnH264(SPL_H264::H264StreamDescriptor& descriptor) override;
    void OnMPEG4(SPL_MPEG4::MPEG4StreamDescriptor& descriptor) override;
    void OnVC1(SPL_VC1::VC1StreamDescriptor& descriptor) override;
    void OnSubpicture(SPL_SUBP::SUBPStreamDescriptor& descriptor, const SPL::StreamKey& key) override;
    void OnHEVC(SPL_HEVC::HEVCDescriptor& descriptor) override;
    void OnSubtitle() override;
    void OnTeletext() override;
    void OnSpliceInfo() override;
    void OnPGS() override;

private:
    struct Creation
    {
        const wchar_t* base;
        // The key of the stream, which its name shows.
        SPL::StreamKey key;
        const SPL::BaseStreamDescriptor* descriptor;
        UINT32 payloadOffset;
        BYTE noSync;
        UINT32 mediaKind;
    };
    // The stream of type Stream when the factory gives a sink for it. A stream object that cannot be made is
    // logged and left out; the sink stays without a producer.
    template <class Stream> void Make(const Creation& c);
    // DTS under a key: past a sub-stream header of a program stream's private_stream_1, else from the first byte.
    void MakeDTS(SPL_DTS::DTSStreamDescriptor& descriptor, const SPL::StreamKey& key, UINT32 payloadOffset);
    // The streams of a transport PID whose descriptor is made here (subtitles, teletext, PGS): type with the
    // PID's descriptor loop as configuration bytes when withLoop is set.
    void MakeSimple(const wchar_t* base, UINT32 type, bool withLoop);
    const SPL::StreamKey& Own() const { return this->GetStreamKey(); }

    IDataDispatcher* m_pFactory;
    wchar_t m_szDisplayName[DISPLAY_NAME_SIZE] = {};
};
} // namespace DMX

namespace SPL_PS
{
class PSProgramStream;
}
namespace SPL_SS
{
class SSSystemStream;
}
namespace SPL_PVA
{
class PVAStream;
}
namespace DMX::STREAMS
{
class DPSPESStream;
class DSSESStream;
class DStreamEPVA;
} // namespace DMX::STREAMS

namespace DMX
{
using DPSStreamDetector = DCommonStreamDetector<SPL_PS::PSProgramStream, SPL_PS::PSPESStream, STREAMS::DPSPESStream>;
using DSSStreamDetector = DCommonStreamDetector<SPL_SS::SSSystemStream, SPL_SS::SSESStream, STREAMS::DSSESStream>;
using DPVAStreamDetector = DCommonStreamDetector<SPL_PVA::PVAStream, SPL_PVA::PVAEStream, STREAMS::DStreamEPVA>;
extern template class DCommonStreamDetector<SPL_PS::PSProgramStream, SPL_PS::PSPESStream, STREAMS::DPSPESStream>;
extern template class DCommonStreamDetector<SPL_SS::SSSystemStream, SPL_SS::SSESStream, STREAMS::DSSESStream>;
extern template class DCommonStreamDetector<SPL_PVA::PVAStream, SPL_PVA::PVAEStream, STREAMS::DStreamEPVA>;
} // namespace DMX
