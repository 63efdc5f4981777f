// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/stall_probe.h"

#include "base/thread_clock.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>

namespace kora {

// Returns no probe when KORA_STALL_PROBE is unset or empty; otherwise the probe writes to the
// named file and ticks every 2 ms.
std::unique_ptr<StallProbe> StallProbe::FromEnvironment() {
    const char* file = std::getenv("KORA_STALL_PROBE");
    if (!file || !*file) return nullptr;
    return std::make_unique<StallProbe>(file, 2);
}

StallProbe::StallProbe(std::string file, unsigned periodMs) : file_(std::move(file)), periodMs_(periodMs) {}

// source_ is zero once Tick has removed its own source, so a finished probe does not remove it a
// second time.
StallProbe::~StallProbe() {
    if (source_) g_source_remove(source_);
}

void StallProbe::Watch(std::function<bool()> done) {
    done_ = std::move(done);
    // The timer gets this as its data, so the probe must outlive the source; the destructor
    // removes the source for that reason.
    source_ = g_timeout_add_full(
        G_PRIORITY_HIGH, periodMs_, [](gpointer self) -> gboolean { return static_cast<StallProbe*>(self)->Tick(); },
        this, nullptr);
}

// The first tick records only the delay since construction (start_). Every later tick counts the
// main thread's own time since the previous tick, less the period, as a stall.
bool StallProbe::Tick() {
    const auto now = Clock::now();
    const std::int64_t ownNs = ThreadOwnTimeNs();
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    if (firstTickMs_ < 0) {
        firstTickMs_ = ms(now - start_);
    } else {
        // Example: 7 ms of own time since the last tick with a 2 ms period gives a 5 ms stall.
        const double stall = static_cast<double>(ownNs - lastOwnNs_) / 1e6 - periodMs_;
        if (stall > longestMs_) {
            longestMs_ = stall;
            longestAtMs_ = ms(now - start_);
        }
    }
    lastOwnNs_ = ownNs;
    // With no test set the probe ticks on. Once the test holds, the figures are written and the
    // source ends itself.
    if (!done_ || !done_()) return G_SOURCE_CONTINUE;
    Write();
    source_ = 0;
    return G_SOURCE_REMOVE;
}

void StallProbe::Write() const {
    const double roomMs = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
    if (FILE* f = std::fopen(file_.c_str(), "w")) {
        std::fprintf(f, "room_ms=%.1f longest_stall_ms=%.1f stall_at_ms=%.1f first_tick_ms=%.1f\n", roomMs, longestMs_,
                     longestAtMs_, firstTickMs_);
        std::fclose(f);
    }
}

}  // namespace kora
