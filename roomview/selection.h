// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Selection of PCs and the state of the tool bar, the status line and the
// menus, computed from the room state and the settings. The results are
// plain view models (ControlChanges and texts); the GTK window applies
// them and never decides itself.
#include "roomview/toolbar_layout.h"
#include "base/dialog_port.h"
#include "roomview/room_state.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kora {

// IPs of the selected PCs in row order: the ticked rows of the built list
// (or grid); every PC of the room when no view has been built. A failure
// shows "Exception!\rgetSelectedIPs()" and returns what was collected.
std::vector<std::string> getSelectedIPs(const RoomState& room, DialogPort* dialogs = nullptr);

// The server-known users of the ticked PCs as comma text, each without a
// leading "domain\" part; client-reported users never count. Without a
// built view the result is the debug form "user(row)" for every row, which
// only "Get Sel User" shows: actions must check AnsichtAufgebaut() first.
// A failure shows "Exception!\rgetSelectedUser()".
std::string getSelectedUser(const RoomState& room, DialogPort* dialogs = nullptr);

// Selection buttons; they act on the view chosen by GetScreenAbfragen and
// only while it is built.
void BT_alleClick(RoomState& room);
void BT_KeineClick(RoomState& room);
void BT_AngemeldetClick(RoomState& room);

// The status line caption ("  " + text), or nothing when the status line
// is switched off. An empty text gives the default: teacher + " in " +
// room, the second room in " (+ ...)", " (No Classroom)" while the room is
// unknown. Outside names are made plain text.
std::optional<std::string> AktualisiereToolbar(const RoomState& room, const std::string& benutzer,
                                               const std::string& text = {},
                                               DialogPort* dialogs = nullptr);

// What the menu update learns from outside the room state.
struct MenueEingabe {
    bool istAdmin = false;          // the logged-in teacher is in AdminUsers
    bool LMN7Umgebung = false;      // the server reported an LMN7 environment
    int MenueHoeheStd = 23;         // from the tool-bar layout
    int MenueHoehe = 0;             // menu-bar height already counted in FensterHoehe
};

struct MenueModell {
    ControlChanges aenderungen;
    // Polling timers (online only); empty = unchanged.
    std::optional<bool> TimerLoginsAbfragen;
    std::optional<bool> TimerGetinfoAbfragen;
    // The own-PC menu was switched off (LMN7); room.EigenerPCMenue() follows.
    bool PCMenueEigenerPCAus = false;
    // The window (FensterHoehe and its limits) grows by this many pixels
    // because the administrator's menu bar appears; MenueHoehe becomes
    // MenueHoeheStd.
    int FensterHoeheZuwachs = 0;
    // Build the screens now (StartWithScreens): run room.Ausklappen() and
    // apply it; then show the PC-list buttons by PCListKnoepfe().
    bool ScreensStarten = false;
};

// Menus and polling once the room is known (and after the configuration
// dialog). Logs "AktualisiereMenue START"/"END".
MenueModell AktualisiereMenue(RoomState& room, const MenueEingabe& eingabe);

struct RaumButtonsModell {
    ControlChanges aenderungen;
    bool resetRaumTimerStoppen = true;  // ResetRaum_Timer is stopped first
};

// Internet, intranet and URL filter as the room status says: items 1..3 of
// the comma text; "on" shows the normal button, "off" the alternate one,
// anything else (or a missing item) leaves them; placed functions get both
// buttons enabled. Logs "ResetRaumButtons START"/"END".
RaumButtonsModell ResetRaumButtons(const std::string& status,
                                   const std::array<int, kAnzahlFunktionen + 1>& buttonPos,
                                   LogPort* log = nullptr);

// Enabled state of the eight internet, intranet, URL-filter and printer
// buttons; nothing in offline mode.
ControlChanges SperrButtonsAktiv(bool an, bool offline);
// Enabled state of the screen-lock, message, power and command buttons and
// of the logout, reboot, power-off and wake-on-LAN items; nothing offline.
ControlChanges BildschirmButtonsAktiv(bool an, bool offline);

// Visibility of BT_unten (collapsed) and BT_oben (expanded) for the room
// view's state. Only a PC-list function with a tool-bar place shows them,
// and offline the small "PC" button is the toggle instead.
ControlChanges PCListKnoepfe(const RoomState& room, bool platziert);

}  // namespace kora
