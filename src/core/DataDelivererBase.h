// A first-sample deliverer stands between a stream's sink and its output for the first delivery after each
// reset, so that a decoder downstream gets a clean start: MPEG-1/2 video its sequence header ahead of the first
// GOP or picture, compressed audio a whole frame. After the first delivery every sample passes unchanged.
#pragma once

#include "core/IDemuxerPinOutput.h"
#include "core/SampleInfo.h"
#include "platform/HResult.h"
#include "platform/Types.h"

namespace DMX
{
class DataDelivererBase
{
public:
    DataDelivererBase() = default;
    virtual ~DataDelivererBase() = default;
    DataDelivererBase(const DataDelivererBase&) = delete;
    DataDelivererBase& operator=(const DataDelivererBase&) = delete;

    // Back to the state before the first delivery (a new segment after a seek).
    virtual void Reset() = 0;
    // The output's answer for the data delivered (the first failure, where one piece failed), or S_OK when
    // nothing was delivered. Every delivery references the data except a stored header, which goes with the
    // copy flag.
    virtual HRESULT Deliver(IDemuxerPinOutput* pOutput, const BYTE* pData, UINT32 dwLength,
                            const SampleInfo* pInfo) = 0;

    // Started: Deliver hands every sample to the output unchanged, so a sink may do so itself.
    bool PassesThrough() const { return m_bStarted != 0; }

protected:
    // Set by the first delivery (at construction for a deliverer that changes nothing); cleared by Reset.
    BYTE m_bStarted = 0;
};
} // namespace DMX
