// The scaners: per stream, the listeners that turn what the navigation parser reports into units of the stream's
// collection, one class per codec family.
//
// Only their construction exists yet: nothing subscribes them and they record no unit.
#pragma once

#include "navigation/NavParserNotify.h"
#include "streamlib/StreamKey.h"

namespace DMX::NAV
{
class NavCollection;

class NavScanerBase : public NavParserNotify
{
public:
    NavScanerBase(const SPL::StreamKey& key, NavCollection* pCollection)
        : NavParserNotify(key), m_pCollection(pCollection)
    {
    }

    NavCollection* GetCollection() const { return m_pCollection; }

protected:
    // The owning stream record's; not owned.
    NavCollection* m_pCollection;
};

// MPEG-1/2 video: sequence headers and extensions, GOPs, pictures and picture coding extensions.
class NavScanerVES : public NavScanerBase
{
public:
    using NavScanerBase::NavScanerBase;
};

// H.264: parameter sets, SEI, access unit delimiters and slices.
class NavScanerH264 : public NavScanerBase
{
public:
    using NavScanerBase::NavScanerBase;
};

// MPEG-4 Part 2: visual object sequence starts, VOs, VOLs, GOVs and VOPs.
class NavScanerMPEG4 : public NavScanerBase
{
public:
    using NavScanerBase::NavScanerBase;
};

// VC-1: sequence layers, entry points and pictures.
class NavScanerVC1 : public NavScanerBase
{
public:
    using NavScanerBase::NavScanerBase;
};

// H.263: pictures.
class NavScanerH263 : public NavScanerBase
{
public:
    using NavScanerBase::NavScanerBase;
};

// HEVC: VPS, SPS and slices.
class NavScanerHEVC : public NavScanerBase
{
public:
    using NavScanerBase::NavScanerBase;
};

// MPEG audio, AC-3, AAC (ADTS and LATM) and AES3 frames.
class NavScanerAudio : public NavScanerBase
{
public:
    using NavScanerBase::NavScanerBase;
};

// PES packets of any stream, with their times.
class NavScanerPES : public NavScanerBase
{
public:
    using NavScanerBase::NavScanerBase;
};
} // namespace DMX::NAV
