// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two polling timers. They are shared by the poller (which ticks on
// them), the pupil-PC channel (which pauses them while a command or a single
// screenshot runs) and the server link (which pauses them while files are
// collected or distributed).
#include "base/timer.h"
#include "settings/settings.h"

namespace kora {

class PollTimers {
public:
    // settings: the owner's, outliving the timers (intervals after the
    // rules: above 0).
    explicit PollTimers(const Settings& settings)
        : settings_(settings),
          Timer_GetinfoAbfragen(Intervall(settings.GetInfoLoop)),
          Timer_LoginsAbfragen(Intervall(settings.LoginLoop)) {}

    // Both intervals anew from the settings (after they were replaced).
    void IntervalleSetzen() {
        Timer_GetinfoAbfragen.SetInterval(Intervall(settings_.GetInfoLoop));
        Timer_LoginsAbfragen.SetInterval(Intervall(settings_.LoginLoop));
    }

    // Both timers as the configuration says (GetinfoAbfragen, LoginsAbfragen).
    void Wiederherstellen() {
        Timer_GetinfoAbfragen.SetEnabled(settings_.GetinfoAbfragen);
        Timer_LoginsAbfragen.SetEnabled(settings_.LoginsAbfragen);
    }
    void BeideStoppen() {
        Timer_GetinfoAbfragen.Stop();
        Timer_LoginsAbfragen.Stop();
    }

private:
    static unsigned Intervall(int ms) { return static_cast<unsigned>(ms > 0 ? ms : 1); }

    const Settings& settings_;

public:
    Timer Timer_GetinfoAbfragen;
    Timer Timer_LoginsAbfragen;
};

}  // namespace kora
