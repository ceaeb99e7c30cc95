// A stream's sink for tests of the core's stream objects: a DMX::IDataDispatcherCallback that records every
// OnData call with all nine of its arguments and a copy of the bytes, and answers as the test sets it.
#pragma once

#include <vector>

#include "core/IDataDispatcherCallback.h"
#include "streamlib/StreamKey.h"

namespace kolbrin_test
{
class RecordingDataSink : public DMX::IDataDispatcherCallback
{
public:
    struct Data
    {
        SPL::StreamKey key;
        LONGLONG llPosition = 0;
        const BYTE* pData = nullptr; // where the producer's bytes lay (valid only during the call)
        std::vector<BYTE> bytes;     // a copy of them
        BYTE bUnitStart = 0;
        REFERENCE_TIME rtPTS = TIME_NOT_SET;
        REFERENCE_TIME rtCalculated = TIME_NOT_SET;
        BYTE bDiscontinuity = 0;
        LONGLONG llRawPTS = TIME_NOT_SET;

        bool IsTimed() const { return rtPTS != TIME_NOT_SET; }
    };

    HRESULT OnData(const SPL::StreamKey& key, LONGLONG llPosition, const BYTE* pData, UINT32 dwLength, BYTE bUnitStart,
                   REFERENCE_TIME rtPTS, REFERENCE_TIME rtCalculated, BYTE bDiscontinuity, LONGLONG llRawPTS) override
    {
        Data d;
        d.key = key;
        d.llPosition = llPosition;
        d.pData = pData;
        if (pData != nullptr)
            d.bytes.assign(pData, pData + dwLength);
        d.bUnitStart = bUnitStart;
        d.rtPTS = rtPTS;
        d.rtCalculated = rtCalculated;
        d.bDiscontinuity = bDiscontinuity;
        d.llRawPTS = llRawPTS;
        m_Data.push_back(std::move(d));
        return m_hrAnswer;
    }
    // Not called by the stream objects; answered as a delivery to nowhere.
    HRESULT Deliver(const BYTE*, UINT32, const DMX::SampleInfo*) override { return S_OK; }

    // Every delivered byte, in order, as one run.
    std::vector<BYTE> Joined() const
    {
        std::vector<BYTE> all;
        for (const Data& d : m_Data)
            all.insert(all.end(), d.bytes.begin(), d.bytes.end());
        return all;
    }
    // The calls that carried a PTS.
    std::vector<Data> Timed() const
    {
        std::vector<Data> timed;
        for (const Data& d : m_Data)
            if (d.IsTimed())
                timed.push_back(d);
        return timed;
    }
    void Clear() { m_Data.clear(); }

    // Set by the test.
    HRESULT m_hrAnswer = S_OK;

    // Recorded, in call order.
    std::vector<Data> m_Data;
};
} // namespace kolbrin_test
