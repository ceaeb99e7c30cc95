#include "streamlib/formats/mpeg4/MPEG4StreamDescriptor.h"

#include "streamlib/formats/mpeg4/MPEG4HdrGOV.h"
#include "streamlib/formats/mpeg4/MPEG4HdrUD.h"
#include "streamlib/formats/mpeg4/MPEG4HdrVidObjPlane.h"
#include "streamlib/formats/mpeg4/MPEG4Parser.h"

namespace SPL_MPEG4
{
namespace
{
constexpr UINT32 kPositionBack = 100;

// The display times of the VOPs detection reads, in ticks of vop_time_increment_resolution (ISO/IEC 14496-2
// 6.3.5), and the smallest positive distance between any two of the last few: with B-VOPs, VOPs next to each
// other in decode order are not next to each other in display order, but some two among a handful are.
class VopClock
{
public:
    // GOV time_code is the time base for the next I-, P- or S-VOP.
    void OnGOV(const MPEG4HdrGOV& gov) { m_llSyncBase = gov.GetSeconds(); }

    void OnVOP(const MPEG4HdrVidObjPlane& vop, UINT16 resolution)
    {
        if (resolution != m_wResolution)
        {
            m_wResolution = resolution;
            m_dwCount = 0;
            m_llSmallest = 0;
        }
        // modulo_time_base counts seconds since the time base of the reference VOP before it in decode order;
        // for a B-VOP, since the one before it in display order, the reference ahead of the last.
        LONGLONG base;
        if (vop.vop_coding_type == MPEG4HdrVidObjPlane::VOP_B)
            base = m_llPreviousRefBase + vop.modulo_time_base;
        else
        {
            base = m_llSyncBase + vop.modulo_time_base;
            m_llPreviousRefBase = m_llLastRefBase;
            m_llLastRefBase = base;
            m_llSyncBase = base;
        }
        const LONGLONG time = base * resolution + vop.vop_time_increment;
        for (UINT32 i = 0; i < m_dwCount && i < kWindow; ++i)
        {
            const LONGLONG d = time > m_llTimes[i] ? time - m_llTimes[i] : m_llTimes[i] - time;
            if (d > 0 && (m_llSmallest == 0 || d < m_llSmallest))
                m_llSmallest = d;
        }
        m_llTimes[m_dwCount % kWindow] = time;
        ++m_dwCount;
    }

    // 0 while no two VOPs had different times.
    LONGLONG GetSmallest() const { return m_llSmallest; }

private:
    // More than any reordering distance of a real stream.
    static constexpr UINT32 kWindow = 16;

