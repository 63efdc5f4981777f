// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A timer component with the semantics the console's handlers rely on:
//  - Interval in milliseconds, Enabled on/off;
//  - enabling an already running timer keeps its countdown;
//  - changing the interval of a running timer restarts the countdown;
//  - a one-shot timer disables itself before its tick runs.
// Ticks are delivered on the given GLib main context (the default one unless
// a test injects its own).
#include <glibmm/main.h>
#include <functional>
#include <sigc++/connection.h>

namespace kora {

class Timer {
public:
    explicit Timer(unsigned intervalMs = 1000, bool oneShot = false,
                   Glib::RefPtr<Glib::MainContext> context = {});
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void SetInterval(unsigned ms);
    unsigned Interval() const { return interval_; }
    void SetEnabled(bool on);
    bool Enabled() const { return enabled_; }
    void Start() { SetEnabled(true); }
    void Stop() { SetEnabled(false); }
    // Stops and starts again, so the full interval runs from now.
    void Restart();
    void SetOneShot(bool oneShot) { oneShot_ = oneShot; }

    std::function<void()> OnTimer;

private:
    bool Tick();
    void Arm();
    void Disarm();

    unsigned interval_;
    bool oneShot_;
    bool enabled_ = false;
    Glib::RefPtr<Glib::MainContext> context_;
    sigc::connection connection_;
};

// Runs fn once after delayMs on the context; the returned connection may be
// disconnected to cancel it. Used for the short pauses that must not block
// the window (for example 200 ms after a connect).
sigc::connection RunLater(unsigned delayMs, std::function<void()> fn,
                          Glib::RefPtr<Glib::MainContext> context = {});

}  // namespace kora
