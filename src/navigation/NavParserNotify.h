// A listener of the navigation parser: the object that asked for the syntax units of one stream. The scaners,
// analysers and index streams derive from it.
//
// Only the listener's key exists yet: the navigation parser does not read the source, so no notification is
// defined or sent.
#pragma once

#include "streamlib/StreamKey.h"

namespace DMX::NAV
{
class NavParserNotify
{
public:
    explicit NavParserNotify(const SPL::StreamKey& key) : m_Key(key) {}
    virtual ~NavParserNotify() = default;

    const SPL::StreamKey& GetKey() const { return m_Key; }

protected:
    // Copied at construction, never changed.
    SPL::StreamKey m_Key;
};
} // namespace DMX::NAV
