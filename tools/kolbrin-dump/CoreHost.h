// The demultiplexer's core run over a file as the filter runs it: the filter's side (the reader over the file,
// the callback that makes each stream's output, typed by the media-type builders; the outputs, which print what
// reaches them; the input windows) around the core's stream registry and data dispatcher, whose data parser
// detects the input and runs its initial parse. The JSON lines it prints (CoreHost.cpp says which) are what the
// "core" format shows; the formats that only show what detection found take the offers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Dump.h"
#include "PullDriver.h"
#include "core/DataParser.h"
#include "core/Demuxer.h"
#include "core/DemuxerSettings.h"
#include "core/IDemuxerPullCallback.h"
#include "filter/InputStreamReader.h"
#include "platform/HResult.h"
#include "platform/Types.h"
#include "streamlib/StreamKey.h"

namespace dump
{
class CoreOutput;

// An HRESULT as the lines write it: "0x80004005".
std::string HexText(HRESULT hr);

class CoreHost : public DMX::IDemuxerPullCallback
{
public:
    struct Printing
    {
        // One summary line per output in place of its sample lines.
        bool summary = false;
        // Also the notifications the filter takes no action on (4, after every timed sample).
        bool notifyAll = false;
        // No line at all: for the formats that show only what detection found (the offers, through the hook).
        bool quiet = false;
    };
    // Sees every stream the core offers, as the filter is asked for its output.
    using OfferHook = std::function<void(const wchar_t* name, const SPL::StreamKey& key,
                                         const SPL::BaseStreamDescriptor* descriptor, UINT32 payloadOffset)>;

    CoreHost(Output& out, Printing printing, bool streamParser);
    ~CoreHost() override;
    CoreHost(const CoreHost&) = delete;
    CoreHost& operator=(const CoreHost&) = delete;

    // Read live by the core; set before Connect.
    DMX::DemuxerSettings& Settings() { return m_Settings; }
    // A stream-type override (stream_type, replacement) for a transport stream; set before Connect.
    void SetStreamTypeOverride(WORD streamType, WORD replacement);
    void SetOfferHook(OfferHook hook) { m_OnOffer = std::move(hook); }
    // Called at every call the core makes of the reader: between the steps of the initial parse.
    void SetReaderWatch(std::function<void()> watch) { m_OnReaderCall = std::move(watch); }

    // The connection of the filter's input to the file at path, as the core completes it: the MXF check (an MXF
    // file is refused with E_FAIL), then detection and the initial parse through the filter's reader, which make
    // the outputs of the streams found while no sample leaves; then the time state reset, as the filter pauses.
    // S_OK, or the code of the refusal. The lines of the connection are held until the input is accepted.
    HRESULT Connect(const std::string& path);
    // The connected input is taken: the held lines are printed, and the lines to come as they come.
    void Accept();
    // The input accepted, then the file in the filter's input windows: each buffer of nextBuffer() bytes joins the tail
    // the core did not consume; a window of 188 bytes or fewer waits for the next buffer. At the end of the file what
    // is left, of any length, is the core's end of data; then end of stream. After each window, done(start) with the
    // first byte the core still needs: the samples of the window were delivered and checked, so the bytes before it may
    // leave memory. After CheckPlayBackward, {"info": ...} with the core's figures and its answer.
    void Run(const BYTE* data, UINT64 size, const std::function<std::uint32_t()>& nextBuffer,
             const std::function<void(UINT64)>& done = {});

    // A mapping made after connecting, onto an output of its own named as written ("map-pid 0x100:1").
    struct Mapping
    {
        std::string name;
        bool pid = true;
        // PID, content, stream code; or stream_id, code, sub-stream filter value, data offset.
        UINT32 values[4] = {};
    };
    // What a run does besides its windows: the mappings, each answered by {"map": NAME, "hr": CODE}; every
    // successful one unmapped before the first window at or past unmapAt ({"unmap": NAME, "pos": P, "hr": CODE});
    // at resetAt the time reset, the tail dropped and reading on from there ({"reset": P}).
    struct Extras
    {
        std::vector<Mapping> mappings;
        UINT64 unmapAt = PullDriver::NO_RESET;
        UINT64 resetAt = PullDriver::NO_RESET;
    };
    void SetExtras(Extras extras) { m_Extras = std::move(extras); }
    // The type code detection gave the input.
    UINT32 GetTypeCode();
    // The stream type the core answers the filter (GetInfo 2): the type code while connected, 0 after Stop.
    UINT32 GetStreamType();
    // The core stopped as the filter stops it; then {"stop": N}, the stream type it answers after.
    void Stop();
    DMX::DataParser& GetDataParser() { return m_pDemuxer->GetDispatcher().GetDataParser(); }
    // The summary line of every output, in the order they were made.
    void PrintSummaries();
    // Whether a sample came that is not the input's bytes at its position, in the window being processed: the
    // core copies or moves nothing it delivers from the input.
    bool HasMisplacedSample() const { return m_pDriver != nullptr && m_pDriver->Failed(); }

    // IDemuxerPullCallback
    DMX::IDemuxerPinOutput* CreateStreamOutput(const wchar_t* pszName, const SPL::StreamKey& key,
                                               const SPL::BaseStreamDescriptor* pDescriptor,
                                               UINT32 dwPayloadOffset) override;
    HRESULT SeekInput(REFERENCE_TIME, REFERENCE_TIME, bool) override { return E_NOTIMPL; }
    void Notify(UINT32 dwCode) override;

private:
    // A line, held until the input is accepted: a refused input prints nothing.
    void Line(const Fields& fields);

    Output& m_Out;
    Printing m_Printing;
    DMX::DemuxerSettings m_Settings;
    // The core, driven as the filter drives it; the driver holds it.
    DMX::Demuxer* m_pDemuxer;
    std::unique_ptr<PullDriver> m_pDriver;
    DMX::InputStreamReader m_Reader;
    std::vector<std::unique_ptr<CoreOutput>> m_Outputs;
    OfferHook m_OnOffer;
    std::function<void()> m_OnReaderCall;
    // The filter's reader as the core reads it, with the watch on every call.
    std::unique_ptr<DMX::IInputStreamReader> m_pWatchedReader;
    bool m_bConnected = false;
    std::vector<Fields> m_Held;
    Extras m_Extras;
};
} // namespace dump
