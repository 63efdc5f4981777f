// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two polling timers' ticks. The info tick walks through the room's PCs,
// one PC per tick, asking each for its user (GINF) or for user and thumbnail
// (GSCR); it is also where a command parked by the busy PC channel is sent.
// The logins tick asks the server for the room's login list (GLIN).
#include "base/dialog_port.h"
#include "base/log_port.h"
#include "clients/client_channel.h"
#include "clients/client_view.h"
#include "clients/concurrent_refresh.h"
#include "clients/poll_timers.h"
#include "serverlink/request_port.h"

namespace kora {

class RoomState;

class Poller {
public:
    Poller(const Settings& settings, RoomState& room, PollTimers& timers, ClientChannel& channel,
           RequestPort& server, ClientView& view, LogPort& log);
    ~Poller();
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;

    void Timer_GetinfoAbfragenTimer();
    void Timer_LoginsAbfragenTimer();

    // Debug menu "Stop Abfrage Timer".
    void IT_StopTimerClick(DialogPort& dialogs);

    // The concurrent refresh (ParallelAbfrage=1), driven by the info tick.
    ConcurrentRefresh& Parallel() { return parallel_; }

private:
    bool ThumbnailSichtbar(int i) const;
    // A suspension check of the info tick holds (the reason, empty if none).
    std::string Ausgesetzt() const;
    // Row i is one the info tick polls.
    bool Abzufragen(int i) const;

    const Settings& settings_;
    RoomState& room_;
    PollTimers& timers_;
    ClientChannel& channel_;
    RequestPort& server_;
    ClientView& view_;
    LogPort& log_;
    ConcurrentRefresh parallel_;
    sigc::connection folgeEnde_;
};

}  // namespace kora