    LONGLONG m_llTimes[kWindow] = {};
    UINT32 m_dwCount = 0;
    UINT16 m_wResolution = 0;
    LONGLONG m_llSmallest = 0;
    LONGLONG m_llSyncBase = 0;
    LONGLONG m_llLastRefBase = 0;
    LONGLONG m_llPreviousRefBase = 0;
};

// The ticks of a frame in 100-ns units, the division first, as the frame duration has always been counted.
UINT32 Duration(const MPEG4HdrVidObjLayer& vol, LONGLONG ticks)
{
    if (vol.vop_time_increment_resolution == 0 || ticks <= 0)
        return 0;
    const LONGLONG duration = (10000000 / vol.vop_time_increment_resolution) * ticks;
    return duration > 0 && duration <= 0xFFFFFFFFll ? static_cast<UINT32>(duration) : 0;
}
} // namespace

MPEG4StreamDescriptor::MPEG4StreamDescriptor(const MPEG4StreamDescriptor& other)
    : BaseStreamDescriptor(other), m_VOL(other.m_VOL), m_dwFrameDuration(other.m_dwFrameDuration)
{
}

MPEG4StreamDescriptor& MPEG4StreamDescriptor::operator=(const MPEG4StreamDescriptor& other)
{
    if (this == &other)
        return *this;
    BaseStreamDescriptor::operator=(other);
    m_VOL = other.m_VOL;
    m_dwFrameDuration = other.m_dwFrameDuration;
    m_pPosition = nullptr;
    return *this;
}

bool MPEG4StreamDescriptor::Detect(const BYTE* data, UINT32 size, bool strict)
{
    try
    {
        return DetectUnits(data, size, strict);
    }
    catch (...)
    {
        return false;
    }
}

bool MPEG4StreamDescriptor::DetectUnits(const BYTE* data, UINT32 size, bool strict)
{
    m_dwFrameDuration = DEFAULT_FRAME_DURATION;
    m_pPosition = size > kPositionBack ? data + size - kPositionBack : data;
    m_VOL.Reset();
    MPEG4Parser parser;
    parser.SetData(data, size);
    const BYTE* const end = data + size;
    auto bytes = [end](const BYTE* unit) { return static_cast<UINT32>(end - unit); };

    const BYTE* unit = parser.FindNext();
    while (unit != nullptr && !m_VOL.Read(unit, bytes(unit)))
        unit = parser.FindNext();
    if (unit == nullptr)
        return false;
    const BYTE* const vol = unit;
    m_pPosition = vol;
    if ((unit = parser.FindNext()) == nullptr)
        return false;
    SetData(vol, static_cast<UINT32>(unit - vol));

    // A fixed VOP rate tells the frame duration; otherwise the VOPs read tell it (ISO/IEC 14496-2 6.3.3).
    VopClock clock;
    auto answer = [this, &clock]()
    {
        UINT32 duration = 0;
        if (m_VOL.fixed_vop_rate)
            duration = Duration(m_VOL, m_VOL.fixed_vop_time_increment);
        if (duration == 0)
            duration = Duration(m_VOL, clock.GetSmallest());
        m_dwFrameDuration = duration != 0 ? duration : DEFAULT_FRAME_DURATION;
        SetDetected(true);
        return true;
    };
    if (!strict)
        return answer();

    MPEG4HdrUD userData;
    MPEG4HdrGOV gov;
    MPEG4HdrVidObjLayer scratch;
    MPEG4HdrVidObjPlane vop;
    MPEG4HdrVidObjPlane measure;
    // A VOP that reads, on the clock.
    auto readVop = [&](MPEG4HdrVidObjPlane& record, const BYTE* at)
    {
        if (record.ReadWithVOL(at, bytes(at), m_VOL) != MPEG4HdrVidObjPlane::VOP_CODED)
            return false;
        clock.OnVOP(record, m_VOL.vop_time_increment_resolution);
        return true;
    };
    UINT32 intraVops = 0;
    UINT32 vops = 0;
    for (;; unit = parser.FindNext())
    {
        if (unit == nullptr)
            return false;
        const UINT32 n = bytes(unit);
        if (userData.Read(unit, n))
            continue;
        if (gov.Read(unit, n))
        {
            clock.OnGOV(gov);
            continue;
        }
        if (MPEG4HdrVidObjLayer::IsStartCode(unit))
        {
            scratch = m_VOL;
            if (scratch.Read(unit, n))
                m_VOL = scratch;
            continue;
        }
        if (!readVop(vop, unit))
            continue;
        if (vop.vop_coding_type == MPEG4HdrVidObjPlane::VOP_I)
        {
            // The unit after an I-VOP, and the one after that when its increment is the smaller, once measured
            // the frame duration; they are still taken as they were, so that detection answers where it always
            // did.
            const BYTE* next = parser.FindNext();
            if (next == nullptr)
                return answer();
            if (readVop(measure, next) && measure.vop_time_increment < vop.vop_time_increment)
            {
                if ((next = parser.FindNext()) == nullptr)
                    return answer();
                readVop(measure, next);
            }
            if (++intraVops >= 2)
                return answer();
        }
        if (++vops > 3 && intraVops > 0)
            return answer();
    }
}
} // namespace SPL_MPEG4
