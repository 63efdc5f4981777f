#pragma once
// The two polling timers. They are shared by the poller (which ticks on
// them), the pupil-PC channel (which pauses them while a command or a single
// screenshot runs) and the server link (which pauses them while files are
// collected or distributed).
#include "base/timer.h"
#include "clients/client_settings.h"

namespace kora {

class PollTimers {
public:
    explicit PollTimers(const ClientSettings& settings)
        : settings_(settings),
          Timer_GetinfoAbfragen(static_cast<unsigned>(settings.GetInfoLoop > 0 ? settings.GetInfoLoop : 2600)),
          Timer_LoginsAbfragen(static_cast<unsigned>(settings.LoginLoop > 0 ? settings.LoginLoop : 20000)) {}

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
    const ClientSettings& settings_;

public:
    Timer Timer_GetinfoAbfragen;
    Timer Timer_LoginsAbfragen;
};

}  // namespace kora
