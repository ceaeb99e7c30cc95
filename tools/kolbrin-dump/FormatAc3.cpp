// Format "ac3": every AC-3 or E-AC-3 syncframe (either byte order), after a first line with what detection says
// of the file.
#include "BareStream.h"
#include "UnitPrinters.h"
#include "streamlib/formats/ac3/AC3Parser.h"
#include "streamlib/formats/ac3/AC3ParserConsumer.h"
#include "streamlib/formats/ac3/AC3Stream.h"
#include "streamlib/formats/ac3/AC3StreamDescriptor.h"

namespace
{
using SPL_AC3::AC3Hdr;

// Passed by address to DetectStrictLenient, so its parameters must stay as that template expects;
// it adds its fields to the caller's object and returns nothing.
void DetectedFields(const AC3Hdr& h, dump::Fields& f)
{
    f.UInt("sample_rate", h.GetSamplingRate()).UInt("channels", h.GetChannels());
}

class Ac3Format : public dump::Format
{
public:
    const char* Name() const override { return "ac3"; }
    const char* Help() const override { return "AC-3 and E-AC-3 syncframes, standard or byte-swapped"; }
    int Run(const dump::Options& options, const dump::FileBytes& file, dump::Output& out) override
    {
        // Written before the frames are parsed so that it is the first line; the result is not
        // tested, so parsing follows even when nothing was detected.
        out.Line(dump::Fields().Obj("detect",
                                    dump::DetectStrictLenient<SPL_AC3::AC3StreamDescriptor>(file, &DetectedFields)));
        // The options reach only this pass, so they cannot change the detect line above.
        dump::RunPrinted<SPL_AC3::AC3Parser, SPL_AC3::AC3ParserConsumer, SPL_AC3::AC3Stream, AC3Hdr>(options, file, out,
                                                                                                     &dump::Ac3FrameLine);
        // The exit code is 0 whatever detection found.
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(Ac3Format);
} // namespace
