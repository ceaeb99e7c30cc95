// What the PES layer of a transport PID changes about the program-stream container it runs on: its detectors
// are registered without becoming children, so the detector map owns them, and one that leaves the map (given
// way to, or done when detection is completed) is deleted and stops being the current stream; a stream made
// while the PID had no program yet takes the program the PID has now; and the processor record that names the
// stream taking the front of the next chunk never names one that is gone. Container: the program-stream
// container class of the layer (the library's, or the core's with its own detectors).
#pragma once

#include "containers/ps/PSPESStream.h"
#include "containers/ps/PSProgramStream.h"
#include "streamlib/BaseEventConsumer.h"
#include "streamlib/BaseRelation.h"
#include "streamlib/SkipInfo.h"
#include "streamlib/StreamKey.h"

namespace SPL_TS
{
template <class Container> class TSPESLayer : public Container
{
public:
    using Detector = typename Container::Detector;

    TSPESLayer() = default;

    // A detector that an entry of the map gives way to is deleted.
    void RegisterDetector(Detector* detector) override
    {
        if (detector == nullptr)
            return;
        Detector* replaced = this->FindDetector(detector->GetKey());
        Container::RegisterDetector(detector);
        if (replaced != nullptr && replaced != detector)
            DeleteDetector(replaced);
    }
    // The detectors build their streams and are deleted; a deleted detector does not stay the current stream.
    void CompleteDetection() override
    {
        // The detectors are no children, so nothing tells this container when they go: a current detector stops
        // being current here, and the stream it builds becomes current when it is reported.
        if (IsDetector(this->m_pCurrent))
            this->m_pCurrent = nullptr;
        for (const auto& entry : this->m_mapDetectors)
            ForgetConsumer(entry.second);
        Container::CompleteDetection();
    }
    // Deletes every detector without building anything: for a PID whose stream is known without detection.
    void DeleteDetectors()
    {
        while (!this->m_mapDetectors.empty())
            DeleteDetector(this->m_mapDetectors.begin()->second);
    }
    // A child that leaves is no longer routed to, nor named by the skip record.
    void RemoveChild(SPL::BaseRelation* child) override
    {
        // The child is still whole here: it leaves its parents before it is deleted.
        ForgetConsumer(dynamic_cast<const SPL::BaseEventConsumer*>(child));
        Container::RemoveChild(child);
    }

    // The record of the processor that feeds this container: it names the stream that takes the front of the
    // next chunk, and must not name one that is gone (a new stream at the freed address would take bytes that
    // are not its own).
    void SetSkipRecord(SPL::SkipInfo* record) { m_pSkipRecord = record; }

protected:
    // A stream made while the PID had no program yet (0x7FFF, or 0 for a PID found by its PES headers alone)
    // takes the program the PID has now.
    void AfterFind(SPL_PS::PSPESStream* stream, const SPL::StreamKey& key) override
    {
        if (stream == nullptr || !stream->GetKey().IsPIDKey())
            return;
        SPL::StreamKey own = stream->GetKey();
        if ((own.m_dwProgram != SPL_PS::PSProgramStream::PROGRAM_PENDING && own.m_dwProgram != 0) ||
            own.m_dwProgram == key.m_dwProgram)
            return;
        own.m_dwProgram = key.m_dwProgram;
        stream->SetKey(own);
    }

private:
    bool IsDetector(const SPL_PS::PSPESStream* stream) const
    {
        for (const auto& entry : this->m_mapDetectors)
            if (static_cast<const SPL_PS::PSPESStream*>(entry.second) == stream)
                return true;
        return false;
    }
    // Out of the map and the tree; a detector that was current stops being it.
    void DeleteDetector(Detector* detector)
    {
        ForgetConsumer(detector);
        if (this->m_pCurrent == static_cast<SPL_PS::PSPESStream*>(detector))
            this->m_pCurrent = nullptr;
        this->template ForgetDetector<Detector>(detector);
        // A detector that is a child leaves through RemoveChild; one that is not deletes itself.
        detector->DetachAll();
    }
    // The skip record forgets the packet in progress when the stream that takes it goes.
    void ForgetConsumer(const SPL::BaseEventConsumer* stream)
    {
        if (m_pSkipRecord != nullptr && stream != nullptr && m_pSkipRecord->payloadConsumer == stream)
            m_pSkipRecord->Clear();
    }

    SPL::SkipInfo* m_pSkipRecord = nullptr;
};
} // namespace SPL_TS
