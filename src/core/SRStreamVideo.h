// What the video records share: a copy of the stream's descriptor, then the codec's analyser, scaner, index
// stream, first-sample deliverer (MPEG-1/2 video only) and seek calculator, built in this order with the
// record's key, collection and the record itself.
#pragma once

#include <type_traits>

#include "core/DataDelivererBase.h"
#include "core/SRStream.h"
#include "navigation/NavCollection.h"
#include "platform/Types.h"
#include "streamlib/StreamKey.h"

namespace DMX
{
// An index stream built with the record, its key and its descriptor, or with the key and the descriptor.
template <class IDXStream, class Descriptor>
IDXStream MakeIndexStream(SRStream* pRecord, const SPL::StreamKey& key, const Descriptor& descriptor)
{
    if constexpr (std::is_constructible_v<IDXStream, SRStream*, const SPL::StreamKey&, const Descriptor&>)
        return IDXStream(pRecord, key, descriptor);
    else
        return IDXStream(key, descriptor);
}

// The deliverer of the video codecs whose samples go straight to the output: none.
struct NoDeliverer
{
    template <class Descriptor> explicit NoDeliverer(const Descriptor&) {}
};

template <class Descriptor, class Analyze, class Scaner, class IDXStream, class Deliverer, class Calculator>
class SRStreamVideo : public SRStream
{
public:
    bool IsVideo() const override { return true; }
    NAV::NavAnalyzeBase* GetNavAnalyze() override { return &m_NavAnalyze; }
    NAV::NavScanerBase* GetNavScaner() override { return &m_NavScaner; }
    NAV::NavScanerCalculator* GetSeekCalculator() override { return &m_SeekCalculator; }
    IDX::IDXStreamBase* GetIDXStream() override { return &m_IDXStream; }
    DataDelivererBase* GetDeliverer() override
    {
        if constexpr (std::is_same_v<Deliverer, NoDeliverer>)
            return nullptr;
        else
            return &m_Deliverer;
    }

    const Descriptor& GetDescriptor() const { return m_Descriptor; }

protected:
    SRStreamVideo(SRRoot* pRoot, const SPL::StreamKey& key, UINT32 dwType, const Descriptor& descriptor)
        : SRStream(pRoot, key, dwType), m_Descriptor(descriptor), m_NavAnalyze(key, &m_Collection, this),
          m_NavScaner(key, &m_Collection), m_IDXStream(MakeIndexStream<IDXStream>(this, key, m_Descriptor)),
          m_Deliverer(m_Descriptor), m_SeekCalculator(MakeSeekCalculator())
    {
    }

    Descriptor m_Descriptor;

private:
    // The MPEG video calculator takes the collection first.
    Calculator MakeSeekCalculator()
    {
        if constexpr (std::is_constructible_v<Calculator, NAV::NavCollection*, SRStream*>)
            return Calculator(&m_Collection, this);
        else
            return Calculator(this, &m_Collection);
    }

    Analyze m_NavAnalyze;
    Scaner m_NavScaner;
    IDXStream m_IDXStream;
    [[no_unique_address]] Deliverer m_Deliverer;
    Calculator m_SeekCalculator;
};
} // namespace DMX
