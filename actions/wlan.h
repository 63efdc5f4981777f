// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// WLAN release for one class or project group at a time. The teacher first
// chooses the group from those the server lists for him (GGRP), then
// releases ("WLON") and blocks ("WLOF") its WLAN with the tool bar's WLAN
// pair. After the room's reset time without a press the console forgets
// the group and shows the blue start button again; nothing goes to the
// server then.
//
// The three buttons are one function of the switch model (ToolFunction::
// WLAN): Choose shows bt_wlan_blau, Off bt_wlan_red, On bt_wlan_green. The
// buttons change before the request is sent and whatever the answer.
//
// The pupil-PC polling stops while the groups are asked for and is
// restored when the choice has ended, also when the server never answers.
// The request waits for a free link (ServerLink::WhenFree), so that it never
// takes over a token renewal under way.
#include "actions/action.h"
#include "actions/chooser.h"
#include "base/dialog_port.h"
#include "base/log_port.h"
#include "base/timer.h"
#include "serverlink/reply_table.h"
#include "settings/settings.h"

#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kora {

class LockSwitchView;
class PollTimers;
class RoomState;
class ServerLink;

// Groups never offered in a choice of groups (exact comparison).
bool GruppeAusgeschlossen(const std::string& gruppe);
// The groups of a GGRP answer (comma list) that may be offered, in order.
std::vector<std::string> WaehlbareGruppen(const std::string& antwort);

// The teacher's choice of one of the groups, asked with the chooser under
// caption ("Welche Gruppe wollen Sie managen?", "Festlegen"; placed by
// xpos; without a chooser nothing is confirmed). Without any group the
// message titel + "\r\rKeine Gruppen zur Auswahl vorhanden!..." is shown
// instead and nothing is returned.
std::optional<AuswahlResult> WaehleGruppe(const std::vector<std::string>& gruppen, const std::string& titel,
                                          const std::string& caption, int xpos, DialogPort& dialogs,
                                          ChooserPort* chooser);

class Wlan : public RoomAction {
public:
    // Built from the context every action is given (the program's way).
    explicit Wlan(ActionContext& c);
    void Register(ActionRegistry& r) override;
    Wlan(const Settings& settings, RoomState& room, ServerLink& server, PollTimers& timers, LockSwitchView& view,
         DialogPort& dialogs, LogPort& log);
    ~Wlan();
    Wlan(const Wlan&) = delete;
    Wlan& operator=(const Wlan&) = delete;

    // The window's chooser; without it the group choice ends as cancelled.
    void SetChooser(ChooserPort* chooser) { chooser_ = chooser; }

    // bt_wlan_blau, bt_wlan_red and bt_wlan_green.
    void bt_wlan_blauClick();
    // "WLAN Sperre" (IT_WLAN and the buttons' popup): the groups without
    // the room.
    void IT_WLANClick();

    // The group managed; empty = none.
    const std::string& WLANGruppe() const { return wlanGruppe_; }
    // The last GGRP answer.
    const std::string& GruppenAntwort() const { return gruppenAntwort_; }
    // The reset timer runs, and its interval.
    bool ResetLaeuft() const { return ResetWLAN_Timer.Enabled(); }
    unsigned ResetIntervall() const;

    // A text for the status line: which group the WLAN pair acts for and
    // what it did.
    sigc::signal<void(const std::string&)>& signal_status() { return status_; }

    // The reset interval when the room status gives no minutes (45 minutes).
    static constexpr unsigned kResetStandardMs = 2700000;

private:
    void FrageGruppen(bool mitRaum);
    void WLAN_TimerTimer();
    void ResetWLAN_TimerTimer();
    void Blau();
    void PollingWiederherstellen();

    const Settings& settings_;
    RoomState& room_;
    ServerLink& server_;
    PollTimers& timers_;
    LockSwitchView& view_;
    DialogPort& dialogs_;
    LogPort& log_;
    ChooserPort* chooser_ = nullptr;

    std::string wlanGruppe_;      // WLANGruppe
    std::string gruppenAntwort_;  // GruppenAntwort
    Timer WLAN_Timer;
    Timer ResetWLAN_Timer;
    std::vector<ReplyRegistration> replies_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    sigc::signal<void(const std::string&)> status_;
};

}  // namespace kora
