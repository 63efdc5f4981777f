// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The state of the tool-bar switches, without any toolkit: for each of the
// twelve tool-bar functions which button of its pair shows (the green
// "on" button or the red "off" one), whether each is enabled and whether a
// press is waiting for its sequence to end; WLAN's three states; and the
// last room status the server sent. The lock switches and the server link
// read and write it and decide from it what to send; the main window
// subscribes to signal_changed() and renders it (shows, hides, enables the
// buttons), so nothing is ever decided from a widget.
#include "base/log_port.h"
#include "roomview/toolbar_layout.h"

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace kora {

// The twelve tool-bar functions, numbered as their configured places.
enum class ToolFunction {
    Internet = 1,
    Intranet = 2,
    URLFilter = 3,
    ScreenLock = 4,
    Drucker = 5,
    WLAN = 6,
    Austeilen = 7,
    Einsammeln = 8,
    Nachricht = 9,
    Power = 10,
    Befehl = 11,
    PCList = 12,
};

inline constexpr std::array<ToolFunction, kAnzahlFunktionen> kToolFunctions{
    ToolFunction::Internet,  ToolFunction::Intranet,   ToolFunction::URLFilter, ToolFunction::ScreenLock,
    ToolFunction::Drucker,   ToolFunction::WLAN,       ToolFunction::Austeilen, ToolFunction::Einsammeln,
    ToolFunction::Nachricht, ToolFunction::Power,      ToolFunction::Befehl,    ToolFunction::PCList,
};

// The configured place number of a function (1..12) and back.
constexpr int Number(ToolFunction f) { return static_cast<int>(f); }
std::optional<ToolFunction> FunctionOf(int number);
// The function a button belongs to (bt_wlan_green belongs to WLAN).
ToolFunction FunctionOf(ButtonId id);

// The two buttons of a pair: green is the normal button (`ToolButton`: the
// function is on, the list collapsed, WLAN's start state), red the
// alternate one (`ToolButtonAlt`).
enum class Side { Green, Red };

constexpr Side Other(Side s) { return s == Side::Green ? Side::Red : Side::Green; }
// The button of a side; functions without an alternate button have none
// on the red side.
std::optional<ButtonId> ButtonOf(ToolFunction f, Side s);
// The side a button stands for (bt_wlan_green: the green side).
Side SideOf(ButtonId id);

// WLAN: a class or group still to be chosen (bt_wlan_blau), its WLAN
// released (bt_wlan_green), locked (bt_wlan_red).
enum class WlanState { Choose, On, Off };

class SwitchState;
// The tooltip of a tool-bar button: its hint, for the WLAN pair with the
// chosen group ("WLAN Freigeben (7a)").
std::string SwitchHint(const SwitchState& state, ButtonId id);

class SwitchState {
public:
    SwitchState() = default;
    SwitchState(const SwitchState&) = delete;
    SwitchState& operator=(const SwitchState&) = delete;

    // ---- reading ----
    // Which button of the pair shows. For WLAN: green for Choose and On.
    Side Shown(ToolFunction f) const;
    bool On(ToolFunction f) const { return Shown(f) == Side::Green; }
    bool Enabled(ToolFunction f, Side s) const;
    // A press of the function waits for its time-out or its send.
    bool Waiting(ToolFunction f) const { return At(f).waiting; }
    WlanState Wlan() const { return wlan_; }
    // The class or group the WLAN pair acts for ("" while none is chosen).
    const std::string& WlanGruppe() const { return wlanGruppe_; }
    // The last room status of five fields, as comma text ("" before one).
    const std::string& RoomStatus() const { return roomStatus_; }
    // Whether a button shows and can be pressed, as the model says
    // (placement and offline mode are the window's to add).
    bool ButtonShown(ButtonId id) const;
    bool ButtonEnabled(ButtonId id) const;

    // ---- writing; each change is announced once ----
    void Show(ToolFunction f, Side s);
    void Enable(ToolFunction f, Side s, bool enabled);
    void EnableBoth(ToolFunction f, bool enabled);
    void SetWaiting(ToolFunction f, bool waiting);
    void SetWlan(WlanState state);
    void SetWlanGruppe(const std::string& gruppe);
    // The eight buttons of internet, intranet, URL filter and printers.
    void EnableLocks(bool enabled);
    // The screen-lock pair and the message, power and command buttons.
    void EnableScreenGroup(bool enabled);
    // A room status text ("R101,on,off,on,45") sets internet, intranet and
    // URL filter: items 1..3, "on" shows green, "off" red (any case),
    // anything else leaves the side; all three pairs are enabled. The text
    // is kept as the last room status and signal_room_status() is emitted.
    // Logs "ResetRaumButtons START"/"END" when a log is given.
    void ResetRaumButtons(const std::string& status, LogPort* log = nullptr);

    // ---- announcements ----
    // A function's side, enabled state or waiting changed (WLAN: its state).
    sigc::signal<void(ToolFunction)>& signal_changed() { return changed_; }
    // A room status set the network switches (from the server or the reset timer).
    sigc::signal<void()>& signal_room_status() { return roomStatusSet_; }

private:
    struct Entry {
        Side side = Side::Green;
        std::array<bool, 2> enabled{false, false};  // all buttons start disabled
        bool waiting = false;
    };
    Entry& At(ToolFunction f) { return entries_[static_cast<std::size_t>(Number(f) - 1)]; }
    const Entry& At(ToolFunction f) const { return entries_[static_cast<std::size_t>(Number(f) - 1)]; }

    std::array<Entry, kAnzahlFunktionen> entries_{};
    WlanState wlan_ = WlanState::Choose;
    std::string wlanGruppe_;
    std::string roomStatus_;
    sigc::signal<void(ToolFunction)> changed_;
    sigc::signal<void()> roomStatusSet_;
};

}  // namespace kora
