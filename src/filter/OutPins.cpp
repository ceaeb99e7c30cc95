/*
 * Keeps the pin list and fans calls out to its pins. The fan-outs go through ForEach, which holds
 * the read lock for the whole walk, so Add and RemoveAll wait until the last pin has returned.
 * Teardown is RemoveAll, which disconnects the pins before giving up their references.
 */
#include "filter/OutPins.h"

namespace DMX
{
OutPins::~OutPins() = default;

void OutPins::Add(DemuxerPinOutput* pPin)
{
    SPL_SYS::LockWrite lock(&m_Lock);
    m_Pins.push_back(pPin);
}

UINT32 OutPins::GetCount()
{
    SPL_SYS::LockRead lock(&m_Lock);
    return static_cast<UINT32>(m_Pins.size());
}

DemuxerPinOutput* OutPins::GetPin(UINT32 index)
{
    SPL_SYS::LockRead lock(&m_Lock);
    // The lock ends with the return; the pointer then rests on the list's reference, which
    // RemoveAll gives up.
    return index < m_Pins.size() ? m_Pins[index] : nullptr;
}

void OutPins::ActivateAll()
{
    ForEach([](DemuxerPinOutput* pPin) { pPin->Active(); });
}

void OutPins::DeactivateAll()
{
    ForEach([](DemuxerPinOutput* pPin) { pPin->Inactive(); });
}

void OutPins::BeginFlush()
{
    ForEach([](DemuxerPinOutput* pPin) { pPin->DeliverBeginFlush(); });
}

void OutPins::EndFlush()
{
    ForEach([](DemuxerPinOutput* pPin) { pPin->DeliverEndFlush(); });
}

void OutPins::EndOfStream()
{
    ForEach([](DemuxerPinOutput* pPin) { pPin->DeliverEndOfStream(); });
}

bool OutPins::HasPendingEndOfStream()
{
    bool bPending = false;
    ForEach([&bPending](DemuxerPinOutput* pPin) {
        // An unconnected pin does not count, so an empty or wholly unconnected list answers false.
        if (pPin->IsConnected() && !pPin->IsEndOfStream())
            bPending = true;
    });
    return bPending;
}

void OutPins::BeginRun()
{
    ForEach([](DemuxerPinOutput* pPin) { pPin->BeginSampleRun(); });
}

void OutPins::SendAnyway()
{
    ForEach([](DemuxerPinOutput* pPin) { pPin->SendAnyway(); });
}

void OutPins::DisconnectAll()
{
    ForEach([](DemuxerPinOutput* pPin) {
        IPin* pPeer = nullptr;
        if (pPin->ConnectedTo(&pPeer) != S_OK || pPeer == nullptr)
            return;
        // ConnectedTo gave a counted peer, so pPeer stays valid through its own Disconnect.
        pPeer->Disconnect();
        pPeer->Release();
        pPin->Disconnect();
    });
}

void OutPins::RemoveAll()
{
    // The write lock is recursive for its owner, so DisconnectAll's read lock does not block here.
    SPL_SYS::LockWrite lock(&m_Lock);
    DisconnectAll();
    while (!m_Pins.empty())
    {
        DemuxerPinOutput* pPin = m_Pins.front();
        // The write lock is still held, so no other thread can fetch the pin between its release
        // and the erase.
        static_cast<IPin*>(pPin)->Release();
        m_Pins.erase(m_Pins.begin());
    }
}
} // namespace DMX
