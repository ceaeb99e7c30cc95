// The stream objects of files that hold nothing but MPEG audio, AC-3 or ADTS AAC frames (the stream parser's
// inputs): one audio output, no delivery before the first frame header the library's parser accepts, then every
// byte of the input passed on unparsed, one delivery per input span. The first delivery after a reset carries
// time 0, all others none. The three differ only in their library stream.
#pragma once

#include "core/IDataDispatcher.h"
#include "core/streams/DBareStream.h"
#include "streamlib/formats/aac/AACStream.h"
#include "streamlib/formats/ac3/AC3Stream.h"
#include "streamlib/formats/mpa/AESStream.h"

namespace DMX::STREAMS
{
template <class Base> class DStreamAudioOnly : public DBareStreamAnyUnit<Base, false>
{
protected:
    HRESULT InitAs(IDataDispatcher* factory, const wchar_t* name, const SPL::BaseStreamDescriptor* descriptor)
    {
        return this->CreateOutput(factory, name, descriptor, E_AUDIO);
    }
};

class DStreamAESOnly : public DStreamAudioOnly<SPL_AES::AESStream>
{
public:
    static constexpr const wchar_t* NAME = L"AES";
    // The stream's output; E_OUTOFMEMORY when the factory wants none.
    HRESULT Init(IDataDispatcher* factory, const SPL::BaseStreamDescriptor* descriptor)
    {
        return InitAs(factory, NAME, descriptor);
    }
};

class DStreamAC3Only : public DStreamAudioOnly<SPL_AC3::AC3Stream>
{
public:
    static constexpr const wchar_t* NAME = L"AC3";
    HRESULT Init(IDataDispatcher* factory, const SPL::BaseStreamDescriptor* descriptor)
    {
        return InitAs(factory, NAME, descriptor);
    }
};

class DStreamAACOnly : public DStreamAudioOnly<SPL_AAC::AACStream>
{
public:
    static constexpr const wchar_t* NAME = L"AAC";
    HRESULT Init(IDataDispatcher* factory, const SPL::BaseStreamDescriptor* descriptor)
    {
        return InitAs(factory, NAME, descriptor);
    }
};
} // namespace DMX::STREAMS
