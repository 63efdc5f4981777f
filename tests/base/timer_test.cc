// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/support/event_loop.h"
#include "tests/support/loop_probe.h"

#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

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

// A blocking wait on the main loop keeps it from turning as much as work
// does, though the thread spends no CPU time in it.
TEST(LoopProbe, CountsABlockingWaitOnTheLoop) {
    kora::test::LoopProbe probe;
    Glib::signal_idle().connect_once([] { std::this_thread::sleep_for(seconds(1)); });
    kora::test::RunFor(20);
    EXPECT_GE(probe.LongestStallMs(), 990.0);
    EXPECT_GT(probe.LongestStallMs(), kora::test::LoopProbe::BoundMs());
}

// A loop that is busy in short steps keeps turning, even when the machine
// hands the thread a CPU only now and then: the waits for a CPU are the
// machine's, not the loop's. In a child process the main thread gets the
// lowest priority and shares its CPU with two spinning threads.
TEST(LoopProbe, LeavesOutTheWaitForACpu) {
    auto busy = [](double ms) {
        const auto until = steady_clock::now() + duration<double, std::milli>(ms);
        while (steady_clock::now() < until) {
        }
    };
    EXPECT_EXIT(
        {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(sched_getcpu(), &one);
            sched_setaffinity(0, sizeof one, &one);
            std::atomic<bool> stop{false};
            std::vector<std::thread> hogs;
            for (int i = 0; i < 2; ++i)
                hogs.emplace_back([&] {
                    sched_setaffinity(0, sizeof one, &one);
                    while (!stop) {
                    }
                });
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
            kora::test::LoopProbe probe;
            const auto wall0 = steady_clock::now();
            auto step = Glib::signal_idle().connect([&] {
                busy(2);
                return true;
            });
            kora::test::RunFor(600);
            step.disconnect();
            stop = true;
            for (auto& h : hogs) h.join();
            const double stall = probe.LongestStallMs();
            std::fprintf(stderr, "longest stall %.1f ms in %.0f ms\n", stall,
                         duration<double, std::milli>(steady_clock::now() - wall0).count());
            std::_Exit(stall < kora::test::LoopProbe::BoundMs() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A loop busy in short steps on a free CPU is not stalled either.
TEST(LoopProbe, ABusyLoopThatYieldsIsNotStalled) {
    kora::test::LoopProbe probe;
    auto step = Glib::signal_idle().connect([] {
        const auto until = steady_clock::now() + milliseconds(2);
        while (steady_clock::now() < until) {
        }
        return true;
    });
    kora::test::RunFor(300);
    step.disconnect();
    EXPECT_LT(probe.LongestStallMs(), kora::test::LoopProbe::BoundMs());
}
