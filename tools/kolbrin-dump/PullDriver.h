// The filter's input side around a demultiplexer core (IDemuxerPull), as the filter drives it: stream-type
// overrides, the connection, mappings, the time reset at pause, the input windows (more than 188 bytes each, the
// tail the core did not consume presented again at the head of the next), the end of the data (the last window
// whatever its length, then CheckPlayBackward), Stop and Release. The outputs ask it whether a sample lies in the
// window of the call that delivers it: the core copies nothing it delivers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/IDemuxerPull.h"
#include "platform/HResult.h"
#include "platform/Types.h"

namespace dump
{
class PullDriver
{
public:
    // Where the windows lie: in the input's own memory (a file mapping: the bytes before the first one still
    // needed may be given back), or each in a heap buffer of exactly its length, so that a read past a window's
    // end is a read past its allocation.
    enum class Memory
    {
        Input,
        ExactHeap,
    };
    // The window of the call in progress.
    struct Window
    {
        const BYTE* data = nullptr;
        LONGLONG position = 0;
        UINT32 length = 0;
    };
    // What a run does between its windows.
    struct Plan
    {
        // The bytes the source hands over next (0 counts as 1); the whole input when empty.
        std::function<std::uint32_t()> nextBuffer;
        // After each window: the first byte the core still needs.
        std::function<void(UINT64)> done;
        // Before each window, with its position: mappings and the like are made there.
        std::function<void(UINT64)> before;
        // At this byte: the time reset, the tail dropped, reading on from here. NO_RESET: none.
        UINT64 resetAt = NO_RESET;
        std::function<void(UINT64)> onReset;
        Memory memory = Memory::Input;
    };
    static constexpr UINT64 NO_RESET = ~UINT64{0};
    // The filter passes no window of this many bytes or fewer until the data ends.
    static constexpr UINT64 SHORTEST_WINDOW = 188;
    // A window this long that the core leaves whole twice would only grow: the run fails.
    static constexpr UINT64 LONGEST_STUCK_WINDOW = 1u << 20;

    // The core is the driver's: Release at the end.
    explicit PullDriver(DMX::IDemuxerPull* pCore);
    ~PullDriver();
    PullDriver(const PullDriver&) = delete;
    PullDriver& operator=(const PullDriver&) = delete;

    DMX::IDemuxerPull& Core() { return *m_pCore; }

    // The overrides are entered first, then the connection; on success the time state is reset, as the filter
    // pauses from stopped. The core's answer.
    HRESULT Connect(DMX::IInputStreamReader* pReader, const wchar_t* pszSourceName,
                    const std::vector<std::pair<WORD, WORD>>& overrides = {});
    // The input [data, data + size) in windows, then the end of the data; CheckPlayBackward's answer. False in
    // Failed() when the run failed.
    UINT32 Run(const BYTE* data, UINT64 size, const Plan& plan);
    // Stop, as the filter stops: the core forgets the connection.
    void Stop() { m_pCore->Stop(); }

    // Whether a sample of length bytes at pData, at llPosition, lies in the window of the call in progress, where
    // the input has it. One that does not fails the run.
    bool CheckSample(const BYTE* pData, UINT32 dwLength, LONGLONG llPosition)
    {
        const Window& w = m_Window;
        const bool inside = w.data != nullptr && pData != nullptr && llPosition >= w.position &&
                            static_cast<UINT64>(llPosition - w.position) + dwLength <= w.length &&
                            pData == w.data + (llPosition - w.position);
        if (!inside)
            FailSample(dwLength, llPosition);
        return inside;
    }
    const Window& CurrentWindow() const { return m_Window; }
    bool Failed() const { return !m_Failure.empty(); }
    const std::string& Failure() const { return m_Failure; }

private:
    void Fail(const std::string& why);
    // A sample outside the window of its call fails the run.
    void FailSample(UINT32 dwLength, LONGLONG llPosition);
    // One call of ProcessData over [data + start, data + end); the bytes it consumed.
    UINT32 Process(const BYTE* data, UINT64 start, UINT64 end, Memory memory);

    DMX::IDemuxerPull* m_pCore;
    Window m_Window;
    // The window's own buffer under Memory::ExactHeap, freed once its call returns.
    std::unique_ptr<BYTE[]> m_pHeap;
    std::string m_Failure;
};
} // namespace dump
