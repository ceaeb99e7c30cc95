/*
 * Holds a stream's key and its descriptor, which the stream owns and deletes.
 */
#include "streamlib/BaseStream.h"

namespace SPL
{
BaseStream::BaseStream(const StreamKey& key, const BaseStreamDescriptor* descriptor)
    : m_Key(key), m_pDescriptor(descriptor != nullptr ? descriptor->Clone() : nullptr)
{
}

BaseStream::~BaseStream() { delete m_pDescriptor; }

void BaseStream::SetDescriptor(BaseStreamDescriptor* descriptor)
{
    // Setting the current descriptor again would otherwise delete it and keep the dangling
    // pointer.
    if (descriptor == m_pDescriptor)
        return;
    delete m_pDescriptor;
    m_pDescriptor = descriptor;
}
} // namespace SPL
