/*
 * Splits Annex B streams into NAL units, builds crafted units bit by bit, and turns ffmpeg's trace
 * log into field lists to compare with parsed records. A unit is built by chaining RbspWriter
 * calls, ending with Trailing, and passing the Rbsp result to MakeNal, which escapes it and adds
 * the start code. On the other side TraceHeaders runs ffmpeg, ParseTrace groups its lines by unit,
 * and CompareFields checks them by name.
 */
#include "NalTestUnits.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "support/TestStreams.h"

namespace nal_test
{
// A unit's size is filled in when the next start code is found, or from the stream's end for the
// last. For 00 00 00 01 67 00 00 01 68 the units are offset 0, size 5 and offset 5, size 4. The
// loop bound keeps the header byte readable, so a start code that ends the stream gives no unit.
std::vector<NalUnit> SplitNalUnits(const Bytes& s, NalSyntax syntax)
{
    std::vector<NalUnit> units;
    const size_t n = s.size();
    for (size_t i = 0; i + 3 < n;)
    {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1)
        {
            NalUnit u;
            // One zero before 00 00 01 makes it a four-byte start code; further zeros stay with
            // the previous unit.
            u.offset = (i > 0 && s[i - 1] == 0) ? i - 1 : i;
            u.startCode = i + 3 - u.offset;
            // The type is the low five bits in H.264, so 0x67 gives 7, and the six bits below the
            // top one in HEVC, so 0x40 gives 32.
            u.type = syntax == NalSyntax::H264 ? s[i + 3] & 0x1F : (s[i + 3] >> 1) & 0x3F;
            if (!units.empty())
                units.back().size = u.offset - units.back().offset;
            units.push_back(u);
            i += 3;
        }
        else
            ++i;
    }
    if (!units.empty())
        units.back().size = n - units.back().offset;
    return units;
}

RbspWriter::RbspWriter() : m_Buffer(1 << 16, 0)
{
    // The writer works in m_Buffer's storage, so the vector must not be resized afterwards.
    m_Writer.Init(m_Buffer.data(), static_cast<UINT32>(m_Buffer.size()));
}

RbspWriter& RbspWriter::U(UINT64 value, BYTE bits)
{
    m_Writer.WriteBits(value, bits);
    m_qwBits += bits;
    return *this;
}

RbspWriter& RbspWriter::UE(UINT64 value)
{
    // Exp-Golomb: value + 1 is written in binary after one zero for each bit below its top bit.
    // For 4 the code is 5, or 101, and the output is 00101; 0 gives a single 1.
    const UINT64 code = value + 1;
    int bits = 0;
    while ((code >> bits) > 1)
        ++bits;
    U(0, static_cast<BYTE>(bits));
    return U(code, static_cast<BYTE>(bits + 1));
}

RbspWriter& RbspWriter::SE(INT64 value)
{
    // Positive values take the odd codes and the rest the even ones: 1, -1, 2, -2 become 1, 2, 3,
    // 4.
    return UE(value > 0 ? static_cast<UINT64>(value) * 2 - 1 : static_cast<UINT64>(-value) * 2);
}

RbspWriter& RbspWriter::Trailing()
{
    // The 1 bit is written even when already aligned, which then adds a whole byte 0x80.
    U(1, 1);
    if (m_qwBits % 8 != 0)
        U(0, static_cast<BYTE>(8 - m_qwBits % 8));
    return *this;
}

RbspWriter& RbspWriter::Raw(const Bytes& bytes)
{
    m_Writer.WriteBytes(bytes.data(), static_cast<INT32>(bytes.size()));
    m_qwBits += bytes.size() * 8;
    return *this;
}

Bytes RbspWriter::Rbsp() const
{
    return Bytes(m_Buffer.begin(), m_Buffer.begin() + m_Writer.GetSize());
}

