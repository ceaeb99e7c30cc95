/*
 * Parses an H.264 decoder configuration record into fixed slots and writes a record back from
 * those slots. ReadConfig clears the old state, keeps a raw copy of the input, reads the fixed
 * fields and then runs ReadSets over the sequence sets and the picture sets with one shared
 * position. Write does not use the raw copy: it counts and emits the filled slots, so its record
 * can hold fewer sets than the one read.
 */
#include "containers/mpeg4/MPEG4ConfigAVCSpecific.h"

#include <cstring>

#include "streamlib/BitstreamReader.h"
#include "streamlib/Logging.h"

namespace SPL_MPEG4
{
void MPEG4ConfigAVCSpecific::Reset()
{
    BaseConfig::Reset();
    configurationVersion = AVCProfileIndication = profile_compatibility = AVCLevelIndication = 0;
    lengthSizeMinusOne = numOfSequenceParameterSets = numOfPictureParameterSets = 0;
    // The set bytes stay in place; a length of zero is what marks a slot empty.
    for (UINT32 i = 0; i < kSlots; ++i)
        sequenceParameterSets[i].length = pictureParameterSets[i].length = 0;
}

UINT32 MPEG4ConfigAVCSpecific::StoredCount(const ParameterSet* sets, UINT32 count)
{
    UINT32 stored = 0;
    // The count comes from the record and can exceed the slots ever filled. With a count of 5 and
    // the second set refused for its length, the answer is 2.
    for (UINT32 i = 0; i < count && i < kStoredSets; ++i)
        stored += sets[i].length != 0 ? 1 : 0;
    return stored;
}

HRESULT MPEG4ConfigAVCSpecific::ReadSets(const BYTE* data, UINT32 size, UINT32* pos, UINT32 count, ParameterSet* sets)
{
    for (UINT32 i = 0; i < count; ++i)
    {
        // Callers pass a position no greater than size and each step keeps it so; otherwise this
        // unsigned subtraction would wrap and let the read run past the data.
        if (size - *pos < 2)
            return E_FAIL;
        // The length is big-endian: bytes 0x01 0x02 give 258, which is over the slot size, so that
        // set is skipped.
        const UINT32 length = (static_cast<UINT32>(data[*pos]) << 8) | data[*pos + 1];
        *pos += 2;
        if (length > size - *pos)
            return E_FAIL;
        // A set that does not fit its slot is left out rather than cut: a cut parameter set would decode as
        // another one.
        if (i < kStoredSets && length <= kSlotSize)
        {
            sets[i].length = length;
            std::memcpy(sets[i].data, data + *pos, length);
        }
        *pos += length;
    }
    return S_OK;
}

HRESULT MPEG4ConfigAVCSpecific::ReadConfig(const BYTE* data, UINT32 size)
{
    Reset();
    if (data == nullptr)
        return E_FAIL;
    SetData(data, size);
    // The four indications, the length size and the count of sequence parameter sets take the first 6 bytes.
    if (size < 6)
        return E_FAIL;
    SPL::BitstreamReader br;
    br.Init(data, 6);
    configurationVersion = static_cast<BYTE>(br.ReadBits(8));
    AVCProfileIndication = static_cast<BYTE>(br.ReadBits(8));
    profile_compatibility = static_cast<BYTE>(br.ReadBits(8));
    AVCLevelIndication = static_cast<BYTE>(br.ReadBits(8));
    if (br.ReadBits(6) != 0x3F)
        SPL_LOG(Logging::CAT_TRACE, 1, L"MPEG4ConfigAVCSpecific::ReadConfig resv != 0x3F");
    lengthSizeMinusOne = static_cast<BYTE>(br.ReadBits(2));
    if (br.ReadBits(3) != 0x07)
        SPL_LOG(Logging::CAT_TRACE, 1, L"MPEG4ConfigAVCSpecific::ReadConfig resv != 0x07");
    numOfSequenceParameterSets = static_cast<BYTE>(br.ReadBits(5));
    // Without sequence sets the record is accepted here, and bytes after the sixth remain only in
    // the raw copy.
    if (numOfSequenceParameterSets == 0)
    {
        numOfPictureParameterSets = 0;
        m_bValid = 1;
        return S_OK;
    }
    UINT32 pos = 6;
    if (FAILED(ReadSets(data, size, &pos, numOfSequenceParameterSets, sequenceParameterSets)))
        return E_FAIL;
    // The picture set count is required once sequence sets are present, so data ending right after
    // them fails.
    if (pos >= size)
        return E_FAIL;
    numOfPictureParameterSets = data[pos++];
    if (FAILED(ReadSets(data, size, &pos, numOfPictureParameterSets, pictureParameterSets)))
        return E_FAIL;
    // Reached only when both lists were walked to their end; bytes behind the last picture set do
    // not matter.
    m_bValid = 1;
    return S_OK;
}

void MPEG4ConfigAVCSpecific::WriteSets(SPL::BitstreamWriter& bw, const ParameterSet* sets, UINT32 count)
{
    for (UINT32 i = 0; i < count && i < kStoredSets; ++i)
    {
        // The same test as in StoredCount, so the sets written match the count written before
        // them.
        if (sets[i].length == 0)
            continue;
        bw.WriteWord16(static_cast<WORD>(sets[i].length));
        bw.WriteBytes(sets[i].data, static_cast<INT32>(sets[i].length));
    }
}

bool MPEG4ConfigAVCSpecific::Write(SPL::BitstreamWriter& bw) const
{
    bw.WriteBits(configurationVersion, 8);
    bw.WriteBits(AVCProfileIndication, 8);
    bw.WriteBits(profile_compatibility, 8);
    bw.WriteBits(AVCLevelIndication, 8);
    bw.WriteBits(0x3F, 6);
    bw.WriteBits(lengthSizeMinusOne, 2);
    bw.WriteBits(0x07, 3);
    // The header must announce what follows it: a record read with 5 sequence sets that all fit is
    // written with 3.
    const UINT32 sps = GetStoredSPSCount();
    bw.WriteBits(sps, 5);
    // As read: a record without sequence parameter sets ends before the picture parameter set count.
    if (sps == 0)
        return !bw.HasOverflowed();
    WriteSets(bw, sequenceParameterSets, numOfSequenceParameterSets);
    bw.WriteBits(GetStoredPPSCount(), 8);
    WriteSets(bw, pictureParameterSets, numOfPictureParameterSets);
    return !bw.HasOverflowed();
}
} // namespace SPL_MPEG4
