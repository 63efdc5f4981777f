// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A probe of the main loop for the start-up benchmark (bench/startup_bench):
// when the environment variable KORA_STALL_PROBE names a file, a timer of
// high priority ticks every few milliseconds from the program's start and
// keeps the longest gap between two ticks beyond its period (the longest
// stall of the loop), counted as the main thread ran or was blocked, its
// waits for a CPU left out (base/thread_clock.h, as the tests' loop probe).
// Once the given test holds (the room is shown), the figures go into that
// file as one line of "name=value" words and the probe stops. Without the
// variable nothing is created.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kora {

class StallProbe {
public:
    // The probe the environment asks for, or none.
    static std::unique_ptr<StallProbe> FromEnvironment();
    StallProbe(std::string file, unsigned periodMs);
    ~StallProbe();
    StallProbe(const StallProbe&) = delete;
    StallProbe& operator=(const StallProbe&) = delete;

    // Starts ticking; done is tested at every tick.
    void Watch(std::function<bool()> done);

private:
    using Clock = std::chrono::steady_clock;
    bool Tick();
    void Write() const;

    std::string file_;
    unsigned periodMs_;
    Clock::time_point start_ = Clock::now();
    std::int64_t lastOwnNs_ = 0;
    double firstTickMs_ = -1;
    double longestMs_ = 0;
    double longestAtMs_ = 0;
    std::function<bool()> done_;
    unsigned source_ = 0;
};

}  // namespace kora
