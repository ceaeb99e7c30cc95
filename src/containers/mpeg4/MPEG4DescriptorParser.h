// The walk over an MPEG-4 descriptor list (ISO/IEC 14496-1 7.2.2), and the tag and size form every descriptor
// shares. Each descriptor class derives from the walk to read the descriptors nested in its own body.
#pragma once

#include <vector>

#include "platform/Types.h"
#include "streamlib/BitstreamReader.h"
#include "streamlib/BitstreamWriter.h"

namespace SPL_MPEG4
{
class MPEG4DescriptorIOD;
class MPEG4DescriptorOD;
class MPEG4DescriptorES;
class MPEG4DescriptorSLConfig;
class MPEG4DescriptorDecoderConfig;

// ISO/IEC 14496-1 7.2.2.1 class tags; the IOD_descriptor is the MPEG-2 descriptor of ISO/IEC 13818-1 2.6.40.
constexpr BYTE kObjectDescrTag = 0x01;
constexpr BYTE kInitialObjectDescrTag = 0x02;
constexpr BYTE kESDescrTag = 0x03;
constexpr BYTE kDecoderConfigDescrTag = 0x04;
constexpr BYTE kDecSpecificInfoTag = 0x05;
constexpr BYTE kSLConfigDescrTag = 0x06;
constexpr BYTE kIODDescriptorTag = 0x1D;
// ISO/IEC 14496-1 7.2.2.1 command tags, a space of their own.
constexpr BYTE kObjectDescrUpdateTag = 0x01;

class MPEG4DescriptorParser
{
public:
    // ISO/IEC 14496-1 8.3.3: sizeOfInstance takes at most four bytes of 7 bits each.
    static constexpr INT32 kMaxSizeBytes = 4;
    // Levels of the deepest real structure: an IOD or OD (1) holds ES_Descriptors (2), which hold the
    // DecoderConfig and SLConfig descriptors (3); the DecoderConfig reads its DecoderSpecificInfo itself. A walk
    // inside a descriptor of the last level passes over what it finds, so that crafted nesting cannot stack up
    // descriptor records without end.
    static constexpr INT32 kMaxLevel = 3;

    virtual ~MPEG4DescriptorParser() = default;

    // Hands each descriptor of the list that reads to its callback; the others are passed over by their size.
    void Parse(const BYTE* data, INT32 length);

    // The tag byte and the expandable size at data: *headerSize bytes of tag and size, then *bodySize bytes of
    // body, all within length. False for another tag, a size of more than four bytes or a body past the data.
    static bool ReadHeader(const BYTE* data, INT32 length, BYTE tag, INT32* headerSize, INT32* bodySize);
    // The expandable size alone: *sizeBytes bytes at data, giving *size.
    static bool ReadSize(const BYTE* data, INT32 length, INT32* sizeBytes, UINT32* size);
    // A field of 0 to 64 bits: the reader takes at most 32 bits at a time, so a wider one is read in two parts.
    static UINT64 ReadLong(SPL::BitstreamReader& br, UINT32 bits)
    {
        if (bits <= 32)
            return br.ReadBits(bits);
        const UINT64 high = br.ReadBits(bits - 32);
        return (high << 32) | br.ReadBits(32);
    }
    // Tag, size in the fewest bytes of the expandable form, body.
    static void WriteDescriptor(SPL::BitstreamWriter& bw, BYTE tag, const std::vector<BYTE>& body);
    // Runs write into a scratch writer and answers what it wrote; false when the body would not fit the largest
    // size the expandable form holds.
    template <class Writer> static bool WriteBody(std::vector<BYTE>* body, Writer write)
    {
        for (size_t capacity = 4096; capacity <= kMaxBodyCapacity; capacity *= 4)
        {
            body->assign(capacity, 0);
            SPL::BitstreamWriter scratch;
            scratch.Init(body->data(), static_cast<UINT32>(capacity));
            if (!write(scratch) || scratch.HasOverflowed())
                continue;
            body->resize(scratch.GetSize());
            return true;
        }
        body->clear();
        return false;
    }

protected:
    virtual void OnIOD(const MPEG4DescriptorIOD&) {}
    virtual void OnOD(const MPEG4DescriptorOD&) {}
    virtual void OnES(const MPEG4DescriptorES&) {}
    virtual void OnSLConfig(const MPEG4DescriptorSLConfig&) {}
    virtual void OnDecoderConfig(const MPEG4DescriptorDecoderConfig&) {}

    // The level of the descriptor that walks its body: 0 for a list that no descriptor holds. The walk sets it in
    // each descriptor it reads (every descriptor class is its friend for that).
    INT32 m_nLevel = 0;

private:
    static constexpr size_t kMaxBodyCapacity = 1u << 22;

    // The descriptor's whole length when one of the five kinds reads at data, else 0.
    UINT32 ReadOne(const BYTE* data, INT32 length);
    // Reads a descriptor of kind D at the given level and hands it to the callback; its length, or 0.
    template <class D, class Callback>
    static UINT32 ReadAs(const BYTE* data, INT32 length, INT32 level, Callback callback);
};
} // namespace SPL_MPEG4
