// AVCDecoderConfigurationRecord (ISO/IEC 14496-15 5.2.4.1): the H.264 configuration an SL visual stream's
// DecoderSpecificInfo carries, with its sequence and picture parameter sets.
#pragma once

#include "containers/mpeg4/BaseConfig.h"
#include "platform/HResult.h"
#include "platform/Types.h"
#include "streamlib/BitstreamWriter.h"

namespace SPL_MPEG4
{
class MPEG4ConfigAVCSpecific : public BaseConfig
{
public:
    static constexpr UINT32 kSlots = 32;
    static constexpr UINT32 kSlotSize = 256;
    // Of each list only the first sets are stored; the others are read past.
    static constexpr UINT32 kStoredSets = 3;

    struct ParameterSet
    {
        UINT32 length = 0;
        BYTE data[kSlotSize] = {};
    };

    void Reset() override;
    // E_FAIL when a parameter set, its length or the record's fixed part runs past the data; the sets read
    // before stay stored. A set longer than its slot is not stored, and the record reads on.
    HRESULT ReadConfig(const BYTE* data, UINT32 size);
    // The header with its reserved bits set, then every stored set; false when the writer ran out of room.
    bool Write(SPL::BitstreamWriter& bw) const;

    // The sets stored in the slots, in slot order; a slot refused for its length stays empty (length 0).
    UINT32 GetStoredSPSCount() const { return StoredCount(sequenceParameterSets, numOfSequenceParameterSets); }
    UINT32 GetStoredPPSCount() const { return StoredCount(pictureParameterSets, numOfPictureParameterSets); }

    BYTE configurationVersion = 0;
    BYTE AVCProfileIndication = 0;
    BYTE profile_compatibility = 0;
    BYTE AVCLevelIndication = 0;
    BYTE lengthSizeMinusOne = 0;
    BYTE numOfSequenceParameterSets = 0;
    BYTE numOfPictureParameterSets = 0;
    ParameterSet sequenceParameterSets[kSlots];
    ParameterSet pictureParameterSets[kSlots];

private:
    static UINT32 StoredCount(const ParameterSet* sets, UINT32 count);
    // Reads count sets of a 16-bit length and their bytes from *pos, storing the first ones.
    static HRESULT ReadSets(const BYTE* data, UINT32 size, UINT32* pos, UINT32 count, ParameterSet* sets);
    static void WriteSets(SPL::BitstreamWriter& bw, const ParameterSet* sets, UINT32 count);
};
} // namespace SPL_MPEG4
