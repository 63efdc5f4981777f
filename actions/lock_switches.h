// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The lock switches of the tool bar: internet, intranet, URL filter,
// printers and screens, each a pair of buttons of which one is visible
// ("green": the function is on; "red": it is off). Which side shows is
// the room's SwitchState, not a widget: a press reads it to choose the
// command, sends it to the server (whole room, selected users or selected
// PCs) or straight to the selected PCs, and swaps the pair in the model,
// which the window renders. The room's network switches fall back to the
// last room status after ResetRaum_Timer; the timer stops whenever a room
// status sets them.
//
// The wait after a press (SocketTimeout_SE) is a timer continuation: the
// lock buttons stay disabled (and the pressed function waiting) meanwhile
// and the window keeps running.
//
// A timed screen lock (the screen buttons' popup) locks the selected PCs
// for some minutes; a timer counts down (shown through the view) and then
// releases exactly those PCs. A minute lasts SperrMinuteSekunden seconds.
// Releasing by hand ends it; closing the program while it runs asks.
//
// With SperreDurchsetzen the lock stays on: while the teacher has a PC's
// screen locked, a poll reply saying it is free (the PC rebooted or lost
// its connection) sends the lock to that PC again, at most once per poll
// period, recorded as "<PC> erneut gesperrt". Releasing ends it.
#include "actions/action.h"
#include "base/dialog_port.h"
#include "base/log_port.h"
#include "settings/settings.h"
#include "base/timer.h"
#include "roomview/switch_state.h"

#include <sigc++/connection.h>
#include <sigc++/signal.h>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kora {

class ClientChannel;
class RoomState;
class ServerLink;

// What the lock switches need from the window besides the switch model:
// the focus after a swap, and the screen group's menu entries.
class LockSwitchView {
public:
    virtual ~LockSwitchView() = default;
    // The button of the side that shows now takes the focus.
    virtual void FocusToolButton(ToolFunction function, Side side) = 0;
    // Screen-lock buttons, message, power, command and the logout, reboot,
    // power-off and WOL menu entries (the buttons through the model).
    virtual void BildschirmButtonsAktiv(bool on) = 0;
    // A timed screen lock's remaining time ("4:59"), "" when none runs.
    virtual void ShowLockRemaining(const std::string& remaining) { (void)remaining; }
};

// The screen group enabled or not: its buttons through the model (online
// only), its menu entries through the view.
void BildschirmButtonsAktiv(const Settings& settings, RoomState& room, LockSwitchView& view, bool on);

class LockSwitches : public RoomAction {
public:
    // Built from the context every action is given (the program's way).
    explicit LockSwitches(ActionContext& c);
    void Register(ActionRegistry& r) override;
    LockSwitches(const Settings& settings, RoomState& room, ServerLink& server, ClientChannel& channel,
                 LockSwitchView& view, DialogPort& dialogs, LogPort& log);
    ~LockSwitches();
    LockSwitches(const LockSwitches&) = delete;
    LockSwitches& operator=(const LockSwitches&) = delete;

    // The eight buttons with Tag 10 (internet), 11 (intranet), 12 (URL
    // filter), 13 (printers).
    void BT_Click(int tag);
    // BT_L_green / BT_L_red.
    void BT_L_Click();
    // "PC freigeben": release the selected screens.
    void IT_freigebenClick();
    // Offline "Monitore Sperren" (Tag 0) / "Monitore Freigeben" (Tag 1).
    void BT_SperrenClick(int tag);
    // "Eigener PC" entries, Tag 1..6.
    void IT_PCEigClick(int tag);
    // "Internet-Freigabe".
    void IT_InternetfreigabeClick();
    void ResetRaum_TimerTimer();

    // ---- the timed screen lock ----
    // Locks the selected screens for minutes and releases them when the
    // time is up (minutes <= 0: until further notice, the plain lock).
    void LockFor(int minutes);
    // Until the next of the configured lesson ends (Stundenenden); a
    // message when none is later today.
    void LockUntilLessonEnd();
    bool TimedLockRuns() const { return tick_.connected(); }
    // The remaining time in (possibly shortened) seconds; 0 when none runs.
    int RemainingSeconds() const;
    // Asked before the program closes: while a timed lock runs the teacher
    // chooses to release now (the window closes once the release has
    // reached the PCs), to keep the screens locked, or to stay. True: close.
    bool MayClose();
    // Closes the window again (after a release chosen in MayClose).
    void SetCloseWindow(std::function<void()> close) { closeWindow_ = std::move(close); }
    // Names the timed lock's start and end in the action log (and journal).
    void SetActionLog(ActionLog* log) { actionLog_ = log; }

