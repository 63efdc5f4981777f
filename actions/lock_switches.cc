// SPDX-License-Identifier: GPL-3.0-or-later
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

struct Schalter {
    int tag;
    ToolFunction function;
    const char* codeGruen;  // sent when the green side shows (the function is on)
    const char* codeRot;    // sent when the red side shows
};

constexpr Schalter kSchalter[] = {
    {10, ToolFunction::Internet, cmd::INOF, cmd::INON},
    {11, ToolFunction::Intranet, cmd::IROF, cmd::IRON},
    {12, ToolFunction::URLFilter, cmd::UFOF, cmd::UFON},
    {13, ToolFunction::Drucker, cmd::DROF, cmd::DRON},
};

}  // namespace

LockSwitches::LockSwitches(const Settings& settings, RoomState& room, ServerLink& server,
                           ClientChannel& channel, LockSwitchView& view, DialogPort& dialogs, LogPort& log)
    : settings_(settings),
      room_(room),
      server_(server),
      channel_(channel),
      view_(view),
      dialogs_(dialogs),
      log_(log) {
    ResetRaum_Timer.OnTimer = [this] { ResetRaum_TimerTimer(); };
    folgeEnde_ = channel_.signal_sequence_ended().connect([this] { FolgeBeendet(); });
    // A room status set the network switches anew: the fall-back waits for
    // the next press.
    raumStatus_ = room_.switches.signal_room_status().connect([this] { ResetRaum_Timer.Stop(); });
}

LockSwitches::~LockSwitches() {
    if (warte_.connected()) warte_.disconnect();
    folgeEnde_.disconnect();
    raumStatus_.disconnect();
}

bool LockSwitches::FolgeLaeuft() const { return channel_.SendefolgeLaeuft() || channel_.BefehlGeparkt(); }

void LockSwitches::FolgeBeendet() {
    if (FolgeLaeuft()) return;  // another sequence ended; ours is still to come
    if (netzFolge_) {
        netzFolge_ = false;
        NetzFertig();
    }
    if (bildschirmFolge_) BildschirmFertig();
}

void LockSwitches::NetzFertig() {
    if (wartet_ || netzFolge_) return;
    room_.switches.SetWaiting(netzFunktion_, false);
    SperrButtonsAktiv(true);
    ResetRaum_Timer.Start();  // a running timer keeps its countdown
    if (netzVerworfen_) {  // the channel logged why
        netzVerworfen_ = false;
        return;
    }
    Tausche(netzFunktion_, netzSeite_);
}

void LockSwitches::BildschirmFertig() {
    bildschirmFolge_ = false;
    room_.switches.SetWaiting(ToolFunction::ScreenLock, false);
    BildschirmButtonsAktiv(true);
    if (bildschirmNochmal_) {
        bildschirmNochmal_ = false;
        BT_L_Click();
    }
}

std::vector<std::string> LockSwitches::Auswahl() const {
    return getSelectedIPs(room_, &dialogs_);
}

void LockSwitches::SendeServer(const std::string& nachricht, const std::string& code,
                               const std::vector<std::string>& ziele) {
    server_.Sende_Server_Befehl("", nachricht);
    serverSent_.emit(code, ziele);
}

void LockSwitches::Tausche(ToolFunction function, Side warSichtbar) {
    room_.switches.Show(function, Other(warSichtbar));
    view_.FocusToolButton(function, Other(warSichtbar));
}

void LockSwitches::SperrButtonsAktiv(bool on) {
    if (!settings_.OfflineMode) room_.switches.EnableLocks(on);
}

void BildschirmButtonsAktiv(const Settings& settings, RoomState& room, LockSwitchView& view, bool on) {
    if (!settings.OfflineMode) room.switches.EnableScreenGroup(on);
    view.BildschirmButtonsAktiv(on);
}

