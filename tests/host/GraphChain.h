// A graph of the three test filters, source -> pass-through -> sink, and the reading of the sink's sidecar lines.
#pragma once

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/FilterGraph.h"
#include "host/SinkFilter.h"
#include "host/SourceFilter.h"
#include "support/PassThroughFilter.h"

namespace kolbrin_test
{
// The filters are referenced here as well as by the graph; the chain tears the graph down when it goes.
struct GraphChain
{
    kolbrin::host::FilterGraph* pGraph = nullptr;
    kolbrin::host::SourceFilter* pSource = nullptr;
    PassThroughFilter* pPass = nullptr;
    kolbrin::host::SinkFilter* pSink = nullptr;

    GraphChain() = default;
    GraphChain(const GraphChain&) = delete;
    GraphChain& operator=(const GraphChain&) = delete;
    ~GraphChain() { Release(); }

    // Makes the filters, adds them as "Source", "PassThrough" and "Sink" and connects them; the first failure.
    HRESULT Build(const kolbrin::host::SourceOptions& source, const PassThroughFilter::Options& pass,
                  const kolbrin::host::SinkOptions& sink)
    {
        HRESULT hr = kolbrin::host::FilterGraph::Create(&pGraph);
        if (SUCCEEDED(hr))
            hr = kolbrin::host::SourceFilter::Create(source, &pSource);
        if (SUCCEEDED(hr))
        {
            pPass = PassThroughFilter::Create(pass);
            hr = pPass != nullptr ? S_OK : E_OUTOFMEMORY;
        }
        if (SUCCEEDED(hr))
            hr = kolbrin::host::SinkFilter::Create(sink, &pSink);
        if (SUCCEEDED(hr))
            hr = pGraph->AddFilter(pSource, L"Source");
        if (SUCCEEDED(hr))
            hr = pGraph->AddFilter(pPass, L"PassThrough");
        if (SUCCEEDED(hr))
            hr = pGraph->AddFilter(pSink, L"Sink");
        if (SUCCEEDED(hr))
            hr = Connect(pSource, L"Output", pPass, L"Input");
        if (SUCCEEDED(hr))
            hr = Connect(pPass, L"Output", pSink, L"Input");
        return hr;
    }

    HRESULT Connect(IBaseFilter* pFrom, const wchar_t* pOut, IBaseFilter* pTo, const wchar_t* pIn)
    {
        IPin* pPinOut = nullptr;
        IPin* pPinIn = nullptr;
        HRESULT hr = pFrom->FindPin(pOut, &pPinOut);
        if (SUCCEEDED(hr))
            hr = pTo->FindPin(pIn, &pPinIn);
        if (SUCCEEDED(hr))
            hr = pGraph->ConnectDirect(pPinOut, pPinIn, nullptr);
        if (pPinOut != nullptr)
            pPinOut->Release();
        if (pPinIn != nullptr)
            pPinIn->Release();
        return hr;
    }

    void Release()
    {
        if (pGraph != nullptr)
            pGraph->Teardown();
        for (IUnknown* p : {static_cast<IUnknown*>(static_cast<IBaseFilter*>(pSource)),
                            static_cast<IUnknown*>(static_cast<IBaseFilter*>(pPass)),
                            static_cast<IUnknown*>(static_cast<IBaseFilter*>(pSink)),
                            static_cast<IUnknown*>(static_cast<IFilterGraph*>(pGraph))})
            if (p != nullptr)
                p->Release();
        pGraph = nullptr;
        pSource = nullptr;
        pPass = nullptr;
        pSink = nullptr;
    }
};

// One sidecar line: its members, numbers and strings by their text, true as "true".
using SidecarLine = std::map<std::string, std::string>;

// The lines of a sidecar; each member "key": value of a flat object, strings without their quotes.
inline std::vector<SidecarLine> ReadSidecar(const std::string& path)
{
    std::vector<SidecarLine> lines;
    std::ifstream in(path);
    std::string text;
    while (std::getline(in, text))
    {
        SidecarLine line;
        size_t pos = 1;
        while (pos < text.size())
        {
            const size_t keyStart = text.find('"', pos);
            if (keyStart == std::string::npos)
                break;
            const size_t keyEnd = text.find('"', keyStart + 1);
            size_t valueStart = text.find_first_not_of(" :", keyEnd + 1);
            size_t valueEnd;
            std::string value;
            if (text[valueStart] == '"')
            {
                valueEnd = text.find('"', valueStart + 1);
                value = text.substr(valueStart + 1, valueEnd - valueStart - 1);
                ++valueEnd;
            }
            else
            {
                valueEnd = text.find_first_of(",}", valueStart);
                value = text.substr(valueStart, valueEnd - valueStart);
            }
            line[text.substr(keyStart + 1, keyEnd - keyStart - 1)] = value;
            pos = valueEnd + 1;
        }
        lines.push_back(line);
    }
    return lines;
}

// The sidecar of one pass of a whole source: one segment line first, then the samples, whose stretches follow
// each other from 0 and hold `bytes` bytes in all, the first alone marked a discontinuity, then one end of stream.
inline void ExpectWholePass(const std::string& sidecar, long long bytes)
{
    const std::vector<SidecarLine> lines = ReadSidecar(sidecar);
    ASSERT_GE(lines.size(), 2u) << sidecar;
    const SidecarLine& segment = lines.front();
    EXPECT_EQ(segment.count("segment"), 1u) << "the first line is no segment";
    EXPECT_EQ(segment.at("segment"), "Output");
    EXPECT_EQ(lines.back(), (SidecarLine{{"eos", "Output"}})) << "the last line is no end of stream";
    long long total = 0;
    long long expectedStart = 0;
    for (size_t i = 1; i + 1 < lines.size(); ++i)
    {
        const SidecarLine& line = lines[i];
        ASSERT_EQ(line.count("sample"), 1u) << "line " << i;
        const long long size = std::stoll(line.at("size"));
        const long long start = std::stoll(line.at("start"));
        const long long stop = std::stoll(line.at("stop"));
        EXPECT_EQ(start, expectedStart) << "line " << i;
        EXPECT_EQ(line.count("discontinuity"), i == 1 ? 1u : 0u) << "line " << i;
        if (i + 2 < lines.size())
        {
            EXPECT_EQ(stop - start, size * 10000000LL) << "a full buffer's stretch, line " << i;
        }
        expectedStart = stop;
        total += size;
    }
    EXPECT_EQ(total, bytes);
}
} // namespace kolbrin_test