    // The PCs whose screens the teacher has locked (addresses).
    const std::set<std::string>& LockedPcs() const { return lockedIps_; }

    // A press is waiting out SocketTimeout_SE, or the send of a press to
    // the PCs has not yet reached every PC.
    bool Wartet() const { return wartet_ || netzFolge_ || bildschirmFolge_; }

    // A request went to the server on the room's behalf: its code and the
    // targets it names (the room, users or PCs).
    sigc::signal<void(const std::string&, const std::vector<std::string>&)>& signal_server_sent() {
        return serverSent_;
    }

    // 45 minutes until the server's room status names another time.
    Timer ResetRaum_Timer{2700000};

private:
    void SendeServer(const std::string& nachricht, const std::string& code, const std::vector<std::string>& ziele);
    // The other side of the pair shows and takes the focus.
    void Tausche(ToolFunction function, Side warSichtbar);
    // The eight lock buttons enabled or not (online only).
    void SperrButtonsAktiv(bool on);
    // The screen group enabled or not (online only); the menu entries through the view.
    void BildschirmButtonsAktiv(bool on);
    std::vector<std::string> Auswahl() const;
    // Sends the screen lock (green shows) or release (red) to ips, through
    // the server or the channel, and swaps the pair. False when the busy
    // channel dropped it.
    bool SendeBildschirm(const std::vector<std::string>& ips, Side seite);
    void TimedTick();
    // The time is up: release the timed lock's PCs (later when the channel
    // is busy).
    void TimeUp();
    void StopTimedLock(const std::string& why);
    // The teacher's lock reached ips (lock) or was lifted from them.
    void MerkeSperre(const std::vector<std::string>& ips, bool gesperrt);
    // A poll reply on the screen of the PC in row.
    void ScreenReported(int row, bool locked);
    void Durchsetzen();

    const Settings& settings_;
    RoomState& room_;
    ServerLink& server_;
    ClientChannel& channel_;
    LockSwitchView& view_;
    DialogPort& dialogs_;
    LogPort& log_;
    // The wait of a network switch is over when both its time-out has
    // passed and its send to the PCs has ended: then the pair is enabled
    // again and swapped, unless the channel dropped the command.
    void NetzFertig();
    // The screen-lock send has reached every PC.
    void BildschirmFertig();
    void FolgeBeendet();
    bool FolgeLaeuft() const;

    bool wartet_ = false;
    bool netzFolge_ = false;        // a network switch's send to the PCs is under way
    bool netzVerworfen_ = false;    // the channel dropped it: no swap
    ToolFunction netzFunktion_ = ToolFunction::Internet;
    Side netzSeite_ = Side::Green;
    bool bildschirmFolge_ = false;  // the screen lock's send to the PCs is under way
    bool bildschirmNochmal_ = false;  // a press came meanwhile: it runs after the send
    sigc::connection warte_;
    sigc::connection folgeEnde_;
    sigc::connection raumStatus_;
    // The timed screen lock: its PCs, its end (monotonic µs), its ticker.
    std::vector<std::string> timedIps_;
    std::int64_t timedEnd_ = 0;
    sigc::connection tick_;
    bool closeAfterRelease_ = false;
    std::function<void()> closeWindow_;
    ActionLog* actionLog_ = nullptr;
    // The enforced lock: the teacher's locked PCs, the last re-send per PC
    // (monotonic µs), the PCs waiting for theirs, the poll replies heard.
    std::set<std::string> lockedIps_;
    std::map<std::string, std::int64_t> relocked_;
    std::set<std::string> relockDue_;
    sigc::connection screenReport_;
    sigc::connection relock_;
    sigc::signal<void(const std::string&, const std::vector<std::string>&)> serverSent_;
};

}  // namespace kora
