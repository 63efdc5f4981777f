// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Watches how long the main loop is kept from turning. A high-priority timer
// ticks every few milliseconds; between two ticks the loop ran whatever else
// was ready. A stretch counts the time the main thread ran or was blocked (a
// sleep, a synchronous socket or program call keeps the loop from turning as
// much as work does) and leaves out only the time it waited for a CPU
// (base/thread_clock.h), so that a loaded test machine does not make a
// responsive console look stalled. Only time inside RunUntil/RunFor counts:
// the test's own work between two runs of the loop is not the console's.
#include <glibmm/main.h>

#include <cstdint>

namespace kora::test {

class LoopProbe {
public:
    LoopProbe();
    ~LoopProbe();
    LoopProbe(const LoopProbe&) = delete;
    LoopProbe& operator=(const LoopProbe&) = delete;

    // Longest time in ms the main thread ran or was blocked between two
    // ticks (its waits for a CPU left out).
    double LongestStallMs() const { return longestNs_ / 1e6; }
    // Forgets what was measured so far.
    void Reset();

    // The bound a test holds the loop to: 100 ms, more in a sanitizer build,
    // whose code runs several times slower.
    static double BoundMs();

    // Called by RunUntil and RunFor when they start running the loop.
    static void LoopEntered();

private:
    bool Tick();
    sigc::connection tick_;
    int64_t lastNs_ = 0;
    int64_t longestNs_ = 0;
};

}  // namespace kora::test
