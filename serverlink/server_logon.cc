// The log-on chain: key, authentication, room list, service and VNC
// passwords, room step, and the renewal of the log-on token.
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

void ServerLink::StartLogon() {
    Secret("");  // tells the secrets known from the start
    if (config.OfflineMode) return;
    logonRunning_ = true;
    const bool mitDialog = credentials.UseAuth == 1 || AuthWiederholung;
    if (mitDialog && credentials.ServerKey.empty() && credentials.UseServerKey) {
        SendeStatus = "GKEY";
        StartAfterShowTimer.Start();
        return;
    }
    if (retryCredentials_) {
        retryCredentials_ = false;  // a repeated log-on: the name and password are known
    } else {
        credentials.Benutzer = benutzerName_;
        if (mitDialog && !LoginDialog()) return;  // cancelled: the program ends
    }
    Log("Benutzer: " + credentials.Benutzer);
    SendeStatus = "AUTH";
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
        credentials.Benutzer.clear();
        ui_.CloseMainWindow();
        return false;
    }
    credentials.Benutzer = Trim(answer->name);
    credentials.Passwort = answer->password;
    Secret(credentials.Passwort);
    return true;
}

void ServerLink::StartAfterShowTimerTimer() {
    Log("StartAfterShowTimer START");
    StartAfterShowTimer.Stop();
    ui_.StartAfterShow();
    if (IstAdmin()) Log("Bin_Admin: " + benutzerName_);
    Log("myIP: " + room_.MeineIP);
    Log("Server: " + config.ServerIP);
    if (SendeStatus == "GKEY")
        ui_.AktualisiereToolbar("Get Key ... (Server: " + config.ServerIP + ")");
    else
        ui_.AktualisiereToolbar("Authentifizierung ...");
    ServerNachricht = JSON_Server(credentials, SendeStatus);
    NoteRequest(ServerNachricht);  // sent by the connect event
    Log(MaskSecrets(ServerNachricht));
    if (!Connect())
        ui_.AktualisiereToolbar("Connect-ERROR bei " + SendeStatus);
    else
        Log("Connect Start ... mit " + SendeStatus);
    Timer_ReceiveTimeout.Start();
    Log("StartAfterShowTimer END");
}

void ServerLink::KeyReceived(const myTJSONData& reply) {
    if (logonRestart_) {
        Log("Schlüssel wiederholt: ignoriert");
        return;
    }
    Timer_ReceiveTimeout.Stop();
    keyAgain_ = false;
    credentials.ServerKey = reply.getANTWORT();
    Secret(credentials.ServerKey);
    Log(std::string("Set Key: ") + kSecretMask);
    RestartLogonAfterPause([this] {
        SendeStatus.clear();
        ui_.AktualisiereToolbar("Verschlüsselte Authentifizierung ...");
        StartLogon();
    });
}

void ServerLink::AuthAnswered(const myTJSONData& reply) {
    if (logonRestart_) {
        Log("Authentifizierung wiederholt beantwortet: ignoriert");
        return;
    }
    Timer_ReceiveTimeout.Stop();
    if (reply.getANTWORT() == "OK") {
        credentials.Token = reply.getTOKEN();
        LMN7Umgebung = reply.getLMN7();
        Secret(credentials.Token);
        Log(std::string("Set Token: ") + kSecretMask + (LMN7Umgebung ? " und LMN7-Umgebung." : ""));
        if (!credentials.Token.empty()) {
            TokenZeit = reply.getTOKENTIME();
            tokenRenewal_ = TokenZeit >= 1;
            gtokOpen_ = false;
            tokenFailures_ = 0;
            if (!tokenRenewal_)
                ResetToken_Timer.Stop();
            else
                ArmTokenRenewal(TokenIntervalMs());
        }
        ui_.AktualisiereToolbar("Get Classrooms ...");
        SendeFolgebefehl("GCLR", "GCLR", "", "ERROR(001):LTCP_Server nicht verbunden!");
        return;
    }
    // Refused: close, tell the teacher, and log on again with the dialog.
    RestartLogonAfterPause([this] {
        if (!AuthWiederholung && credentials.UseAuth == 2)
            dialogs_.ShowMessage("FEHLER!\r\rAuthentifizierung durch Client-PC fehlgeschlagen!\r\"" +
                                 credentials.Benutzer + "\" ist kein Lehrer!");
        else
            dialogs_.ShowMessage("FEHLER!\r\rAuthentifizierung fehlgeschlagen!");
        credentials.Token.clear();
        credentials.Passwort.clear();
        retryCredentials_ = false;
        tokenRenewal_ = gtokOpen_ = false;
        ResetToken_Timer.Stop();
        AuthWiederholung = true;
        ui_.AktualisiereToolbar("Wiederhole Authentifizierung ...");
        SendeStatus.clear();
        StartLogon();
    });
}

