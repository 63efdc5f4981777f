// SPDX-License-Identifier: GPL-3.0-or-later
// Connection, command sender and reply time-out of the server link.
#include "serverlink/server_link.h"

#include "protocol/codes.h"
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
    credentials_.UseAuth = config.UseAuth;
    credentials_.UseToken = config.UseToken;
    credentials_.UseServerKey = config.UseServerKey;
    credentials_.KDUseAuth = config.KDUseAuth;
    credentials_.KDPasswort = kdPasswortDatei_;

    Timer_ReceiveTimeout.SetInterval(ReceiveTimeoutMs());
    Timer_ReceiveTimeout.OnTimer = [this] { Timer_ReceiveTimeoutTimer(); };
    StartAfterShowTimer.OnTimer = [this] { StartAfterShowTimerTimer(); };
    ResetToken_Timer.OnTimer = [this] { ResetToken_TimerTimer(); };

    LTCP_Server.OnConnect = [this] { LTCP_ServerConnect(); };
    LTCP_Server.OnReceive = [this](std::string_view bytes) { LTCP_ServerReceive(bytes); };
    LTCP_Server.OnDisconnect = [this] { LTCP_ServerDisconnect(); };
    LTCP_Server.OnError = [this](const std::string& message) { LTCP_ServerError(message); };

    RegisterLogonReplies();
    RegisterRoomReplies();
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

void ServerLink::SettingsChanged() { Timer_ReceiveTimeout.SetInterval(ReceiveTimeoutMs()); }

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

bool ServerLink::IstAdmin() const { return kora::IstAdmin(config.AdminUsers, credentials_.Benutzer); }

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
    if (IsSecretAnswerExchange(befehl)) secretRequests_.push_back(requestsSent_);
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
    if (!sendeStatus_.empty()) return false;
    if (repliesReceived_ >= requestsSent_) return true;
    // A request without a reply after the reply time-out will not be
    // answered any more (or so late that it is taken as unexpected anyway).
    return NowUs() - lastRequestUs_ >= static_cast<int64_t>(ReceiveTimeoutMs()) * 1000;
}

