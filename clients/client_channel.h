// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The channel to the service on the pupil PCs: one TCP client for all PCs,
// one short connection per message. A command is written and the connection
// closed at once; an info or screenshot request (GINF, GSCR, SHOT) waits for
// the PC's JSON header and, when it announces a picture, asks for the JPEG
// bytes ("STARTE"), receives them in memory and confirms the end ("ENDE").
// The exchange itself (bounds, transfer codes, log lines) is a PcExchange,
// the same as in the concurrent refresh. A thumbnail goes to the view as
// bytes; only a single screenshot for saving is written to a temporary file.
//
// Sending to several PCs is a sequence on the main loop: the connect to the
// next PC starts only after the connect event of the previous one has
// written the message (or failed, or a short wait ran out), so the window
// never blocks.
//
// The exchange state (SendeStatus_client, the parked command, the reception
// items) lives in the room state's PCKanalZustand, which this channel alone
// writes; the channel owns the exchange (and its socket), the file of a
// screenshot to be saved and the two time-outs.
#include "base/log_port.h"
#include "base/tcp_client.h"
#include "clients/pc_exchange.h"
#include "base/timer.h"
#include "clients/client_view.h"
#include "clients/outcome.h"
#include "clients/poll_timers.h"
#include "protocol/credentials.h"
#include "settings/settings.h"

#include <sigc++/signal.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kora {

class RoomState;
struct PCKanalZustand;

class ClientChannel {
public:
    // settings: the owner's, outliving the channel; they are read at every
    // use, so replaced settings take effect with the next request.
    ClientChannel(const Settings& settings, const Credentials& credentials, RoomState& room,
                  PollTimers& timers, ClientView& view, LogPort& log, ChannelLimits limits = {});
    ~ClientChannel();
    ClientChannel(const ClientChannel&) = delete;
    ClientChannel& operator=(const ClientChannel&) = delete;

    // What became of a call of Sende_Client_Befehl.
    enum class SendResult { Started, Parked, Dropped, Empty };

    // Sends code (with optional data) to every IP of ips, in order. A
    // command that meets a running poll or picture reception is parked for
    // the next info tick; any other collision drops the call.
    SendResult Sende_Client_Befehl(const std::vector<std::string>& ips, const std::string& code,
                             const std::string& data = {});

    // Events of the socket (public for the UDP stand-ins and for tests that
    // want to provoke them; normally the TCP client calls them).
    void LTCP_ClientConnect();
    void LTCP_ClientReceive(std::string_view bytes);
    void LTCP_ClientError(const std::string& message);
    void LTCP_ClientDisconnect();
    // The UDP component of the window carries no traffic; its events only log.
    void LUDP_ClientReceive();
    void LUDP_ClientError(const std::string& message);

    // Time-outs.
    void Timer_GetinfoTimeoutTimer();
    void Timer_VerbindungsaufbauTimeoutTimer();

    // Stops both time-outs and drops any connection (program end).
    void Beenden();

    // The sequence of a call is still handing its message to its PCs.
    bool SendefolgeLaeuft() const { return folge_.aktiv; }
    // A command waits for the next info tick.
    bool BefehlGeparkt() const;
    // Emitted when a sequence has handed its message to its last PC (the
    // channel may still wait for a reply of a poll or screenshot).
    sigc::signal<void()>& signal_sequence_ended() { return sequenceEnded_; }
    // What became of a command at each PC: emitted once per call that sent
    // or dropped a command (not for polls and screenshots), before
    // signal_sequence_ended. A parked command reports when it is sent.
    sigc::signal<void(const SendReport&)>& signal_send_report() { return sendReport_; }
    Timer& Timer_GetinfoTimeout() { return timerGetinfoTimeout_; }
    Timer& Timer_VerbindungsaufbauTimeout() { return timerVerbindungsaufbauTimeout_; }
    TcpClient& LTCP_Client() { return pc_.Tcp(); }
    // The credentials every message to a PC carries.
    const Credentials& Zugang() const { return credentials_; }

    static constexpr std::size_t kLeseBlock = PcExchange::kLeseBlock;
    static constexpr std::size_t kMaxKopfBytes = PcExchange::kMaxKopfBytes;

private:
    PCKanalZustand& K() const;

    struct Sendefolge {
        bool aktiv = false;
        std::vector<std::string> ips;
        std::size_t naechste = 0;
        std::string code;
        std::string nachricht;
        std::string daten;
        std::vector<Outcome> ergebnis;  // per PC, set once
        std::vector<bool> gesetzt;
        std::size_t aktuell = 0;        // the PC being connected
    };
    // Records the current PC's outcome unless it already has one.
    void Ergebnis(Outcome o);

    std::string Baue(const std::string& code, const std::string& data) const;
    std::string OhnePass(const std::string& nachricht) const;
    bool IstAbfrage(const std::string& s) const;  // GINF or GSCR
    void NaechstesZiel();
    void Verbinde(const std::string& ip);
    void ZielFertig(unsigned nachMs);
    void FolgeAbschliessen();

    void VerarbeiteKopf(const std::string& text);
    void VerarbeiteDaten(std::string_view bytes);
    void SendeTransfer(const char* code);
    bool ZeileGueltig(int z) const;
    void PollingUndButtonsNachShot(const char* logzeile);
    void SchliesseStream();
    bool OeffneStream();
    void SchreibeStream(const std::string& bild);
    void LoescheTmpDatei();
    // The reply time-out in ms (TCPTimeout_CL; the rules keep it above 0).
    unsigned TCPTimeout() const { return pc_.KopfFrist(); }

    const Settings& settings_;
public:
    // The bounds in force (tests may lower them after construction).
    ChannelLimits limits;

private:
    const Credentials& credentials_;
    RoomState& room_;
    PollTimers& timers_;
    ClientView& view_;
    LogPort& log_;

    PcExchange pc_;
    TcpClient& tcp_;
    Timer timerGetinfoTimeout_;
    Timer timerVerbindungsaufbauTimeout_;
    sigc::connection schritt_;

    Sendefolge folge_;
    sigc::signal<void()> sequenceEnded_;
    sigc::signal<void(const SendReport&)> sendReport_;
    // Row and address of the PC whose poll or screenshot is under way: a
    // reply is booked to the PC that was asked, even when the poll counter
    // moved on meanwhile.
    int abfrageZeile_ = -1;
    std::string abfrageIP_;

    int empfangsStream_ = -1;      // EmpfangsStream of a screenshot to save: file descriptor, -1 = none
};

}  // namespace kora
