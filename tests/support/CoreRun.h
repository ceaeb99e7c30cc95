// kolbrin-dump core run over a file, its lines sorted by kind, for the tests of the core as the filter drives it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestDump.h"

namespace kolbrin_test
{
// What the core printed for one run.
struct CoreRun
{
    int status = -1;
    std::vector<std::string> outputLines;
    std::vector<Json> samples;
    std::vector<std::string> eos;
    long long type = -1;
    size_t lineCount = 0;

    std::vector<std::string> lines;

    // The first media subtype the output of that name offers; "" when there is none.
    std::string FirstSubtype(const std::string& name) const
    {
        for (const std::string& line : outputLines)
        {
            const Json j = Json::Parse(line);
            if (j["output"].str == name)
                return j["types"].items.empty() ? "" : j["types"][0].str;
        }
        return "";
    }

    // Samples delivered as copies rather than views of the input.
    size_t Copied() const
    {
        size_t copied = 0;
        for (const Json& s : samples)
            copied += s.Has("copy") ? 1 : 0;
        return copied;
    }

    // The file's bytes over the samples (of the output named, or of all when name is empty), in order.
    std::vector<std::uint8_t> Joined(const std::vector<std::uint8_t>& file, const std::string& name = "") const
    {
        std::vector<std::uint8_t> joined;
        for (const Json& s : samples)
        {
            if (!name.empty() && s["sample"].str != name)
                continue;
            const auto pos = static_cast<size_t>(s["pos"].Int());
            const auto size = static_cast<size_t>(s["size"].Int());
            if (pos + size > file.size())
            {
                ADD_FAILURE() << "sample beyond the file: " << pos << " + " << size;
                break;
            }
            joined.insert(joined.end(), file.begin() + static_cast<long>(pos),
                          file.begin() + static_cast<long>(pos + size));
        }
        return joined;
    }
};

// The first media subtype the core offers for a stream ffprobe names by codec_name; "" for a codec it has none
// listed for here.
inline std::string FirstSubtypeFor(const std::string& codec)
{
    static const std::pair<const char*, const char*> kTypes[] = {
        {"mpeg1video", "MEDIASUBTYPE_MPEG1Payload"},
        {"mpeg2video", "MEDIASUBTYPE_MPEG2_VIDEO"},
        {"h264", "MEDIASUBTYPE_H264_2"},
        {"hevc", "MEDIASUBTYPE_HEVC"},
        {"mpeg4", "MEDIASUBTYPE_divx"},
        {"mp2", "MEDIASUBTYPE_MPEG1AudioPayload"},
        {"mp3", "MEDIASUBTYPE_MP3"},
        {"aac", "MEDIASUBTYPE_MPEG_HEAAC"},
        {"aac_latm", "MEDIASUBTYPE_MPEG_HEAAC"},
        {"ac3", "MEDIASUBTYPE_DOLBY_AC3"},
        {"eac3", "MEDIASUBTYPE_DOLBY_AC3"},
        {"dts", "MEDIASUBTYPE_DTS"},
        {"s302m", "MEDIASUBTYPE_AES3"},
        {"dvb_subtitle", "MEDIASUBTYPE_DVBS"},
        {"pcm_dvd", "MEDIASUBTYPE_DVD_LPCM_AUDIO"},
        {"dvd_subtitle", "MEDIASUBTYPE_DVD_SUBPICTURE"},
    };
    for (const auto& [name, type] : kTypes)
        if (codec == name)
            return type;
    return "";
}

inline CoreRun RunCore(const std::string& path, const std::vector<std::string>& args)
{
    std::vector<std::string> all = {"core", path};
    all.insert(all.end(), args.begin(), args.end());
    CoreRun run;
    const std::vector<std::string> lines = RunDump(all, &run.status);
    run.lineCount = lines.size();
    run.lines = lines;
    for (const std::string& line : lines)
    {
        const Json j = Json::Parse(line);
        if (j.Has("output"))
            run.outputLines.push_back(line);
        else if (j.Has("sample"))
            run.samples.push_back(j);
        else if (j.Has("eos"))
            run.eos.push_back(j["eos"].str);
        else if (j.Has("type"))
            run.type = j["type"].Int();
    }
    return run;
}
} // namespace kolbrin_test