void ServerLink::SendeSchritt(const std::string& fehlerzeile) {
    if (LTCP_Server.Connected()) {
        NoteRequest(serverNachricht_);
        std::string error;
        if (!SendRaw(serverNachricht_, &error)) Log("FEHLER: LTCP_Server: " + error);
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
    sendeStatus_ = status;
    serverNachricht_ = nachricht;
    NoteRequest(nachricht);  // sent now or by the connect event
    if (config.verbose > 0) Log("Sende_Server_Befehl: " + MaskSecrets(nachricht));
    if (LTCP_Server.Connected()) {
        std::string error;
        if (!SendRaw(serverNachricht_, &error)) {
            Log("FEHLER: LTCP_Server: " + error);
            sendeStatus_.clear();
            serverNachricht_.clear();
        }
    } else {
        Log("ERROR(999): LTCP_Server nicht verbunden!");
        if (Connect()) Log("Re-Connect Start ...");
    }
    if (config.verbose > 0) Log("Sende_Server_Befehl END(fuer Status: " + status + ")");
}

void ServerLink::Request(std::string_view slot, const std::string& text, ReplyTimeout timeout) {
    if (timeout == ReplyTimeout::Run) Timer_ReceiveTimeout.Start();
    Sende_Server_Befehl(std::string(slot), text);
}

void ServerLink::WhenFree(std::function<void()> fn) {
    TryWhenFree(std::move(fn), NowUs() + static_cast<int64_t>(ReceiveTimeoutMs()) * 1000);
}

void ServerLink::TryWhenFree(std::function<void()> fn, int64_t deadlineUs) {
    // The renewal's reply time-out always ends it; another exchange whose
    // reply did not come within a reply time-out is given up.
    if (LinkRuhig() || (!gtokOpen_ && sendeStatus_ != cmd::GTOK && NowUs() >= deadlineUs)) {
        fn();
        return;
    }
    Pause(kFreeCheckMs, [this, fn = std::move(fn), deadlineUs]() mutable { TryWhenFree(std::move(fn), deadlineUs); });
}

void ServerLink::EndExchange(std::string_view slot) {
    if (!sendeStatus_.empty() && sendeStatus_ == slot) sendeStatus_.clear();
}

ReplyRegistration ServerLink::OnReply(std::string_view slot, ReplyHandler handler) {
    return replies_.OnReply(slot, std::move(handler));
}

ReplyRegistration ServerLink::OnTimeout(std::string_view slot, TimeoutHandler handler) {
    return replies_.OnTimeout(slot, std::move(handler));
}

void ServerLink::TimeoutText(std::string_view slot, std::string text, bool logonStep) {
    own_.push_back(OnTimeout(slot, [text = std::move(text), logonStep] { return TimeoutOutcome{text, logonStep}; }));
}

void ServerLink::SendeFolgebefehl(const std::string& status, const std::string& befehl, const std::string& raum,
                                  const std::string& fehlerzeile) {
    sendeStatus_ = status;
    serverNachricht_ = JSON_Server(credentials_, befehl, raum);
    Timer_ReceiveTimeout.Start();
    SendeSchritt(fehlerzeile);
}

bool ServerLink::Connect() {
    const int port = config.UseSSL ? config.SSLPort : config.Port;
    if (port < 1 || port > 65535) return false;
    DropUnfinishedReply();
    // With UseSSL the connection is TLS or nothing: the client refuses what
    // it cannot verify and never falls back to plain TCP.
    LTCP_Server.SetTls({config.UseSSL, config.SSLServerName, config.SSLCAFile, config.SSLFingerprint});
    return LTCP_Server.Connect(config.ServerIP, static_cast<uint16_t>(port));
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
    if (config.UseSSL) {
        tlsRefusalShown_ = false;
        const TlsPeer& peer = LTCP_Server.Peer();
        Log("SSL: Zertifikat geprüft (" + peer.how + "): " + peer.subject + ", gültig bis " + peer.notAfter +
            ", SHA-256 " + peer.fingerprint);
    }
    ++connectGeneration_;
    DropUnfinishedReply();
    // Requests of an earlier connection get no reply on this one; only the
    // pending request goes out on it.
    NoteConnection(serverNachricht_.empty() ? 0 : 1);
    if (serverNachricht_.empty()) {
        Log("LTCP_ServerConnect END");
        return;
    }
    // The request goes out 200 ms after the connection came up; requests
    // written meanwhile follow it.
    connectPause_ = true;
    unsigned generation = connectGeneration_;
    std::string pending = serverNachricht_;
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
        serverNachricht_.clear();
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
    serverNachricht_.clear();
    Pause(200, [this] {
        if (LTCP_Server.Connected() || LTCP_Server.Connecting()) return;
        if (Connect()) Log("Re-Connect Start ...");
    });
}

void ServerLink::LTCP_ServerError(const std::string& message) {
    Log("LTCP_ServerERROR: " + message);
    const TlsPeer& peer = LTCP_Server.Peer();
    if (!config.UseSSL || peer.refusal.empty()) return;
    // A refused certificate is shown once per run of refusals; the log-on
    // goes on trying (after its reply time-out) in case the server is mended.
    ui_.AktualisiereToolbar("SSL: Zertifikat des Servers abgelehnt");
    if (tlsRefusalShown_) return;
    tlsRefusalShown_ = true;
    dialogs_.ShowMessage(message + "\r\r(Server: " + config.ServerIP + ":" + std::to_string(config.SSLPort) + ")");
}

void ServerLink::Timer_ReceiveTimeoutTimer() {
    Log("Timer ReceiveTimeout START");
    Timer_ReceiveTimeout.Stop();
    // A reply begun but not finished in time will not be finished: the
    // bytes still to come on this connection belong to later replies.
    DropUnfinishedReply();
    const std::string status = sendeStatus_;
    if (gtokOpen_) RetryTokenRenewal("keine Antwort");
    // The exchange's own handler tells what to show; a step of the log-on
    // chain is tried again after a pause. Its message is shown the first
    // time; while the attempts go on, the status line tells the state and
    // the messages go to the log only.
    TimeoutOutcome outcome;
    if (TimeoutHandler handler = status.empty() ? nullptr : replies_.Timeout(status)) outcome = handler();
    if (outcome.taken) return;
    const bool logonStep = logonRunning_ && outcome.logonStep;
    const std::string& text = outcome.text;
    if (!text.empty()) {
        const std::string head =
            "FEHLER, TIMEOUT! (" + std::to_string(Timer_ReceiveTimeout.Interval() / 1000) + " s)" + "\r";
        if (!logonStep || logonRetries_ == 0)
            dialogs_.ShowMessage(head + "\r" + text + "\r" + "\r" + "(myIP: " + room_.MeineIP + " ,  Server IP: " +
                                 config.ServerIP + ")");
        Log(head + text);
    }
    // Another exchange may have started while the message was shown.
    if (sendeStatus_ == status) sendeStatus_.clear();
    if (logonStep && logonRunning_) ScheduleLogonRetry();
    Log("Timer ReceiveTimeout FINISH");
}

void ServerLink::StopTimers() {
    Timer_ReceiveTimeout.Stop();
    ResetToken_Timer.Stop();
    StartAfterShowTimer.Stop();
}

void ServerLink::Disconnect(std::function<void()> done) {
    if (!LTCP_Server.Connected()) {
        if (done) done();
        return;
    }
    std::string error;
    if (!LTCP_Server.Send(JSON_Server(credentials_, cmd::DISC), &error)) Log("FEHLER: LTCP_Server: " + error);
    Pause(200, [this, done = std::move(done)] {
        DropConnection();
        if (done) done();
    });
}

}  // namespace kora
