/*
 * Manages a descriptor's heap block of bytes with deep copies. The copy constructor and Clone both
 * end in the assignment operator, and every replacement of the bytes releases the old block
 * through FreeData first.
 */
#include "streamlib/BaseStreamDescriptor.h"

#include <cstring>

namespace SPL
{
// The class's member initialisers have already run, so the FreeData inside the assignment sees a
// null pointer.
BaseStreamDescriptor::BaseStreamDescriptor(const BaseStreamDescriptor& other) { *this = other; }

BaseStreamDescriptor& BaseStreamDescriptor::operator=(const BaseStreamDescriptor& other)
{
    if (this == &other)
        return *this;
    FreeData();
    // The flag goes with the bytes: an undetected source leaves this descriptor undetected too, never detected
    // with its bytes gone.
    m_bDetected = 0;
    if (other.m_bDetected != 0)
    {
        if (other.m_dwDataSize != 0)
            SetData(other.m_pData, other.m_dwDataSize);
        m_bDetected = 1;
    }
    return *this;
}

BaseStreamDescriptor::~BaseStreamDescriptor() { FreeData(); }

void BaseStreamDescriptor::Reset()
{
    FreeData();
    m_bDetected = 0;
}

void BaseStreamDescriptor::SetData(const BYTE* data, UINT32 size)
{
    FreeData();
    if (size == 0)
        return;
    m_pData = new BYTE[size];
    // Set only once the allocation has succeeded: if new throws, the descriptor stays empty with
    // size 0.
    m_dwDataSize = size;
    if (data != nullptr)
        std::memcpy(m_pData, data, size);
}

BaseStreamDescriptor* BaseStreamDescriptor::Clone() const { return new BaseStreamDescriptor(*this); }

void BaseStreamDescriptor::FreeData()
{
    delete[] m_pData;
    m_pData = nullptr;
    m_dwDataSize = 0;
}
} // namespace SPL
