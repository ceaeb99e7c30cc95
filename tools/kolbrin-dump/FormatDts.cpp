// Format "dts": every DTS core sync word, after a first line with what detection says of the file.
#include "BareStream.h"
#include "UnitPrinters.h"
#include "streamlib/formats/dts/DTSParser.h"
#include "streamlib/formats/dts/DTSParserConsumer.h"
#include "streamlib/formats/dts/DTSStream.h"
#include "streamlib/formats/dts/DTSStreamDescriptor.h"

namespace
{
using SPL_DTS::DTSHdr;

// Handed to DetectStrictLenient by address, so its signature has to fit what that template calls;
// it adds to f rather than returning a new set.
void DetectedFields(const DTSHdr& h, dump::Fields& f)
{
    f.UInt("sample_rate", h.GetSamplingRate()).UInt("channels", h.GetChannels());
}

class DtsFormat : public dump::Format
{
public:
    const char* Name() const override { return "dts"; }
    const char* Help() const override { return "DTS core frames"; }
    int Run(const dump::Options& options, const dump::FileBytes& file, dump::Output& out) override
    {
        // Detection works on the file bytes by itself and its result is only printed: nothing of
        // it reaches the parser run below, so frames are looked for even when detection finds
        // nothing, and the exit code is 0 either way.
        out.Line(dump::Fields().Obj("detect",
                                    dump::DetectStrictLenient<SPL_DTS::DTSStreamDescriptor>(file, &DetectedFields)));
        dump::RunPrinted<SPL_DTS::DTSParser, SPL_DTS::DTSParserConsumer, SPL_DTS::DTSStream, DTSHdr>(options, file, out,
                                                                                                     &dump::DtsFrameLine);
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(DtsFormat);
} // namespace