void LockSwitches::BildschirmButtonsAktiv(bool on) {
    kora::BildschirmButtonsAktiv(settings_, room_, view_, on);
}

void LockSwitches::BT_Click(int tag) {
    const Schalter* s = nullptr;
    for (const auto& k : kSchalter)
        if (k.tag == tag) s = &k;
    if (!s) return;
    // The buttons are disabled during the wait; a press that still gets
    // through (offline mode leaves them enabled) is not started twice.
    if (wartet_) return;

    const Side seite = room_.switches.Shown(s->function);
    const std::string code = seite == Side::Green ? s->codeGruen : s->codeRot;
    SperrButtonsAktiv(false);
    log_.Log("Befehl " + code + " wird gestartet..  ");

    const Credentials& c = server_.credentials();
    const bool internet = code == cmd::INON || code == cmd::INOF;
    std::vector<std::string> raum{room_.Raumname};
    if (!room_.Zweitraum.empty()) raum.push_back(room_.Zweitraum);
    if (!server_.LMN7Umgebung()) {
        SendeServer(JSON_Server_Raeume(c, code, room_.Raumname, room_.Zweitraum), code, raum);
    } else if (!settings_.InternetSperreClients || !internet) {
        if (!room_.AnsichtAufgebaut()) {
            SendeServer(JSON_Server_Raeume(c, code, room_.Raumname, room_.Zweitraum), code, raum);
        } else {
            const std::string users = getSelectedUser(room_, &dialogs_);
            if (!users.empty())
                SendeServer(JSON_Server_Userlist(c, code, room_.Raumname, room_.Zweitraum, users), code, {users});
        }
    } else {
        const std::vector<std::string> ips = Auswahl();
        if (!settings_.ServerProxy) {
            // The pair stays disabled until the command has reached every
            // PC; a command the busy channel dropped does not swap it.
            const auto r = channel_.Sende_Client_Befehl(ips, code);
            netzVerworfen_ = r == ClientChannel::SendResult::Dropped;
            netzFolge_ = !netzVerworfen_ && FolgeLaeuft();
        } else {
            const std::string liste = JoinWithCommas(ips);
            log_.Log("Befehl " + code + " wird ausgeführt für: " + liste);
            SendeServer(JSON_Server(c, code, liste), code, ips);
        }
    }

    wartet_ = true;
    netzFunktion_ = s->function;
    netzSeite_ = seite;
    room_.switches.SetWaiting(netzFunktion_, true);
    const unsigned ms = static_cast<unsigned>(settings_.SocketTimeout_SE > 0 ? settings_.SocketTimeout_SE : 0);
    warte_ = RunLater(ms, [this] {
        wartet_ = false;
        NetzFertig();
    });
}

void LockSwitches::BT_L_Click() {
    if (bildschirmFolge_) {
        // The pair is disabled until the send has reached every PC; a press
        // that still gets through runs once the send has ended.
        bildschirmNochmal_ = true;
        return;
    }
    BildschirmButtonsAktiv(false);
    const std::vector<std::string> ips = Auswahl();
    const Side seite = room_.switches.Shown(ToolFunction::ScreenLock);
    const bool gruen = seite == Side::Green;
    if (settings_.ServerProxy) {
        const std::string code = gruen ? (settings_.mitUhr ? cmd::SLPU : cmd::SLPC) : cmd::SUPC;
        const std::string liste = JoinWithCommas(ips);
        log_.Log("Befehl " + code + " wird ausgeführt für: " + liste);
        SendeServer(JSON_Server(server_.credentials(), code, liste), code, ips);
    } else {
        const std::string code = gruen ? (settings_.mitUhr ? cmd::SPEU : cmd::SPER) : cmd::FREI;
        const auto r = channel_.Sende_Client_Befehl(ips, code);
        if (r == ClientChannel::SendResult::Dropped) {
            // The busy channel dropped it (and logged why): the pair keeps
            // showing the room.
            BildschirmButtonsAktiv(true);
            return;
        }
        if (FolgeLaeuft()) {
            bildschirmFolge_ = true;
            room_.switches.SetWaiting(ToolFunction::ScreenLock, true);
            Tausche(ToolFunction::ScreenLock, seite);
            return;
        }
    }
    BildschirmButtonsAktiv(true);
    Tausche(ToolFunction::ScreenLock, seite);
}

