// What detection found out about a stream: its codec configuration bytes and the detected flag. Each format
// derives its own descriptor with its key header records and a Detect of its own.
#pragma once

#include "platform/Types.h"

namespace SPL
{
class BaseStreamDescriptor
{
public:
    BaseStreamDescriptor() = default;
    // A copy of an undetected descriptor is empty and undetected.
    BaseStreamDescriptor(const BaseStreamDescriptor& other);
    BaseStreamDescriptor& operator=(const BaseStreamDescriptor& other);
    virtual ~BaseStreamDescriptor();

    virtual bool IsDetected() const { return m_bDetected != 0; }
    // Frees the bytes; not detected.
    virtual void Reset();
    // Replaces the bytes with a copy of size bytes of data (left as allocated when data is null); the detected
    // flag is not touched.
    virtual void SetData(const BYTE* data, UINT32 size);
    virtual BaseStreamDescriptor* Clone() const;

    const BYTE* GetData() const { return m_pData; }
    UINT32 GetDataSize() const { return m_dwDataSize; }
    void SetDetected(bool detected) { m_bDetected = detected ? 1 : 0; }

protected:
    void FreeData();

    BYTE* m_pData = nullptr;
    UINT32 m_dwDataSize = 0;
    BYTE m_bDetected = 0;
};
} // namespace SPL
