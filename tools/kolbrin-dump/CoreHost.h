// The demultiplexer's core run over a file as the filter runs it, as far as the core stands: the filter's side
// (the callback that makes each stream's output, typed by the media-type builders; the outputs, which print what
// reaches them; the input window), a stand-in for the data parser's set-up and span processing, and between
// them the real stream registry and data dispatcher. The JSON lines it prints (CoreHost.cpp says which) are what
// the "core" format shows.
#pragma once

#include <cstdint>
#include <functional>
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

    // The set-up of a bare elementary stream of the given type code over the file's first bytes, as detection
    // completes it: the type's descriptor detected strictly over the bytes detection reads, the parser's
    // consumer configured from it, the stream object's Init (which creates the stream's output), the processor
    // reset and the time state reset. VFW_E_UNSUPPORTED_STREAM when the type is not taken (a bare audio type
    // needs the stream parser, which takes nothing else) or its descriptor is not detected.
    HRESULT Connect(UINT32 type, const BYTE* data, UINT64 size);
    // The file in the filter's input windows: each buffer of nextBuffer() bytes joins the tail the core did not
    // consume; a window of 188 bytes or fewer waits for the next buffer, except the last. Then end of stream.
    void Run(const BYTE* data, UINT64 size, const std::function<std::uint32_t()>& nextBuffer);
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
    // Bytes at the front of the next window that the processor asked to skip beyond the end of the last.
    UINT32 m_dwPendingSkip = 0;
};
} // namespace dump
