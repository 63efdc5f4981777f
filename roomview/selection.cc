// SPDX-License-Identifier: GPL-3.0-or-later
#include "roomview/selection.h"

#include "roomview/comma_text.h"
#include "roomview/pc_menu.h"

#include <exception>

namespace kora {
namespace {

// Computes view models for the room window: which PCs and users are selected, what the selection
// buttons do, the status line caption, the menus' visibility and enabled state, the room-status
// buttons and several sets of enabled states. Functions read RoomState and its settings and return
// ControlChanges or text for the window to apply. Besides the selection buttons, which change
// ticks, only AktualisiereMenue writes to the room: it switches off the own-PC menu and clears
// one-shot flags. Within a ControlChange an empty optional leaves that property as it is.
// Exceptions caught in the query functions are reported through Ausnahme only when a DialogPort is
// given.
void Ausnahme(DialogPort* dialogs, const char* routine) {
    if (dialogs != nullptr) dialogs->ShowMessage(std::string("Exception!\r") + routine + "()");
}

void Setze(ControlChanges& c, MenuId id, std::optional<bool> visible, std::optional<bool> enabled) {
    // Only the properties given are written into the entry that c.Menu(id) returns; an empty
    // optional leaves that property as it was, so a visibility call and an enable call for one id
    // do not overwrite each other.
    ControlChange& m = c.Menu(id);
    if (visible) m.visible = visible;
    if (enabled) m.enabled = enabled;
}

void Aktiv(ControlChanges& c, std::initializer_list<MenuId> ids, bool an) {
    for (MenuId id : ids) Setze(c, id, std::nullopt, an);
}

void Sichtbar(ControlChanges& c, std::initializer_list<MenuId> ids, bool an) {
    for (MenuId id : ids) Setze(c, id, an, std::nullopt);
}

// The view the selection buttons act on, when it is built.
bool AuswahlAnsichtAufgebaut(const RoomState& room) {
    // GetScreenAbfragen picks the screens grid, otherwise the list; the answer is false while the
    // chosen view is not built, even if the other view is.
    return room.settings().GetScreenAbfragen ? room.ScreensSichtbar() : room.ListeSichtbar();
}

}  // namespace

std::vector<std::string> getSelectedIPs(const RoomState& room, DialogPort* dialogs) {
    std::vector<std::string> ips;
    try {
        // Without a built view there are no ticks to read, so every address of the room is
        // returned in row order.
        if (!room.AnsichtAufgebaut()) return room.PCIPs();
        for (int i = 0; i < room.Anzahl(); ++i) {
            // Row i's tick selects PCIPs()[i]; the tick and the address vectors are read by the
            // same row index up to Anzahl().
            if (room.Haken(i)) ips.push_back(room.PCIPs()[static_cast<std::size_t>(i)]);
        }
    } catch (const std::exception&) {
        // On an exception, the addresses gathered so far are returned after the message.
        Ausnahme(dialogs, "getSelectedIPs");
    }
    return ips;
}

std::string getSelectedUser(const RoomState& room, DialogPort* dialogs) {
    std::vector<std::string> benutzer;
    try {
        const auto& server = room.BenutzerServer();
        if (!room.AnsichtAufgebaut()) {
            for (int i = 0; i < room.Anzahl(); ++i) {
                // Every row is listed, empty names too: row 2 with no user gives "(2)".
                benutzer.push_back(server[static_cast<std::size_t>(i)] + "(" + std::to_string(i) + ")");
            }
        } else {
            for (int i = 0; i < room.Anzahl(); ++i) {
                const std::string& u = server[static_cast<std::size_t>(i)];
                // Unticked rows and rows without a server-known user are skipped.
                if (!room.Haken(i) || u.empty()) continue;
                const auto strich = u.find('\\');
                benutzer.push_back(strich == std::string::npos ? u : u.substr(strich + 1));
            }
        }
    } catch (const std::exception&) {
        Ausnahme(dialogs, "getSelectedUser");
    }
    // This also runs after an exception, so the users gathered so far are still joined.
    return KommaTextVerbinden(benutzer);
}

void BT_alleClick(RoomState& room) {
    // Nothing happens while the view chosen by GetScreenAbfragen is not built; the same holds for
    // the two buttons below.
    if (AuswahlAnsichtAufgebaut(room)) room.AlleHaken(true);
}

void BT_KeineClick(RoomState& room) {
    if (AuswahlAnsichtAufgebaut(room)) room.AlleHaken(false);
}

void BT_AngemeldetClick(RoomState& room) {
    if (AuswahlAnsichtAufgebaut(room)) room.HakenNachAnmeldung();
}

std::optional<std::string> AktualisiereToolbar(const RoomState& room, const std::string& benutzer,
                                               const std::string& text, DialogPort* dialogs) {
    // A switched-off status line gives nothing, before any text is built.
    if (!room.settings().StatusBarVisible) return std::nullopt;
    try {
        std::string zeile = text;
        // An empty text builds the default; e.g. teacher T in room R1 with second room R2, while
        // the room is unknown, gives "T in R1 (+ R2) (No Classroom)".
        if (zeile.empty()) {
            zeile = Klartext(benutzer) + " in " + Klartext(room.Raumname);
            if (!room.Zweitraum.empty()) zeile += " (+ " + Klartext(room.Zweitraum) + ")";
            if (!room.RaumBekannt) zeile += " (No Classroom)";
        }
        // The whole line is made plain text again and bounded to 512 characters before the two
        // leading blanks are added.
        return "  " + Klartext(zeile, 512);
    } catch (const std::exception&) {
        Ausnahme(dialogs, "AktualisiereToolbar");
        return std::nullopt;
    }
}

MenueModell AktualisiereMenue(RoomState& room, const MenueEingabe& e) {
    if (LogPort* log = room.Log()) log->Log("AktualisiereMenue START");
    MenueModell m;
    ControlChanges& c = m.aenderungen;
    const bool offline = room.settings().OfflineMode;

    if (!offline) {
        // The polling timers are set only online; offline both stay empty, which means unchanged.
        m.TimerLoginsAbfragen = room.settings().LoginsAbfragen;
        m.TimerGetinfoAbfragen = room.settings().GetinfoAbfragen;

        Sichtbar(c, {MenuId::IT_Raeume}, false);
        Aktiv(c, {MenuId::IT_Raumwechseln, MenuId::IT_Prog_Konfig}, true);

        // In an LMN7 environment the own-PC menu is switched off in the room, and the model
        // reports this so the window can follow.
        if (e.LMN7Umgebung && room.EigenerPCMenue()) {
            room.EigenerPCMenueAus();
            m.PCMenueEigenerPCAus = true;
        }
        // Computed after the switch-off above, so an own-PC menu turned off there no longer counts
        // as in use.
        const bool pcMenueInGebrauch = PCMenuItemSichtbar(room.settings()) || room.EigenerPCMenue();
        // Menu_PC is hidden here when its item is not shown; a known room below shows it again if
        // the own-PC menu is in use.
        if (!PCMenuItemSichtbar(room.settings())) Sichtbar(c, {MenuId::Menu_PC}, false);

        if (e.istAdmin) {
            Sichtbar(c, {MenuId::Menu_Konfig}, true);
            // The menu bar appears with the administrator's menu: the window
            // grows once, and only when no menu bar was counted yet.
            if (!room.konfigMenueGewachsen && e.MenueHoehe == 0) m.FensterHoeheZuwachs = e.MenueHoeheStd;
            room.konfigMenueGewachsen = true;
            Aktiv(c, {MenuId::IT_KDPass, MenuId::IT_VNCPass}, true);
            Sichtbar(c, {MenuId::IT_KDPass, MenuId::IT_VNCPass, MenuId::IT_Layout}, true);
        } else {
            Sichtbar(c, {MenuId::IT_KDPass, MenuId::IT_VNCPass, MenuId::IT_Layout}, false);
        }

        if (room.RaumBekannt) {
            Aktiv(c,
                  {MenuId::IT_Zweitraum, MenuId::IT_Reset, MenuId::IT_freigeben, MenuId::IT_logout,
                   MenuId::IT_Reboot, MenuId::IT_Poweroff, MenuId::IT_nachricht, MenuId::IT_Befehl,
                   MenuId::IT_WOL, MenuId::Menu_PC},
                  true);
            if (pcMenueInGebrauch) Sichtbar(c, {MenuId::Menu_PC}, true);
            // startWithScreensOffen is one-shot: it is cleared as ScreensStarten is set, so only
            // the first update with a known room starts the screens.
            if (room.startWithScreensOffen) {
                room.startWithScreensOffen = false;
                if (LogPort* log = room.Log()) log->Log("Thumbnails werden aktiviert ...");
                m.ScreensStarten = true;
            }
        } else {
            // An unknown room disables the actions that work on pupil PCs; items not named here
            // keep whatever was set above.
            Aktiv(c,
                  {MenuId::IT_Reset, MenuId::IT_WOL, MenuId::IT_freigeben, MenuId::IT_logout,
                   MenuId::IT_Reboot, MenuId::IT_Poweroff},
                  false);
        }
    } else {
        // Offline, the room list is offered, room switching is disabled and the stop-timer,
        // screenshot and single-command items are taken away; the admin flag decides over the
        // password, layout and configuration items.
        Sichtbar(c, {MenuId::IT_Raeume}, true);
        Sichtbar(c, {MenuId::IT_Zweitraum, MenuId::IT_freigeben, MenuId::IT_WLAN}, false);
        Aktiv(c,
              {MenuId::IT_nachricht, MenuId::IT_Befehl, MenuId::IT_logout, MenuId::IT_Reboot,
               MenuId::IT_Poweroff, MenuId::IT_WOL},
              true);
        Aktiv(c, {MenuId::IT_Raumwechseln}, false);

        if (e.istAdmin) {
            Aktiv(c,
                  {MenuId::IT_Prog_Konfig, MenuId::IT_KDPass, MenuId::IT_VNCPass, MenuId::IT_Layout,
                   MenuId::IT_Raeume},
                  true);
            Sichtbar(c, {MenuId::IT_KDPass, MenuId::IT_VNCPass, MenuId::IT_Layout}, true);
        } else {
            Sichtbar(c, {MenuId::IT_KDPass, MenuId::IT_VNCPass, MenuId::IT_Layout}, false);
        }

        Aktiv(c, {MenuId::IT_StopTimer}, false);
        Sichtbar(c, {MenuId::IT_Getscreen, MenuId::IT_Einzelbefehle}, false);
    }

    if (LogPort* log = room.Log()) log->Log("AktualisiereMenue END");
    return m;
}

RaumButtonsModell ResetRaumButtons(const std::string& status,
                                   const std::array<int, kAnzahlFunktionen + 1>& buttonPos,
                                   LogPort* log) {
    if (log != nullptr) log->Log("ResetRaumButtons START");
    RaumButtonsModell m;
    const std::vector<std::string> items = KommaTextTeilen(status);
    // Items 1 to 3 are internet, intranet and URL filter; item 0 is not read. A function without a
    // tool-bar place (position 0 or less) gets no entries at all.
    for (int k = 1; k <= 3; ++k) {
        if (buttonPos[static_cast<std::size_t>(k)] <= 0) continue;
        const ButtonId normal = ToolButton(k);
        const ButtonId alt = *ToolButtonAlt(k);
        // Both buttons of a placed function are enabled; visibility stays empty, meaning
        // unchanged, unless the item says on or off.
        ControlChange n{std::nullopt, true};
        ControlChange a{std::nullopt, true};
        if (static_cast<std::size_t>(k) < items.size()) {
            std::string wert = items[static_cast<std::size_t>(k)];
            // ASCII letters are lowered so any case matches: "R101,ON,off,x" shows internet's
            // normal button and intranet's alternate one, and leaves the URL filter's visibility
            // alone.
            for (char& ch : wert) {
                if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
            }
            if (wert == "on") {
                n.visible = true;
                a.visible = false;
            } else if (wert == "off") {
                n.visible = false;
                a.visible = true;
            }
        }
        m.aenderungen.buttons.emplace_back(normal, n);
        m.aenderungen.buttons.emplace_back(alt, a);
    }
    if (log != nullptr) log->Log("ResetRaumButtons END");
    return m;
}

namespace {

ControlChanges Aktivieren(std::initializer_list<ButtonId> buttons, bool an) {
    ControlChanges c;
    // Only the enabled state is set; visibility is left empty.
    for (ButtonId id : buttons) c.buttons.emplace_back(id, ControlChange{std::nullopt, an});
    return c;
}

}  // namespace

ControlChanges SperrButtonsAktiv(bool an, bool offline) {
    // Offline gives an empty set, so no button is touched.
    if (offline) return {};
    return Aktivieren({ButtonId::BT_I_green, ButtonId::BT_I_red, ButtonId::BT_IR_green,
                       ButtonId::BT_IR_red, ButtonId::BT_U_aktiv, ButtonId::BT_U_frei,
                       ButtonId::BT_D_Green, ButtonId::BT_D_red},
                      an);
}

ControlChanges BildschirmButtonsAktiv(bool an, bool offline) {
    if (offline) return {};
    ControlChanges c = Aktivieren({ButtonId::BT_L_red, ButtonId::BT_L_green, ButtonId::BT_Nachricht,
                                   ButtonId::BT_Power, ButtonId::BT_Befehl},
                                  an);
    // The four menu items take the buttons' state in the same set.
    Aktiv(c, {MenuId::IT_logout, MenuId::IT_Reboot, MenuId::IT_Poweroff, MenuId::IT_WOL}, an);
    return c;
}

ControlChanges PCListKnoepfe(const RoomState& room, bool platziert) {
    ControlChanges c;
    // The buttons show only for a placed function while online: BT_unten while collapsed, BT_oben
    // while expanded.
    const bool zeigen = platziert && !room.settings().OfflineMode;
    const bool offen = room.Ausgeklappt();
    c.buttons.emplace_back(ButtonId::BT_unten, ControlChange{zeigen && !offen, std::nullopt});
    // BT_oben is also enabled when it shows; otherwise its enabled state is left unchanged.
    // Example: placed, online and expanded gives BT_unten hidden and BT_oben shown and enabled;
    // offline, both are hidden.
    c.buttons.emplace_back(ButtonId::BT_oben,
                           ControlChange{zeigen && offen, zeigen && offen ? std::optional<bool>(true)
                                                                          : std::nullopt});
    return c;
}

}  // namespace kora