void LockSwitches::IT_freigebenClick() {
    // The red side shows: the press releases the selected screens.
    room_.switches.Show(ToolFunction::ScreenLock, Side::Red);
    BT_L_Click();
}

void LockSwitches::BT_SperrenClick(int tag) {
    const std::vector<std::string> ips = Auswahl();
    if (tag == 0)
        channel_.Sende_Client_Befehl(ips, settings_.mitUhr ? cmd::SPEU : cmd::SPER);
    else if (tag == 1)
        channel_.Sende_Client_Befehl(ips, cmd::FREI);
}

void LockSwitches::IT_PCEigClick(int tag) {
    static constexpr const char* kCodes[] = {cmd::INON, cmd::INOF, cmd::IRON, cmd::IROF, cmd::UFON, cmd::UFOF};
    if (tag < 1 || tag > 6) return;
    SendeServer(JSON_Server(server_.credentials(), kCodes[tag - 1], room_.MeineIP), kCodes[tag - 1], {room_.MeineIP});
}

void LockSwitches::IT_InternetfreigabeClick() {
    dialogs_.ShowMessage(settings_.CheckNewLogin
                             ? "Neue User werden in die Internetfreigabe/Sperre aufgenommen,"
                             : "Neue User werden in die Internetfreigabe/Sperre nicht aufgenommen,");
}

void LockSwitches::ResetRaum_TimerTimer() {
    log_.Log("Timer ResetRaum START");
    ResetRaum_Timer.Stop();
    room_.switches.ResetRaumButtons(room_.switches.RoomStatus(), &log_);
    log_.Log("Timer ResetRaum FINISH");
}

LockSwitches::LockSwitches(ActionContext& c)
    : LockSwitches(c.settings, c.room, c.link, c.channel, c.lockView, c.dialogs, c.log) {}

void LockSwitches::Register(ActionRegistry& r) {
    // The green and the red button of a function do the same: switch it.
    const struct {
        ButtonId green, red;
        int tag;
    } pairs[] = {{ButtonId::BT_I_green, ButtonId::BT_I_red, 10},
                 {ButtonId::BT_IR_green, ButtonId::BT_IR_red, 11},
                 {ButtonId::BT_U_aktiv, ButtonId::BT_U_frei, 12},
                 {ButtonId::BT_D_Green, ButtonId::BT_D_red, 13}};
    for (const auto& p : pairs)
        for (ButtonId id : {p.green, p.red}) r.Button(id, [this, tag = p.tag] { BT_Click(tag); });
    for (ButtonId id : {ButtonId::BT_L_green, ButtonId::BT_L_red}) {
        r.Button(id, [this] { BT_L_Click(); });
        r.Shortcut(id, "<Control>l", "Bildschirme der ausgewählten PCs sperren oder freigeben");
    }
    for (ButtonId id : {ButtonId::BT_I_green, ButtonId::BT_I_red})
        r.Shortcut(id, "<Control>i", "Internet im Raum sperren oder freigeben");
    r.Menu(MenuId::IT_freigeben, [this] { IT_freigebenClick(); });
    r.Menu(MenuId::IT_Internetfreigabe, [this] { IT_InternetfreigabeClick(); });
    r.OwnPcEntry([this](int tag) { IT_PCEigClick(tag); });
    r.ScreenButtons([this](int tag) { BT_SperrenClick(tag); });
    r.ServerSent(serverSent_);
    r.OnClose([this] { ResetRaum_Timer.Stop(); });
}

}  // namespace kora
