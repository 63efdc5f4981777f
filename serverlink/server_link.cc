// Connection, command sender and reply time-out of the server link.
#include "serverlink/server_link.h"

#include "protocol/credentials.h"
#include "protocol/json_data.h"
#include "protocol/masking.h"
#include "roomview/room_state.h"
#include "protocol/request.h"
#include "protocol/scramble.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace kora {

ServerLink::ServerLink(const Settings& settings, std::string benutzerName, std::string kdPasswort, RoomState& room,
                       ServerLinkUi& ui, DialogPort& dialogs, LoginDialogPort& login, LogPort& log)
    : config(settings),
      Timer_ReceiveTimeout(3000, true),
      StartAfterShowTimer(200, true),
      ResetToken_Timer(1000, true),
      room_(room),
      ui_(ui),
      dialogs_(dialogs),
      login_(login),
      log_(log),
      benutzerName_(std::move(benutzerName)),
      kdPasswortDatei_(std::move(kdPasswort)),
      alive_(std::make_shared<bool>(true)) {
    credentials.UseAuth = config.UseAuth;
    credentials.UseToken = config.UseToken;
    credentials.UseServerKey = config.UseServerKey;
    credentials.KDUseAuth = config.KDUseAuth;
    credentials.KDPasswort = kdPasswortDatei_;

    Timer_ReceiveTimeout.SetInterval(ReceiveTimeoutMs());
    Timer_ReceiveTimeout.OnTimer = [this] { Timer_ReceiveTimeoutTimer(); };
    StartAfterShowTimer.OnTimer = [this] { StartAfterShowTimerTimer(); };
    ResetToken_Timer.OnTimer = [this] { ResetToken_TimerTimer(); };

    LTCP_Server.OnConnect = [this] { LTCP_ServerConnect(); };
    LTCP_Server.OnReceive = [this](std::string_view bytes) { LTCP_ServerReceive(bytes); };
    LTCP_Server.OnDisconnect = [this] { LTCP_ServerDisconnect(); };
    LTCP_Server.OnError = [this](const std::string& message) { LTCP_ServerError(message); };
}

ServerLink::~ServerLink() {
    *alive_ = false;
    for (auto& c : pauses_) c.disconnect();
    LTCP_Server.OnConnect = nullptr;
    LTCP_Server.OnReceive = nullptr;
    LTCP_Server.OnDisconnect = nullptr;
    LTCP_Server.OnError = nullptr;
    LTCP_Server.Disconnect();
}

void ServerLink::Log(const std::string& text) { log_.Log(text); }

void ServerLink::Secret(const std::string& value) {
    if (!OnSecret) return;
    if (!startSecretsTold_) {
        // The service password read from its file at start.
        startSecretsTold_ = true;
        Secret(kdPasswortDatei_);
    }
    if (value.empty()) return;
    OnSecret(value);
    // The pair-swapped form travels to the pupil PCs and to the remote view.
    const std::string swapped = TauschePaare(value);
    if (swapped != value) OnSecret(swapped);
}

unsigned ServerLink::ReceiveTimeoutMs() const {
    return static_cast<unsigned>(std::max(1, config.TCPTimeout_SE));  // the rules keep it above 0
}

void ServerLink::Pause(unsigned ms, std::function<void()> fn) {
    std::erase_if(pauses_, [](const sigc::connection& c) { return !c.connected(); });
    std::weak_ptr<bool> alive = alive_;
    pauses_.push_back(RunLater(ms, [alive, fn = std::move(fn)] {
        if (auto a = alive.lock(); a && *a) fn();
    }));
}

bool ServerLink::IstAdmin() const { return kora::IstAdmin(config.AdminUsers, credentials.Benutzer); }

