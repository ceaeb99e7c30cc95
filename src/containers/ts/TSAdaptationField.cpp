#include "containers/ts/TSAdaptationField.h"

#include <initializer_list>

#include "streamlib/BitstreamReader.h"

namespace SPL_TS
{
namespace
{
// ISO/IEC 13818-1 2.4.3.5: a 33-bit base at 90 kHz, 6 reserved bits and a 9-bit extension at 27 MHz.
UINT64 ReadClockReference(const BYTE* p)
{
    SPL::BitstreamReader br;
    br.Init(p, 6);
    const UINT64 base = (static_cast<UINT64>(br.ReadBits(1)) << 32) | br.ReadBits(32);
    br.SkipBits(6);
    const UINT64 extension = br.ReadBits(9);
    return base * 300 + extension;
}

// DTS_next_AU: 3, 15 and 15 bits, each followed by a marker bit that must be 1.
bool ReadDtsNextAU(SPL::BitstreamReader& br)
{
    for (UINT32 bits : {3u, 15u, 15u})
    {
        br.SkipBits(bits);
        if (br.ReadBit() != 1)
            return false;
    }
    return true;
}
} // namespace

void TSAdaptationField::Reset()
{
    BaseHeaderSimple::Reset();
    adaptation_field_length = 0;
    flags = 0;
}

bool TSAdaptationField::Read(const BYTE* data, UINT32 size)
{
    Reset();
    if (size < 1)
        return false;
    adaptation_field_length = data[0];
    if (adaptation_field_length == 0)
    {
        // ISO/IEC 13818-1 2.4.3.5: a length of 0 is the single stuffing byte of a packet.
        splice_countdown = adaptation_field_extension_length = 0;
        ltw_flag = piecewise_rate_flag = seamless_splice_flag = ltw_valid_flag = 0;
        ltw_offset = 0;
        splice_type = 0;
        PCR = OPCR = 0;
        m_bValid = 1;
        return true;
    }
    if (adaptation_field_length > kMaxLength)
        return false;

    // The bytes of the field itself, counted from data: the length byte and adaptation_field_length more, as
    // far as the data reaches. Nothing past them belongs to the field, whatever its flags announce.
    const UINT32 end = adaptation_field_length + 1u < size ? adaptation_field_length + 1u : size;
    if (end < 2)
    {
        m_bValid = 1;
        return true;
    }
    flags = data[1];
    if (!ReadFields(data, end))
        return false;
    m_bValid = 1;
    return true;
}

bool TSAdaptationField::ReadFields(const BYTE* data, UINT32 end)
{
    UINT32 pos = 2;
    // A field that does not fit ends the read: its flag and the flags of every field after it are cleared.
    auto fits = [&](BYTE flag, UINT32 n) {
        if (pos + n <= end)
            return true;
        flags &= static_cast<BYTE>(~((flag << 1) - 1));
        return false;
    };
    if ((flags & PCR_FLAG) != 0)
    {
        if (!fits(PCR_FLAG, 6))
            return true;
        PCR = ReadClockReference(data + pos);
        pos += 6;
    }
    if ((flags & OPCR_FLAG) != 0)
    {
        if (!fits(OPCR_FLAG, 6))
            return true;
        OPCR = ReadClockReference(data + pos);
        pos += 6;
    }
    if ((flags & SPLICING_POINT_FLAG) != 0)
    {
        if (!fits(SPLICING_POINT_FLAG, 1))
            return true;
        splice_countdown = data[pos];
        pos += 1;
    }
    if ((flags & TRANSPORT_PRIVATE_DATA_FLAG) != 0)
    {
        if (!fits(TRANSPORT_PRIVATE_DATA_FLAG, 1) || !fits(TRANSPORT_PRIVATE_DATA_FLAG, 1u + data[pos]))
            return true;
        pos += 1 + data[pos];
    }
    if ((flags & ADAPTATION_FIELD_EXTENSION_FLAG) == 0)
        return true;

    // The extension's fields must fit both the extension and the adaptation field.
    if (!fits(ADAPTATION_FIELD_EXTENSION_FLAG, 1))
        return true;
    adaptation_field_extension_length = data[pos];
    pos += 1;
    if (pos + adaptation_field_extension_length < end)
        end = pos + adaptation_field_extension_length;
    if (!fits(ADAPTATION_FIELD_EXTENSION_FLAG, 1))
        return true;
    SPL::BitstreamReader br;
    br.Init(data + pos, static_cast<INT32>(end - pos));
    ltw_flag = static_cast<BYTE>(br.ReadBit());
    piecewise_rate_flag = static_cast<BYTE>(br.ReadBit());
    seamless_splice_flag = static_cast<BYTE>(br.ReadBit());
    br.SkipBits(5);
    pos += 1;
    if (ltw_flag != 0)
    {
        if (pos + 2 > end)
        {
            ltw_flag = piecewise_rate_flag = seamless_splice_flag = 0;
            return true;
        }
        ltw_valid_flag = static_cast<BYTE>(br.ReadBit());
        ltw_offset = static_cast<WORD>(br.ReadBits(15));
        pos += 2;
    }
    if (piecewise_rate_flag != 0)
    {
        if (pos + 3 > end)
        {
            piecewise_rate_flag = seamless_splice_flag = 0;
            return true;
        }
        br.SkipBits(24); // 2 reserved bits and piecewise_rate
        pos += 3;
    }
    if (seamless_splice_flag != 0)
    {
        if (pos + 5 > end)
        {
            seamless_splice_flag = 0;
            return true;
        }
        splice_type = static_cast<BYTE>(br.ReadBits(4));
        return ReadDtsNextAU(br);
    }
    return true;
}
} // namespace SPL_TS
