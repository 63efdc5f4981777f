#include "actions/lock_switches.h"

#include "clients/client_channel.h"
#include "protocol/codes.h"
#include "protocol/request.h"
#include "roomview/room_state.h"
#include "roomview/selection.h"
#include "serverlink/server_link.h"
#include "serverlink/server_ui.h"

namespace kora {

namespace {

struct Schalter {
    int tag;
    int function;
    const char* codeGruen;  // sent when the green button is visible
    const char* codeRot;    // sent when the red button is visible
};

constexpr Schalter kSchalter[] = {
    {10, toolfn::Internet, cmd::INOF, cmd::INON},
    {11, toolfn::Intranet, cmd::IROF, cmd::IRON},
    {12, toolfn::URLFilter, cmd::UFOF, cmd::UFON},
    {13, toolfn::Drucker, cmd::DROF, cmd::DRON},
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
}

LockSwitches::~LockSwitches() {
    if (warte_.connected()) warte_.disconnect();
    folgeEnde_.disconnect();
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
    view_.SperrButtonsAktiv(true);
    ResetRaum_Timer.Start();  // a running timer keeps its countdown
    if (netzVerworfen_) {  // the channel logged why
        netzVerworfen_ = false;
        return;
    }
    Tausche(netzFunktion_, netzGruen_);
}

void LockSwitches::BildschirmFertig() {
    bildschirmFolge_ = false;
    view_.BildschirmButtonsAktiv(true);
    if (bildschirmNochmal_) {
        bildschirmNochmal_ = false;
        BT_L_Click();
    }
}

std::string LockSwitches::KommaText(const std::vector<std::string>& items) {
    std::string t;
    for (const auto& s : items) {
        if (!t.empty()) t += ",";
        t += s;
    }
    return t;
}

std::vector<std::string> LockSwitches::Auswahl() const {
    return getSelectedIPs(room_, &dialogs_);
}

void LockSwitches::SendeServer(const std::string& nachricht) { server_.Sende_Server_Befehl("", nachricht); }

void LockSwitches::Tausche(int function, bool gruenWarSichtbar) {
    view_.ShowToolButton(function, false, !gruenWarSichtbar);
    view_.ShowToolButton(function, true, gruenWarSichtbar);
    view_.FocusToolButton(function, gruenWarSichtbar);
}

void LockSwitches::BT_Click(int tag) {
    const Schalter* s = nullptr;
    for (const auto& k : kSchalter)
        if (k.tag == tag) s = &k;
    if (!s) return;
    // The buttons are disabled during the wait; a press that still gets
    // through (offline mode leaves them enabled) is not started twice.
    if (wartet_) return;

    const bool gruen = view_.ToolButtonShown(s->function, false);
    const std::string code = gruen ? s->codeGruen : s->codeRot;
    view_.SperrButtonsAktiv(false);
    log_.Log("Befehl " + code + " wird gestartet..  ");

    const Credentials& c = server_.credentials;
    const bool internet = code == cmd::INON || code == cmd::INOF;
    if (!server_.LMN7Umgebung) {
        SendeServer(JSON_Server_Raeume(c, code, room_.Raumname, room_.Zweitraum));
    } else if (!settings_.InternetSperreClients || !internet) {
        if (!room_.AnsichtAufgebaut()) {
            SendeServer(JSON_Server_Raeume(c, code, room_.Raumname, room_.Zweitraum));
        } else {
            const std::string users = getSelectedUser(room_, &dialogs_);
            if (!users.empty()) SendeServer(JSON_Server_Userlist(c, code, room_.Raumname, room_.Zweitraum, users));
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
            const std::string liste = KommaText(ips);
            log_.Log("Befehl " + code + " wird ausgeführt für: " + liste);
            SendeServer(JSON_Server(c, code, liste));
        }
    }

    wartet_ = true;
    netzFunktion_ = s->function;
    netzGruen_ = gruen;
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
    view_.BildschirmButtonsAktiv(false);
    const std::vector<std::string> ips = Auswahl();
    const bool gruen = view_.ToolButtonShown(toolfn::ScreenLock, false);
    if (settings_.ServerProxy) {
        const std::string code = gruen ? (settings_.mitUhr ? cmd::SLPU : cmd::SLPC) : cmd::SUPC;
        const std::string liste = KommaText(ips);
        log_.Log("Befehl " + code + " wird ausgeführt für: " + liste);
        SendeServer(JSON_Server(server_.credentials, code, liste));
    } else {
        const std::string code = gruen ? (settings_.mitUhr ? cmd::SPEU : cmd::SPER) : cmd::FREI;
        const auto r = channel_.Sende_Client_Befehl(ips, code);
        if (r == ClientChannel::SendResult::Dropped) {
            // The busy channel dropped it (and logged why): the pair keeps
            // showing the room.
            view_.BildschirmButtonsAktiv(true);
            return;
        }
        if (FolgeLaeuft()) {
            bildschirmFolge_ = true;
            Tausche(toolfn::ScreenLock, gruen);
            return;
        }
    }
    view_.BildschirmButtonsAktiv(true);
    Tausche(toolfn::ScreenLock, gruen);
}

void LockSwitches::IT_freigebenClick() {
    view_.ShowToolButton(toolfn::ScreenLock, false, false);
    view_.ShowToolButton(toolfn::ScreenLock, true, true);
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
    SendeServer(JSON_Server(server_.credentials, kCodes[tag - 1], room_.MeineIP));
}

void LockSwitches::IT_InternetfreigabeClick() {
    dialogs_.ShowMessage(settings_.CheckNewLogin
                             ? "Neue User werden in die Internetfreigabe/Sperre aufgenommen,"
                             : "Neue User werden in die Internetfreigabe/Sperre nicht aufgenommen,");
}

void LockSwitches::ResetRaum_TimerTimer() {
    log_.Log("Timer ResetRaum START");
    ResetRaum_Timer.Stop();
    view_.ResetRaumButtons(server_.RaumStatusListe);
    log_.Log("Timer ResetRaum FINISH");
}

}  // namespace kora
