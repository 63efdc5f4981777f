// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/event_loop.h"

#include <chrono>

#include "tests/support/loop_probe.h"

namespace kora::test {

// RunUntil checks done() before each turn of the loop, so a condition that already holds returns
// true without running the loop at all.
bool RunUntil(const std::function<bool()>& done, unsigned timeoutMs) {
    auto context = Glib::MainContext::get_default();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    // The probe's clock restarts here, so the test's own work since the last run of the loop is
    // not counted as a stall.
    LoopProbe::LoopEntered();
    // iteration(true) blocks until some source is ready, so this timer is what wakes the loop at
    // the deadline when nothing else is pending.
    auto guard = context->signal_timeout().connect(
        [&] {
            timedOut = true;
            return false;
        },
        timeoutMs);
    while (!done()) {
        if (timedOut || std::chrono::steady_clock::now() > deadline) {
            guard.disconnect();
            // done() is asked once more, so a condition met during the last turn still counts as
            // success.
            return done();
        }
        context->iteration(true);
    }
    guard.disconnect();
    return true;
}

void RunFor(unsigned ms) {
    bool over = false;
    LoopProbe::LoopEntered();
    auto context = Glib::MainContext::get_default();
    // Returning false removes the timer source after it fires once, and the loop below ends on the
    // turn that ran it.
    auto c = context->signal_timeout().connect(
        [&] {
            over = true;
            return false;
        },
        ms);
    while (!over) context->iteration(true);
    c.disconnect();
}

}  // namespace kora::test
