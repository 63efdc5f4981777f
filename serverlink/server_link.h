// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The console's link to the school server's console service: one TCP
// connection, one awaited exchange at a time (SendeStatus), the log-on
// chain, the reply dispatcher and the two administrator password items.
//
// Everything runs on the GLib main loop. Replies are framed (one complete
// JSON object at a time, however TCP cuts or joins them). The pauses of the
// exchanges (200 ms after a connect and after a forced disconnect) are timer
// continuations; nothing here sleeps.
//
// Requests go out through Request: slot, text and reply time-out in one
// call. The replies and the time-out of each exchange go to the handler
// registered for its slot (OnReply, OnTimeout), so that a feature adds its
// exchanges without touching the dispatcher. The link's state is private:
// others read it, only the link changes it.
//
// The window is reached through ServerLinkUi, dialogs through DialogPort and
// LoginDialogPort, the log through LogPort. Every logged request and reply
// has its secret values masked; OnSecret is told every secret value the link
// learns, so that the log can scrub it from any other line as well.
#include "base/dialog_port.h"
#include "base/log_port.h"
#include "base/tcp_client.h"
#include "base/timer.h"
#include "protocol/credentials.h"
#include "base/json_framer.h"
#include "serverlink/login_dialog_port.h"
#include "serverlink/reply_table.h"
#include "serverlink/request_port.h"
#include "serverlink/server_ui.h"
#include "settings/settings.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kora {

class myTJSONData;
class RoomState;

class ServerLink : public RequestPort {
public:
    // settings: the owner's, outliving the link. benutzerName: the
    // operating-system user (USER); kdPasswort: the service password read
    // from its file at start (empty when none was read).
    ServerLink(const Settings& settings, std::string benutzerName, std::string kdPasswort, RoomState& room,
               ServerLinkUi& ui, DialogPort& dialogs, LoginDialogPort& login, LogPort& log);
    ~ServerLink() override;
    ServerLink(const ServerLink&) = delete;
    ServerLink& operator=(const ServerLink&) = delete;

    // ---- Requests ---------------------------------------------------------

    // Sends one request and awaits its reply in slot (empty: none awaited),
    // with the reply time-out running unless told otherwise. Reconnects
    // when the connection was lost and sends the request once it is up.
    void Request(std::string_view slot, const std::string& text, ReplyTimeout timeout = ReplyTimeout::Run) override;
    // The same without the reply time-out (the lock switches' sends, whose
    // replies nobody awaits, go with an empty slot).
    void Sende_Server_Befehl(const std::string& status, const std::string& nachricht);
    // Gives up the awaited exchange when it is slot.
    void EndExchange(std::string_view slot) override;
    // Runs fn once the link is free: no exchange awaited and no reply on its
    // way (at once when it is free now). A flow that asks the server from a
    // click or after a dialog builds and sends its request in fn, so that it
    // neither takes the slot of an exchange under way (a token renewal,
    // whose reply would be taken as the flow's answer) nor is answered by a
    // late reply of another request; the request is built with the token in
    // force then. A token renewal is always waited for (its reply time-out
    // ends it); any other exchange at most one reply time-out, after which
    // its reply is not expected any more.
    void WhenFree(std::function<void()> fn);

    // Registers the handler of the replies awaited in slot, and of their
    // time-out (a code or flow name of protocol/codes.h; one handler per
    // slot, std::logic_error for a second). The reply time-out is stopped
    // before the reply handler runs; the handler then ends the exchange
    // (EndExchange) or sends its next step (Request). A time-out handler
    // tells what to show; the link logs it and frees the slot. A handler
    // stays until the returned registration is dropped: keep it as a member
    // of the object the handler calls into.
    [[nodiscard]] ReplyRegistration OnReply(std::string_view slot, ReplyHandler handler);
    [[nodiscard]] ReplyRegistration OnTimeout(std::string_view slot, TimeoutHandler handler);

    // ---- Log-on -----------------------------------------------------------

    // Starts (or repeats) the log-on; called when the main window is first
    // shown. Does nothing in offline mode.
    void StartLogon();

