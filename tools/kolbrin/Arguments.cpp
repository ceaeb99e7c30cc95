/*
 * Turns the words after the program name into an Arguments record, or into a one-line reason for
 * refusing them. ParseArguments reads the command first, then sorts the remaining words into
 * options and positional words, with the two number helpers checking text and range. Rules that
 * depend on the whole line, such as how many positional words a command allows, are checked after
 * the loop. The caller's record is assigned only once everything has passed.
 */
#include "Arguments.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace kolbrin::tool
{
namespace
{
// Accepts decimal text that is used up completely and lies within both limits, which are
// inclusive. *pValue is untouched on failure.
bool ParseInteger(const std::string& text, long long llMin, long long llMax, long long* pValue)
{
    if (text.empty() || text[0] == ' ' || text[0] == '+')
        return false;
    // strtoll reports overflow through errno but never clears it, so an old error would otherwise
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < llMin || v > llMax)
        return false;
    *pValue = v;
    return true;
}

// Zero is refused, so "no limit" is expressed only by leaving the option out. The isfinite test
// matters for "nan", which would slip through both comparisons.
bool ParseSeconds(const std::string& text, double* pValue)
{
    if (text.empty() || text[0] == ' ')
        return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Beyond a year is no limit anyone means; it would only overflow the waits.
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v <= 0 || v > 366.0 * 24 * 3600)
        return false;
    *pValue = v;
    return true;
}
} // namespace

const char* Usage()
{
    return "usage: kolbrin demux FILE [OUTDIR] [--stream-parser] [--set \"Name=value\"]... [--align N]\n"
           "                     [--growing[=MS]] [--null] [--hold N] [--timeout S] [--module PATH]\n"
           "       kolbrin info FILE [the same options]\n";
}

bool ParseArguments(const std::vector<std::string>& args, Arguments* pArguments, std::string* pError)
{
    // Filled locally so that a failure halfway leaves *pArguments as the caller had it.
    Arguments a;
    if (args.empty())
    {
        *pError = "no command";
        return false;
    }
    if (args[0] == "demux")
        a.command = Command::Demux;
    else if (args[0] == "info")
        a.command = Command::Info;
    else
    {
        *pError = "unknown command " + args[0];
        return false;
    }

    std::vector<std::string> positional;
    for (size_t i = 1; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        // A lone "--" or a word with a single dash counts as positional.
        if (arg.rfind("--", 0) != 0 || arg == "--")
        {
            positional.push_back(arg);
            continue;
        }
        const size_t eq = arg.find('=');
        // Only the first '=' splits: "--set=Name=value" has it at index 5, giving the name "set"
        // and the value "Name=value".
        const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        const bool bInline = eq != std::string::npos;
        std::string value = bInline ? arg.substr(eq + 1) : std::string();
        // The options that take a value take the next word when none follows '='.
        auto takeValue = [&]() -> bool
        {
            if (bInline)
                return true;
            if (i + 1 >= args.size())
            {
                *pError = "--" + name + " needs a value";
                return false;
            }
            // Advancing i consumes the word, so the loop does not read it again as an option or a
            // positional.
            value = args[++i];
            return true;
        };
        // Always returns false, so a caller can set the reason and leave in one statement.
        auto bad = [&](const char* pWhat)
        {
            *pError = "--" + name + " " + pWhat + ": " + value;
            return false;
        };
        long long n = 0;
        // With an inline value these two match no branch and end as unknown options.
        if ((name == "stream-parser" || name == "null") && !bInline)
            (name == "null" ? a.bNull : a.bStreamParser) = true;
        else if (name == "growing")
        {
            a.bGrowing = true;
            // The value is optional, so it counts only after '='. In "--growing out" the word
            // "out" stays positional.
            if (bInline)
            {
                if (!ParseInteger(value, 1, 0xFFFFFFFFLL, &n))
                    return bad("needs milliseconds above 0");
                a.dwGrowingMs = static_cast<DWORD>(n);
            }
        }
        else if (name == "set")
        {
            if (!takeValue())
                return false;
            if (value.find('=') == std::string::npos)
                return bad("needs Name=value");
            a.sets.push_back(value);
        }
        else if (name == "align")
        {
            if (!takeValue())
                return false;
            // A power of two has a single bit set: 8 & 7 is 0, while 12 & 11 is 8 and is refused.
            // The upper limit keeps the cast to LONG lossless.
            if (!ParseInteger(value, 1, 1LL << 30, &n) || (n & (n - 1)) != 0)
                return bad("needs a power of two");
            a.lAlignment = static_cast<LONG>(n);
        }
        else if (name == "hold")
        {
            if (!takeValue())
                return false;
            if (!ParseInteger(value, 0, 0x7FFFFFFF, &n))
                return bad("needs a count");
            a.lHold = static_cast<LONG>(n);
        }
        else if (name == "timeout")
        {
            if (!takeValue())
                return false;
            if (!ParseSeconds(value, &a.dTimeout))
                return bad("needs seconds above 0");
        }
        else if (name == "module")
        {
            if (!takeValue())
                return false;
            if (value.empty())
                return bad("needs a path");
            a.strModule = value;
        }
        else
        {
            *pError = "unknown option " + arg;
            return false;
        }
    }

    // Also the index of the first surplus word: "info a b" allows one, so positional[1], "b", is
    // reported.
    const size_t maxPositional = a.command == Command::Demux ? 2 : 1;
    if (positional.empty())
    {
        *pError = "no FILE";
        return false;
    }
    if (positional.size() > maxPositional)
    {
        *pError = "unexpected " + positional[maxPositional];
        return false;
    }
    a.strFile = positional[0];
    if (positional.size() > 1)
    {
        // Checked here because --null may come after OUTDIR on the line. Only demux gets this far
        // with two positional words.
        if (a.bNull)
        {
            *pError = "--null writes no files: no OUTDIR";
            return false;
        }
        a.strOutDir = positional[1];
    }
    *pArguments = std::move(a);
    return true;
}
} // namespace kolbrin::tool
