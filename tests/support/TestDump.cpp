/*
 * Runs the dump tool through the shell and turns its output lines into Json trees. RunDump quotes
 * the path and each argument, hands the command to RunCommand and splits the captured text;
 * ParseLines then gives each line to a recursive descent parser. The parser shares one cursor and
 * one error flag among its methods, and nothing sets the flag back to true, so an error found deep
 * inside surfaces when Json::Parse checks it at the end. Lookups that find nothing answer a shared
 * Null value, so chained lookups need no checks in between.
 */
#include "support/TestDump.h"

#include <cstdlib>
#include <sstream>

#include "support/TestStreams.h"

namespace kolbrin_test
{
namespace
{
struct Parser
{
    // Held by reference, so the text must outlive the parser.
    const std::string& s;
    size_t i = 0;
    bool ok = true;

    void Space()
    {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
            ++i;
    }
    // Leading whitespace is consumed even when the character does not match, so a failed Eat may
    // move i, though never past anything but whitespace.
    bool Eat(char c)
    {
        Space();
        if (i < s.size() && s[i] == c)
        {
            ++i;
            return true;
        }
        return false;
    }
    std::string String()
    {
        std::string out;
        if (!Eat('"'))
        {
            ok = false;
            return out;
        }
        while (i < s.size() && s[i] != '"')
        {
            if (s[i] == '\\' && i + 1 < s.size())
            {
                ++i;
                if (s[i] == 'u' && i + 4 < s.size())
                {
                    out += static_cast<char>(std::strtol(s.substr(i + 1, 4).c_str(), nullptr, 16));
                    i += 5;
                    continue;
                }
                const char c = s[i] == 'n' ? '\n' : s[i] == 't' ? '\t' : s[i];
                out += c;
                ++i;
                continue;
            }
            out += s[i++];
        }
        if (i >= s.size())
            ok = false;
        // After an unclosed string this leaves i one past the size, so the other methods must test
        // i against the size with < or >= and not for equality.
        ++i;
        return out;
    }
    Json Value()
    {
        Json v;
        Space();
        if (i >= s.size())
        {
            ok = false;
            return v;
        }
        const char c = s[i];
        if (c == '{')
        {
            ++i;
            v.kind = Json::Kind::Object;
            if (Eat('}'))
                return v;
            do
            {
                std::string key = String();
                if (!Eat(':'))
                    ok = false;
                v.members.push_back({key, Value()});
            } while (ok && Eat(','));
            if (!Eat('}'))
                ok = false;
        }
        else if (c == '[')
        {
            ++i;
            v.kind = Json::Kind::Array;
            if (Eat(']'))
                return v;
            // A comma must be followed by another value: in [1,] the second Value() meets the
            // closing bracket, strtod consumes nothing and ok turns false, which also ends the
            // loop.
            do
                v.items.push_back(Value());
            while (ok && Eat(','));
            if (!Eat(']'))
                ok = false;
        }
        else if (c == '"')
        {
            v.kind = Json::Kind::String;
            v.str = String();
        }
        else if (s.compare(i, 4, "true") == 0)
        {
            v.kind = Json::Kind::Bool;
            v.b = true;
            i += 4;
        }
        else if (s.compare(i, 5, "false") == 0)
        {
            v.kind = Json::Kind::Bool;
            i += 5;
        }
        else if (s.compare(i, 4, "null") == 0)
            i += 4;
        else
        {
            char* end = nullptr;
            v.kind = Json::Kind::Number;
            v.number = std::strtod(s.c_str() + i, &end);
            // strtod leaves end at the start when it finds no number, which is how an unknown
            // character is rejected.
            if (end == s.c_str() + i)
                ok = false;
            i = static_cast<size_t>(end - s.c_str());
        }
        return v;
    }
};

const Json& NullJson()
{
    // Static, so the references handed out by the lookups stay valid after they return.
    static const Json null;
    return null;
}

std::string ShellQuote(const std::string& s)
{
    // Nothing is special to the shell inside single quotes except the quote itself, which is
    // closed, escaped and reopened: it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
} // namespace

Json Json::Parse(const std::string& text)
{
    Parser p{text};
    Json v = p.Value();
    p.Space();
    // Text left over after the value makes the whole line malformed: for "1 2" the cursor stops at
    // 2 while the size is 3, so the answer is Null.
    if (!p.ok || p.i != text.size())
        return Json();
    return v;
}

bool Json::Has(const std::string& key) const
{
    for (const auto& m : members)
        if (m.first == key)
            return true;
    return false;
}

const Json& Json::operator[](const std::string& key) const
{
    // Members keep their order in the text, so the first of two equal keys wins.
    for (const auto& m : members)
        if (m.first == key)
            return m.second;
    return NullJson();
}

const Json& Json::operator[](size_t i) const { return i < items.size() ? items[i] : NullJson(); }

std::string DumpPath() { return KOLBRIN_DUMP_PATH; }

std::vector<std::string> RunDump(const std::vector<std::string>& args, int* status)
{
    std::string command = ShellQuote(DumpPath());
    for (const std::string& a : args)
        command += " " + ShellQuote(a);
    const std::string out = RunCommand(command, status);
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::vector<Json> ParseLines(const std::vector<std::string>& lines)
{
    std::vector<Json> values;
    for (const std::string& line : lines)
        values.push_back(Json::Parse(line));
    return values;
}

std::vector<std::vector<std::string>> Chunkings()
{
    return {{"--chunk", "0"},
            {"--chunk", "65536"},
            {"--chunk", "random:1"},
            {"--chunk", "random:2"},
            {"--inplace", "--chunk", "65536"},
            {"--inplace", "--chunk", "random:3"}};
}
} // namespace kolbrin_test
