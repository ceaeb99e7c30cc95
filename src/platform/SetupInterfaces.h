// Interfaces a filter may offer beside IBaseFilter: its property pages, its own registration, and the
// creation of outputs by an application (the MPEG-2 demultiplexer's interface).
#pragma once

#include "platform/ComBase.h"
#include "platform/MediaInterfaces.h"

// {B196B28B-BAB4-101A-B69C-00AA00341D07}
inline constexpr IID IID_ISpecifyPropertyPages = {
    0xB196B28B, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
// {A3D8CEC0-7E5A-11CF-BBC5-00805F6CEF20}
inline constexpr IID IID_IAMovieSetup = {0xA3D8CEC0, 0x7E5A, 0x11CF, {0xBB, 0xC5, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x20}};
// {436EEE9C-264F-4242-90E1-4E330C107512}
inline constexpr IID IID_IMpeg2Demultiplexer = {
    0x436EEE9C, 0x264F, 0x4242, {0x90, 0xE1, 0x4E, 0x33, 0x0C, 0x10, 0x75, 0x12}};

// A counted array of GUIDs; the array comes from CoTaskMemAlloc and the caller frees it.
struct CAUUID
{
    ULONG cElems;
    GUID* pElems;
};

struct ISpecifyPropertyPages : public IUnknown
{
    virtual HRESULT GetPages(CAUUID* pPages) = 0;

protected:
    ~ISpecifyPropertyPages() = default;
};

// Registers or unregisters the filter's record (name, merit, pins and their types) under its class.
struct IAMovieSetup : public IUnknown
{
    virtual HRESULT Register() = 0;
    virtual HRESULT Unregister() = 0;

protected:
    ~IAMovieSetup() = default;
};

struct IMpeg2Demultiplexer : public IUnknown
{
    // A new output pin of the type and name, with a reference for the caller.
    virtual HRESULT CreateOutputPin(AM_MEDIA_TYPE* pMediaType, LPWSTR pszPinName, IPin** ppIPin) = 0;
    virtual HRESULT SetOutputPinMediaType(LPWSTR pszPinName, AM_MEDIA_TYPE* pMediaType) = 0;
    virtual HRESULT DeleteOutputPin(LPWSTR pszPinName) = 0;

protected:
    ~IMpeg2Demultiplexer() = default;
};
