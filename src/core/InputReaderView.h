// One user's view of the source: its own read position over a reader that several users share (the initial
// parse and playback, navigation's seek scans, the index build thread). The views of one reader take one lock
// around each read, so that placing the shared reader at the view's position and reading there is one step that
// no other view can come between.
#pragma once

#include <memory>

#include "core/IInputStreamReader.h"
#include "platform/HResult.h"
#include "platform/Types.h"
#include "streamlib/sys/CCritSec.h"

namespace DMX
{
class InputReaderView : public IInputStreamReader
{
public:
    // A first view of the reader (not owned; it outlives every view), at position 0.
    explicit InputReaderView(IInputStreamReader* pReader);
    // Another view of the same reader, sharing its lock, at position 0.
    std::unique_ptr<InputReaderView> CreateView() const;
    InputReaderView(const InputReaderView&) = delete;
    InputReaderView& operator=(const InputReaderView&) = delete;

    INT32 SyncRead(BYTE* pBuffer, INT32 lLength, UINT32* pdwRead) override;
    LONGLONG GetLength() override;
    LONGLONG GetAvailable() override;
    HRESULT SetPosition(LONGLONG llPosition) override;
    LONGLONG GetPosition() override { return m_llPosition; }

    IInputStreamReader* GetReader() const { return m_pReader; }

private:
    InputReaderView(IInputStreamReader* pReader, std::shared_ptr<SPL_SYS::CCritSec> lock);

    IInputStreamReader* m_pReader;
    std::shared_ptr<SPL_SYS::CCritSec> m_pLock;
    LONGLONG m_llPosition = 0;
};
} // namespace DMX