    // Replies handled per turn of the main loop, and the most kept waiting.
    static constexpr std::size_t kRepliesPerTurn = 64;
    // How often WhenFree looks whether the link has become free.
    static constexpr unsigned kFreeCheckMs = 20;
    static constexpr std::size_t kMaxReplyBacklog = 1024;

    // Single requests of the debug menu (GIPS, GROO, GLIN, GDRU, GKDP, GDAT,
    // GCLR, GTOK, GKEY); other codes are ignored.
    void EinzelBefehl(const std::string& code);
    // "Reset Raumnetz".
    void IT_ResetClick();
    // The room step: GRST (or SRST when ResetRoomOnStart is set) for room r;
    // empty r lets the server find the room from the client's address. Its
    // answer rebuilds room status, PC table and printer state (also when
    // the teacher switches rooms).
    void RaumSchritt(const std::string& r);
    // Rebuilds the main menu "PC" from the PC table (one entry per row).
    void RebuildPcMenu();

    // ---- Service and VNC passwords ----------------------------------------

    void IT_KDPassClick();
    void IT_VNCPassClick();

    // ---- End of the program -------------------------------------------------

    // Stops the reply time-out, the token renewal and the start pause.
    void StopTimers();
    // Sends DISC when connected, waits 200 ms, disconnects, then calls done
    // (at once when not connected).
    void Disconnect(std::function<void()> done);

    // ---- State (read only) ----------------------------------------------------

    // The awaited exchange; empty = none.
    const std::string& SendeStatus() const override { return sendeStatus_; }
    // The console's settings, read only; UseServerKey's switch at run time
    // is credentials.UseServerKey.
    const Settings& config;
    // Log-on values read by the request builders: Benutzer, Passwort, Token,
    // ServerKey, KDPasswort and the switches UseAuth, UseToken, UseServerKey,
    // KDUseAuth (UseServerKey is switched off at run time after a key request
    // without answer).
    const Credentials& credentials() const override { return credentials_; }
    bool LMN7Umgebung() const { return lmn7Umgebung_; }
    // The VNC password as received and decoded; the reference stays valid
    // for the link's life.
    const std::string& VNCPasswort() const { return vncPasswort_; }
    const std::string& DruckerStatusText() const { return druckerStatusText_; }
    // Last room status of five fields, as comma text.
    const std::string& RaumStatusListe() const { return raumStatusListe_; }
    int RaumResetMinuten() const { return raumResetMinuten_; }
    int TokenZeit() const { return tokenZeit_; }
    // Consecutive time-outs of the login poll.
    int LoginTimeoutZaehler() const { return loginTimeoutZaehler_; }
    // A login list answered for another flow (files): the count starts again.
    void ResetLoginTimeouts() { loginTimeoutZaehler_ = 0; }
    bool Connected() const { return LTCP_Server.Connected(); }
    // The certificate of the server connection (UseSSL).
    const TlsPeer& ServerCertificate() const { return LTCP_Server.Peer(); }
    bool ReplyTimeoutRunning() const { return Timer_ReceiveTimeout.Enabled(); }

    // Whether the log-on user is a program administrator (AdminUsers).
    bool IstAdmin() const;

    // The settings were replaced: the reply time-out follows TCPTimeout_SE.
    void SettingsChanged();
    // The server address was corrected (configuration dialog): a log-on
    // waiting for its next attempt after a time-out tries it at once.
    void NeueAnmeldungJetzt();

    // ---- Hooks and tunables -----------------------------------------------------

    // Called with every secret value the link learns or creates (password,
    // token, key, service and VNC passwords, also in their pair-swapped
    // form); the service password read from its file is told with the first
    // of them, at the latest when the log-on starts.
    std::function<void(const std::string&)> OnSecret;

    // Length of one minute in ms for token lifetime and reset times; tests
    // shorten it.
    unsigned MinuteMs = 60000;
    // Wait before a token renewal that had to be put off (another exchange
    // was under way) or whose reply was lost is tried again.
    unsigned TokenRetryMs = 1000;
    // Pause before the log-on is tried again after a time-out in its chain
    // (the server away for a moment, or answering late); it doubles with
    // every attempt up to LogonRetryMaxMs. Tests shorten both.
    unsigned LogonRetryMs = 10000;
    unsigned LogonRetryMaxMs = 60000;