Bytes Escape(const Bytes& rbsp)
{
    Bytes out;
    int zeros = 0;
    for (BYTE b : rbsp)
    {
        // After two zeros a byte of 0 to 3 needs a 3 before it: 00 00 01 becomes 00 00 03 01. The
        // count restarts there, so 00 00 00 00 becomes 00 00 03 00 00.
        if (zeros >= 2 && b <= 3)
        {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

Bytes MakeNal(const Bytes& header, const Bytes& rbsp, int startCode)
{
    Bytes out;
    if (startCode == 4)
        out = {0, 0, 0, 1};
    else if (startCode == 3)
        out = {0, 0, 1};
    out.insert(out.end(), header.begin(), header.end());
    const Bytes body = Escape(rbsp);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Empty input still gets a one-byte block, while length stays 0.
Exact::Exact(const Bytes& bytes) : block(new BYTE[bytes.empty() ? 1 : bytes.size()]), length(bytes.size())
{
    if (!bytes.empty())
        std::memcpy(block.get(), bytes.data(), bytes.size());
}

std::vector<TraceUnit> ParseTrace(const std::string& log, const std::function<bool(const std::string&)>& isUnitTitle)
{
    std::vector<TraceUnit> units;
    std::istringstream in(log);
    std::string line;
    bool inPackets = false;
    const std::string tag = "[trace_headers @ ";
    while (std::getline(in, line))
    {
        const size_t at = line.find(tag);
        if (at == std::string::npos)
            continue;
        const size_t close = line.find("] ", at);
        if (close == std::string::npos)
            continue;
        std::string body = line.substr(close + 2);
        while (!body.empty() && (body.back() == '\r' || body.back() == ' '))
            body.pop_back();
        if (body.rfind("Packet:", 0) == 0)
        {
            inPackets = true;
            continue;
        }
        if (!inPackets || body.empty())
            continue;
        // Field lines start with their bit position; other lines are titles, opening a unit or a
        // message in the current unit.
        if (!std::isdigit(static_cast<unsigned char>(body[0])))
        {
            if (isUnitTitle(body))
                units.push_back(TraceUnit{body, {}, {}});
            else if (!units.empty())
                units.back().messages.push_back({body, {}});
            continue;
        }
        // "<bit position> <name> <bits> = <value>"
        const size_t eq = body.rfind(" = ");
        if (units.empty() || eq == std::string::npos)
            continue;
        std::istringstream f(body);
        std::string pos, name;
        f >> pos >> name;
        const INT64 value = std::strtoll(body.c_str() + eq + 3, nullptr, 10);
        // Once a unit has a message, later fields belong to the newest message and no longer to
        // the unit.
        TraceUnit& u = units.back();
        (u.messages.empty() ? u.fields : u.messages.back().second).push_back({name, value});
    }
    return units;
}

std::vector<TraceUnit> TraceHeaders(const std::string& path, const std::function<bool(const std::string&)>& isUnitTitle)
{
    // ffmpeg logs to standard error, which has to be redirected to be captured.
    return ParseTrace(kolbrin_test::RunCommand("ffmpeg -hide_banner -nostats -i '" + path +
                                               "' -c copy -bsf:v trace_headers -f null - 2>&1"),
                      isUnitTitle);
}

void CompareFields(const FieldList& trace, const FieldMap& ours, const std::function<bool(const std::string&)>& notRead,
                   const std::string& where, size_t& compared)
{
    // Fields found just in ours go unreported. The count is added to and not reset, so a caller
    // can total several calls.
    for (const auto& [name, value] : trace)
    {
        const auto it = ours.find(name);
        if (it == ours.end())
        {
            EXPECT_TRUE(notRead(name.substr(0, name.find('[')))) << where << ": " << name << " is not compared";
            continue;
        }
        EXPECT_EQ(it->second, value) << where << ": " << name;
        ++compared;
    }
}

std::string Indexed(const char* name, size_t i)
{
    return std::string(name) + "[" + std::to_string(i) + "]";
}
} // namespace nal_test
