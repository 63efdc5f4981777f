// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/timer.h"

namespace kora {

// A null context means the default main context.
Timer::Timer(unsigned intervalMs, bool oneShot, Glib::RefPtr<Glib::MainContext> context)
    : interval_(intervalMs), oneShot_(oneShot),
      context_(context ? context : Glib::MainContext::get_default()) {}

Timer::~Timer() { Disarm(); }

// Disconnecting first keeps at most one timeout source per timer; an interval of 0 is armed as 1
// ms.
void Timer::Arm() {
    Disarm();
    connection_ = context_->signal_timeout().connect(sigc::mem_fun(*this, &Timer::Tick),
                                                     interval_ == 0 ? 1 : interval_);
}

void Timer::Disarm() {
    if (connection_.connected()) connection_.disconnect();
}

void Timer::SetInterval(unsigned ms) {
    if (ms == interval_) return;
    interval_ = ms;
    // A new interval on an enabled timer re-arms it, so the countdown starts over.
    if (enabled_) Arm();
}

void Timer::SetEnabled(bool on) {
    if (on == enabled_) return;  // a running timer keeps its countdown
    enabled_ = on;
    if (on)
        Arm();
    else
        Disarm();
}

void Timer::Restart() {
    enabled_ = true;
    Arm();
}

bool Timer::Tick() {
    if (oneShot_) {
        enabled_ = false;
        // Disconnected before the handler, so a Start or Restart inside it arms a fresh source.
        connection_.disconnect();
    }
    // The handler may stop, restart or re-time this timer; keep the source
    // only when it is still the one that ticked.
    auto before = connection_;
    if (OnTimer) OnTimer();
    if (!enabled_) return false;
    if (oneShot_) return false;
    if (connection_.connected() && before.connected()) return true;
    return false;
}

sigc::connection RunLater(unsigned delayMs, std::function<void()> fn,
                          Glib::RefPtr<Glib::MainContext> context) {
    if (!context) context = Glib::MainContext::get_default();
    // Returning false removes the source after its first run.
    return context->signal_timeout().connect(
        [fn = std::move(fn)]() {
            fn();
            return false;
        },
        delayMs);
}

}  // namespace kora
