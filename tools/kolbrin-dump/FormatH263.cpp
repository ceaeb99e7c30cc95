// Format "h263": H.263 and H.263+. First a line {"detect": {"detected": ..., "source_format", "width", "height",
// "frame_duration", "config_size"}} with what detection finds in the first 2 MiB (only "detected": false when it
// finds nothing), then one line per picture header.
#include <algorithm>

#include "Dump.h"
#include "streamlib/formats/h263/H263Parser.h"
#include "streamlib/formats/h263/H263ParserConsumer.h"
#include "streamlib/formats/h263/H263Stream.h"
#include "streamlib/formats/h263/H263StreamDescriptor.h"

namespace
{
using namespace SPL_H263;

// The cap also keeps the cast to UINT32 in DetectFields lossless: a 5 GiB file is cut to 2097152
// bytes before its size is narrowed.
constexpr std::size_t kDetectBytes = 2 * 1024 * 1024;

dump::Fields DetectFields(const dump::FileBytes& file)
{
    H263StreamDescriptor descriptor;
    const bool detected = descriptor.Detect(file.data(), static_cast<UINT32>(std::min(file.size(), kDetectBytes)));
    dump::Fields f;
    f.Bool("detected", detected);
    // The descriptor's picture header and data size are read only after a successful detection.
    if (!detected)
        return f;
    const H263HdrPicture& h = descriptor.m_H263HdrPicture;
    return f.Int("source_format", h.source_format)
        .Int("width", h.GetWidth())
        .Int("height", h.GetHeight())
        .Int("frame_duration", h.GetTimePerFrame())
        .Int("config_size", descriptor.GetDataSize());
}

class Printer : public SPL::BaseNotify
{
public:
    explicit Printer(dump::Output& out) : m_Out(out) {}

    // Both casts are unchecked, so this printer may only be subscribed to an H263Stream, and only
    // where the current event is a picture header.
    void Notify(SPL::StreamStateHelper* source) override
    {
        // Indexed directly by picture_type: 0 prints an empty type, 3 prints PB and 6, the last
        // entry, EP. A new picture type needs its entry at the matching index.
        static const char* const kTypes[] = {"", "I", "P", "PB", "B", "EI", "EP"};
        auto* stream = static_cast<H263Stream*>(source);
        auto* event = static_cast<H263EventPicture*>(stream->GetEvent());
        const H263HdrPicture& h = *event->GetHeader();
        // The ufep member is -1 unless source_format is FORMAT_EXTENDED, which keeps a picture
        // without that field apart from one whose UFEP is 0.
        m_Out.Unit(event->m_llPosition,
                   dump::Fields()
                       .Str("unit", "picture")
                       .Str("type", kTypes[h.picture_type])
                       .Int("tr", h.TR)
                       .Int("source_format", h.source_format)
                       .Int("ufep", h.source_format == H263HdrPicture::FORMAT_EXTENDED ? h.UFEP : -1)
                       .Int("width", h.GetWidth())
                       .Int("height", h.GetHeight())
                       .Int("frame_duration", h.GetTimePerFrame()));
    }

private:
    dump::Output& m_Out;
};

class H263Format : public dump::Format
{
public:
    const char* Name() const override { return "h263"; }
    const char* Help() const override { return "H.263: detection, then every picture header"; }
    int Run(const dump::Options& options, const dump::FileBytes& file, dump::Output& out) override
    {
        out.Line(dump::Fields().Obj("detect", DetectFields(file)));
        // The stream is given this object's address, so it is declared outside the call to outlive
        // the whole run.
        Printer printer(out);
        dump::RunProcessor<H263Parser, H263ParserConsumer, H263Stream>(
            options, file, [&](H263Stream& stream) { stream.Subscribe(&printer); });
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(H263Format);
} // namespace
