#include "base/timer.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/event_loop.h"

using namespace std::chrono;
using kora::Timer;
using kora::test::RunFor;
using kora::test::RunUntil;

TEST(Timer, OneShotDisablesItselfBeforeTheHandler) {
    Timer t(20, true);
    int ticks = 0;
    bool enabledInHandler = true;
    t.OnTimer = [&] {
        ++ticks;
        enabledInHandler = t.Enabled();
    };
    t.Start();
    ASSERT_TRUE(RunUntil([&] { return ticks > 0; }, 2000));
    RunFor(80);
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(enabledInHandler);
    EXPECT_FALSE(t.Enabled());
}

TEST(Timer, RepeatsUntilStoppedFromItsHandler) {
    Timer t(10);
    int ticks = 0;
    t.OnTimer = [&] {
        if (++ticks == 3) t.Stop();
    };
    t.Start();
    RunFor(150);
    EXPECT_EQ(ticks, 3);
}

TEST(Timer, EnablingARunningTimerKeepsItsCountdown) {
    Timer t(100);
    auto start = steady_clock::now();
    steady_clock::time_point fired{};
    t.OnTimer = [&] {
        fired = steady_clock::now();
        t.Stop();
    };
    t.Start();
    RunFor(60);
    t.Start();  // must not restart the countdown
    ASSERT_TRUE(RunUntil([&] { return fired != steady_clock::time_point{}; }, 2000));
    EXPECT_LT(duration_cast<milliseconds>(fired - start).count(), 150);
}

TEST(Timer, RestartFromTheHandlerKeepsExactlyOneSource) {
    Timer t(15);
    int ticks = 0;
    t.OnTimer = [&] {
        ++ticks;
        t.SetInterval(ticks % 2 ? 10 : 15);  // re-arms a running timer
        if (ticks == 4) t.Stop();
    };
    t.Start();
    RunFor(200);
    EXPECT_EQ(ticks, 4);
}

TEST(Timer, RunLaterRunsOnceOnTheLoop) {
    int runs = 0;
    kora::RunLater(10, [&] { ++runs; });
    EXPECT_EQ(runs, 0);
    RunFor(60);
    EXPECT_EQ(runs, 1);
}
