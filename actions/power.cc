// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/power.h"
#include "actions/action_log.h"
#include "serverlink/server_ui.h"

#include "actions/lock_switches.h"
#include "base/text_util.h"
#include "clients/client_channel.h"
#include "protocol/codes.h"
#include "protocol/request.h"
#include "roomview/room_state.h"
#include "roomview/selection.h"
#include "serverlink/server_link.h"

namespace kora {

namespace {

// Indexed by the Aktion value, so the row order must stay logout, reboot, power off, wake to match
// the enum and the chooser's indexes; the wake-up row has an empty direct code because it never
// goes to single PCs.
constexpr Power::Eintrag kTabelle[] = {
    {"Logout", "PC Logout", "Benutzer Logout", cmd::LOUT, cmd::LOPC},
    {"Reboot", "PC Reboot", "PC Reboot", cmd::REBO, cmd::REPC},
    {"Power off", "PC Poweroff", "PC Power off", cmd::POFF, cmd::POPC},
    {"Wake On LAN", "Raum WakeOnLan", "Wake On LAN", "", cmd::RWOL},
};

}  // namespace

// There is no range check here: IT_PowerClick checks 0..3 before it looks up a row, and the other
// callers pass enum values.
const Power::Eintrag& Power::Tabelle(int aktion) { return kTabelle[aktion]; }

Power::Power(const Settings& settings, RoomState& room, ServerLink& server, ClientChannel& channel,
             LockSwitchView& view, DialogPort& dialogs, LogPort& log)
    : settings_(settings),
      room_(room),
      server_(server),
      channel_(channel),
      view_(view),
      dialogs_(dialogs),
      log_(log),
      wake_(settings, room, server, view, dialogs, log) {}

// The count goes in parentheses, e.g. 4 selected PCs with Reboot give "Wollen Sie alle
// ausgewählten PC (4) neustarten?"; WakeOnLan and any other value give an empty text.
std::string Power::Frage(int aktion, std::size_t n) {
    const std::string anzahl = "(" + std::to_string(n) + ")";
    switch (aktion) {
        case Logout: return "Wollen Sie an den ausgewählten PC " + anzahl + " alle Benutzer abmelden?";
        case Reboot: return "Wollen Sie alle ausgewählten PC " + anzahl + " neustarten?";
        case Poweroff: return "Wollen Sie alle ausgewählten PC " + anzahl + " ausschalten?";
        default: return {};
    }
}

std::string Power::FrageEinPC(int aktion, const std::string& kennung) {
    switch (aktion) {
        case Logout: return "Wollen Sie am PC " + kennung + " alle Benutzer abmelden?";
        case Reboot: return "Wollen Sie den PC " + kennung + " neustarten?";
        case Poweroff: return "Wollen Sie den PC " + kennung + " ausschalten?";
        default: return {};
    }
}

void Power::BildschirmButtonsAktiv(bool on) {
    kora::BildschirmButtonsAktiv(settings_, room_, view_, on);
}

void Power::IT_PowerClick(int aktion) {
    const std::vector<std::string> ips = getSelectedIPs(room_, &dialogs_);
    if (aktion == kWahl) {
        if (!forms_) return;
        // A cancelled chooser gives -1, which the range check below turns into a silent return.
        aktion = forms_->Powerwahl(PlacementFor(settings_.xpos));
    }
    if (aktion < Logout || aktion > WakeOnLan) return;
    // The wake-up acts on the whole room, so only the other three actions need a selection.
    if (aktion != WakeOnLan && ips.empty()) {
        dialogs_.ShowMessage("Abbruch:\rKeine PC ausgewählt!");
        return;
    }
    if (aktion == WakeOnLan) {
        wake_.RaumAufwecken();
        return;
    }
    const Eintrag& e = Tabelle(aktion);
    // The question preselects Yes; any answer other than Yes ends the click without sending.
    const auto antwort = dialogs_.Ask(e.titel, Frage(aktion, ips.size()),
                                      {{DialogButton::Yes, ""}, {DialogButton::No, ""}}, DialogButton::Yes);
    if (antwort != DialogButton::Yes) return;
    // Their tiles say "ausgeschaltet" once they stop answering.
    if (aktion == Poweroff) room_.PCsAusschalten(ips);
    // The buttons stay off while the command goes out and are turned back on afterwards, whichever
    // route it takes.
    BildschirmButtonsAktiv(false);
    // Direct route: each PC gets the direct code with empty data. Server route: one request
    // carries all addresses as comma text, is logged, and is announced through serverSent_, which
    // Register hands to the registry.
    if (!settings_.ServerProxyPower) {
        channel_.Sende_Client_Befehl(ips, e.direkt);
    } else {
        const std::string liste = JoinWithCommas(ips);
        log_.Log(std::string("Befehl ") + e.server + " wird ausgeführt für: " + liste);
        server_.Sende_Server_Befehl("", JSON_Server(server_.credentials(), e.server, liste));
        serverSent_.emit(e.server, ips);
    }
    BildschirmButtonsAktiv(true);
}

// The lambdas keep references into the context, so the context must outlive this object.
Power::Power(ActionContext& c) : Power(c.settings, c.room, c.link, c.channel, c.lockView, c.dialogs, c.log) {
    // The wake-up's programs go to the action log, its progress to the status line.
    wake_.signal_woken().connect([&log = c.actionLog](const std::vector<TargetOutcome>& targets) {
        log.RecordProgram("Wake On LAN", "wakeonlan", targets);
    });
    wake_.signal_progress().connect([&ui = c.ui](const std::string& text) { ui.AktualisiereToolbar(text); });
}

void Power::Register(ActionRegistry& r) {
    r.Button(ButtonId::BT_Power, [this] { IT_PowerClick(kWahl); });
    const std::pair<MenuId, Aktion> menus[] = {{MenuId::IT_logout, Logout},
                                               {MenuId::IT_Reboot, Reboot},
                                               {MenuId::IT_Poweroff, Poweroff},
                                               {MenuId::IT_WOL, WakeOnLan}};
    // The init-capture copies the binding's value, so each menu entry keeps its own action after
    // the loop ends.
    for (const auto& [id, aktion] : menus) r.Menu(id, [this, aktion = aktion] { IT_PowerClick(aktion); });
    r.Form<PowerFormPort>([this](PowerFormPort* f) { SetForms(f); });
    r.ServerSent(serverSent_);
    r.ServerSent(wake_.signal_server_sent());
}

}  // namespace kora
