// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One exchange with the service on a pupil PC, on one TCP connection:
// connect, the request (a JSON message and "\r"), the PC's JSON header and,
// when it announces a picture, "STARTE", the JPEG bytes and "ENDE".
//
// The channel (one exchange at a time, also for plain commands) and the
// concurrent refresh (one exchange per slot) both run theirs through this
// class, so the bounds and the log lines are the same in both:
//   - a header longer than kMaxKopfBytes is taken as invalid;
//   - a picture announced larger than ChannelLimits::MaxDateiGroesse is
//     taken as none, and no more bytes than announced are kept;
//   - the picture stays in memory (at most the announced size); whoever
//     wants it as a file writes it;
//   - the time-outs: ChannelLimits::VerbindungsaufbauTimeout for the
//     connect, TCPTimeout_CL for the header, twice that for the picture.
// The caller owns the state around the exchange (what the reply means for
// the room, the view and the timers) and drives the steps from the socket
// events of Tcp().
#include "base/json_framer.h"
#include "base/log_port.h"
#include "base/tcp_client.h"
#include "protocol/credentials.h"
#include "settings/settings.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kora {

// Limits of an exchange that are no settings (no key of kora_sk.cfg);
// tests make them small.
struct ChannelLimits {
    // Largest screenshot a PC may announce (DATEI). A screenshot of a 4K
    // desktop as JPEG stays well below; anything larger is refused as
    // "no picture" so that a PC cannot fill the memory or stall the channel.
    std::int64_t MaxDateiGroesse = 32 * 1024 * 1024;
    // Connect time-out of a single screenshot (and of every exchange of the
    // concurrent refresh) in ms.
    int VerbindungsaufbauTimeout = 2000;
};

// Which lines an exchange writes besides its errors.
struct ExchangeLog {
    // "Connected -> ..." and "Sende: ..." only with verbose > 0.
    bool schritteNurVerbose = false;
    // Error and send lines end with the PC's address: " (a.b.c.d)".
    bool pcNennen = false;
    // "Datei-Daten empfangen ..." per read and "Datei-Übertragung beendet."
    bool datenZeilen = true;
};

class PcExchange {
public:
    static constexpr std::size_t kLeseBlock = 20480;     // bytes per read of JPEG data
    static constexpr std::size_t kMaxKopfBytes = 65536;  // largest JSON header of a PC

    // settings, credentials, log and limits outlive the exchange; they are
    // read at every use. bytes, when given, also counts every byte sent and
    // received.
    PcExchange(const Settings& settings, const Credentials& credentials, LogPort& log, const ChannelLimits& limits,
               ExchangeLog stil = {}, std::int64_t* bytes = nullptr);
    PcExchange(const PcExchange&) = delete;
    PcExchange& operator=(const PcExchange&) = delete;

    // The socket; its owner sets the event callbacks.
    TcpClient& Tcp() { return tcp_; }
    const TcpClient& Tcp() const { return tcp_; }

    // Connect: starts the connect to ip at KDPort for the request code.
    // Drops what a previous exchange left. False (logged) when the connect
    // cannot start.
    bool Verbinde(const std::string& code, const std::string& ip);

    // Request, from the connect event: logs the connection and writes
    // nachricht with "\r".
    enum class Anfrageergebnis { Gesendet, NichtVerbunden, Fehler };
    Anfrageergebnis Anfrage(const std::string& nachricht);

    // Header: feeds reply bytes; true once the header is complete, with its
    // text (logged). A header beyond kMaxKopfBytes gives a placeholder that
    // no parser accepts.
    bool Kopf(std::string_view bytes, std::string& text);

    // The announced size within the bound: a larger one is logged and
    // taken as 0.
    std::int64_t Begrenze(std::int64_t angekuendigt);

    // Prepares the reception of groesse bytes. False (logged as "Kein
    // Bild") when there is none to receive. The caller then sends STARTE
    // with Senden.
    bool BildAnnehmen(std::int64_t groesse);

    // Picture bytes: keeps at most the announced rest; true once the picture
    // is complete (then "ENDE" has been sent).
    bool Daten(std::string_view bytes);

    // The received picture (taken out of the exchange).
    std::shared_ptr<const std::string> Bild();

    // Sends a transfer code (STARTE, ENDE) on the open connection.
    void Senden(const char* code);

    // Closes the connection and drops the header and picture bytes.
    void Trennen();

    const std::string& Code() const { return code_; }
    const std::string& IP() const { return ip_; }
    std::int64_t Groesse() const { return groesse_; }
    // Bytes sent and received by this exchange.
    std::int64_t Bytes() const { return bytes_; }

    // The time-outs in ms.
    unsigned VerbindungsFrist() const {
        return static_cast<unsigned>(limits_.VerbindungsaufbauTimeout > 0 ? limits_.VerbindungsaufbauTimeout : 2000);
    }
    unsigned KopfFrist() const {
        return static_cast<unsigned>(settings_.TCPTimeout_CL > 0 ? settings_.TCPTimeout_CL : 1);
    }
    unsigned BildFrist() const { return 2 * KopfFrist(); }

private:
    bool Schritte() const { return !stil_.schritteNurVerbose || settings_.verbose > 0; }
    std::string Wer() const { return stil_.pcNennen ? " (" + ip_ + ")" : std::string(); }
    void Zaehle(std::size_t n);
    bool Schreibe(const std::string& nachricht);

    const Settings& settings_;
    const Credentials& credentials_;
    LogPort& log_;
    const ChannelLimits& limits_;
    ExchangeLog stil_;
    std::int64_t* mitzaehlen_;

    TcpClient tcp_;
    JsonFramer kopf_{kMaxKopfBytes};
    std::string code_;
    std::string ip_;
    std::int64_t groesse_ = 0;      // announced JPEG bytes
    std::shared_ptr<std::string> bild_;
    std::int64_t bytes_ = 0;
};

}  // namespace kora
