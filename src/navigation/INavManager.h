// Navigation as the seeking interfaces hold it: seeks, duration and whether seeking is possible at all.
#pragma once

#include "navigation/NavSeekData.h"
#include "platform/HResult.h"
#include "platform/Types.h"

namespace DMX
{
class INavManager
{
public:
    virtual HRESULT Seek(const NavSeekData& start, const NavSeekData& stop, float fRate) = 0;
    // Stores nothing; the rate reaches navigation with a seek.
    virtual HRESULT SetRate(float fRate) = 0;
    // The last seek again.
    virtual HRESULT Reseek() = 0;
    // dwFormat: NavSeekData::TYPE_TIME, TYPE_FRAME or TYPE_POSITION; TIME_NOT_SET when that unit is not known.
    virtual LONGLONG GetDurationInFormat(UINT32 dwFormat) = 0;
    // Always 0.
    virtual LONGLONG GetCurrentPosition(UINT32 dwFormat) = 0;
    // False while the source was not analysed: nothing can be sought.
    virtual bool IsInitialized() = 0;

protected:
    ~INavManager() = default;
};
} // namespace DMX
