// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/about.h"
#include "base/tcp_client.h"
#include "app/startup.h"
#include "settings/settings.h"

#include <gtest/gtest.h>


namespace kora {
namespace {

TEST(ServerAdresse, DerivedFromTheOwnAddress) {
    struct Case {
        const char* configured;
        const char* own;
        const char* expected;
    };
    constexpr Case cases[] = {
        {"", "10.37.5.20", "10.32.1.1"},
        {"", "10.16.0.9", "10.16.1.1"},
        {"", "10.15.1.2", kDefaultServerIP},  // below 16: not derived
        {"", "172.16.50.3", "10.48.1.1"},
        {"", "172.17.50.3", kDefaultServerIP},
        {"", "192.168.1.5", kDefaultServerIP},
        {"", "no address", kDefaultServerIP},
        {"   ", "10.37.5.20", "10.32.1.1"},  // blanks count as empty
        {"127.0.0.1", "10.37.5.20", "127.0.0.1"},
        {"127.0.0.1 ", "10.37.5.20", "127.0.0.1"},  // used without its blanks
        {"\t127.0.0.2  ", "10.37.5.20", "127.0.0.2"},
    };
    // The streamed pair names the failing case in the gtest message, since the loop itself reports
    // only the compared values.
    for (const auto& [configured, own, expected] : cases)
        EXPECT_EQ(ServerAdresse(configured, own), expected) << configured << " / " << own;
}

// Empty lines are not counted, so a trailing blank line adds nothing: "4711\n4712\n\n" gives two
// entries.
TEST(EinzigeInstanz, CountsProcessLines) {
    EXPECT_EQ(ProzessZeilen("").size(), 0u);
    EXPECT_EQ(ProzessZeilen("4711\n").size(), 1u);
    EXPECT_EQ(ProzessZeilen("4711\n4712\n\n").size(), 2u);
    // Lines in the warning are separated by carriage returns, not newlines, and each ID gets its
    // own line after the "Prozess-IDs:" header.
    EXPECT_EQ(ZweiteInstanzText("4711\n4712\n"),
              "Warnung!\r\rBitte starten Sie das Programm nur einmal.\rDer zweite Start wird nun "
              "abgebrochen.\r\rProzess-IDs:\r4711\r4712");
}

// The time-outs are rules of the settings (ApplyRules), applied at start.
Settings Zeiten(int tcpSE, int socketSE, int tcpCL, int socketCL, int loginLoop, int getInfoLoop) {
    Settings s;
    s.TCPTimeout_SE = tcpSE;
    s.SocketTimeout_SE = socketSE;
    s.TCPTimeout_CL = tcpCL;
    s.SocketTimeout_CL = socketCL;
    s.LoginLoop = loginLoop;
    s.GetInfoLoop = getInfoLoop;
    // ApplyRules runs only after every timeout field is set, so the returned copy shows the values
    // its rules leave.
    ApplyRules(s, "/opt/kora/");
    return s;
}

// Zero or negative values are replaced by defaults, for example TCPTimeout_CL -5 becomes 1000.
// Positive values such as 500 and 700 stay unchanged.
TEST(Timeouts, ValuesBelowOneTakeTheirDefaults) {
    auto t = Zeiten(0, 500, -5, 400, 0, 0);
    EXPECT_EQ(t.TCPTimeout_SE, 3000);
    EXPECT_EQ(t.SocketTimeout_SE, 500);
    EXPECT_EQ(t.TCPTimeout_CL, 1000);
    EXPECT_EQ(t.SocketTimeout_CL, 400);
    EXPECT_EQ(t.LoginLoop, 20000);
    EXPECT_EQ(t.GetInfoLoop, 2600);
    auto u = Zeiten(1500, 100, 700, 100, 5000, 900);
    EXPECT_EQ(u.TCPTimeout_SE, 1500);
    EXPECT_EQ(u.TCPTimeout_CL, 700);
    EXPECT_EQ(u.LoginLoop, 5000);
    EXPECT_EQ(u.GetInfoLoop, 900);
}

// Two addresses in alleIPs are not flagged by AboutText, so the tests copy this info and change
// single fields from it.
AboutInfo OnlineInfo() {
    AboutInfo i;
    i.meineIP = "127.0.1.100";
    i.hostName = "lehrer-pc";
    i.osRelease = "20.04";
    i.serverIP = "127.0.0.1";
    i.serverPort = 9731;
    i.raumname = "R101";
    i.pcCount = 3;
    i.druckerStatusText = "Drucker im Raum erkannt (LMN 6)";
    i.alleIPs = "127.0.0.1,127.0.1.100";
    return i;
}

// Carriage returns serve as line breaks, and two blanks follow the release before its parenthesis
// closes.
TEST(AboutText, Online) {
    auto i = OnlineInfo();
    EXPECT_EQ(AboutText(i),
              "KoraSK (Version 0.94h)\r\rDez 2021.\r\r"
              "myIP: 127.0.1.100\r"
              "Computername: lehrer-pc (Release: 20.04  )\r"
              "Server IP: 127.0.0.1:9731\r"
              "Raum: R101 (mit 3 Geräten)\r"
              "Drucker im Raum erkannt (LMN 6)\r");
    // The admin, SSL and lmn7 flags add suffixes to the existing myIP and Server IP lines, and SSL
    // also adds the state line.
    i.istAdmin = true;
    i.benutzer = "pgmadmin";
    i.useSSL = true;
    i.lmn7 = true;
    TlsPeer peer;
    // A default TlsPeer, with no refusal and no verified certificate, yields the "noch keine
    // geprüfte Verbindung" text.
    i.sslZustand = SslZustand(&peer);
    auto t = AboutText(i);
    EXPECT_NE(t.find("myIP: 127.0.1.100 (Admin-User: pgmadmin)\r"), std::string::npos);
    EXPECT_NE(t.find("Server IP: 127.0.0.1:9731 (mit SSL)  (LMN7) \rSSL: noch keine geprüfte Verbindung zum Server\r"),
              std::string::npos);
    // What is in force, or why there is no verified connection.
    peer.refusal = "abgelaufen";
    EXPECT_EQ(SslZustand(&peer), "SSL: keine Verbindung, Zertifikat abgelehnt: abgelaufen");
    // With the first field true and an empty refusal, the text names the subject, the expiry and
    // the sixth field. The "AB" field does not appear.
    peer = {true, "korasim.test", "CN=korasim.test", "15.01.2027", "AB", "Fingerabdruck", ""};
    EXPECT_EQ(SslZustand(&peer),
              "mit SSL, Zertifikat geprüft: CN=korasim.test, gültig bis 15.01.2027 (per Fingerabdruck festgelegt)");
    // A null peer is accepted and gives the SSL-off text.
    EXPECT_EQ(SslZustand(nullptr), "SSL aus: keine Verbindung zum Server");
}

// Two addresses pass silently. A third makes AboutText append a Problem line listing all of them
// at the very end.
TEST(AboutText, SeveralAddressesAreAProblem) {
    auto i = OnlineInfo();
    EXPECT_EQ(AboutText(i).find("Problem"), std::string::npos);
    i.alleIPs = "127.0.0.1,127.0.1.100,127.0.2.100";
    auto t = AboutText(i);
    EXPECT_TRUE(t.ends_with("\rProblem: Client hat mehrere IP-Adressen bzw. Netzwerk-Interfaces. "
                            "(127.0.0.1,127.0.1.100,127.0.2.100)"))
        << t;
}

// Rooms are numbered from 1 while aktRaum counts from 0, so index 1 marks the second room, R101,
// as current. A room with 0 computers is still listed.
TEST(AboutText, OfflineListsTheRooms) {
    AboutInfo i;
    i.offline = true;
    i.meineIP = "127.0.1.100";
    i.hostName = "lehrer-pc";
    i.raeume = {{"R100", 4}, {"R101", 12}, {"R102", 0}};
    i.aktRaum = 1;
    EXPECT_EQ(AboutText(i),
              "KoraSK (Version 0.94h)\r\rDez 2021.\r\r"
              "myIP: 127.0.1.100\rComputername: lehrer-pc\r\r"
              "OFFLINE Modus mit 3 Räumen\r\r"
              "Raum 1: R100 mit 4 Computern\r"
              "Raum 2: R101 mit 12 Computern -> Aktueller Raum\r"
              "Raum 3: R102 mit 0 Computern\r");
}

// The debug block states only whether the key and token are set, never their values, and it
// disappears entirely once debug is false.
TEST(AboutText, DebugBlockNeverShowsSecrets) {
    auto i = OnlineInfo();
    i.debug = true;
    i.useServerKey = true;
    i.serverKeyGesetzt = true;
    i.useToken = true;
    i.tokenGesetzt = false;
    i.useAuth = 1;
    i.benutzerLokal = "lehrer";
    i.benutzer = "mueller";
    i.adminUsers = "pgmadmin,global-admin";
    EXPECT_TRUE(AboutText(i).ends_with("\r----- Konfig ------\r"
                                       "UseServerKey: 1 (Schlüssel gesetzt)\r"
                                       "UseAuth: 1\r"
                                       "UseToken: 1 (Token nicht gesetzt)\r"
                                       "Benutzer lokal: lehrer  KoraSK: mueller\r"
                                       "AdminUsers: pgmadmin,global-admin"));
    i.debug = false;
    EXPECT_EQ(AboutText(i).find("Konfig"), std::string::npos);
}

}  // namespace
}  // namespace kora
