// The seek calculators: per stream, what decides during a scan seek where the stream's data must start, and
// writes that into the stream record's seek data.
//
// Only their construction exists yet: each answers at once that its stream is done and writes no seek data, so a
// stream keeps the seek data its record was reset to.
#pragma once

#include "platform/HResult.h"
#include "platform/Types.h"

namespace DMX
{
class SRStream;
}

namespace DMX::NAV
{
class NavCollection;
class NavSeekPosition;

class NavScanerCalculator
{
public:
    // CompleteSeek and CompleteSeekAtPosition
    static constexpr HRESULT SEEK_SCAN = 0; // scan [scanStart, scanStop] and ask again
    static constexpr HRESULT SEEK_DONE = 1; // the stream's seek data are settled (or it keeps none)

    virtual ~NavScanerCalculator() = default;
    virtual void SetSeekData(const NavSeekPosition& seek);
    virtual void ResetSeek();
    // SEEK_DONE, SEEK_SCAN with the interval to read (TIME_NOT_SET as stop: no upper bound), negative on failure.
    virtual HRESULT CompleteSeek(LONGLONG& llScanStart, LONGLONG& llScanStop);
    // The same for a stream sought relative to the main stream, at the main stream's found position and time.
    virtual HRESULT CompleteSeekAtPosition(LONGLONG& llScanStart, LONGLONG& llScanStop, LONGLONG llPosition,
                                           LONGLONG rtTime);
};

// What every calculator of a stream keeps: its record and the record's collection, neither owned.
class NavScanerCalculatorStream : public NavScanerCalculator
{
public:
    NavScanerCalculatorStream(SRStream* pOwner, NavCollection* pCollection)
        : m_pOwner(pOwner), m_pCollection(pCollection)
    {
    }

    SRStream* GetOwner() const { return m_pOwner; }
    NavCollection* GetCollection() const { return m_pCollection; }

protected:
    SRStream* m_pOwner;
    NavCollection* m_pCollection;
};

// MPEG-1/2 video; its arguments come in the other order.
class NavScanerCalculatorVideoMpeg : public NavScanerCalculatorStream
{
public:
    NavScanerCalculatorVideoMpeg(NavCollection* pCollection, SRStream* pOwner)
        : NavScanerCalculatorStream(pOwner, pCollection)
    {
    }
};

// H.264 video.
class NavScanerCalculatorVideoH264 : public NavScanerCalculatorStream
{
public:
    using NavScanerCalculatorStream::NavScanerCalculatorStream;
};

// MPEG-4 Part 2 video.
class NavScanerCalculatorVideoMPEG4 : public NavScanerCalculatorStream
{
public:
    using NavScanerCalculatorStream::NavScanerCalculatorStream;
};

// VC-1 video.
class NavScanerCalculatorVideoVC1 : public NavScanerCalculatorStream
{
public:
    using NavScanerCalculatorStream::NavScanerCalculatorStream;
};

// H.263 video.
class NavScanerCalculatorVideoH263 : public NavScanerCalculatorStream
{
public:
    using NavScanerCalculatorStream::NavScanerCalculatorStream;
};

// HEVC video.
class NavScanerCalculatorVideoHEVC : public NavScanerCalculatorStream
{
public:
    using NavScanerCalculatorStream::NavScanerCalculatorStream;
};

// A bare audio file: the requested byte position as it is.
class NavScanerCalculatorAudio : public NavScanerCalculatorStream
{
public:
    using NavScanerCalculatorStream::NavScanerCalculatorStream;
};

// A PES stream, and audio in a container: the packet nearest the target.
class NavScanerCalculatorPES : public NavScanerCalculatorStream
{
public:
    using NavScanerCalculatorStream::NavScanerCalculatorStream;
};
} // namespace DMX::NAV
