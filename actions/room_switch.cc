// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/room_switch.h"

#include "protocol/codes.h"
#include "protocol/request.h"
#include "roomview/room_state.h"
#include "serverlink/server_link.h"
#include "serverlink/server_ui.h"

namespace kora {

// Chooser and view start unset: until Register's form hooks call SetChooser and SetView, both menu
// actions return at once and the window steps are left out.
RoomSwitch::RoomSwitch(const Settings& settings, RoomState& room, ServerLink& server, ServerLinkUi& ui,
                       DialogPort& dialogs, LogPort& log)
    : settings_(settings), room_(room), server_(server), ui_(ui), dialogs_(dialogs), log_(log) {}

// With duplicate names the last equal item wins: list {A, B, A} with Raumname A gives preselect 2.
// If the current room is not listed, preselect keeps the request's default.
AuswahlRequest RoomSwitch::WechselnAuswahl(const RoomState& room, const Settings& settings) {
    AuswahlRequest r;
    r.caption = kCaption;
    r.label = kWechselnLabel;
    r.confirm = "Wechseln";
    r.items = room.RaumListe;
    // The current room is preselected (the last equal item).
    for (std::size_t i = 0; i < r.items.size(); ++i)
        if (r.items[i] == room.Raumname) r.preselect = static_cast<int>(i);
    r.placement = PlacementFor(settings.xpos);
    return r;
}

// Unlike WechselnAuswahl, no item is preselected and no placement is set, so the request keeps its
// default values for both.
AuswahlRequest RoomSwitch::ZweitraumAuswahl(const RoomState& room) {
    AuswahlRequest r;
    r.caption = kCaption;
    r.label = kZweitraumLabel;
    r.confirm = "Hinzufügen";
    r.items = room.RaumListe;
    return r;
}

void RoomSwitch::Einklappen() {
    if (view_ && room_.Ausgeklappt()) view_->BT_untenClick();
}

void RoomSwitch::IT_RaumwechselnClick() {
    // A click while the dialog is already open is ignored, so only one chooser runs at a time.
    if (!chooser_ || chooser_->Showing()) return;
    const AuswahlRequest request = WechselnAuswahl(room_, settings_);
    const AuswahlResult result = chooser_->Auswahl(request);
    // Cancel, or a selection outside the offered list such as -1, leaves the room as it is.
    if (!result.confirmed || result.selected < 0 || result.selected >= static_cast<int>(request.items.size())) return;
    // Taken from the request rather than room_.RaumListe, so the index refers to the very list
    // that was shown.
    const std::string raum = request.items[static_cast<std::size_t>(result.selected)];

    Einklappen();
    // Neither list nor grid stays built (their widgets go with them); the
    // window is as narrow as the tool bar again.
    room_.CLB_Clear();
    if (view_) view_->FensterAufToolbarBreite();
    room_.Raumname = raum;
    room_.Zweitraum.clear();
    // The room step comes last, after Raumname names the chosen room and the second room is gone.
    server_.RaumSchritt(raum);
}

void RoomSwitch::IT_ZweitraumClick() {
    if (!chooser_ || chooser_->Showing()) return;
    const AuswahlRequest request = ZweitraumAuswahl(room_);
    const AuswahlResult result = chooser_->Auswahl(request);
    // Cancel changes nothing. Confirming with no valid selection is the way to remove the second
    // room.
    if (!result.confirmed) return;

    Einklappen();
    if (result.selected < 0 || result.selected >= static_cast<int>(request.items.size())) {
        // With no second room, confirming nothing only collapses the view.
        if (!room_.Zweitraum.empty()) ZweitraumEntfernen();
        return;
    }
    const std::string raum = request.items[static_cast<std::size_t>(result.selected)];
    // The current room or the one already added is refused with a message, and Zweitraum stays as
    // it was.
    if (raum == room_.Raumname || raum == room_.Zweitraum) {
        dialogs_.ShowMessage(kSchonGemanagt);
        return;
    }
    // Zweitraum names the new room from here on, before any answer to GROO arrives.
    room_.Zweitraum = raum;
    log_.Log("Sende: Get Zweitraum ...");
    server_.Request(flow::GetZweitraum, JSON_Server(server_.credentials(), cmd::GROO, room_.Zweitraum));
}

void RoomSwitch::ZweitraumEntfernen() {
    room_.Zweitraum.clear();
    ui_.AktualisiereToolbar("");
    room_.CLB_Clear();
    // -1 makes the info polling start again at the first PC.
    room_.kanal.getinfo_zaehler = -1;
    // A list of the room just removed that is still on its way is not taken.
    server_.EndExchange(flow::GetZweitraum);
    // The PC table is cut back to the first room's rows before the PC menu is rebuilt from what is
    // left.
    room_.TruncatePCs(room_.AnzahlPCErstraum);
    server_.RebuildPcMenu();
}

// Delegates to the full constructor, with the context's link as the ServerLink.
RoomSwitch::RoomSwitch(ActionContext& c) : RoomSwitch(c.settings, c.room, c.link, c.ui, c.dialogs, c.log) {}

// Both menu entries are wired here, and chooser and view are handed in when those forms appear.
void RoomSwitch::Register(ActionRegistry& r) {
    r.Menu(MenuId::IT_Raumwechseln, [this] { IT_RaumwechselnClick(); });
    r.Menu(MenuId::IT_Zweitraum, [this] { IT_ZweitraumClick(); });
    r.Form<ChooserPort>([this](ChooserPort* c) { SetChooser(c); });
    r.Form<RoomSwitchView>([this](RoomSwitchView* v) { SetView(v); });
}

}  // namespace kora