void ServerLink::RoomListReceived(const myTJSONData& reply) {
    Timer_ReceiveTimeout.Stop();
    room_.RaumListe = TeileKommaText(reply.getANTWORT());
    if (config.PassVomServer)
        ServicePasswordStep();
    else
        RaumSchritt("");
}

void ServerLink::ServicePasswordStep() {
    SendeStatus = "GKDP";
    ui_.AktualisiereToolbar("Get Koradienst Passwort");
    Log("Get Koradienst Passwort ...");
    ServerNachricht = JSON_Server(credentials, "GKDP");
    Timer_ReceiveTimeout.Start();
    SendeSchritt("ERROR(005): LTCP_Server nicht verbunden!");
}

void ServerLink::ServicePasswordReceived(const myTJSONData& reply) {
    Timer_ReceiveTimeout.Stop();
    credentials.KDPasswort = Base64XorDecode(reply.getANTWORT(), credentials.ServerKey, &dialogs_);
    Secret(credentials.KDPasswort);
    VncPasswordStep();
}

void ServerLink::VncPasswordStep() {
    SendeStatus = config.VNCClient == "remmina" ? "GVTP" : "GVPP";
    ui_.AktualisiereToolbar("Get VNC Passwort");
    Log("Get VNC Passwort ...");
    ServerNachricht = JSON_Server(credentials, SendeStatus);
    Timer_ReceiveTimeout.Start();
    SendeSchritt("ERROR(006): LTCP_Server nicht verbunden!");
}

void ServerLink::VncPasswordReceived(const myTJSONData& reply) {
    Timer_ReceiveTimeout.Stop();
    VNCPasswort = Base64XorDecode(reply.getANTWORT(), credentials.ServerKey, &dialogs_);
    Secret(VNCPasswort);
    RaumSchritt("");
}

void ServerLink::RaumSchritt(const std::string& r) {
    if (config.ResetRoomOnStart) {
        SendeStatus = "SRST";
        ui_.AktualisiereToolbar("Set Room defaults");
        Log("Set Room defaults ...");
    } else {
        SendeStatus = "GRST";
        ui_.AktualisiereToolbar("Get Room...");
        Log("Get Room ...");
    }
    ServerNachricht = JSON_Server(credentials, SendeStatus, r);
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
    credentials.Token.clear();
    ui_.AktualisiereToolbar("Keine Antwort vom Server, neue Anmeldung in " + std::to_string((ms + 999) / 1000) +
                            " s ...");
    Log("Anmeldung: keine Antwort vom Server, Versuch " + std::to_string(logonRetries_ + 1) + " in " +
        std::to_string(ms) + " ms");
    Pause(ms, [this, generation] {
        if (generation != logonRetryGeneration_ || !logonRunning_) return;
        // A server that was away may have forgotten the key it gave: it is
        // fetched anew. The name and password were given already: no dialog.
        if (credentials.UseServerKey && !credentials.ServerKey.empty()) {
            credentials.ServerKey.clear();
            keyAgain_ = true;
        }
        retryCredentials_ = true;
        SendeStatus.clear();
        StartLogon();
    });
}

unsigned ServerLink::TokenIntervalMs() const {
    return static_cast<unsigned>(std::clamp(TokenZeit, 1, kMaxTokenMinutes)) * MinuteMs;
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
        credentials.Token.clear();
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
        RetryTokenRenewal(SendeStatus.empty() ? std::string("Antwort ausstehend") : "warte auf " + SendeStatus,
                          false);
        Log("Timer ResetToken FINISH");
        return;
    }
    Timer_ReceiveTimeout.Start();
    // The old token stays in force until the new one has arrived; the
    // request proves the identity afresh and never carries it.
    gtokOpen_ = true;
    Sende_Server_Befehl("GTOK", JSON_Server(credentials, "GTOK"));
    Log("Timer ResetToken FINISH");
}

void ServerLink::TokenReceived(const myTJSONData& reply) {
    Timer_ReceiveTimeout.Stop();
    const std::string antwort = reply.getANTWORT();
    if (!antwort.empty()) {
        gtokOpen_ = false;
        tokenFailures_ = 0;
        Secret(antwort);
        credentials.Token = antwort;
        Log(std::string("Set Token: ") + kSecretMask);
        if (tokenRenewal_) ArmTokenRenewal(TokenIntervalMs());
    } else {
        RetryTokenRenewal("leere Antwort, der bisherige Token bleibt");
    }
    SendeStatus.clear();
}

}  // namespace kora
