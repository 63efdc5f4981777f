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

class ServerLink {
public:
    // settings: the owner's, outliving the link. benutzerName: the
    // operating-system user (USER); kdPasswort: the service password read
    // from its file at start (empty when none was read).
    ServerLink(const Settings& settings, std::string benutzerName, std::string kdPasswort, RoomState& room,
               ServerLinkUi& ui, DialogPort& dialogs, LoginDialogPort& login, LogPort& log);
    ~ServerLink();
    ServerLink(const ServerLink&) = delete;
    ServerLink& operator=(const ServerLink&) = delete;

    // ---- Connection and command sender -----------------------------------

    // Sends one request and remembers the awaited exchange. Reconnects when
    // the connection was lost and sends the request once it is up. Does not
    // start the reply time-out.
    void Sende_Server_Befehl(const std::string& status, const std::string& nachricht);
    // The send step inside a running exchange: sets the slot, builds
    // JSON_Server(befehl, raum), starts the reply time-out and sends; when
    // not connected, logs fehlerzeile and nothing else (no reconnect).
    void SendeFolgebefehl(const std::string& status, const std::string& befehl, const std::string& raum,
                          const std::string& fehlerzeile);
    // The reply did not come in time (tick of Timer_ReceiveTimeout).
    void Timer_ReceiveTimeoutTimer();

    // ---- Log-on -----------------------------------------------------------

    // Starts (or repeats) the log-on; called when the main window is first
    // shown. Does nothing in offline mode.
    void StartLogon();
    void StartAfterShowTimerTimer();
    void ResetToken_TimerTimer();
    // The room step: GRST (or SRST when ResetRoomOnStart is set) for room r;
    // empty r lets the server find the room from the client's address.
    void RaumSchritt(const std::string& r);

    // ---- Replies ----------------------------------------------------------

    // Received bytes of LTCP_Server; each complete reply is handled in order.
    void LTCP_ServerReceive(std::string_view bytes);
    // Handles one complete reply text.
    void HandleReply(const std::string& text);
    // Replies handled per turn of the main loop, and the most kept waiting.
    static constexpr std::size_t kRepliesPerTurn = 64;
    static constexpr std::size_t kMaxReplyBacklog = 1024;

    // Single requests of the debug menu (GIPS, GROO, GLIN, GDRU, GKDP, GDAT,
    // GCLR, GTOK, GKEY); other codes are ignored.
    void EinzelBefehl(const std::string& code);
    // "Reset Raumnetz".
    void IT_ResetClick();

    // ---- Service and VNC passwords ----------------------------------------

    void IT_KDPassClick();
    void IT_VNCPassClick();

    // ---- End of the program -------------------------------------------------

    // Sends DISC when connected, waits 200 ms, disconnects, then calls done
    // (at once when not connected).
    void Disconnect(std::function<void()> done);

    // ---- State ----------------------------------------------------------------

    // The console's settings, read only; UseServerKey's switch at run time
    // is credentials.UseServerKey.
    const Settings& config;
    // Log-on values read by the request builders: Benutzer, Passwort, Token,
    // ServerKey, KDPasswort and the switches UseAuth, UseToken, UseServerKey,
    // KDUseAuth (UseServerKey is switched off at run time after a key request
    // without answer).
    Credentials credentials;

    std::string SendeStatus;      // the awaited exchange; empty = none
    std::string ServerNachricht;  // request text sent by the connect event
    int LoginTimeoutZaehler = 0;  // consecutive time-outs of the login poll

    int TokenZeit = 0;            // token lifetime in minutes (AUTH reply)
    bool LMN7Umgebung = false;
    bool AuthWiederholung = false;
    std::string VNCPasswort;

    std::string DruckerStatusText;
    std::string RaumStatusListe;  // last room status of five fields, as comma text
    int RaumResetMinuten = 0;
    std::string GruppenAntwort;
    std::string MitgliederAntwort;

    TcpClient LTCP_Server;
    Timer Timer_ReceiveTimeout;
    Timer StartAfterShowTimer;
    Timer ResetToken_Timer;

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

    // Whether the log-on user is a program administrator (AdminUsers).
    bool IstAdmin() const;

private:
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
    void PcList(const myTJSONData& reply);
    void PrinterState(const myTJSONData& reply);
    void LoginsForFiles(const myTJSONData& reply);
    void LoginList(const myTJSONData& reply);
    void RebuildPcMenu();

    // Passwords.
    bool RechteWarnung();

    void Log(const std::string& text);
    void Secret(const std::string& value);
    unsigned ReceiveTimeoutMs() const;
    // Runs fn after ms unless the link is gone by then.
    void Pause(unsigned ms, std::function<void()> fn);

    RoomState& room_;
    ServerLinkUi& ui_;
    DialogPort& dialogs_;
    LoginDialogPort& login_;
    LogPort& log_;

    JsonFramer framer_;
    bool handling_ = false;        // a reply is being handled (dialogs may nest events)
    bool continuation_ = false;    // queued replies are handled on the next turn
    bool logonRestart_ = false;    // the log-on restarts after the pause of a forced disconnect
    bool logonRunning_ = false;    // the log-on chain runs (from its start to the room's PC list)
    unsigned logonRetries_ = 0;    // log-on attempts repeated after time-outs in a row
    unsigned logonRetryGeneration_ = 0;
    bool retryCredentials_ = false;  // the repeated log-on uses the name and password given before
    bool keyAgain_ = false;          // the repeated log-on fetches the key the server gave before anew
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
