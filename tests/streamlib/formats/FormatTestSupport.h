// What the tests of the elementary-stream formats share: building streams of frames, exactly sized copies, the
// check that a parser's own scan finds what the framework's byte scan finds, and tables of detection cases.
#pragma once

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Types.h"
#include "streamlib/BaseParser.h"

namespace format_test
{
inline UINT32 Size(const std::vector<BYTE>& v)
{
    return static_cast<UINT32>(v.size());
}

inline void Append(std::vector<BYTE>& to, const std::vector<BYTE>& bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// count frames of the given fields, each made by the Frame(fields) of the fields' own test namespace.
template <class Fields> void AppendFrames(std::vector<BYTE>& to, const Fields& fields, int count)
{
    for (int i = 0; i < count; ++i)
        Append(to, Frame(fields));
}

// A copy with nothing readable behind its last byte, so that a read past the end shows under the sanitizer.
inline std::unique_ptr<BYTE[]> ExactCopy(const std::vector<BYTE>& bytes)
{
    auto copy = std::make_unique<BYTE[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), copy.get());
    return copy;
}

// Scans `rounds` chunks of random data (a length below maxSize, filled by fill(rng, data)) with the parser's own
// FindNext and with the framework's byte scan, which tests IsSync at every position: the same hits, the same
// positions, and again the same positions after each hit's skip (below maxSkip bytes, as a stream asks for them).
// sameHit(fast, bytewise) checks what else the parser keeps of a hit.
template <class Parser, class Fill, class SameHit>
void ExpectSameHitsAsTheByteScan(unsigned seed, int rounds, unsigned maxSize, unsigned maxSkip, Fill fill,
                                 SameHit sameHit)
{
    std::mt19937 rng(seed);
    for (int round = 0; round < rounds; ++round)
    {
        std::vector<BYTE> data(rng() % maxSize);
        fill(rng, data);
        Parser fast, bytewise;
        fast.SetData(data.data(), Size(data));
        bytewise.SetData(data.data(), Size(data));
        for (;;)
        {
            const BYTE* a = fast.FindNext();
            const BYTE* b = bytewise.SPL::BaseParserSimple::FindNext();
            ASSERT_EQ(a, b) << "round " << round;
            ASSERT_EQ(fast.GetPosition(), bytewise.GetPosition()) << "round " << round;
            if (a == nullptr)
                break;
            sameHit(fast, bytewise);
            const INT32 skip = static_cast<INT32>(rng() % maxSkip);
            fast.Skip(skip);
            bytewise.Skip(skip);
            ASSERT_EQ(fast.GetPosition(), bytewise.GetPosition()) << "round " << round;
        }
    }
}

template <class Parser, class Fill>
void ExpectSameHitsAsTheByteScan(unsigned seed, int rounds, unsigned maxSize, unsigned maxSkip, Fill fill)
{
    ExpectSameHitsAsTheByteScan<Parser>(seed, rounds, maxSize, maxSkip, fill, [](const Parser&, const Parser&) {});
}

// Named byte streams with the answers strict and lenient detection must give.
class DetectCases
{
public:
    // build(bytes) makes the case's bytes.
    template <class Build> void Add(const char* name, bool strict, bool lenient, Build build)
    {
        Case c{name, {}, strict, lenient};
        build(c.bytes);
        m_Cases.push_back(c);
    }

    // A fresh descriptor D detects each case strictly and another leniently: the answers, and the detected flags
    // that stay behind.
    template <class D> void Expect() const
    {
        for (const Case& c : m_Cases)
        {
            D strict, lenient;
            EXPECT_EQ(strict.Detect(c.bytes.data(), Size(c.bytes), true), c.strict) << c.name;
            EXPECT_EQ(lenient.Detect(c.bytes.data(), Size(c.bytes), false), c.lenient) << c.name;
            EXPECT_EQ(strict.IsDetected(), c.strict) << c.name;
            EXPECT_EQ(lenient.IsDetected(), c.lenient) << c.name;
        }
    }

private:
    struct Case
    {
        const char* name;
        std::vector<BYTE> bytes;
        bool strict;
        bool lenient;
    };
    std::vector<Case> m_Cases;
};
} // namespace format_test
