// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/wlan.h"

#include "actions/lock_switches.h"
#include "clients/poll_timers.h"
#include "protocol/codes.h"
#include "protocol/json_data.h"
#include "protocol/request.h"
#include "roomview/comma_text.h"
#include "roomview/room_state.h"
#include "serverlink/server_link.h"
#include "serverlink/server_ui.h"

#include <algorithm>

namespace kora {

namespace {

// Largest number of minutes that still fits a timer interval in ms.
constexpr int kMaxMinuten = 71582;

}  // namespace

// These two groups never appear in the group choice.
bool GruppeAusgeschlossen(const std::string& gruppe) { return gruppe == "teachers" || gruppe == "p_wifi"; }

// Empty parts are dropped along with the excluded groups, so the result may be empty.
std::vector<std::string> WaehlbareGruppen(const std::string& antwort) {
    std::vector<std::string> gruppen = TeileKommaText(antwort);
    std::erase_if(gruppen, [](const std::string& g) { return g.empty() || GruppeAusgeschlossen(g); });
    return gruppen;
}

std::optional<AuswahlResult> WaehleGruppe(const std::vector<std::string>& gruppen, const std::string& titel,
                                          const std::string& caption, int xpos, DialogPort& dialogs,
                                          ChooserPort* chooser) {
    // With no groups the teacher gets a message and nullopt. WLAN_TimerTimer still ends the
    // exchange and restores polling.
    if (gruppen.empty()) {
        dialogs.ShowMessage(titel +
                            "\r\rKeine Gruppen zur Auswahl vorhanden!\rBitte tragen Sie sich in der Schulkonsole in die "
                            "Klassen/Projekte ein.");
        return std::nullopt;
    }
    // The chooser shows its items as plain labels: an underscore shows as
    // it is, so the names go in single.
    AuswahlRequest r;
    r.caption = caption;
    r.label = "Welche Gruppe wollen Sie managen?";
    r.confirm = "Festlegen";
    r.items = gruppen;
    r.placement = PlacementFor(xpos);
    // Without a chooser a default-built result is returned, not nullopt.
    return chooser ? chooser->Auswahl(r) : AuswahlResult{};
}

Wlan::Wlan(const Settings& settings, RoomState& room, ServerLink& server, PollTimers& timers, LockSwitchView& view,
           DialogPort& dialogs, LogPort& log)
    : settings_(settings),
      room_(room),
      server_(server),
      timers_(timers),
      view_(view),
      dialogs_(dialogs),
      log_(log),
      WLAN_Timer(300, true),
      ResetWLAN_Timer(kResetStandardMs, true) {
    WLAN_Timer.OnTimer = [this] { WLAN_TimerTimer(); };
    ResetWLAN_Timer.OnTimer = [this] { ResetWLAN_TimerTimer(); };
    // The groups' answer is kept; the choice follows 300 ms later.
    replies_.push_back(server_.OnReply(cmd::GGRP, [this](const myTJSONData& r) {
        gruppenAntwort_ = r.getANTWORT();
        WLAN_Timer.Start();
    }));
    // No answer: the choice never comes, the polling resumes.
    replies_.push_back(server_.OnTimeout(cmd::GGRP, [this] {
        log_.Log("Reset all Timer (after WLAN)");
        PollingWiederherstellen();
        return TimeoutOutcome{};
    }));
}

// Callbacks queued with WhenFree hold only a weak pointer to this flag and do nothing once it is
// false.
Wlan::~Wlan() { *alive_ = false; }

// Zero or negative minutes mean the standard interval. Larger values are capped at kMaxMinuten
// before multiplying by MinuteMs, so the unsigned product stays in range.
unsigned Wlan::ResetIntervall() const {
    const int minuten = server_.RaumResetMinuten();
    if (minuten <= 0) return kResetStandardMs;
    return static_cast<unsigned>(std::min(minuten, kMaxMinuten)) * server_.MinuteMs;
}

void Wlan::PollingWiederherstellen() { timers_.Wiederherstellen(); }

// Both poll timers stop before GGRP is queued. They start again in WLAN_TimerTimer or on the GGRP
// timeout.
void Wlan::FrageGruppen(bool mitRaum) {
    timers_.BeideStoppen();
    log_.Log("Befehl GGRP fuer WLAN wird ausgeführt.");
    server_.WhenFree([this, alive = std::weak_ptr<bool>(alive_), mitRaum] {
        // The link may run this after the Wlan is gone, and then it returns.
        if (auto a = alive.lock(); !a || !*a) return;
        server_.Request(cmd::GGRP,
                        JSON_Server(server_.credentials(), cmd::GGRP, mitRaum ? room_.Raumname : std::string()));
    });
}

void Wlan::bt_wlan_blauClick() {
    SwitchState& s = room_.switches;
    // Choose only asks for groups and returns, so the reset timer starts only when WLAN is
    // switched on or off.
    switch (s.Wlan()) {
        case WlanState::Choose:
            FrageGruppen(true);
            return;
        case WlanState::Off:
            log_.Log("Befehl WLON wird ausgeführt.");
            s.SetWlan(WlanState::On);
            s.Enable(ToolFunction::WLAN, Side::Green, true);
            view_.FocusToolButton(ToolFunction::WLAN, Side::Green);
            server_.Sende_Server_Befehl("", JSON_Server(server_.credentials(), cmd::WLON, wlanGruppe_));
            status_.emit("WLAN für " + Klartext(wlanGruppe_) + " freigegeben");
            break;
        case WlanState::On:
            log_.Log("Befehl WLOF wird ausgeführt.");
            s.SetWlan(WlanState::Off);
            s.Enable(ToolFunction::WLAN, Side::Red, true);
            view_.FocusToolButton(ToolFunction::WLAN, Side::Red);
            server_.Sende_Server_Befehl("", JSON_Server(server_.credentials(), cmd::WLOF, wlanGruppe_));
            status_.emit("WLAN für " + Klartext(wlanGruppe_) + " gesperrt");
            break;
    }
    // A running timer keeps its countdown.
    if (!ResetWLAN_Timer.Enabled()) ResetWLAN_Timer.SetInterval(ResetIntervall());
    ResetWLAN_Timer.Start();
}

// The menu entry asks for groups without naming the room.
void Wlan::IT_WLANClick() { FrageGruppen(false); }

// Returns to the Choose state with no group, so the next click on the blue button asks again.
void Wlan::Blau() {
    wlanGruppe_.clear();
    room_.switches.SetWlanGruppe({});
    room_.switches.SetWlan(WlanState::Choose);
    room_.switches.Enable(ToolFunction::WLAN, Side::Green, true);
}

void Wlan::WLAN_TimerTimer() {
    log_.Log("WLAN_TimerTimer START");
    // Stopped at once so the group choice runs only once per answer.
    WLAN_Timer.Stop();
    const std::vector<std::string> gruppen = WaehlbareGruppen(gruppenAntwort_);
    const auto a = WaehleGruppe(gruppen, "WLAN Freigabe", "WLAN Freigabe", settings_.xpos, dialogs_, chooser_);
    // Cancel or nullopt keeps the group as it was. Confirming with no valid selection clears it
    // and stops the reset countdown.
    if (a && a->confirmed) {
        if (a->selected < 0 || a->selected >= static_cast<int>(gruppen.size())) {
            Blau();
            ResetWLAN_Timer.Stop();
        } else {
            wlanGruppe_ = gruppen[static_cast<std::size_t>(a->selected)];
            room_.switches.SetWlanGruppe(wlanGruppe_);
            status_.emit("WLAN-Gruppe: " + Klartext(wlanGruppe_) + " (WLAN Freigeben mit dem roten Knopf)");
            room_.switches.SetWlan(WlanState::Off);
            room_.switches.Enable(ToolFunction::WLAN, Side::Green, true);
            room_.switches.Enable(ToolFunction::WLAN, Side::Red, true);
            view_.FocusToolButton(ToolFunction::WLAN, Side::Red);
        }
    }
    // The exchange ends and polling resumes in every case, whatever the choice was.
    server_.EndExchange(cmd::GGRP);
    log_.Log("Reset all Timer (after WLAN)");
    PollingWiederherstellen();
    log_.Log(wlanGruppe_.empty() ? std::string("WLAN-Gruppe gelöscht") : "WLAN-Gruppe: " + wlanGruppe_);
    log_.Log("WLAN_TimerTimer FINISH");
}

// The group is copied before Blau clears it, so the message can name it.
void Wlan::ResetWLAN_TimerTimer() {
    log_.Log("Timer ResetWLAN START");
    ResetWLAN_Timer.Stop();
    const std::string gruppe = wlanGruppe_;
    Blau();
    if (!gruppe.empty()) status_.emit("WLAN-Gruppe " + Klartext(gruppe) + " zurückgesetzt (Zeit abgelaufen)");
    log_.Log("Timer ResetWLAN FINISH");
}

// Status texts of this action go to the tool bar through the context's ui.
Wlan::Wlan(ActionContext& c) : Wlan(c.settings, c.room, c.link, c.timers, c.lockView, c.dialogs, c.log) {
    status_.connect([&ui = c.ui](const std::string& text) { ui.AktualisiereToolbar(text); });
}

void Wlan::Register(ActionRegistry& r) {
    // All three buttons share one handler. The current WLAN state decides what a click does.
    for (ButtonId id : {ButtonId::bt_wlan_blau, ButtonId::bt_wlan_red, ButtonId::bt_wlan_green})
        r.Button(id, [this] { bt_wlan_blauClick(); });
    for (MenuId id : {MenuId::IT_WLAN, MenuId::IT_WLANPOP}) r.Menu(id, [this] { IT_WLANClick(); });
    r.Form<ChooserPort>([this](ChooserPort* c) { SetChooser(c); });
}

}  // namespace kora
