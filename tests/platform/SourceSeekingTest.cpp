/*
 * Drives a small subclass of CSourceSeeking through its default values, its capability checks and
 * a change of rate. SetRate stores the new rate and then calls ChangeRate, where the subclass
 * records what it sees and probes the lock from a second thread. The result of ChangeRate travels
 * back through SetRate to the test.
 */
#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "platform/CSourceSeeking.h"
#include "support/LiveCounts.h"

namespace
{
// Records which change was asked and whether the owner's lock was free by then.
class Seeking : public CSourceSeeking
{
public:
    Seeking(IUnknown* pOwner, CCritSec* pLock) : CSourceSeeking(L"seeking", pOwner, nullptr, pLock) {}

    HRESULT ChangeStart() override { return S_OK; }
    HRESULT ChangeStop() override { return S_OK; }
    HRESULT ChangeRate() override
    {
        ++m_nRateChanges;
        // Read inside the callback, so the test can tell that the new rate was stored before the
        // call.
        m_dRateSeen = m_dRateSeeking;
        // Another thread gets the lock at once only if this one does not hold it.
        auto other = std::async(std::launch::async, [this] { CAutoLock lock(m_pLock); });
        // The wait is bounded, so a lock still held shows up as false here. A probe on this same
        // thread would prove nothing, since a critical section lets its holder enter again.
        m_bLockFree = other.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
        return m_hrChange;
    }

    using CSourceSeeking::m_dRateSeeking;
    using CSourceSeeking::m_rtDuration;
    using CSourceSeeking::m_rtStart;
    using CSourceSeeking::m_rtStop;

    int m_nRateChanges = 0;
    double m_dRateSeen = 0;
    bool m_bLockFree = false;
    HRESULT m_hrChange = S_OK;
};

class SourceSeekingTest : public kolbrin_test::LiveCountsTest
{
};

TEST_F(SourceSeekingTest, SourceSeekingStartsWithItsDefaultsAndChangesTheRateOutsideTheLock)
{
    CCritSec lock;
    Seeking seeking(nullptr, &lock);
    seeking.NonDelegatingAddRef(); // the test's own reference: the object lives on the stack
    EXPECT_EQ(seeking.m_dRateSeeking, 1.0);
    EXPECT_EQ(seeking.m_rtStart, 0);
    // Stop and duration both start at 2^62 - 1, half the LONGLONG range, so even their sum still
    // fits.
    EXPECT_EQ(seeking.m_rtStop, 0x3FFFFFFFFFFFFFFF);
    EXPECT_EQ(seeking.m_rtDuration, 0x3FFFFFFFFFFFFFFF);

    DWORD caps = 0;
    EXPECT_EQ(seeking.GetCapabilities(&caps), S_OK);
    EXPECT_EQ(caps, AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
                        AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration);
    DWORD asked = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetDuration;
    EXPECT_EQ(seeking.CheckCapabilities(&asked), S_OK);
    // One of these two bits is offered and the other is not; a partial match answers S_FALSE.
    asked = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanPlayBackwards;
    EXPECT_EQ(seeking.CheckCapabilities(&asked), S_FALSE);
    EXPECT_EQ(asked, AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanPlayBackwards); // not changed
    EXPECT_EQ(seeking.CheckCapabilities(nullptr), E_POINTER);
    LONGLONG preroll = 5;
    EXPECT_EQ(seeking.GetPreroll(&preroll), S_OK);
    EXPECT_EQ(preroll, 0);

    // A negative rate is passed on although CanPlayBackwards is not among the capabilities.
    EXPECT_EQ(seeking.SetRate(-2.0), S_OK);
    EXPECT_EQ(seeking.m_nRateChanges, 1);
    EXPECT_EQ(seeking.m_dRateSeen, -2.0);
    EXPECT_TRUE(seeking.m_bLockFree);
    seeking.m_hrChange = E_FAIL;
    EXPECT_EQ(seeking.SetRate(0.5), E_FAIL); // the change's answer is the answer
    // The rate stays stored even when the change fails; nothing rolls it back to -2.0.
    EXPECT_EQ(seeking.m_dRateSeeking, 0.5);

    // Everything else is the subclass's to give.
    LONGLONG value = 0;
    GUID format = GUID_NULL;
    double rate = 0;
    EXPECT_EQ(seeking.GetDuration(&value), E_NOTIMPL);
    EXPECT_EQ(seeking.GetTimeFormat(&format), E_NOTIMPL);
    EXPECT_EQ(seeking.SetPositions(&value, AM_SEEKING_AbsolutePositioning, nullptr, 0), E_NOTIMPL);
    EXPECT_EQ(seeking.GetRate(&rate), E_NOTIMPL);

    IMediaSeeking* asSeeking = nullptr;
    EXPECT_EQ(seeking.NonDelegatingQueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&asSeeking)), S_OK);
    EXPECT_EQ(asSeeking, static_cast<IMediaSeeking*>(&seeking));
    // Gives back the reference the query added. The test's own one remains, so the count does not
    // reach zero, where the object would delete itself.
    asSeeking->Release();
}
} // namespace
