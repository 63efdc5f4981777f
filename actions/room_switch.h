// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Room switching and the second room (menu "Raum"): "Raum wechseln" makes
// another computer room of the server's room list the current one, "Raum
// hinzufügen" manages a second room beside it, and the same entry with no
// room chosen removes the second room again. Both choices use the chooser
// dialog (ChooserPort) with the rooms the server listed at log-on.
//
// Switching collapses the room view, brings the window back to the tool
// bar's width, drops the second room and runs the server link's room step
// (GRST, or SRST with ResetRoomOnStart) for the chosen room: its answer
// rebuilds room status, PC table and printer state. Adding asks the server
// for the second room's PCs (GROO under "GetZweitraum"); the link's PC list
// handling puts them behind the first room's rows (AnzahlPCErstraum).
// Removing cuts the table back to the first room's rows, rebuilds the "PC"
// menu and lets polling start again at the first PC.
//
// While a second room is managed, the room-wide switches carry it in
// "RAUM2" and the login poll asks for its logins as well (Zweitraum).
//
// Both rooms together: the PC table keeps every PC of both rooms up to
// kMaxPCZeilen (99) rows, so two rooms of the largest size a room may have
// (40 PCs) stay reachable in the list, the grid and the "PC" menu.
#include "actions/action.h"
#include "actions/chooser.h"
#include "base/dialog_port.h"
#include "base/log_port.h"
#include "settings/settings.h"

#include <string>

namespace kora {

class RoomState;
class ServerLink;
class ServerLinkUi;

// What the room switch needs from the main window.
class RoomSwitchView {
public:
    virtual ~RoomSwitchView() = default;
    // BT_untenClick: expands or collapses the room view (called only while
    // it is expanded, so it collapses).
    virtual void BT_untenClick() = 0;
    // The window returns to the tool bar's width: minimum width
    // FensterBreite, no maximum width, width FensterBreite.
    virtual void FensterAufToolbarBreite() = 0;
};

class RoomSwitch : public RoomAction {
public:
    // Built from the context every action is given (the program's way).
    explicit RoomSwitch(ActionContext& c);
    void Register(ActionRegistry& r) override;
    RoomSwitch(const Settings& settings, RoomState& room, ServerLink& server, ServerLinkUi& ui, DialogPort& dialogs,
               LogPort& log);
    RoomSwitch(const RoomSwitch&) = delete;
    RoomSwitch& operator=(const RoomSwitch&) = delete;

    // The chooser dialog and the window; without a chooser the menu
    // entries do nothing, without a view the window steps are left out.
    void SetChooser(ChooserPort* chooser) { chooser_ = chooser; }
    void SetView(RoomSwitchView* view) { view_ = view; }

    // "Raum wechseln".
    void IT_RaumwechselnClick();
    // "Raum hinzufügen".
    void IT_ZweitraumClick();

    // The chooser texts of both uses.
    static AuswahlRequest WechselnAuswahl(const RoomState& room, const Settings& settings);
    static AuswahlRequest ZweitraumAuswahl(const RoomState& room);

    static constexpr const char* kCaption = "Computerräume";
    static constexpr const char* kWechselnLabel = "Bitte wählen Sie einen zu steuernden Raum aus:";
    static constexpr const char* kZweitraumLabel = "Möchten Sie einen zweiten Raum managen?";
    static constexpr const char* kSchonGemanagt = "Abbruch: Raum wird schon gemanaged!";

private:
    void Einklappen();
    void ZweitraumEntfernen();

    const Settings& settings_;
    RoomState& room_;
    ServerLink& server_;
    ServerLinkUi& ui_;
    DialogPort& dialogs_;
    LogPort& log_;
    ChooserPort* chooser_ = nullptr;
    RoomSwitchView* view_ = nullptr;
};

}  // namespace kora
