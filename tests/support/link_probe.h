// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Test access to the server link's private state: tests put the link into
// an exchange, feed it replies and tick its timers without a server. Only
// tests and fuzz targets include this; the console reaches the link through
// its public request API.
#include "serverlink/server_link.h"

#include <string>
#include <string_view>

namespace kora {

struct ServerLinkProbe {
    // The awaited-exchange slot (SendeStatus), to put the link into an exchange.
    static std::string& Slot(ServerLink& l) { return l.sendeStatus_; }
    // The request text built last (ServerNachricht).
    static std::string& ServerNachricht(ServerLink& l) { return l.serverNachricht_; }
    static Credentials& Creds(ServerLink& l) { return l.credentials_; }
    static int& LoginTimeoutZaehler(ServerLink& l) { return l.loginTimeoutZaehler_; }
    static bool& LMN7Umgebung(ServerLink& l) { return l.lmn7Umgebung_; }
    static bool& AuthWiederholung(ServerLink& l) { return l.authWiederholung_; }
    static std::string& RaumStatusListe(ServerLink& l) { return l.raumStatusListe_; }
    static int& RaumResetMinuten(ServerLink& l) { return l.raumResetMinuten_; }
    static Timer& ReceiveTimer(ServerLink& l) { return l.Timer_ReceiveTimeout; }
    static Timer& TokenTimer(ServerLink& l) { return l.ResetToken_Timer; }
    static TcpClient& Connection(ServerLink& l) { return l.LTCP_Server; }

    // Bytes as if received from the server.
    static void Receive(ServerLink& l, std::string_view bytes) { l.LTCP_ServerReceive(bytes); }
    // The reply time-out's tick.
    static void ReceiveTimeout(ServerLink& l) { l.Timer_ReceiveTimeoutTimer(); }
    // The token renewal timer's tick.
    static void TokenTick(ServerLink& l) { l.ResetToken_TimerTimer(); }
};

}  // namespace kora