namespace {

int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void ServerLink::NoteRequest(const std::string& request) {
    // Requests whose reply carries a secret in "ANTWORT" (the key, the token,
    // the service and VNC passwords). AUTH's answer is not one of them: its
    // secret is the member "TOKEN", masked wherever it appears, and the rest
    // of it is what tells why a log-on was refused.
    const std::string befehl = myTJSONData(request).getText("BEFEHL");
    for (const char* code : {"GKEY", "GTOK", "GKDP", "GVTP", "GVPP"})
        if (befehl == code) secretRequests_.push_back(requestsSent_);
    ++requestsSent_;
    lastRequestUs_ = NowUs();
}

bool ServerLink::NoteReply() {
    const uint64_t n = repliesReceived_;
    if (repliesReceived_ < requestsSent_) ++repliesReceived_;
    // Reply n answers request n or a later one (earlier requests may have
    // got no reply): a secret request before n has had its reply.
    while (!secretRequests_.empty() && secretRequests_.front() < n) secretRequests_.pop_front();
    return !secretRequests_.empty();
}

void ServerLink::NoteConnection(uint64_t pending) {
    repliesReceived_ = requestsSent_ - std::min(pending, requestsSent_);
    while (!secretRequests_.empty() && secretRequests_.front() < repliesReceived_) secretRequests_.pop_front();
}

bool ServerLink::LinkRuhig() const {
    if (!SendeStatus.empty()) return false;
    if (repliesReceived_ >= requestsSent_) return true;
    // A request without a reply after the reply time-out will not be
    // answered any more (or so late that it is taken as unexpected anyway).
    return NowUs() - lastRequestUs_ >= static_cast<int64_t>(ReceiveTimeoutMs()) * 1000;
}

void ServerLink::SendeSchritt(const std::string& fehlerzeile) {
    if (LTCP_Server.Connected()) {
        NoteRequest(ServerNachricht);
        std::string error;
        if (!SendRaw(ServerNachricht, &error)) Log("FEHLER: LTCP_Server: " + error);
    } else {
        Log(fehlerzeile);
    }
}

bool ServerLink::SendRaw(const std::string& text, std::string* error) {
    if (connectPause_) {
        // The connect event's request has not gone out yet: keep the order.
        afterPause_.push_back(text);
        return true;
    }
    return LTCP_Server.Send(text, error);
}

void ServerLink::Sende_Server_Befehl(const std::string& status, const std::string& nachricht) {
    if (config.verbose > 0) Log("Sende_Server_Befehl START");
    SendeStatus = status;
    ServerNachricht = nachricht;
    NoteRequest(nachricht);  // sent now or by the connect event
    if (config.verbose > 0) Log("Sende_Server_Befehl: " + MaskSecrets(nachricht));
    if (LTCP_Server.Connected()) {
        std::string error;
        if (!SendRaw(ServerNachricht, &error)) {
            Log("FEHLER: LTCP_Server: " + error);
            SendeStatus.clear();
            ServerNachricht.clear();
        }
    } else {
        Log("ERROR(999): LTCP_Server nicht verbunden!");
        if (Connect()) Log("Re-Connect Start ...");
    }
    if (config.verbose > 0) Log("Sende_Server_Befehl END(fuer Status: " + status + ")");
}

void ServerLink::SendeFolgebefehl(const std::string& status, const std::string& befehl, const std::string& raum,
                                  const std::string& fehlerzeile) {
    SendeStatus = status;
    ServerNachricht = JSON_Server(credentials, befehl, raum);
    Timer_ReceiveTimeout.Start();
    SendeSchritt(fehlerzeile);
}

bool ServerLink::Connect() {
    if (config.Port < 1 || config.Port > 65535) return false;
    DropUnfinishedReply();
    return LTCP_Server.Connect(config.ServerIP, static_cast<uint16_t>(config.Port));
}

void ServerLink::DropConnection() {
    LTCP_Server.Disconnect();
    DropUnfinishedReply();
    NoteConnection(0);
}

void ServerLink::RestartLogonAfterPause(std::function<void()> then) {
    if (logonRestart_) return;
    logonRestart_ = true;
    DropConnection();
    Pause(200, [this, then = std::move(then)] {
        logonRestart_ = false;
        then();
    });
}

void ServerLink::LTCP_ServerConnect() {
    Log("LTCP_ServerConnect START");
    ++connectGeneration_;
    DropUnfinishedReply();
    // Requests of an earlier connection get no reply on this one; only the
    // pending request goes out on it.
    NoteConnection(ServerNachricht.empty() ? 0 : 1);
    if (ServerNachricht.empty()) {
        Log("LTCP_ServerConnect END");
        return;
    }
    // The request goes out 200 ms after the connection came up; requests
    // written meanwhile follow it.
    connectPause_ = true;
    unsigned generation = connectGeneration_;
    std::string pending = ServerNachricht;
    Pause(200, [this, generation, pending] { AfterConnectPause(generation, pending); });
}

void ServerLink::AfterConnectPause(unsigned generation, std::string pending) {
    connectPause_ = false;
    std::vector<std::string> queued;
    queued.swap(afterPause_);
    if (LTCP_Server.Connected()) {
        Log("Connected -> Befehl wird jetzt ausgeführt");
        if (generation == connectGeneration_) {
            std::string error;
            if (!LTCP_Server.Send(pending, &error)) Log("FEHLER: LTCP_Server: " + error);
        } else {
            Log("ERROR(020): aSocket nicht verbunden!");
        }
        ServerNachricht.clear();
        for (const auto& text : queued) {
            std::string error;
            if (!LTCP_Server.Send(text, &error)) Log("FEHLER: LTCP_Server: " + error);
        }
    } else {
        Log("LTCP_ServerConnect FEHLGESCHLAGEN!");
        for (std::size_t i = 0; i < queued.size(); ++i) Log("ERROR(999): LTCP_Server nicht verbunden!");
    }
    Log("LTCP_ServerConnect END");
}

void ServerLink::LTCP_ServerDisconnect() {
    Log("LTCP_ServerDisconnect ... ");
    // Nothing more comes on this connection; a reply cut off by the close
    // never completes.
    DropUnfinishedReply();
    NoteConnection(0);
}

void ServerLink::ReconnectAfterBadReply() {
    if (!LTCP_Server.Connected()) return;
    Log("FEHLER: Antwort nicht lesbar, die Verbindung zum Server wird neu aufgebaut");
    DropConnection();
    // The last request went out already; the new connection carries only
    // what is sent from now on. The awaited exchange ends by its time-out.
    ServerNachricht.clear();
    Pause(200, [this] {
        if (LTCP_Server.Connected() || LTCP_Server.Connecting()) return;
        if (Connect()) Log("Re-Connect Start ...");
    });
}

void ServerLink::LTCP_ServerError(const std::string& message) { Log("LTCP_ServerERROR: " + message); }

void ServerLink::Timer_ReceiveTimeoutTimer() {
    Log("Timer ReceiveTimeout START");
    Timer_ReceiveTimeout.Stop();
    // A reply begun but not finished in time will not be finished: the
    // bytes still to come on this connection belong to later replies.
    DropUnfinishedReply();
    const std::string status = SendeStatus;
    if (gtokOpen_) RetryTokenRenewal("keine Antwort");
    // A step of the log-on chain: the log-on is tried again after a pause.
    // Its message is shown the first time; while the attempts go on, the
    // status line tells the state and the messages go to the log only.
    const bool logonStep = logonRunning_ && (status == "AUTH" || status == "GCLR" || status == "GKDP" ||
                                             status == "GVTP" || status == "GVPP" || status == "GRST" ||
                                             status == "SRST" || status == "GetPC-start");
    std::string text;
    if (status == "AUTH") {
        text = "Authentifizierung fehlgeschlagen!\r(Timeout)";
        ui_.SetMenuEnabled(ServerMenu::IT_Prog_Konfig, true);
    } else if (status == "GCLR") {
        text = "Classrooms nicht ermittelbar!";
    } else if (status == "GRST") {
        text = "Raum nicht ermittelbar!";
    } else if (status == "SRST" || status == "BEENDE") {
        text = "Raum nicht auf Default gesetzt!";
    } else if (status == "GDST") {
        text = "Drucker nicht ermittelbar!";
    } else if (status == "Einsammeln-start") {
        text = "User-Logins fuer Einsammeln nicht ermittelbar!";
        Log("Reset all Timer (after Einsammeln)");
        ui_.SetPollingEnabled(true);
    } else if (status == "Austeilen-start") {
        ui_.SetPollingEnabled(true);
    } else if (status == "GetPC-start") {
        text = "Raum PCs nicht ermittelbar!";
    } else if (status == "GetZweitraum") {
        text = "Zweitraum PCs nicht ermittelbar!";
    } else if (status == "GKDP") {
        text = "Koradienst-Passwort nicht empfangen!";
    } else if (status == "GVPP") {
        text = "VNC-Passwort nicht empfangen!";
    } else if (status == "GVTP") {
        text = "VNC-Text-Passwort nicht empfangen!";
    } else if (status == "GLIN" || status == "GLIN2") {
        ++LoginTimeoutZaehler;
        if (LoginTimeoutZaehler == 2 || config.debug) text = "User-Logins nicht ermittelbar!";
    } else if (status == "GKEY" && keyAgain_ && logonRunning_) {
        // The server gave a key before: it is away, not without a key.
        SendeStatus.clear();
        ScheduleLogonRetry();
        Log("Timer ReceiveTimeout FINISH");
        return;
    } else if (status == "GKEY") {
        // The server offers no key: log on without one.
        RestartLogonAfterPause([this] {
            credentials.UseServerKey = false;
            ui_.AktualisiereToolbar("Unverschlüsselte Authentifizierung ...");
            SendeStatus.clear();
            StartLogon();
            Log("Timer ReceiveTimeout FINISH after GKEY-Timeout");
        });
        return;
    }
    if (!text.empty()) {
        const std::string head =
            "FEHLER, TIMEOUT! (" + std::to_string(Timer_ReceiveTimeout.Interval() / 1000) + " s)" + "\r";
        if (!logonStep || logonRetries_ == 0)
            dialogs_.ShowMessage(head + "\r" + text + "\r" + "\r" + "(myIP: " + room_.MeineIP + " ,  Server IP: " +
                                 config.ServerIP + ")");
        Log(head + text);
    }
    // Another exchange may have started while the message was shown.
    if (SendeStatus == status) SendeStatus.clear();
    if (logonStep && logonRunning_) ScheduleLogonRetry();
    Log("Timer ReceiveTimeout FINISH");
}

void ServerLink::Disconnect(std::function<void()> done) {
    if (!LTCP_Server.Connected()) {
        if (done) done();
        return;
    }
    std::string error;
    if (!LTCP_Server.Send(JSON_Server(credentials, "DISC"), &error)) Log("FEHLER: LTCP_Server: " + error);
    Pause(200, [this, done = std::move(done)] {
        DropConnection();
        if (done) done();
    });
}

}  // namespace kora
