// What the media-type tests share: the offers a descriptor gets, typed views of their format blocks, golden
// blocks written field by field, and what ffprobe says of a generated stream beyond its CSV files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/FormatStructs.h"
#include "platform/Guid.h"
#include "platform/MediaType.h"
#include "streamlib/BaseStreamDescriptor.h"
#include "streamlib/mediatype/TryMakeMediaType.h"
#include "support/RecordingMediaTypeHandler.h"
#include "support/TestStreams.h"

namespace mediatype_test
{
using Bytes = std::vector<BYTE>;

inline std::vector<CMediaType> Offers(const SPL::BaseStreamDescriptor& descriptor)
{
    kolbrin_test::RecordingMediaTypeHandler handler;
    SPL::TryMakeMediaType(&handler, &descriptor);
    return handler.m_MediaTypes;
}

inline std::vector<GUID> Subtypes(const std::vector<CMediaType>& offers)
{
    std::vector<GUID> subtypes;
    for (const CMediaType& mt : offers)
        subtypes.push_back(mt.subtype);
    return subtypes;
}

// The format block as its leading structure; fails the test when the block is shorter.
template <class T> const T& Block(const CMediaType& mt)
{
    static const T empty{};
    EXPECT_GE(mt.FormatLength(), sizeof(T));
    if (mt.FormatLength() < sizeof(T))
        return empty;
    return *reinterpret_cast<const T*>(mt.Format());
}

inline Bytes BlockBytes(const CMediaType& mt, size_t offset, size_t size)
{
    if (offset > mt.FormatLength() || size > mt.FormatLength() - offset)
        return {};
    return Bytes(mt.Format() + offset, mt.Format() + offset + size);
}

inline Bytes AllOf(const CMediaType& mt)
{
    return BlockBytes(mt, 0, mt.FormatLength());
}

// A little-endian byte string written field by field, for the golden blocks.
class LE
{
public:
    LE& U8(std::uint64_t v) { return Put(v, 1); }
    LE& U16(std::uint64_t v) { return Put(v, 2); }
    LE& U32(std::uint64_t v) { return Put(v, 4); }
    LE& U64(std::uint64_t v) { return Put(v, 8); }
    LE& Zeros(size_t n)
    {
        m_Bytes.insert(m_Bytes.end(), n, 0);
        return *this;
    }
    LE& Raw(const Bytes& b)
    {
        m_Bytes.insert(m_Bytes.end(), b.begin(), b.end());
        return *this;
    }
    LE& Rect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b)
    {
        return U32(static_cast<std::uint32_t>(l))
            .U32(static_cast<std::uint32_t>(t))
            .U32(static_cast<std::uint32_t>(r))
            .U32(static_cast<std::uint32_t>(b));
    }
    Bytes Done() const { return m_Bytes; }

private:
    LE& Put(std::uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            m_Bytes.push_back(static_cast<BYTE>(v >> (8 * i)));
        return *this;
    }
    Bytes m_Bytes;
};

inline std::string Hex(const Bytes& b)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (BYTE x : b)
    {
        s += digits[x >> 4];
        s += digits[x & 15];
    }
    return s;
}

// One stream as `ffprobe -show_streams -show_data` prints it: its key=value lines and its extradata bytes.
struct ProbeInfo
{
    std::map<std::string, std::string> values;
    Bytes extradata;

    std::string Str(const std::string& key) const
    {
        auto it = values.find(key);
        return it == values.end() ? "" : it->second;
    }
    long long Int(const std::string& key) const
    {
        const std::string v = Str(key);
        return v.empty() || v == "N/A" ? -1 : std::stoll(v);
    }
    // 100-ns units per frame of r_frame_rate, as a double.
    double FrameDuration() const
    {
        const std::string rate = Str("r_frame_rate");
        const size_t slash = rate.find('/');
        if (slash == std::string::npos)
            return 0;
        return 1e7 * std::stod(rate.substr(slash + 1)) / std::stod(rate.substr(0, slash));
    }
};

// The first stream that the selector ("v:0", "a:0") names; empty values when ffprobe fails.
inline ProbeInfo ProbeStream(const std::string& path, const std::string& selector)
{
    ProbeInfo info;
    const std::string out = kolbrin_test::RunCommand("ffprobe -v error -select_streams " + selector +
                                                     " -show_streams -show_data '" + path + "' 2>/dev/null");
    std::istringstream lines(out);
    bool inExtradata = false;
    for (std::string line; std::getline(lines, line);)
    {
        if (inExtradata)
        {
            // "00000010: 148a 0001 0000      ......": groups of hex digits between the colon and two blanks.
            const size_t colon = line.find(": ");
            if (colon == std::string::npos || colon != 8)
            {
                inExtradata = false;
                continue;
            }
            const size_t end = line.find("  ", colon + 2);
            std::istringstream groups(line.substr(colon + 2, end - colon - 2));
            for (std::string g; groups >> g;)
                for (size_t i = 0; i + 1 < g.size(); i += 2)
                    info.extradata.push_back(static_cast<BYTE>(std::stoi(g.substr(i, 2), nullptr, 16)));
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        if (key == "extradata")
        {
            inExtradata = true;
            continue;
        }
        if (info.values.count(key) == 0)
            info.values[key] = line.substr(eq + 1);
    }
    return info;
}

inline bool Contains(const Bytes& haystack, const Bytes& needle)
{
    return !needle.empty() &&
           std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}
} // namespace mediatype_test
