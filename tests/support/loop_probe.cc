// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/loop_probe.h"

#include "base/thread_clock.h"

namespace kora::test {

namespace {

// This is the probe LoopEntered updates: the one constructed last, cleared only when that same
// probe is destroyed.
LoopProbe* active = nullptr;

}  // namespace

LoopProbe::LoopProbe() : lastNs_(ThreadOwnTimeNs()) {
    active = this;
    // The timer runs every 5 ms at high priority, ahead of default-priority sources, so the gap
    // between two ticks is one turn of the loop.
    tick_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &LoopProbe::Tick), 5, Glib::PRIORITY_HIGH);
}

LoopProbe::~LoopProbe() {
    tick_.disconnect();
    if (active == this) active = nullptr;
}

void LoopProbe::LoopEntered() {
    if (active) active->lastNs_ = ThreadOwnTimeNs();
}

void LoopProbe::Reset() {
    lastNs_ = ThreadOwnTimeNs();
    longestNs_ = 0;
}

bool LoopProbe::Tick() {
    const int64_t now = ThreadOwnTimeNs();
    // For example, ticks at thread times 10 ms and 60 ms record a 50 ms stall if that exceeds the
    // longest so far.
    if (now - lastNs_ > longestNs_) longestNs_ = now - lastNs_;
    lastNs_ = now;
    return true;
}

double LoopProbe::BoundMs() {
#if defined(__SANITIZE_ADDRESS__)
    return 400.0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return 400.0;
#else
    return 100.0;
#endif
#else
    return 100.0;
#endif
}

}  // namespace kora::test
