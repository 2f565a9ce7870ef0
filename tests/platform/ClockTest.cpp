/*
 * Installs a fake clock for a scope, moves it 90 seconds, checks both time functions, then checks
 * that the real clock is back.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

TEST(Clock, FakeClockIsInstalledForAScopeAndMovesOnlyWhenTold)
{
    TFakeClock fake(45000.0, 5000);
    {
        TScopedClock scope(fake);
        EXPECT_EQ(Now(), 45000.0);
        fake.AdvanceSeconds(90);
        EXPECT_DOUBLE_EQ(Now(), 45000.0 + 90.0 / 86400.0);
        EXPECT_EQ(GetTickCount64(), 5000u + 90000u);
    }
    EXPECT_NE(Now(), fake.Now());
    const uint64_t t1 = GetTickCount64();
    EXPECT_GE(GetTickCount64(), t1);
}
