// kolbrin-dump FORMAT FILE [--chunk N | --chunk random[:SEED]] [--inplace] [format options]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Dump.h"

namespace
{
// The format list is read from AllFormats() at run time, the same set main searches, so the help
// cannot name a format that main would reject.
void Usage()
{
    std::fprintf(stderr, "usage: kolbrin-dump FORMAT FILE [--chunk N | --chunk random[:SEED]] [--inplace] [options]\n"
                         "  --chunk N       hand the file over in chunks of N bytes (default 65536; 0: whole)\n"
                         "  --chunk random  chunks of random sizes (random:SEED to choose the seed)\n"
                         "  --inplace       run the in-place processor (chunks of at most 1 MiB)\n"
                         "formats:\n");
    for (dump::Format* f : dump::AllFormats())
        std::fprintf(stderr, "  %-12s %s\n", f->Name(), f->Help());
}

// Returns false for a malformed line and leaves the usage text to main. Options names are not
// checked against a list here: an unfamiliar one is stored in values or flags.
bool ParseArgs(int argc, char** argv, dump::Options& o)
{
    if (argc < 3)
        return false;
    o.format = argv[1];
    o.file = argv[2];
    for (int i = 3; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0)
            return false;
        const std::string name = arg.substr(2);
        if (name == "inplace")
            o.inplace = true;
        else if (name == "chunk")
        {
            // The word after --chunk is taken whatever it looks like; a missing one fails here.
            if (++i >= argc)
                return false;
            const std::string v = argv[i];
            o.valueList.emplace_back(name, v);
            if (v.rfind("random", 0) == 0)
            {
                o.randomChunks = true;
                // For "random:42" the colon is at index 6 and the digits start at 7, giving seed
                // 42; plain "random" leaves the seed as it was.
                if (v.size() > 6 && v[6] == ':')
                    o.seed = static_cast<std::uint32_t>(std::strtoul(v.c_str() + 7, nullptr, 0));
            }
            else
            {
                char* end = nullptr;
                // Base 0 also reads hexadecimal, so 0x10000 means 65536. The end check refuses an
                // empty word and trailing characters such as "64k".
                o.chunk = static_cast<std::uint32_t>(std::strtoul(v.c_str(), &end, 0));
                if (end == v.c_str() || *end != '\0')
                    return false;
            }
        }
        else if (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0)
        {
            // A following word without leading dashes becomes the value, so a pure flag must stand
            // last or before another option. A repeated option keeps its last value in values,
            // while valueList keeps them all in order.
            o.values[name] = argv[++i];
            o.valueList.emplace_back(name, argv[i]);
        }
        else
            o.flags.push_back(name);
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    dump::Options options;
    if (!ParseArgs(argc, argv, options))
    {
        Usage();
        return 2;
    }
    dump::Format* format = nullptr;
    for (dump::Format* f : dump::AllFormats())
        if (options.format == f->Name())
            format = f;
    if (format == nullptr)
    {
        std::fprintf(stderr, "kolbrin-dump: unknown format %s\n", options.format.c_str());
        Usage();
        return 2;
    }
    dump::FileBytes file;
    if (!file.Open(options.file))
    {
        std::fprintf(stderr, "kolbrin-dump: cannot open %s\n", options.file.c_str());
        return 1;
    }
    dump::Output out;
    const int rc = format->Run(options, file, out);
    // Finish runs whatever Run returned, and the exit code is still Run's.
    out.Finish(static_cast<long long>(file.size()));
    return rc;
}
