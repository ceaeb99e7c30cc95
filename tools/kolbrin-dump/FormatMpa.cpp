// Format "mpa": every MPEG audio frame, after a first line with what detection says of the file.
#include "BareStream.h"
#include "UnitPrinters.h"
#include "streamlib/formats/mpa/AESParser.h"
#include "streamlib/formats/mpa/AESParserConsumer.h"
#include "streamlib/formats/mpa/AESStream.h"
#include "streamlib/formats/mpa/AESStreamDescriptor.h"

namespace
{
using SPL_AES::AESHdr;

// Reports on an MPEG audio file in two steps over the same bytes. Run first writes one line with
// the detection result, for which DetectedFields supplies the sample rate and channel count, and
// then hands the parser, consumer and stream types to a shared runner that prints through the
// common frame-line function.
void DetectedFields(const AESHdr& h, dump::Fields& f)
{
    f.Int("sample_rate", h.GetSamplingRate()).Int("channels", dump::MpaChannels(h));
}

class MpaFormat : public dump::Format
{
public:
    const char* Name() const override { return "mpa"; }
    const char* Help() const override
    {
        return "MPEG audio frames (layer is the header's field: 3 Layer I, 2 Layer II, 1 Layer III)";
    }
    int Run(const dump::Options& options, const dump::FileBytes& file, dump::Output& out) override
    {
        out.Line(dump::Fields().Obj("detect",
                                    dump::DetectStrictLenient<SPL_AES::AESStreamDescriptor>(file, &DetectedFields)));
        // Only this step receives the options, so they cannot change the detect line above.
        dump::RunPrinted<SPL_AES::AESParser, SPL_AES::AESParserConsumer, SPL_AES::AESStream, AESHdr>(options, file, out,
                                                                                                     &dump::MpaFrameLine);
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(MpaFormat);
} // namespace
