// Running the kolbrin program of this build (with the module beside it) from tests, in a registry of the test
// process's own, and reading its JSON lines.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestDump.h"
#include "support/TestStreams.h"

namespace kolbrin_test
{
struct KolbrinRun
{
    int status = -1;
    std::vector<Json> pins;
    Json summary;
    std::string err;

    // The pin line with that "n"; a Null value when there is none.
    const Json& Pin(long long n) const
    {
        static const Json none;
        for (const Json& p : pins)
            if (p["n"].Int() == n)
                return p;
        return none;
    }
};

inline std::string ShellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline std::string KolbrinCommand(const std::vector<std::string>& args)
{
    std::string command =
        "KOLBRIN_REGISTRY=" + ShellQuote(ScratchDir() + "/registry") + " " + ShellQuote(KOLBRIN_PROGRAM_PATH);
    for (const std::string& arg : args)
        command += " " + ShellQuote(arg);
    return command;
}

// Run in the directory cwd when one is given.
inline KolbrinRun RunKolbrin(const std::vector<std::string>& args, const std::string& cwd = "")
{
    static int runs = 0;
    const std::string errPath = ScratchDir() + "/kolbrin-stderr-" + std::to_string(++runs);
    KolbrinRun run;
    const std::string cd = cwd.empty() ? "" : "cd " + ShellQuote(cwd) + " && ";
    std::istringstream out(RunCommand(cd + KolbrinCommand(args) + " 2>" + ShellQuote(errPath), &run.status));
    for (std::string line; std::getline(out, line);)
    {
        const Json j = Json::Parse(line);
        if (j.Has("pin"))
            run.pins.push_back(j);
        else if (j.Has("source"))
            run.summary = j;
        else
            ADD_FAILURE() << "not a line of kolbrin's: " << line;
    }
    std::ifstream in(errPath);
    std::ostringstream err;
    err << in.rdbuf();
    run.err = err.str();
    return run;
}
} // namespace kolbrin_test
