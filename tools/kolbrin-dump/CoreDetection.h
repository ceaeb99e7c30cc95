// What the formats that show detection ("demux", "detect --pid", "mediatypes") take from the core: the file
// connected as the demultiplexer connects it (every output the core asks for given, "Subpicture support" on),
// each stream as the core offers it with the core's detector that decided it, and a scan parser tree of the
// detected type over the library's classes, seeded with the streams found, for the units.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "CoreHost.h"
#include "Dump.h"
#include "containers/detect/DetectPrivatePS.h"
#include "containers/detect/DetectStreams.h"
#include "platform/HResult.h"
#include "platform/Types.h"
#include "streamlib/BaseStreamDescriptor.h"
#include "streamlib/ParserProcessorBase.h"
#include "streamlib/StreamKey.h"

namespace dump
{
// One stream the core offers; valid during the call that hands it over only.
struct CoreOffer
{
    SPL::StreamKey key;
    const SPL::BaseStreamDescriptor* descriptor = nullptr;
    // The detector that decided the stream (null for a stream the core makes without one) and, for a sub-stream
    // of private_stream_1, its part of the detector.
    const SPL::DetectStreams* detector = nullptr;
    const SPL::DetectPrivatePS* subStream = nullptr;
};

// A transport stream, a program stream, an MPEG-1 system stream or a PVA file.
bool IsContainerType(UINT32 type);

class CoreDetection
{
public:
    CoreDetection();
    CoreDetection(const CoreDetection&) = delete;
    CoreDetection& operator=(const CoreDetection&) = delete;
    ~CoreDetection();

    // Detection and the initial parse over the file at path (the stream parser's with streamParser); offer sees
    // each stream as it is offered. S_OK, or the code of the refusal.
    HRESULT Run(const std::string& path, bool streamParser, const std::function<void(const CoreOffer&)>& offer);
    UINT32 GetTypeCode();
    // A parser tree of its own over the library's classes, seeded with the streams found; null for none.
    std::unique_ptr<SPL::ParserProcessorBase> CreateScanParser();

private:
    // The detectors of the playback tree as they stand, by key, for the offers to come: watched at every call of
    // the reader, between the steps of the initial parse, and at every offer.
    void WatchDetectors();
    const SPL::DetectStreams* FindDetector(const SPL::StreamKey& key) const;

    Output m_Quiet;
    std::unique_ptr<CoreHost> m_pHost;
    // By container (a transport PID stream each, else the one container), then by detector key.
    using Detectors = std::map<const void*, std::map<SPL::StreamKey, const SPL::DetectStreams*>>;
    Detectors m_Detectors;
};
} // namespace dump
