// The kinds and the few bodies that the library keeps of one PMT descriptor loop (program_info or ES_info).
#pragma once

#include <vector>

#include "containers/ESType.h"
#include "platform/Types.h"

namespace SPL_TS
{
class TSTablePMTDescriptors
{
public:
    static constexpr UINT32 kBodyBuffer = 260;
    // Bodies of this length or longer are recorded as a kind but not kept.
    static constexpr BYTE kMaxKeptBody = 127;

    TSTablePMTDescriptors() = default;
    TSTablePMTDescriptors(const TSTablePMTDescriptors& other) { *this = other; }
    TSTablePMTDescriptors& operator=(const TSTablePMTDescriptors& other);
    virtual ~TSTablePMTDescriptors() = default;

    // Appends the kinds and bodies of one loop; callers parse into a fresh object. A null loop answers false,
    // length 0 true; a descriptor that runs past the loop ends the parse with false, keeping what came before.
    bool Parse(const BYTE* loop, INT32 length);
    bool HasKind(UINT32 kind) const;

    const std::vector<UINT32>& GetKinds() const { return m_Kinds; }
    const std::vector<BYTE>& GetRaw() const { return m_Raw; }

    // From the last AAC descriptor (ETSI EN 300 468 H.2.1).
    BYTE m_bAACProfileAndLevel = 0;
    BYTE m_bAACTypePresent = 0;
    BYTE m_bAACType = 0;
    // The body of the last subtitling or ISO 639 language descriptor shorter than 128 bytes; its first three
    // bytes are the ISO 639 language code.
    BYTE m_bSubtitlingLength = 0;
    BYTE m_SubtitlingBody[kBodyBuffer] = {};
    BYTE m_bLanguageLength = 0;
    BYTE m_LanguageBody[kBodyBuffer] = {};

private:
    std::vector<UINT32> m_Kinds;
    std::vector<BYTE> m_Raw;
};
} // namespace SPL_TS
