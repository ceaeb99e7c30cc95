/*
 * Walks a descriptor loop and records what it recognises as a list of kinds, which HasKind later
 * searches. A few descriptors also leave their body or AAC fields behind, and the raw loop is
 * appended whole. Results accumulate over calls, so a reused object mixes loops.
 */
#include "containers/ts/TSTablePMTDescriptors.h"

#include <algorithm>
#include <cstring>

namespace SPL_TS
{
namespace
{
struct Registration
{
    // Four characters and the terminator of the literal; the comparison covers the four.
    char id[5];
    UINT32 kind;
};

// Registration descriptor (ISO/IEC 13818-1 2.6.8): format_identifier values registered with the SMPTE RA, compared
// as the four bytes in file order.
const Registration kRegistrations[] = {
    {"AC-3", SPL::PMT_DESC_REG_AC3},  {"EAC3", SPL::PMT_DESC_REG_EAC3},   {"DTS1", SPL::PMT_DESC_REG_DTS},
    {"DTS2", SPL::PMT_DESC_REG_DTS},  {"DTS3", SPL::PMT_DESC_REG_DTS},    {"BSSD", SPL::PMT_DESC_REG_BSSD},
    {"VC-1", SPL::PMT_DESC_REG_VC1},  {"HDMV", SPL::PMT_DESC_REG_HDMV},   {"QUEI", SPL::PMT_DESC_REG_SCTE35},
    {"CUEI", SPL::PMT_DESC_REG_SCTE35}, {"HEVC", SPL::PMT_DESC_REG_HEVC}, {"HDPR", SPL::PMT_DESC_REG_HDPR},
};

// A body over the limit leaves the previous length and bytes untouched, although the caller has
// already recorded the kind. The caller has also checked that the body lies within the loop.
void KeepBody(const BYTE* descriptor, BYTE* length, BYTE* body)
{
    const BYTE n = descriptor[1];
    if (n > TSTablePMTDescriptors::kMaxKeptBody)
        return;
    *length = n;
    std::memcpy(body, descriptor + 2, n);
}
} // namespace

// The copy constructor goes through here as well, so a new member has to be added to this list or
// copies will lose it.
TSTablePMTDescriptors& TSTablePMTDescriptors::operator=(const TSTablePMTDescriptors& other)
{
    if (this == &other)
        return *this;
    m_bAACProfileAndLevel = other.m_bAACProfileAndLevel;
    m_bAACTypePresent = other.m_bAACTypePresent;
    m_bAACType = other.m_bAACType;
    m_bSubtitlingLength = other.m_bSubtitlingLength;
    std::memcpy(m_SubtitlingBody, other.m_SubtitlingBody, sizeof(m_SubtitlingBody));
    m_bLanguageLength = other.m_bLanguageLength;
    std::memcpy(m_LanguageBody, other.m_LanguageBody, sizeof(m_LanguageBody));
    m_Kinds = other.m_Kinds;
    m_Raw = other.m_Raw;
    return *this;
}

bool TSTablePMTDescriptors::Parse(const BYTE* loop, INT32 length)
{
    if (loop == nullptr)
        return false;
    if (length <= 0)
        return length == 0;
    // Stored before the walk, so GetRaw also holds a loop that turns out to be malformed.
    m_Raw.insert(m_Raw.end(), loop, loop + length);

    INT32 left = length;
    const BYTE* d = loop;
    while (left > 0)
    {
        // The size test comes first so that d[1] is not read past the end. With 6 bytes left, a
        // descriptor_length of 4 fits exactly, while 5 needs 7 bytes and ends the parse.
        if (left < 2 || d[1] + 2 > left)
            return false;
        const BYTE tag = d[0];
        const BYTE descriptor_length = d[1];
        switch (tag)
        {
        case 0x05:
        {
            // Too short for a format_identifier: the whole parse stops, and descriptors after this
            // one are not looked at.
            if (descriptor_length < 4)
                return false;
            for (const Registration& r : kRegistrations)
            {
                if (std::memcmp(d + 2, r.id, 4) != 0)
                    continue;
                // The HDMV kind stays when the LPCM kind is added below, so HasKind answers true
                // for both.
                m_Kinds.push_back(r.kind);
                // Blu-ray LPCM announces itself by the stream coding type in the HDMV registration body.
                if (r.kind == SPL::PMT_DESC_REG_HDMV && descriptor_length >= 8 && d[7] == 0x80)
                    m_Kinds.push_back(SPL::PMT_DESC_REG_HDMV_LPCM);
                // Leaves the search loop, not the switch.
                break;
            }
            break;
        }
        case 0x0A:
            m_Kinds.push_back(SPL::PMT_DESC_LANGUAGE);
            KeepBody(d, &m_bLanguageLength, m_LanguageBody);
            break;
        case 0x59:
            m_Kinds.push_back(SPL::PMT_DESC_SUBTITLING);
            KeepBody(d, &m_bSubtitlingLength, m_SubtitlingBody);
            break;
        case 0x7C:
            // ETSI EN 300 468 H.2.1: profile_and_level, then AAC_type_flag and, when set, AAC_type. Each is taken
            // only when the descriptor is long enough to hold it; an absent one keeps its previous value.
            m_Kinds.push_back(SPL::PMT_DESC_AAC);
            if (descriptor_length >= 1)
                m_bAACProfileAndLevel = d[2];
            if (descriptor_length >= 2)
            {
                m_bAACTypePresent = (d[3] & 0x80) != 0 ? 1 : 0;
                // The type byte follows the flag byte only when the flag is set; otherwise d[4] is
                // something else.
                if (m_bAACTypePresent != 0 && descriptor_length >= 3)
                    m_bAACType = d[4];
            }
            break;
        case 0x1C:
            m_Kinds.push_back(SPL::PMT_DESC_MPEG4_AUDIO);
            break;
        case 0x52:
            m_Kinds.push_back(SPL::PMT_DESC_STREAM_IDENTIFIER);
            break;
        case 0x56:
            m_Kinds.push_back(SPL::PMT_DESC_TELETEXT);
            break;
        case 0x6A:
            m_Kinds.push_back(SPL::PMT_DESC_AC3);
            break;
        case 0x7A:
            m_Kinds.push_back(SPL::PMT_DESC_ENHANCED_AC3);
            break;
        default:
            break;
        }
        // Moves on by at least 2 bytes, so the walk ends even on empty descriptors.
        d += descriptor_length + 2;
        left -= descriptor_length + 2;
    }
    return true;
}

bool TSTablePMTDescriptors::HasKind(UINT32 kind) const
{
    // Kinds are kept in loop order and may repeat; one match is enough.
    return std::find(m_Kinds.begin(), m_Kinds.end(), kind) != m_Kinds.end();
}
} // namespace SPL_TS
