// Running kolbrin-dump from tests and reading its JSON lines.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kolbrin_test
{
// A parsed JSON value (the subset kolbrin-dump writes).
class Json
{
public:
    enum class Kind
    {
        Null,
        Bool,
        Number,
        String,
        Array,
        Object
    };
    static Json Parse(const std::string& text); // Null on malformed text

    Kind kind = Kind::Null;
    bool b = false;
    double number = 0;
    std::string str;
    std::vector<Json> items;
    // A member is declared after the class: a pair holding the class itself would be instantiated while the
    // class is still incomplete.
    struct Member;
    std::vector<Member> members;

    bool Has(const std::string& key) const;
    const Json& operator[](const std::string& key) const; // a Null value when absent
    const Json& operator[](size_t i) const;
    long long Int() const { return static_cast<long long>(number); }
    bool IsNull() const { return kind == Kind::Null; }
};

struct Json::Member
{
    std::string first;
    Json second;
};

// The kolbrin-dump binary of this build.
std::string DumpPath();
// Runs kolbrin-dump with the arguments (each quoted for the shell); answers its output lines.
std::vector<std::string> RunDump(const std::vector<std::string>& args, int* status = nullptr);
std::vector<Json> ParseLines(const std::vector<std::string>& lines);

// The chunkings every format must give the same lines under: whole, 64 KiB, random with two seeds, and the
// in-place processor with 64 KiB and random chunks.
std::vector<std::vector<std::string>> Chunkings();
} // namespace kolbrin_test
