// A fixture for tests of objects that start threads or count themselves alive: at the end of each test the
// platform's live threads and the module's live objects must be back to what they were at its start.
#pragma once

#include <gtest/gtest.h>

#include "platform/CUnknown.h"
#include "platform/Sync.h"

namespace kolbrin_test
{
class LiveCountsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_lThreads = kolbrin::LiveThreadCount();
        m_lObjects = CBaseObject::ObjectsActive();
    }
    void TearDown() override
    {
        EXPECT_EQ(kolbrin::LiveThreadCount(), m_lThreads) << "a thread started by the test is still running";
        EXPECT_EQ(CBaseObject::ObjectsActive(), m_lObjects) << "an object made by the test is still alive";
    }

private:
    LONG m_lThreads = 0;
    LONG m_lObjects = 0;
};
} // namespace kolbrin_test
