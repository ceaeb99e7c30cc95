// The command line of kolbrin:
//   kolbrin demux FILE [OUTDIR] [--stream-parser] [--set "Name=value"]... [--align N] [--growing[=MS]] [--null]
//                 [--hold N] [--timeout S] [--module PATH]
//   kolbrin info FILE [same options]
// Options may stand anywhere after the command; a value follows its option as the next word or after '='.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

namespace kolbrin::tool
{
enum class Command
{
    Demux,
    Info
};

struct Arguments
{
    Command command = Command::Demux;
    std::string strFile;
    // Empty: the current directory (demux without --null).
    std::string strOutDir;
    bool bStreamParser = false;
    // "Name=value", in the order given.
    std::vector<std::string> sets;
    // The source's alignment of aligned reads: a power of two.
    LONG lAlignment = 1;
    bool bGrowing = false;
    // A growing file ends once its size held this long.
    DWORD dwGrowingMs = 2000;
    bool bNull = false;
    // Every sink keeps this many of its latest samples.
    LONG lHold = 0;
    // The run's limit in seconds; 0: none.
    double dTimeout = 0;
    // Empty: "kolbrin.ax" beside the executable.
    std::string strModule;
};

// False with the reason in *pError for a command line that is not one of the above.
bool ParseArguments(const std::vector<std::string>& args, Arguments* pArguments, std::string* pError);
// One line per form, for the reason's second line.
const char* Usage();
} // namespace kolbrin::tool
