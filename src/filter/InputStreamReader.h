// The reader through which the core, navigation and index building read the source: DMX::IInputStreamReader over
// the upstream pin's IAsyncReader.
//
// It keeps one read position and takes no lock: a read is the pair (position, IAsyncReader::SyncRead) followed by
// the update of that position, so users on two threads at once must be kept apart by whoever runs them.
#pragma once

#include "core/IInputStreamReader.h"
#include "platform/AsyncReader.h"

namespace DMX
{
class InputStreamReader : public IInputStreamReader
{
public:
    InputStreamReader() = default;
    InputStreamReader(const InputStreamReader&) = delete;
    InputStreamReader& operator=(const InputStreamReader&) = delete;
    ~InputStreamReader() override;

    // Binds the source (null unbinds it), holding a reference on it; the position is kept.
    void SetReader(IAsyncReader* pReader);
    IAsyncReader* GetReader() const { return m_pReader; }

    INT32 SyncRead(BYTE* pBuffer, INT32 lLength, UINT32* pdwRead) override;
    LONGLONG GetLength() override;
    LONGLONG GetAvailable() override;
    HRESULT SetPosition(LONGLONG llPosition) override;
    LONGLONG GetPosition() override { return m_llPosition; }

private:
    // The source's total and available lengths; false without a source or when it cannot tell them.
    bool QueryLength(LONGLONG& total, LONGLONG& available);

    LONGLONG m_llPosition = 0;
    IAsyncReader* m_pReader = nullptr;
};
} // namespace DMX
