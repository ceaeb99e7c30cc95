// Test-side helpers shared by the H.264 and HEVC tests: a NAL unit splitter for Annex B streams, a builder of
// crafted units, and a reader of ffmpeg's trace_headers log to compare the header records with.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Types.h"
#include "streamlib/BitstreamWriter.h"

namespace nal_test
{
using Bytes = std::vector<BYTE>;

// The NAL unit header forms: H.264's one byte (7.3.1) and HEVC's two (ITU-T H.265 7.3.1.2).
enum class NalSyntax
{
    H264,
    HEVC,
};

// One NAL unit of an Annex B byte stream: the offset of its start code, the start-code length, and its size
// from the start code to the next start code (trailing zeros included).
struct NalUnit
{
    size_t offset = 0;
    size_t startCode = 0;
    size_t size = 0;
    BYTE type = 0;
};

std::vector<NalUnit> SplitNalUnits(const Bytes& stream, NalSyntax syntax);

// RBSP bits written with the library's bit writer, plus ue(v)/se(v).
class RbspWriter
{
public:
    RbspWriter();
    RbspWriter& U(UINT64 value, BYTE bits);
    RbspWriter& UE(UINT64 value);
    RbspWriter& SE(INT64 value);
    // rbsp_trailing_bits: a 1 and zeros to the byte boundary.
    RbspWriter& Trailing();
    // Whole bytes (the writer must be byte-aligned).
    RbspWriter& Raw(const Bytes& bytes);
    Bytes Rbsp() const;

private:
    Bytes m_Buffer;
    SPL::BitstreamWriter m_Writer;
    UINT64 m_qwBits = 0;
};

// Emulation prevention inserted into an RBSP (ITU-T H.264 7.4.1, ITU-T H.265 7.4.2).
Bytes Escape(const Bytes& rbsp);
// A NAL unit: start code (3 or 4 bytes, or none with 0), the header bytes, and the escaped RBSP.
Bytes MakeNal(const Bytes& header, const Bytes& rbsp, int startCode = 4);

// The bytes in a heap block of exactly their size, so that the sanitizer build catches any read past the end.
struct Exact
{
    explicit Exact(const Bytes& bytes);
    std::unique_ptr<BYTE[]> block;
    size_t length;
    const BYTE* data() const { return block.get(); }
    UINT32 size() const { return static_cast<UINT32>(length); }
};

using FieldMap = std::map<std::string, INT64>;
using FieldList = std::vector<std::pair<std::string, INT64>>;

// One NAL unit as trace_headers prints it: its fields, and for an SEI its messages by name.
struct TraceUnit
{
    std::string kind;
    FieldList fields;
    std::vector<std::pair<std::string, FieldList>> messages;
};

// The units of the packets of a trace_headers log (the copy of the parameter sets printed as extradata before
// them is skipped); isUnitTitle tells the titles of units from those of SEI messages.
std::vector<TraceUnit> ParseTrace(const std::string& log, const std::function<bool(const std::string&)>& isUnitTitle);
// `ffmpeg -i path -c copy -bsf:v trace_headers -f null -`, parsed.
std::vector<TraceUnit> TraceHeaders(const std::string& path,
                                    const std::function<bool(const std::string&)>& isUnitTitle);

// Every field both print must agree; a field only ffmpeg prints must be one that notRead names (given without
// its index). Counts the fields compared.
void CompareFields(const FieldList& trace, const FieldMap& ours, const std::function<bool(const std::string&)>& notRead,
                   const std::string& where, size_t& compared);
std::string Indexed(const char* name, size_t i);

// The VUI fields that H.264 (E.1.1) and HEVC (E.2.1) name alike, from a record that names them so; ffmpeg calls
// the matrix field matrix_coefficients in both.
template <class Vui> void AddVideoUsability(FieldMap& m, const Vui& s, INT64 matrixCoefficients)
{
    m["aspect_ratio_info_present_flag"] = s.aspect_ratio_info_present_flag;
    m["aspect_ratio_idc"] = s.aspect_ratio_idc;
    m["sar_width"] = s.sar_width;
    m["sar_height"] = s.sar_height;
    m["overscan_info_present_flag"] = s.overscan_info_present_flag;
    m["overscan_appropriate_flag"] = s.overscan_appropriate_flag;
    m["video_signal_type_present_flag"] = s.video_signal_type_present_flag;
    m["video_format"] = s.video_format;
    m["video_full_range_flag"] = s.video_full_range_flag;
    m["colour_description_present_flag"] = s.colour_description_present_flag;
    m["colour_primaries"] = s.colour_primaries;
    m["transfer_characteristics"] = s.transfer_characteristics;
    m["matrix_coefficients"] = matrixCoefficients;
    m["chroma_loc_info_present_flag"] = s.chroma_loc_info_present_flag;
    m["chroma_sample_loc_type_top_field"] = s.chroma_sample_loc_type_top_field;
    m["chroma_sample_loc_type_bottom_field"] = s.chroma_sample_loc_type_bottom_field;
}
} // namespace nal_test
