// The demultiplexer's core run over a file as the filter runs it, as far as the core stands: the filter's side
// (the callback that makes each stream's output, typed by the media-type builders; the outputs, which print what
// reaches them; the input window), a stand-in for the data parser's set-up and span processing, and between
// them the real stream registry and data dispatcher. The JSON lines it prints (CoreHost.cpp says which) are what
// the "core" format shows.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Dump.h"
#include "core/DataDispatcher.h"
#include "core/DemuxerSettings.h"
#include "core/IDemuxerPullCallback.h"
#include "core/SRRoot.h"
#include "platform/HResult.h"
#include "platform/Types.h"
#include "streamlib/ParserProcessorBase.h"

namespace dump
{
class CoreOutput;

// The input window the core is processing, as the outputs check their samples against it.
struct CoreWindow
{
    // The input's first byte: a sample's position counts from it.
    const BYTE* base = nullptr;
    LONGLONG position = 0;
    UINT32 length = 0;
    // Set by a sample that is not the input's bytes at its position inside the window, unless it is a copy.
    bool misplaced = false;
};

class CoreHost : public DMX::IDemuxerPullCallback
{
public:
    struct Printing
    {
        // One summary line per output in place of its sample lines.
        bool summary = false;
        // Also the notifications the filter takes no action on (4, after every timed sample).
        bool notifyAll = false;
    };

    CoreHost(Output& out, Printing printing, bool streamParser);
    ~CoreHost() override;
    CoreHost(const CoreHost&) = delete;
    CoreHost& operator=(const CoreHost&) = delete;

    // Read live by the core; set before Connect.
    DMX::DemuxerSettings& Settings() { return m_Settings; }

    // A stream-type override (stream_type, replacement) for a transport stream; set before Connect.
    void SetStreamTypeOverride(WORD streamType, WORD replacement) { m_StreamTypeOverrides[streamType] = replacement; }

    // The type code to pass to Connect when the input's container is to be detected.
    static constexpr UINT32 TYPE_DETECT = 0;

    // The set-up of the input as the given type code over the file's bytes, as detection completes it; with
    // TYPE_DETECT the container probes choose over the first 256 KiB (a transport stream and an input without
    // a container are refused). A bare elementary stream: the type's descriptor detected strictly over the
    // bytes detection reads, the parser's consumer configured from it, the stream object's Init (which creates
    // the stream's output). A container (program stream 2, MPEG-1 system stream 1, PVA 5): the initial parse,
    // which creates the outputs of the streams it finds while they take no data. Then the processor reset and
    // the time state reset. VFW_E_UNSUPPORTED_STREAM when the type is not taken (a bare audio type needs the
    // stream parser, which takes nothing else), its descriptor is not detected or the initial parse decides
    // no stream.
    HRESULT Connect(UINT32 type, const BYTE* data, UINT64 size);
    // The file in the filter's input windows: each buffer of nextBuffer() bytes joins the tail the core did not
    // consume; a window of 188 bytes or fewer waits for the next buffer, except the last. Then end of stream.
    // After each window, done(start) with the first byte the core still needs: the samples of the window were
    // delivered and checked, so the bytes before it may leave memory.
    void Run(const BYTE* data, UINT64 size, const std::function<std::uint32_t()>& nextBuffer,
             const std::function<void(UINT64)>& done = {});
    // The type code detection gives the input (MPEG-1 or MPEG-2 video by the sequence extension).
    UINT32 GetTypeCode() const { return m_dwType; }
    // The summary line of every output, in the order they were made.
    void PrintSummaries();
    // Whether a sample came that is not the input's bytes at its position, in the window being processed: the
    // core copies or moves nothing it delivers from the input.
    bool HasMisplacedSample() const { return m_Window.misplaced; }

    // IDemuxerPullCallback
    DMX::IDemuxerPinOutput* CreateStreamOutput(const wchar_t* pszName, const SPL::StreamKey& key,
                                               const SPL::BaseStreamDescriptor* pDescriptor,
                                               UINT32 dwPayloadOffset) override;
    HRESULT SeekInput(REFERENCE_TIME, REFERENCE_TIME, bool) override { return E_NOTIMPL; }
    void Notify(UINT32 dwCode) override;

private:
    // The container probes in the data parser's order over the bytes; TYPE_DETECT when none answers.
    static UINT32 DetectContainer(const BYTE* data, UINT32 size);
    // The initial parse of a container processor P: 64 KiB chunks from the start through ProcessData up to
    // the "Init data length" setting (stopEarly: also once every stream met is decided), then the decision of
    // every stream met; false when none is decided.
    template <class P> bool InitContainer(const BYTE* data, UINT64 size, bool stopEarly);
    // The parse from the input's start again, with the type code the input is taken as.
    HRESULT Start(UINT32 type);
    // The data parser's span processing: the pending skip first, then the processor over the rest of the window
    // at the position of its first byte. Answers the bytes of the window consumed.
    UINT32 ProcessData(LONGLONG position, const BYTE* data, UINT32 length);

    Output& m_Out;
    Printing m_Printing;
    bool m_bStreamParser;
    DMX::DemuxerSettings m_Settings;
    DMX::SRRoot m_Root;
    DMX::DataDispatcher m_Dispatcher;
    std::vector<std::unique_ptr<CoreOutput>> m_Outputs;
    std::unique_ptr<SPL::ParserProcessorBase> m_pProcessor;
    UINT32 m_dwType = 0;
    CoreWindow m_Window;
    // The outputs take no data until the initial parse is over.
    bool m_bOutputsConnected = true;
    // Bytes at the front of the next window that the processor asked to skip beyond the end of the last.
    UINT32 m_dwPendingSkip = 0;
    std::map<WORD, WORD> m_StreamTypeOverrides;
    // Of a transport stream, as the probe found it.
    BYTE m_bPacketSize = 188;
};
} // namespace dump