    // Source of new service passwords (NeuesDienstPasswort); it throws when
    // no secure random bytes can be had. Tests stand in.
    std::function<std::string()> DienstPasswortQuelle;

private:
    // Tests reach the private state through this (defined by the tests only).
    friend struct ServerLinkProbe;

    // Received bytes of LTCP_Server; each complete reply is handled in order.
    void LTCP_ServerReceive(std::string_view bytes);
    // Handles one complete reply text.
    void HandleReply(const std::string& text);
    // The reply did not come in time (tick of Timer_ReceiveTimeout).
    void Timer_ReceiveTimeoutTimer();
    void StartAfterShowTimerTimer();
    void ResetToken_TimerTimer();
    // The send step inside a running exchange: sets the slot, builds
    // JSON_Server(befehl, raum), starts the reply time-out and sends; when
    // not connected, logs fehlerzeile and nothing else (no reconnect).
    void SendeFolgebefehl(const std::string& status, const std::string& befehl, const std::string& raum,
                          const std::string& fehlerzeile);

    // The link's own handlers, by feature: the log-on chain and the token,
    // and the room (status, PC list, printers, logins, program end).
    void RegisterLogonReplies();
    void RegisterRoomReplies();
    // Registers a time-out that shows text (a log-on step when logonStep).
    void TimeoutText(std::string_view slot, std::string text, bool logonStep = false);

    // Connection events.
    void LTCP_ServerConnect();
    void LTCP_ServerDisconnect();
    void LTCP_ServerError(const std::string& message);
    void AfterConnectPause(unsigned generation, std::string pending);
    bool Connect();
    // Forced disconnect: the bytes and replies of the connection are dropped.
    void DropConnection();
    // A time-out in the log-on chain: close the connection and log on again
    // after a pause, with the credentials already given.
    void ScheduleLogonRetry();
    // A reply too long or not framed as an object: the stream cannot be
    // trusted any more; close the connection and open a new one.
    void ReconnectAfterBadReply();
    // Forgets the bytes of a reply that will never be completed (reply
    // time-out, closed or replaced connection), logged as not valid, so that
    // the next reply is read on its own.
    void DropUnfinishedReply();
    // Closes the connection and, 200 ms later, runs then (which restarts the
    // log-on). Replies of the closed connection that were already queued,
    // and repeated ones, are not acted on meanwhile.
    void RestartLogonAfterPause(std::function<void()> then);
    bool SendRaw(const std::string& text, std::string* error);
    // Sends ServerNachricht as the next step of a running exchange when
    // connected; otherwise logs fehlerzeile (no reconnect).
    void SendeSchritt(const std::string& fehlerzeile);
    // Every request handed to the connection, for the reply order.
    void NoteRequest(const std::string& request);
    // Counts a received reply; true when it may answer a request whose
    // reply carries a secret.
    bool NoteReply();
    // A new connection: only `pending` requests (0 or 1) go out on it.
    void NoteConnection(uint64_t pending);
    // True when no reply is awaited and none can still be on its way.
    bool LinkRuhig() const;

    // Log-on steps.
    bool LoginDialog();
    void KeyReceived(const myTJSONData& reply);
    TimeoutOutcome KeyTimeout();
    void AuthAnswered(const myTJSONData& reply);
    void RoomListReceived(const myTJSONData& reply);
    void ServicePasswordStep();
    void ServicePasswordReceived(const myTJSONData& reply);
    void VncPasswordStep();
    void VncPasswordReceived(const myTJSONData& reply);
    void TokenReceived(const myTJSONData& reply);
    unsigned TokenIntervalMs() const;
    void ArmTokenRenewal(unsigned ms);
    // The renewal did not get its token (failed) or had to be put off: keep
    // the old token and try again soon. A second failure in a row ends the
    // renewals: the console goes on without a token.
    void RetryTokenRenewal(const std::string& why, bool failed = true);

