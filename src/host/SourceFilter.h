// The host's byte source: a filter with one output pin, "Output", that offers MEDIATYPE_Stream and IAsyncReader
// over a file or bytes in memory, either complete or still growing.
//
// A growing source answers Length with VFW_S_ESTIMATED, the bytes present as available and one more as total, so
// that a reader keeps reading past what it saw; once growth has ended it answers S_OK with total = available. A
// read (SyncRead or SyncReadAligned) that reaches past the present end waits for those bytes, for the end of
// growth (then it is short) or for BeginFlush, which makes it answer VFW_E_WRONG_STATE (at once while the reader
// flushes, so that a pull thread told to stop never waits for data). A growing file grows until EndGrowing or until
// its length stayed the same for the quiet period; reads waiting on it poll its length.
//
// For tests of what meets a failing source, a failure can be injected: the read that touches a byte, the n-th read
// or the n-th Length call answers a given code. GetFailure answers the first failure the source answered of its
// own (injected, or the file's), not a read given up for a flush. GetFilledRange spans every sample buffer an
// aligned read (SyncReadAligned) filled; plain reads into a caller's memory (SyncRead) do not count.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/FilledRange.h"
#include "platform/CBaseFilter.h"
#include "platform/MediaInterfaces.h"

namespace kolbrin::host
{
enum class SourceMode
{
    File,
    GrowingFile,
    Memory,
    GrowingMemory
};

struct SourceFailure
{
    enum class Kind
    {
        None,
        ReadTouching, // every read whose stretch holds the byte llWhere
        NthRead,      // the llWhere-th read, counted from 1
        NthLength     // the llWhere-th Length call, counted from 1
    };
    Kind kind = Kind::None;
    LONGLONG llWhere = 0;
    HRESULT hr = E_FAIL;
};

struct SourceOptions
{
    SourceMode mode = SourceMode::File;
    // The file modes. A fixed file source without a path reads nothing until IFileSourceFilter::Load names one.
    std::wstring strPath;
    // The memory modes: the bytes present from the start.
    std::vector<BYTE> bytes;
    // A growing file: growth ends once the length stayed the same this long, in ms (0: only EndGrowing ends it).
    DWORD dwQuietMs = 0;
    // What aligned reads need of position, length and buffer; RequestAllocator raises a request to it.
    LONG lAlignment = 1;
    // Whether the filter offers IFileSourceFilter.
    bool bFileSourceFilter = true;
    // The name GetCurFile answers; the path when empty.
    std::wstring strName;
};

class SourcePin;

class SourceFilter final : public CBaseFilter, public IFileSourceFilter
{
public:
    // The filter with one reference for the caller. E_INVALIDARG for an alignment that is not a power of two; the
    // file's open failure.
    static HRESULT Create(const SourceOptions& options, SourceFilter** ppFilter);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    // ---- IFileSourceFilter ----
    // Opens the file as a complete file source; E_UNEXPECTED when the filter has its bytes already.
    HRESULT Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
    // The given name, else the path; the type, when asked for, is MEDIATYPE_Stream.
    HRESULT GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;

    // Growing memory: the bytes come at the end.
    void Append(const BYTE* pData, size_t cb);
    // Growth ends: the length present now is final.
    void EndGrowing();
    void InjectFailure(const SourceFailure& failure);
    // S_OK while the source has answered no failure of its own.
    HRESULT GetFailure() const;
    // Shared, so that it outlives the filter in whoever still compares samples with it.
    std::shared_ptr<const FilledRange> GetFilledRange() const;

private:
    SourceFilter(const SourceOptions& options, HRESULT* phr);
    ~SourceFilter() override;

    CCritSec m_Lock;
    std::unique_ptr<SourcePin> m_pPin;
    std::wstring m_strPath;
    const std::wstring m_strName;
    const bool m_bFileSourceFilter;
};
} // namespace kolbrin::host
