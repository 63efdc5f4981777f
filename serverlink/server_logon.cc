// SPDX-License-Identifier: GPL-3.0-or-later
// The log-on chain: key, authentication, room list, service and VNC
// passwords, room step, and the renewal of the log-on token.
#include "protocol/codes.h"
#include "protocol/json_data.h"
#include "protocol/masking.h"
#include "protocol/request.h"
#include "protocol/scramble.h"
#include "roomview/room_state.h"
#include "serverlink/server_link.h"

#include <algorithm>

namespace kora {

namespace {

std::string Trim(const std::string& s) {
    auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// Largest token lifetime that still fits a timer interval in ms.
constexpr int kMaxTokenMinutes = 71582;

}  // namespace

void ServerLink::RegisterLogonReplies() {
    own_.push_back(OnReply(cmd::GKEY, [this](const myTJSONData& r) { KeyReceived(r); }));
    own_.push_back(OnTimeout(cmd::GKEY, [this] { return KeyTimeout(); }));
    own_.push_back(OnReply(cmd::AUTH, [this](const myTJSONData& r) { AuthAnswered(r); }));
    own_.push_back(OnTimeout(cmd::AUTH, [this] {
        ui_.SetMenuEnabled(ServerMenu::IT_Prog_Konfig, true);
        return TimeoutOutcome{"Authentifizierung fehlgeschlagen!\r(Timeout)", true};
    }));
    own_.push_back(OnReply(cmd::GCLR, [this](const myTJSONData& r) { RoomListReceived(r); }));
    TimeoutText(cmd::GCLR, "Classrooms nicht ermittelbar!", true);
    own_.push_back(OnReply(cmd::GKDP, [this](const myTJSONData& r) { ServicePasswordReceived(r); }));
    TimeoutText(cmd::GKDP, "Koradienst-Passwort nicht empfangen!", true);
    for (const char* slot : {cmd::GVPP, cmd::GVTP})
        own_.push_back(OnReply(slot, [this](const myTJSONData& r) { VncPasswordReceived(r); }));
    TimeoutText(cmd::GVPP, "VNC-Passwort nicht empfangen!", true);
    TimeoutText(cmd::GVTP, "VNC-Text-Passwort nicht empfangen!", true);
    // The token renewal's time-out is taken by the renewal state (gtokOpen_).
    own_.push_back(OnReply(cmd::GTOK, [this](const myTJSONData& r) { TokenReceived(r); }));
}

TimeoutOutcome ServerLink::KeyTimeout() {
    // The server gave a key before: it is away, not without a key.
    if (keyAgain_ && logonRunning_) return TimeoutOutcome{"", true};
    // The server offers no key: log on without one.
    RestartLogonAfterPause([this] {
        credentials_.UseServerKey = false;
        ui_.AktualisiereToolbar("Unverschlüsselte Authentifizierung ...");
        sendeStatus_.clear();
        StartLogon();
        Log("Timer ReceiveTimeout FINISH after GKEY-Timeout");
    });
    return TimeoutOutcome{"", false, true};
}

void ServerLink::StartLogon() {
    Secret("");  // tells the secrets known from the start
    if (config.OfflineMode) return;
    logonRunning_ = true;
    const bool mitDialog = credentials_.UseAuth == 1 || authWiederholung_;
    if (mitDialog && credentials_.ServerKey.empty() && credentials_.UseServerKey) {
        sendeStatus_ = cmd::GKEY;
        StartAfterShowTimer.Start();
        return;
    }
    if (retryCredentials_) {
        retryCredentials_ = false;  // a repeated log-on: the name and password are known
    } else {
        credentials_.Benutzer = benutzerName_;
        if (mitDialog && !LoginDialog()) return;  // cancelled: the program ends
    }
    Log("Benutzer: " + credentials_.Benutzer);
    sendeStatus_ = cmd::AUTH;
    StartAfterShowTimer.Start();
}

bool ServerLink::LoginDialog() {
    // An administrator account types the teacher's name; anybody else gets
    // the own user name filled in and starts in the password field.
    LoginFields initial;
    initial.name = IstAdmin() ? std::string() : benutzerName_;
    initial.password.clear();
    initial.focusPassword = !initial.name.empty();
    auto answer = login_.RunLogin(initial);
    if (!answer) {
        credentials_.Benutzer.clear();
        ui_.CloseMainWindow();
        return false;
    }
    credentials_.Benutzer = Trim(answer->name);
    credentials_.Passwort = answer->password;
    Secret(credentials_.Passwort);
    return true;
}

void ServerLink::StartAfterShowTimerTimer() {
    Log("StartAfterShowTimer START");
    StartAfterShowTimer.Stop();
    ui_.StartAfterShow();
    if (IstAdmin()) Log("Bin_Admin: " + benutzerName_);
    Log("myIP: " + room_.MeineIP);
    Log("Server: " + config.ServerIP);
    if (sendeStatus_ == cmd::GKEY)
        ui_.AktualisiereToolbar("Get Key ... (Server: " + config.ServerIP + ")");
    else
        ui_.AktualisiereToolbar("Authentifizierung ...");
    serverNachricht_ = JSON_Server(credentials_, sendeStatus_);
    NoteRequest(serverNachricht_);  // sent by the connect event
    Log(MaskSecrets(serverNachricht_));
    if (!Connect())
        ui_.AktualisiereToolbar("Connect-ERROR bei " + sendeStatus_);
    else
        Log("Connect Start ... mit " + sendeStatus_);
    Timer_ReceiveTimeout.Start();
    Log("StartAfterShowTimer END");
}

void ServerLink::KeyReceived(const myTJSONData& reply) {
    if (logonRestart_) {
        Log("Schlüssel wiederholt: ignoriert");
        return;
    }
    keyAgain_ = false;
    credentials_.ServerKey = reply.getANTWORT();
    Secret(credentials_.ServerKey);
    Log(std::string("Set Key: ") + kSecretMask);
    RestartLogonAfterPause([this] {
        sendeStatus_.clear();
        ui_.AktualisiereToolbar("Verschlüsselte Authentifizierung ...");
        StartLogon();
    });
}

void ServerLink::AuthAnswered(const myTJSONData& reply) {
    if (logonRestart_) {
        Log("Authentifizierung wiederholt beantwortet: ignoriert");
        return;
    }
    if (reply.getANTWORT() == "OK") {
        credentials_.Token = reply.getTOKEN();
        lmn7Umgebung_ = reply.getLMN7();
        Secret(credentials_.Token);
        Log(std::string("Set Token: ") + kSecretMask + (lmn7Umgebung_ ? " und LMN7-Umgebung." : ""));
        if (!credentials_.Token.empty()) {
            tokenZeit_ = reply.getTOKENTIME();
            tokenRenewal_ = tokenZeit_ >= 1;
            gtokOpen_ = false;
            tokenFailures_ = 0;
            if (!tokenRenewal_)
                ResetToken_Timer.Stop();
            else
                ArmTokenRenewal(TokenIntervalMs());
        }
        ui_.AktualisiereToolbar("Get Classrooms ...");
        SendeFolgebefehl(cmd::GCLR, cmd::GCLR, "", "ERROR(001):LTCP_Server nicht verbunden!");
        return;
    }
    // Refused: close, tell the teacher, and log on again with the dialog.
    RestartLogonAfterPause([this] {
        if (!authWiederholung_ && credentials_.UseAuth == 2)
            dialogs_.ShowMessage("FEHLER!\r\rAuthentifizierung durch Client-PC fehlgeschlagen!\r\"" +
                                 credentials_.Benutzer + "\" ist kein Lehrer!");
        else
            dialogs_.ShowMessage("FEHLER!\r\rAuthentifizierung fehlgeschlagen!");
        credentials_.Token.clear();
        credentials_.Passwort.clear();
        retryCredentials_ = false;
        tokenRenewal_ = gtokOpen_ = false;
        ResetToken_Timer.Stop();
        authWiederholung_ = true;
        ui_.AktualisiereToolbar("Wiederhole Authentifizierung ...");
        sendeStatus_.clear();
        StartLogon();
    });
}

void ServerLink::RoomListReceived(const myTJSONData& reply) {
    room_.RaumListe = TeileKommaText(reply.getANTWORT());
    if (config.PassVomServer)
        ServicePasswordStep();
    else
        RaumSchritt("");
}

void ServerLink::ServicePasswordStep() {
    sendeStatus_ = cmd::GKDP;
    ui_.AktualisiereToolbar("Get Koradienst Passwort");
    Log("Get Koradienst Passwort ...");
    serverNachricht_ = JSON_Server(credentials_, cmd::GKDP);
    Timer_ReceiveTimeout.Start();
    SendeSchritt("ERROR(005): LTCP_Server nicht verbunden!");
}

void ServerLink::ServicePasswordReceived(const myTJSONData& reply) {
    credentials_.KDPasswort = Base64XorDecode(reply.getANTWORT(), credentials_.ServerKey, &dialogs_);
    Secret(credentials_.KDPasswort);
    VncPasswordStep();
}

void ServerLink::VncPasswordStep() {
    sendeStatus_ = config.VNCClient == "remmina" ? cmd::GVTP : cmd::GVPP;
    ui_.AktualisiereToolbar("Get VNC Passwort");
    Log("Get VNC Passwort ...");
    serverNachricht_ = JSON_Server(credentials_, sendeStatus_);
    Timer_ReceiveTimeout.Start();
    SendeSchritt("ERROR(006): LTCP_Server nicht verbunden!");
}

void ServerLink::VncPasswordReceived(const myTJSONData& reply) {
    vncPasswort_ = Base64XorDecode(reply.getANTWORT(), credentials_.ServerKey, &dialogs_);
    Secret(vncPasswort_);
    RaumSchritt("");
}

void ServerLink::RaumSchritt(const std::string& r) {
    if (config.ResetRoomOnStart) {
        sendeStatus_ = cmd::SRST;
        ui_.AktualisiereToolbar("Set Room defaults");
        Log("Set Room defaults ...");
    } else {
        sendeStatus_ = cmd::GRST;
        ui_.AktualisiereToolbar("Get Room...");
        Log("Get Room ...");
    }
    serverNachricht_ = JSON_Server(credentials_, sendeStatus_, r);
    Timer_ReceiveTimeout.Start();
    SendeSchritt("ERROR(007): LTCP_Server nicht verbunden!");
}

void ServerLink::ScheduleLogonRetry() {
    unsigned ms = std::max(LogonRetryMs, 1u);
    for (unsigned i = 0; i < logonRetries_ && ms < LogonRetryMaxMs; ++i) ms *= 2;
    ms = std::min(ms, std::max(LogonRetryMaxMs, 1u));
    ++logonRetries_;
    const unsigned generation = ++logonRetryGeneration_;
    // Late replies of this connection must not enter the new chain. The new
    // log-on proves the identity afresh and brings a new token (a server
    // that was away may not know the old one).
    DropConnection();
    ResetToken_Timer.Stop();
    tokenRenewal_ = gtokOpen_ = false;
    credentials_.Token.clear();
    ui_.AktualisiereToolbar("Keine Antwort vom Server, neue Anmeldung in " + std::to_string((ms + 999) / 1000) +
                            " s ...");
    Log("Anmeldung: keine Antwort vom Server, Versuch " + std::to_string(logonRetries_ + 1) + " in " +
        std::to_string(ms) + " ms");
    Pause(ms, [this, generation] {
        if (generation != logonRetryGeneration_ || !logonRunning_) return;
        // A server that was away may have forgotten the key it gave: it is
        // fetched anew. The name and password were given already: no dialog.
        if (credentials_.UseServerKey && !credentials_.ServerKey.empty()) {
            credentials_.ServerKey.clear();
            keyAgain_ = true;
        }
        retryCredentials_ = true;
        sendeStatus_.clear();
        StartLogon();
    });
}

void ServerLink::NeueAnmeldungJetzt() {
    // Only between two attempts: no exchange under way, no restart pending.
    if (!logonRunning_ || config.OfflineMode || !sendeStatus_.empty() || logonRestart_ ||
        Timer_ReceiveTimeout.Enabled() || StartAfterShowTimer.Enabled())
        return;
    const unsigned generation = ++logonRetryGeneration_;  // the waiting attempt is dropped
    logonRetries_ = 0;
    Log("Anmeldung: neue Server-Adresse " + config.ServerIP + ", neuer Versuch");
    Pause(0, [this, generation] {
        if (generation != logonRetryGeneration_ || !logonRunning_ || !sendeStatus_.empty()) return;
        if (credentials_.UseServerKey && !credentials_.ServerKey.empty()) {
            credentials_.ServerKey.clear();
            keyAgain_ = true;
        }
        retryCredentials_ = !credentials_.Benutzer.empty();
        StartLogon();
    });
}

unsigned ServerLink::TokenIntervalMs() const {
    return static_cast<unsigned>(std::clamp(tokenZeit_, 1, kMaxTokenMinutes)) * MinuteMs;
}

void ServerLink::ArmTokenRenewal(unsigned ms) {
    ResetToken_Timer.Stop();
    ResetToken_Timer.SetInterval(ms);
    ResetToken_Timer.Start();
}

void ServerLink::RetryTokenRenewal(const std::string& why, bool failed) {
    gtokOpen_ = false;
    if (!tokenRenewal_) return;
    if (failed && ++tokenFailures_ >= 2) {
        // The old token runs out and would have every request refused: go on
        // without a token, as after an empty answer. Requests carry the
        // password again; no further renewal.
        tokenRenewal_ = false;
        ResetToken_Timer.Stop();
        credentials_.Token.clear();
        Log("Token-Erneuerung: " + why + ", auch der zweite Versuch ohne Token: weiter ohne Token (mit Passwort)");
        return;
    }
    Log("Token-Erneuerung: " + why + ", neuer Versuch in " + std::to_string(TokenRetryMs) + " ms");
    ArmTokenRenewal(TokenRetryMs);
}

void ServerLink::ResetToken_TimerTimer() {
    Log("Timer ResetToken START");
    ResetToken_Timer.Stop();
    if (!LinkRuhig()) {
        // One slot only: the renewal must neither take another exchange's
        // reply nor have its own reply taken by another one.
        RetryTokenRenewal(sendeStatus_.empty() ? std::string("Antwort ausstehend") : "warte auf " + sendeStatus_,
                          false);
        Log("Timer ResetToken FINISH");
        return;
    }
    // The old token stays in force until the new one has arrived; the
    // request proves the identity afresh and never carries it.
    gtokOpen_ = true;
    Request(cmd::GTOK, JSON_Server(credentials_, cmd::GTOK));
    Log("Timer ResetToken FINISH");
}

void ServerLink::TokenReceived(const myTJSONData& reply) {
    const std::string antwort = reply.getANTWORT();
    if (!antwort.empty()) {
        gtokOpen_ = false;
        tokenFailures_ = 0;
        Secret(antwort);
        credentials_.Token = antwort;
        Log(std::string("Set Token: ") + kSecretMask);
        if (tokenRenewal_) ArmTokenRenewal(TokenIntervalMs());
    } else {
        RetryTokenRenewal("leere Antwort, der bisherige Token bleibt");
    }
    sendeStatus_.clear();
}

}  // namespace kora
