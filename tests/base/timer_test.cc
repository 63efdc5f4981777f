#include "base/timer.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/event_loop.h"
#include "tests/support/loop_probe.h"

#include <time.h>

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

// The probe that the hostile-peer tests hold the loop to must see a stall
// inside the loop, and must not blame the loop for the test's own work.
TEST(LoopProbe, CountsWorkInsideTheLoopOnly) {
    // Spends ms of this thread's CPU time, however loaded the machine.
    auto busy = [](int ms) {
        auto cpuMs = [] {
            timespec t{};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
        };
        const double until = cpuMs() + ms;
        while (cpuMs() < until) {
        }
    };
    kora::test::LoopProbe probe;
    kora::test::RunFor(20);
    busy(150);  // the test's own work between two runs of the loop
    kora::test::RunFor(20);
    EXPECT_LT(probe.LongestStallMs(), 100.0);
    Glib::signal_idle().connect_once([&] { busy(150); });
    kora::test::RunFor(20);
    EXPECT_GE(probe.LongestStallMs(), 140.0);
}