    // Handles the queued replies, a bounded number per turn.
    void HandleQueuedReplies();
    // Reply handlers.
    void RoomStatus(const myTJSONData& reply);
    void PcList(const myTJSONData& reply, bool hauptraum);
    void PrinterState(const myTJSONData& reply);
    void LoginList(const myTJSONData& reply);
    TimeoutOutcome LoginListTimeout();

    // Passwords.
    bool RechteWarnung();

    void Log(const std::string& text);
    void Secret(const std::string& value);
    unsigned ReceiveTimeoutMs() const;
    // Runs fn after ms unless the link is gone by then.
    void Pause(unsigned ms, std::function<void()> fn);
    // One look of WhenFree: fn now, or again a little later until deadlineUs.
    void TryWhenFree(std::function<void()> fn, int64_t deadlineUs);

    Credentials credentials_;

    std::string sendeStatus_;         // SendeStatus: the awaited exchange; empty = none
    std::string serverNachricht_;     // ServerNachricht: request text sent by the connect event
    int loginTimeoutZaehler_ = 0;     // LoginTimeoutZaehler
    int tokenZeit_ = 0;               // TokenZeit: token lifetime in minutes (AUTH reply)
    bool lmn7Umgebung_ = false;       // LMN7Umgebung
    bool authWiederholung_ = false;   // AuthWiederholung: the log-on is repeated after a refusal
    std::string vncPasswort_;         // VNCPasswort
    std::string druckerStatusText_;   // DruckerStatusText
    std::string raumStatusListe_;     // RaumStatusListe
    int raumResetMinuten_ = 0;        // RaumResetMinuten

    TcpClient LTCP_Server;
    Timer Timer_ReceiveTimeout;
    Timer StartAfterShowTimer;
    Timer ResetToken_Timer;

    RoomState& room_;
    ServerLinkUi& ui_;
    DialogPort& dialogs_;
    LoginDialogPort& login_;
    LogPort& log_;

    ReplyTable replies_;
    std::vector<ReplyRegistration> own_;  // the link's own handlers

    JsonFramer framer_;
    bool handling_ = false;        // a reply is being handled (dialogs may nest events)
    bool continuation_ = false;    // queued replies are handled on the next turn
    bool logonRestart_ = false;    // the log-on restarts after the pause of a forced disconnect
    bool logonRunning_ = false;    // the log-on chain runs (from its start to the room's PC list)
    unsigned logonRetries_ = 0;    // log-on attempts repeated after time-outs in a row
    unsigned logonRetryGeneration_ = 0;
    bool retryCredentials_ = false;  // the repeated log-on uses the name and password given before
    bool keyAgain_ = false;          // the repeated log-on fetches the key the server gave before anew
    bool tlsRefusalShown_ = false;  // the refusal of the server's certificate was shown
    bool badReply_ = false;        // a reply of this read was too long or not an object
    unsigned connectGeneration_ = 0;
    bool connectPause_ = false;    // the 200 ms after a connect are running
    std::vector<std::string> afterPause_;  // requests written meanwhile, sent after the pause
    // The server answers the requests of a connection in order, one reply
    // each (or none). Counting both sides tells whether a reply may still be
    // on its way, and which replies may answer a request whose reply carries
    // a secret: reply n answers request n or a later one.
    uint64_t requestsSent_ = 0;
    uint64_t repliesReceived_ = 0;
    std::deque<uint64_t> secretRequests_;  // numbers of such requests not yet surely answered
    int64_t lastRequestUs_ = 0;            // monotonic time of the last request
    bool tokenRenewal_ = false;            // the AUTH token has a lifetime: it is renewed
    bool gtokOpen_ = false;                // a renewal was sent, its reply not yet taken
    int tokenFailures_ = 0;                // renewals in a row that got no token
    bool replyMaybeSecret_ = false;        // the reply being handled may carry a secret
    bool startSecretsTold_ = false;        // the secrets known at start were told
    std::vector<sigc::connection> pauses_;
    const std::string benutzerName_;     // the operating-system user
    const std::string kdPasswortDatei_;  // the service password read from its file at start
    std::shared_ptr<bool> alive_;
};

}  // namespace kora
