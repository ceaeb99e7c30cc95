// The published state of a stream and its listeners.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/Types.h"
#include "streamlib/BaseEvent.h"

namespace SPL
{
class StreamStateHelper;

class BaseNotify
{
public:
    virtual ~BaseNotify() = default;
    virtual void Notify(StreamStateHelper* source) = 0;
};

// Listeners in subscription order, without duplicates. A listener tells the source apart by the dynamic type
// of the helper it is given.
class StreamStateHelper
{
public:
    virtual ~StreamStateHelper() = default;
    virtual void Subscribe(BaseNotify* listener)
    {
        if (listener != nullptr && std::find(m_Listeners.begin(), m_Listeners.end(), listener) == m_Listeners.end())
            m_Listeners.push_back(listener);
    }
    virtual void Unsubscribe(BaseNotify* listener)
    {
        auto it = std::find(m_Listeners.begin(), m_Listeners.end(), listener);
        if (it != m_Listeners.end())
            m_Listeners.erase(it);
    }

    // The caller sets the state value and the current event first; listeners read both during the call.
    void NotifyAll()
    {
        // Runs once per parsed unit, so it walks the list in place; a listener that unsubscribes itself while
        // it is told does not make the next one miss its call.
        for (size_t i = 0; i < m_Listeners.size();)
        {
            BaseNotify* listener = m_Listeners[i];
            listener->Notify(this);
            if (i < m_Listeners.size() && m_Listeners[i] == listener)
                ++i;
        }
    }

    const std::vector<BaseNotify*>& GetListeners() const { return m_Listeners; }

protected:
    std::vector<BaseNotify*> m_Listeners;
};

template <class E>
class StreamState : public StreamStateHelper
{
public:
    using State = E;

    E GetState() const { return static_cast<E>(m_dwState); }
    UINT32 GetStateValue() const { return m_dwState; }
    BaseEvent* GetEvent() const { return m_pEvent; }

    void SetState(E state, BaseEvent* event)
    {
        m_dwState = static_cast<UINT32>(state);
        m_pEvent = event;
    }

    // Sets the state and the event that caused it, then tells every listener.
    void Publish(E state, BaseEvent* event)
    {
        SetState(state, event);
        NotifyAll();
    }

protected:
    BaseEvent* m_pEvent = nullptr;
    UINT32 m_dwState = 0;
};
} // namespace SPL
