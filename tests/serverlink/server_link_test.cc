// Server link against a scripted loopback server and with replies fed
// straight into the receive handler: framing, ordering, dispatch and the
// bad-input cases that the simulated classroom does not produce.
#include "serverlink/server_link.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "protocol/scramble.h"

#include <algorithm>
#include "roomview/room_state.h"
#include "tests/serverlink/link_test_support.h"
#include "tests/serverlink/script_server.h"
#include "tests/support/event_loop.h"
#include "tests/support/scripted_dialogs.h"

using namespace kora;
using kora::test::RunFor;
using kora::test::RunUntil;
using kora::test::ScriptServer;

namespace {

class LinkTest : public ::testing::Test {
protected:
    // With a 1000 ms reply time-out, time-out messages read "(1 s)"; the time-out test below uses
    // 2500 ms and expects "(2 s)".
    LinkTest() { cfg.TCPTimeout_SE = 1000; }
    // The default port 1 serves tests that feed replies straight into the receive handler. Their
    // follow-up sends find no connection, and several tests check exactly that in the log.
    void Make(uint16_t port = 1) {
        cfg.ServerIP = "127.0.0.1";
        cfg.Port = port;
        cfg.BenutzerName = "lehrer1";
        room.MeineIP = "127.0.0.1";
        link = std::make_unique<ServerLink>(cfg, room, ui, dialogs, login, log);
        // OnSecret gathers every secret the link reports, so a test can check that a generated
        // password was reported yet never logged.
        link->OnSecret = [this](const std::string& s) { secrets.push_back(s); };
    }
    // Matches whole lines, unlike log.Contains, which the tests use for substrings.
    bool Logged(const std::string& line) const {
        for (const auto& l : log.lines)
            if (l == line) return true;
        return false;
    }

    ServerLinkConfig cfg;
    RoomState room;
    test::RecordingLog log;
    test::ScriptedDialogs dialogs;
    test::RecorderUi ui;
    test::ScriptedLogin login;
    std::vector<std::string> secrets;
    std::unique_ptr<ServerLink> link;
};

// The script answers each log-on request by its code, and unknown codes get silence. Both
// passwords are scrambled with the key handed out in the GKEY answer, so the link must decode them
// to kdpass and vncpw.
TEST_F(LinkTest, FullLogOnAgainstAScriptedServer) {
    ScriptServer server;
    server.script = [](const nlohmann::json& r, const std::string&) {
        const std::string c = r.value("BEFEHL", "");
        if (c == "GKEY") return ScriptServer::Reply(R"({"ANTWORT":"schluessel"})");
        if (c == "AUTH") return ScriptServer::Reply(R"({"ANTWORT":"OK","TOKEN":"tok123","TOKENTIME":30,"LMN7":true})");
        if (c == "GCLR") return ScriptServer::Reply(R"({"ANTWORT":"R101,R102"})");
        if (c == "GKDP") return ScriptServer::Reply(R"({"ANTWORT":")" + XorBase64Encode("kdpass", "schluessel") + R"("})");
        if (c == "GVPP") return ScriptServer::Reply(R"({"ANTWORT":")" + XorBase64Encode("vncpw", "schluessel") + R"("})");
        if (c == "GRST") return ScriptServer::Reply(R"({"ANTWORT":"R101,on,off,on,30"})");
        if (c == "GROO") return ScriptServer::Reply(R"({"ANTWORT":"pc1,127.0.1.1,aa:bb:cc:dd:ee:01 pc2,127.0.1.2,aa:bb:cc:dd:ee:02 lehrer,127.0.0.1,aa:bb:cc:dd:ee:03"})");
        if (c == "GDST") return ScriptServer::Reply(R"({"ANTWORT":"REJECT"})");
        return ScriptServer::Silence();
    };
    Make(server.Port());
    login.answers.push_back(LoginFields{"lehrer1", "geheim", false});
    link->StartLogon();
    // The chain counts as done once the menu was updated and no exchange is pending.
    ASSERT_TRUE(RunUntil([&] { return ui.menueUpdates > 0 && link->SendeStatus.empty(); }, 8000));
    EXPECT_EQ(server.Codes(), (std::vector<std::string>{"GKEY", "AUTH", "GCLR", "GKDP", "GVPP", "GRST", "GROO", "GDST"}));
    EXPECT_EQ(server.requests[0], R"({ "BEFEHL" : "GKEY" })");
    EXPECT_EQ(server.connections, 2);
    EXPECT_EQ(room.Raumname, "R101");
    EXPECT_TRUE(room.RaumBekannt);
    EXPECT_EQ(room.EigenerPCName, "lehrer");
    EXPECT_EQ(room.PCNamen(), (std::vector<std::string>{"pc1", "pc2"}));
    EXPECT_EQ(link->credentials.KDPasswort, "kdpass");
    EXPECT_EQ(link->VNCPasswort, "vncpw");
    EXPECT_TRUE(link->LMN7Umgebung);
    EXPECT_EQ(link->RaumStatusListe, "R101,on,off,on,30");
    EXPECT_EQ(dialogs.shown.size(), 0u);
    // No log line may contain the password, the token, the key or either decoded password.
    for (const auto& line : log.lines)
        for (const std::string s : {"geheim", "tok123", "schluessel", "kdpass", "vncpw"})
            EXPECT_EQ(line.find(s), std::string::npos) << line;
}

// Sending with no connection logs the error, starts a reconnect and sends the held request once
// connected.
TEST_F(LinkTest, ASendWithoutConnectionReconnectsAndSendsOnceOnConnect) {
    ScriptServer server;
    Make(server.Port());
    link->Sende_Server_Befehl("", R"({ "BEFEHL" : "INON", "RAUM" : "R101" })");
    EXPECT_TRUE(Logged("ERROR(999): LTCP_Server nicht verbunden!"));
    EXPECT_TRUE(Logged("Re-Connect Start ..."));
    ASSERT_TRUE(RunUntil([&] { return link->LTCP_Server.Connected(); }));
    // Written while the connect pause runs: goes out after the pending request.
    link->Sende_Server_Befehl("", R"({ "BEFEHL" : "IRON", "RAUM" : "R101" })");
    ASSERT_TRUE(RunUntil([&] { return server.requests.size() == 2; }));
    RunFor(100);
    // INON before IRON and a single accepted connection show that the held request went out first
    // and no second reconnect took place.
    EXPECT_EQ(server.Codes(), (std::vector<std::string>{"INON", "IRON"}));
    EXPECT_EQ(server.connections, 1);
    // The held message is cleared once it has been sent.
    EXPECT_EQ(link->ServerNachricht, "");
    EXPECT_TRUE(Logged("Connected -> Befehl wird jetzt ausgeführt"));
}

TEST_F(LinkTest, AtTheEndDiscIsSentAndTheConnectionClosed) {
    ScriptServer server;
    Make(server.Port());
    link->Sende_Server_Befehl("", R"({ "BEFEHL" : "INON" })");
    ASSERT_TRUE(RunUntil([&] { return server.requests.size() == 1; }));
    bool done = false;
    // The callback runs only after the connection has closed, so the test waits for both done and
    // no open server connection.
    link->Disconnect([&] { done = true; });
    EXPECT_FALSE(done) << "the connection stays 200 ms after DISC";
    ASSERT_TRUE(RunUntil([&] { return done && server.open == 0; }));
    // No log-on took place here, and DISC goes out with empty BENUTZER and PASS.
    EXPECT_EQ(server.requests.back(), R"({ "BEFEHL" : "DISC", "BENUTZER" : "", "PASS" : "" })");
    EXPECT_FALSE(link->LTCP_Server.Connected());
}

// ---- Replies fed straight into the receive handler ------------------------

TEST_F(LinkTest, ARoomStatusDecidesRoomButtonsAndNextRequest) {
    // DENY and NO end the chain with a dialog. A room status with fewer than five fields, or an
    // empty one, still counts as a known room and asks for the PC list, only logging that the
    // status could not be read.
    struct Case {
        const char* antwort;
        const char* message;  // "" = none
        const char* raumname;
        bool bekannt;
        bool groo;            // the PC list is requested next
        bool fehlerZeile;     // "FEHLER: Raumstatus nicht ermittelbar"
    };
    const Case cases[] = {
        {R"({"ANTWORT":"DENY"})", "FEHLER!\r\rAktueller Raum nicht ermittelbar!", "", false, false, false},
        {R"({"ANTWORT":"NO","RAUM":"Aula"})", "WARNUNG!\r\rAktueller Raum ist kein Computerraum!", "Aula", false, false,
         false},
        {R"({"ANTWORT":"R101,on,off,on,30"})", "", "R101", true, true, false},
        {R"({"ANTWORT":"R102,on,off"})", "", "R102", true, true, true},
        {R"({"ANTWORT":""})", "", "", true, true, true},
    };
    for (const auto& c : cases) {
        log.lines.clear();
        dialogs.shown.clear();
        // Each case starts from a fresh recorder, log and dialog list and a rebuilt link, with a
        // stale room name to prove it gets overwritten.
        ui = test::RecorderUi();
        room.Raumname = "alt";
        room.RaumBekannt = false;
        Make();
        // SendeStatus names the exchange being awaited and so decides which handler the reply
        // reaches.
        link->SendeStatus = "GRST";
        link->LTCP_ServerReceive(c.antwort);
        SCOPED_TRACE(c.antwort);
        if (*c.message)
            EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{c.message});
        else
            EXPECT_TRUE(dialogs.shown.empty());
        EXPECT_EQ(room.Raumname, c.raumname);
        EXPECT_EQ(room.RaumBekannt, c.bekannt);
        EXPECT_EQ(link->SendeStatus, c.groo ? "GetPC-start" : "");
        // Port 1 gives no connection, so a follow-up GROO fails with ERROR(002). That line proves
        // the PC list was requested.
        EXPECT_EQ(Logged("ERROR(002):LTCP_Server nicht verbunden!"), c.groo);
        EXPECT_EQ(Logged("FEHLER: Raumstatus nicht ermittelbar"), c.fehlerZeile);
        EXPECT_EQ(ui.menus[ServerMenu::Menu_Raum], c.bekannt);
        // When the chain ends here, the status line is cleared, WLAN enabled and the menu updated
        // exactly once.
        if (!c.groo) {
            EXPECT_EQ(ui.status.back(), "");
            EXPECT_TRUE(ui.B(toolfn::WLAN, false).enabled);
            EXPECT_EQ(ui.menueUpdates, 1);
        }
    }
}

// MinuteMs of 10 turns the 30-minute reset time into 300 ms for both the room and the WLAN timer.
TEST_F(LinkTest, AFiveFieldRoomStatusSetsTheSwitchesAndResetTimes) {
    Make();
    link->MinuteMs = 10;
    link->SendeStatus = "SRST";
    link->LTCP_ServerReceive(R"({"ANTWORT":"R101,on,off,on,30"})");
    EXPECT_EQ(ui.resetRaumButtons, std::vector<std::string>{"R101,on,off,on,30"});
    EXPECT_TRUE(ui.B(toolfn::ScreenLock, false).shown);
    EXPECT_FALSE(ui.B(toolfn::ScreenLock, true).shown);
    EXPECT_TRUE(ui.B(toolfn::ScreenLock, true).enabled);
    // Every tool from WLAN through PCList ends up enabled on its green side.
    for (int k = toolfn::WLAN; k <= toolfn::PCList; ++k) EXPECT_TRUE(ui.B(k, false).enabled) << k;
    EXPECT_EQ(link->RaumResetMinuten, 30);
    EXPECT_EQ(ui.resetRaumMs, 300u);
    EXPECT_EQ(ui.resetWlanMs, 300u);
    EXPECT_EQ(ui.status.back(), "Get PC List ...");
    // The GROO request is composed for the parsed room, with empty credentials since none were
    // set.
    EXPECT_EQ(link->ServerNachricht, R"({ "BEFEHL" : "GROO", "RAUM" : "R101", "BENUTZER" : "", "PASS" : "" })");

    // A reset time that is not a number leaves the timers as they are.
    ui = test::RecorderUi();
    link->SendeStatus = "GRST";
    link->LTCP_ServerReceive(R"({"ANTWORT":"R101,on,off,on,bald"})");
    // The recorder was reset, so resetRaumMs 0 means no room timer was set, while the WLAN timer
    // still receives 2700000 ms.
    EXPECT_EQ(link->RaumResetMinuten, 0);
    EXPECT_EQ(ui.resetRaumMs, 0u);
    EXPECT_EQ(ui.resetWlanMs, 2700000u);
}

// Records are space-separated name,ip,mac. The own PC (the fixture's MeineIP) is kept out. So are
// the record with only two fields and the one whose IP is not an address. pc3 with an empty MAC is
// kept.
TEST_F(LinkTest, APcListSkipsTheOwnPcAndBrokenRecordsAndBuildsTheMenu) {
    Make();
    // PCMenueSperrVisible adds the Sperren entry to each PC's submenu.
    room.cfg.PCMenueSperrVisible = true;
    link->SendeStatus = "GetPC-start";
    room.Raumname = "R101";
    link->LTCP_ServerReceive(
        R"({"ANTWORT":"pc1,127.0.1.1,02:00:00:00:00:01 lehrer,127.0.0.1,02:00:00:00:00:09 kaputt,127.0.1.3 pc2,keine-ip,x pc3,127.0.1.4,"})");
    EXPECT_EQ(room.PCNamen(), (std::vector<std::string>{"pc1", "pc3"}));
    EXPECT_EQ(room.PCIPs(), (std::vector<std::string>{"127.0.1.1", "127.0.1.4"}));
    EXPECT_EQ(room.EigenerPCName, "lehrer");
    EXPECT_EQ(room.AnzahlPCErstraum, 2);
    ASSERT_EQ(ui.pcMenu.size(), 2u);
    EXPECT_EQ(ui.pcMenu[1].caption, "pc3");
    ASSERT_EQ(ui.pcMenu[1].children.size(), 2u);
    EXPECT_EQ(ui.pcMenu[1].children[0].caption, "Sperren");
    // Tags 201 and 301 belong to pc3, the PC at index 1.
    EXPECT_EQ(ui.pcMenu[1].children[0].tag, 201);
    EXPECT_EQ(ui.pcMenu[1].children[1].tag, 301);
    // With a printer place present the chain goes on to GDST.
    EXPECT_EQ(link->SendeStatus, "GDST");
    EXPECT_TRUE(Logged("pc1,pc3"));
    EXPECT_TRUE(Logged("127.0.1.1,127.0.1.4"));

    // An empty list: "Keine PC!"; without a printer place the chain ends here.
    ui.places.erase(toolfn::Drucker);
    link->SendeStatus = "GetPC-start";
    link->LTCP_ServerReceive(R"({"ANTWORT":""})");
    ASSERT_EQ(ui.pcMenu.size(), 1u);
    EXPECT_EQ(ui.pcMenu[0].caption, "Keine PC!");
    // With no printer place, the chain ends and the menu is updated once.
    EXPECT_EQ(link->SendeStatus, "");
    EXPECT_EQ(ui.menueUpdates, 1);
}

// Each case sets both printer buttons to a starting colour and feeds a GDST answer. KEINE, tried
// from green, keeps green but disables both sides. ACCEPT shows green, REJECT shows red, and both
// of those enable both sides.
TEST_F(LinkTest, APrinterStateSetsThePrinterButtons) {
    struct Case {
        const char* antwort;
        bool gruenVorher;
        bool gruenNachher;
        bool enabled;
        const char* text;
    };
    const Case cases[] = {
        {"KEINE", true, true, false, "Keine Drucker im Raum vorhanden."},
        {"ACCEPT", true, true, true, "Drucker im Raum erkannt (LMN 6)"},
        {"ACCEPT", false, true, true, "Drucker im Raum erkannt (LMN 6)"},
        {"REJECT", true, false, true, "Drucker im Raum erkannt (LMN 6)"},
        {"REJECT", false, false, true, "Drucker im Raum erkannt (LMN 6)"},
    };
    Make();
    for (const auto& c : cases) {
        // The two sides are set opposite, so exactly one is shown, as a window would render them.
        ui.B(toolfn::Drucker, false) = {c.gruenVorher, false};
        ui.B(toolfn::Drucker, true) = {!c.gruenVorher, false};
        link->SendeStatus = "GDST";
        link->LTCP_ServerReceive(std::string(R"({"ANTWORT":")") + c.antwort + R"("})");
        SCOPED_TRACE(std::string(c.antwort) + (c.gruenVorher ? " green" : " red"));
        EXPECT_EQ(ui.B(toolfn::Drucker, false).shown, c.gruenNachher);
        EXPECT_EQ(ui.B(toolfn::Drucker, true).shown, !c.gruenNachher);
        EXPECT_EQ(ui.B(toolfn::Drucker, false).enabled, c.enabled);
        EXPECT_EQ(ui.B(toolfn::Drucker, true).enabled, c.enabled);
        EXPECT_EQ(link->DruckerStatusText, c.text);
        EXPECT_EQ(link->SendeStatus, "");
    }
}

TEST_F(LinkTest, ALoginListSetsServerUsersAndHandsNewOnesTheInternetState) {
    cfg.debug = true;
    Make();
    room.Raumname = "R101";
    ASSERT_TRUE(room.AddPC("pc1", "127.0.1.1", ""));
    ASSERT_TRUE(room.AddPC("pc2", "127.0.1.2", ""));
    // bert is pc2's known user. pc2's "-" clears him, pc9 is not in the room and is ignored, and
    // only anna is new.
    room.SetBenutzerServer(1, "bert");
    for (const bool gruen : {true, false}) {
        ui.B(toolfn::Internet, false).shown = gruen;
        // Clearing pc1's user each round makes anna new again, so both passes send an internet
        // command.
        room.SetBenutzerServer(0, "");
        link->SendeStatus = "GLIN";
        link->LoginTimeoutZaehler = 1;
        link->LTCP_ServerReceive(R"({"ANTWORT":"pc1,anna pc2,- pc9,carl"})");
        EXPECT_EQ(room.BenutzerServer(), (std::vector<std::string>{"anna", ""}));
        EXPECT_EQ(link->LoginTimeoutZaehler, 0);
        EXPECT_TRUE(Logged("Logins: \"pc1,anna\",\"pc2,-\",\"pc9,carl\""));
        EXPECT_TRUE(Logged("New User Detected für INTERNET: anna"));
        // The command follows the Internet button: shown green gives INON, red gives INOF, and
        // only the new user is listed.
        EXPECT_EQ(link->ServerNachricht, std::string(R"({ "BEFEHL" : ")") + (gruen ? "INON" : "INOF") +
                                             R"(", "USERLIST" : "anna", "BENUTZER" : "", "RAUM" : "R101", "PASS" : "" })");
        EXPECT_EQ(link->SendeStatus, "");
    }
    // Known users are not new.
    link->ServerNachricht.clear();
    link->SendeStatus = "GLIN";
    link->LTCP_ServerReceive(R"({"ANTWORT":"pc1,anna"})");
    EXPECT_EQ(link->ServerNachricht, "");
}

// With CheckNewLogin off and no new user found, a GLIN2 answer goes on to GLIN for the second room
// R102. The send finds no connection and logs ERROR(004).
TEST_F(LinkTest, GLIN2AsksForTheSecondRoomUnlessNewUsersWereFound) {
    cfg.CheckNewLogin = false;
    Make();
    room.Raumname = "R101";
    room.Zweitraum = "R102";
    link->SendeStatus = "GLIN2";
    link->LTCP_ServerReceive(R"({"ANTWORT":"pc1,anna"})");
    EXPECT_EQ(link->SendeStatus, "GLIN");
    EXPECT_EQ(link->ServerNachricht, R"({ "BEFEHL" : "GLIN", "RAUM" : "R102", "BENUTZER" : "", "PASS" : "" })");
    EXPECT_TRUE(Logged("ERROR(004):LTCP_Server nicht verbunden!"));
}

// For distributing files, users shown as "-", the logged-on teacher lehrer1 and the malformed
// record kaputt are left out, giving anna,bert for room R101.
TEST_F(LinkTest, LoginsForDistributingOrCollectingFiles) {
    Make();
    room.Raumname = "R101";
    link->credentials.Benutzer = "lehrer1";
    link->SendeStatus = "Austeilen-start";
    link->LoginTimeoutZaehler = 1;
    link->LTCP_ServerReceive(R"({"ANTWORT":"pc1,anna pc2,- pc3,lehrer1 pc4,bert kaputt"})");
    EXPECT_TRUE(Logged("Aktuelle-Logins: anna,bert"));
    ASSERT_TRUE(ui.fileFlow.has_value());
    EXPECT_EQ(*ui.fileFlow, (test::RecorderUi::FileFlow{true, "anna,bert", "R101"}));
    EXPECT_EQ(ui.flowTimers, std::vector<FlowTimer>{FlowTimer::Austeil_Timer});
    // Polling is switched off while the file flow runs, and the login time-out counter is reset.
    EXPECT_EQ(ui.polling, std::vector<bool>{false});
    EXPECT_EQ(link->LoginTimeoutZaehler, 0);
    EXPECT_EQ(link->SendeStatus, "");

    link->SendeStatus = "Einsammeln-start";
    // An empty list still starts the collect flow, with no users.
    link->LTCP_ServerReceive(R"({"ANTWORT":""})");
    EXPECT_EQ(*ui.fileFlow, (test::RecorderUi::FileFlow{false, "", "R101"}));
    EXPECT_EQ(ui.flowTimers.back(), FlowTimer::Einsammel_Timer);
}

TEST_F(LinkTest, GroupAndMemberAnswersContinueTheirDialogs) {
    // Each group or member answer is stored and starts that dialog's own flow timer. The reply
    // time-out stops, but SendeStatus keeps its value.
    struct Case {
        const char* status;
        FlowTimer timer;
        bool gruppen;
        const char* bleibt;  // SendeStatus afterwards
    };
    const Case cases[] = {{"GGRP", FlowTimer::WLAN_Timer, true, "GGRP"},
                          {"GetPasswordGruppen", FlowTimer::Password_Timer, true, "GetPasswordGruppen"},
                          {"GetPasswordListe", FlowTimer::Password2_Timer, false, "GetPasswordListe"},
                          {"GetPassEinzelListe", FlowTimer::Password3_Timer, false, "GetPassEinzelListe"}};
    Make();
    for (const auto& c : cases) {
        link->GruppenAntwort.clear();
        link->MitgliederAntwort.clear();
        link->SendeStatus = c.status;
        // Started so the test can see that the reply stops it.
        link->Timer_ReceiveTimeout.Start();
        link->LTCP_ServerReceive(R"({"ANTWORT":"5a,p_wifi"})");
        EXPECT_EQ(ui.flowTimers.back(), c.timer) << c.status;
        EXPECT_EQ(c.gruppen ? link->GruppenAntwort : link->MitgliederAntwort, "5a,p_wifi") << c.status;
        EXPECT_FALSE(link->Timer_ReceiveTimeout.Enabled()) << c.status;
        EXPECT_EQ(link->SendeStatus, c.bleibt);
    }
}

// A reply with no awaited exchange, or for one that takes no answer, is logged as a status error,
// and INON clears SendeStatus. Replies that are not an object with ANTWORT are logged as invalid
// and leave the exchange pending.
TEST_F(LinkTest, UnexpectedAndInvalidRepliesAreOnlyLogged) {
    Make();
    link->LTCP_ServerReceive(R"({"ANTWORT":"OK"})");
    EXPECT_TRUE(Logged(R"(Status-Fehler (ohne SendeStatus?): {"ANTWORT":"OK"})"));
    link->SendeStatus = "INON";
    link->LTCP_ServerReceive(R"({"ANTWORT":"OK"})");
    EXPECT_TRUE(Logged(R"(Status-Fehler (INON): {"ANTWORT":"OK"})"));
    EXPECT_EQ(link->SendeStatus, "");
    link->SendeStatus = "GRST";
    link->LTCP_ServerReceive("{}");
    link->LTCP_ServerReceive("Hallo");
    link->LTCP_ServerReceive("[1,2]");
    EXPECT_TRUE(Logged("FEHLER: JDATA not valid: {}"));
    EXPECT_TRUE(Logged("FEHLER: JDATA not valid: Hallo"));
    EXPECT_TRUE(Logged("FEHLER: JDATA not valid: [1,2]"));
    EXPECT_EQ(link->SendeStatus, "GRST") << "an invalid reply leaves the exchange to its time-out";
    EXPECT_TRUE(dialogs.shown.empty());
}

// The first chunk is an unfinished object and is held back. The second completes it and adds a
// further whole reply, which is handled after the first.
TEST_F(LinkTest, RepliesCutOrJoinedByTcpAreHandledWholeAndInOrder) {
    Make();
    link->SendeStatus = "GDST";
    link->LTCP_ServerReceive(R"({"ANTW)");
    EXPECT_EQ(link->SendeStatus, "GDST");
    EXPECT_FALSE(log.Contains("JDATA not valid"));
    link->LTCP_ServerReceive(R"(ORT":"REJECT"}{"ANTWORT":"OK"})");
    EXPECT_EQ(link->DruckerStatusText, "Drucker im Raum erkannt (LMN 6)");
    // REJECT hides the green printer button.
    EXPECT_FALSE(ui.B(toolfn::Drucker, false).shown);
    // The second reply found the slot empty.
    EXPECT_TRUE(Logged(R"(Status-Fehler (ohne SendeStatus?): {"ANTWORT":"OK"})"));
}

// 300000 characters exceed the 262144-byte limit. The reply is dropped though it arrives in two
// chunks, and SendeStatus stays.
TEST_F(LinkTest, AnOversizedReplyIsDiscardedWithALogLine) {
    Make();
    link->SendeStatus = "GetPC-start";
    std::string big = R"({"ANTWORT":")" + std::string(300000, 'x');
    link->LTCP_ServerReceive(big.substr(0, 200000));
    link->LTCP_ServerReceive(big.substr(200000) + R"("})");
    EXPECT_TRUE(Logged("FEHLER: Antwort länger als 262144 Bytes wird verworfen"));
    EXPECT_EQ(link->SendeStatus, "GetPC-start");
    // The next reply parses normally, so nothing of the dropped one is left in the buffer; pc1
    // with an empty MAC is accepted.
    link->LTCP_ServerReceive(R"({"ANTWORT":"pc1,127.0.1.1,"})");
    EXPECT_EQ(room.PCNamen(), std::vector<std::string>{"pc1"});
}

TEST_F(LinkTest, SecretRepliesAreMaskedEvenWhenTheyArriveLate) {
    Make();
    link->credentials.ServerKey = "ab";
    // GKDP goes out, and the forced time-out empties the slot before any answer arrives.
    link->EinzelBefehl("GKDP");
    link->Timer_ReceiveTimeoutTimer();  // no answer in time
    dialogs.shown.clear();
    // The late answer finds the slot empty; its value must not be logged.
    link->LTCP_ServerReceive(R"({"ANTWORT":"R2VoZWlt"})");
    // The status error is logged without the reply text, unlike the unexpected replies in the test
    // above.
    EXPECT_FALSE(log.Contains("R2VoZWlt"));
    EXPECT_TRUE(log.Contains("Status-Fehler (ohne SendeStatus?)"));
}

// ---- Reply time-outs ---------------------------------------------------------

TEST_F(LinkTest, EachTimeOutShowsItsTextAndEndsTheExchange) {
    // Each awaited exchange has its own time-out text, and an empty text means no dialog. Every
    // case ends with the timer stopped, SendeStatus cleared and the log framed by START and FINISH
    // lines.
    struct Case {
        const char* status;
        const char* text;  // "" = nothing shown
    };
    const Case cases[] = {
        {"AUTH", "Authentifizierung fehlgeschlagen!\r(Timeout)"},
        {"GCLR", "Classrooms nicht ermittelbar!"},
        {"GRST", "Raum nicht ermittelbar!"},
        {"SRST", "Raum nicht auf Default gesetzt!"},
        {"BEENDE", "Raum nicht auf Default gesetzt!"},
        {"GDST", "Drucker nicht ermittelbar!"},
        {"Einsammeln-start", "User-Logins fuer Einsammeln nicht ermittelbar!"},
        {"Austeilen-start", ""},
        {"GetPC-start", "Raum PCs nicht ermittelbar!"},
        {"GetZweitraum", "Zweitraum PCs nicht ermittelbar!"},
        {"GKDP", "Koradienst-Passwort nicht empfangen!"},
        {"GVPP", "VNC-Passwort nicht empfangen!"},
        {"GVTP", "VNC-Text-Passwort nicht empfangen!"},
        {"GTOK", ""},
        {"INON", ""},
        {"", ""},
    };
    // 2500 ms shows as "2 s" in the message, so the seconds are cut down to a whole number.
    cfg.TCPTimeout_SE = 2500;
    Make();
    // A distinct own IP shows which address goes into the myIP part of the message.
    room.MeineIP = "127.0.0.5";
    for (const auto& c : cases) {
        dialogs.shown.clear();
        log.lines.clear();
        ui = test::RecorderUi();
        link->SendeStatus = c.status;
        link->Timer_ReceiveTimeout.Start();
        link->Timer_ReceiveTimeoutTimer();
        SCOPED_TRACE(c.status);
        EXPECT_FALSE(link->Timer_ReceiveTimeout.Enabled());
        EXPECT_EQ(link->SendeStatus, "");
        EXPECT_EQ(log.lines.front(), "Timer ReceiveTimeout START");
        EXPECT_EQ(log.lines.back(), "Timer ReceiveTimeout FINISH");
        if (*c.text) {
            EXPECT_EQ(dialogs.Messages(),
                      std::vector<std::string>{std::string("FEHLER, TIMEOUT! (2 s)\r\r") + c.text +
                                               "\r\r(myIP: 127.0.0.5 ,  Server IP: 127.0.0.1)"});
            EXPECT_TRUE(Logged(std::string("FEHLER, TIMEOUT! (2 s)\r") + c.text));
        } else {
            EXPECT_TRUE(dialogs.shown.empty());
        }
        // Only an AUTH time-out touches the configuration menu item.
        EXPECT_EQ(ui.menus.count(ServerMenu::IT_Prog_Konfig) > 0, std::string(c.status) == "AUTH");
        // Time-outs of the two file flows switch polling back on.
        const bool timersBack = std::string(c.status) == "Einsammeln-start" || std::string(c.status) == "Austeilen-start";
        EXPECT_EQ(ui.polling, timersBack ? std::vector<bool>{true} : std::vector<bool>{});
    }
}

// GLIN and GLIN2 time-outs share one counter. Without debug only the second in a row shows a
// dialog, so three time-outs give 0, 1, 1 shown; with debug each of them shows one.
TEST_F(LinkTest, LoginPollTimeOutsShowOnlyTheSecondInARow) {
    for (const bool debug : {false, true}) {
        cfg.debug = debug;
        // Make rebuilds the link, so the counter starts again for the debug pass.
        Make();
        std::vector<size_t> shown;
        for (int i = 0; i < 3; ++i) {
            link->SendeStatus = i == 1 ? "GLIN2" : "GLIN";
            link->Timer_ReceiveTimeoutTimer();
            shown.push_back(dialogs.Messages().size());
        }
        EXPECT_EQ(link->LoginTimeoutZaehler, 3);
        EXPECT_EQ(shown, debug ? (std::vector<size_t>{1, 2, 3}) : (std::vector<size_t>{0, 1, 1}));
        EXPECT_EQ(dialogs.Messages().back(),
                  "FEHLER, TIMEOUT! (1 s)\r\rUser-Logins nicht ermittelbar!\r\r(myIP: 127.0.0.1 ,  Server IP: 127.0.0.1)");
        dialogs.shown.clear();
    }
}

// ---- Passwords ---------------------------------------------------------------

TEST_F(LinkTest, KdPasswordAsksSendsScrambledAndDigestAndConfirms) {
    // global-admin gets no rights warning. The single Yes answers the question, and then the
    // confirmation is shown.
    Make();
    link->credentials.Benutzer = "global-admin";
    link->credentials.ServerKey = "k3y!";
    dialogs.askAnswers = {DialogButton::Yes};
    link->IT_KDPassClick();
    ASSERT_EQ(dialogs.shown.size(), 2u) << "no rights warning for global-admin";
    EXPECT_EQ(dialogs.shown[0].caption, "Koradaemon / Koradienst - Passwort neu setzen:");
    EXPECT_EQ(dialogs.shown[0].text,
              "Es wird ein neues KD-Passwort mit md5-Hash erzeugt und zum Server übertragen.\r\rDanach ggf. den "
              "neuen md5-Hash an die Clients verteilen!");
    EXPECT_EQ(dialogs.shown[1].text,
              "Die beiden Dateien wurden gesendet.\r\rDer neue md5-Hash muss nun ggf. an Clients verteilt werden.");
    auto request = nlohmann::json::parse(link->ServerNachricht);
    EXPECT_EQ(request["BEFEHL"], "SKDP");
    // The server key unscrambles KDPW into a 16-character password, and KDP5 must be its MD5 hex
    // digest.
    const std::string pw = Base64XorDecode(request["KDPW"].get<std::string>(), "k3y!", nullptr);
    EXPECT_EQ(pw.size(), 16u);
    EXPECT_EQ(request["KDP5"], Md5Hex(pw));
    EXPECT_EQ(link->SendeStatus, "");
    // The generated password reaches OnSecret, but neither it nor its digest appears in the log.
    EXPECT_NE(std::find(secrets.begin(), secrets.end(), pw), secrets.end());
    EXPECT_FALSE(log.Contains(pw));
    EXPECT_FALSE(log.Contains(Md5Hex(pw)));
    EXPECT_EQ(link->credentials.KDPasswort, "") << "the running console keeps its service password";

    // Anybody else is warned first; cancelling the warning or the confirmation ends it.
    for (const std::string name : {"Global-Admin", "lehrer1"}) {
        dialogs.shown.clear();
        link->ServerNachricht.clear();
        link->credentials.Benutzer = name;
        dialogs.askAnswers = {DialogButton::Cancel};
        link->IT_KDPassClick();
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].caption, "Warnung!");
        EXPECT_EQ(dialogs.shown[0].text,
                  "Sie haben ggf. nicht die notwendigen Rechte am Server, bitte als global-admin "
                  "anmelden!\r\rMöchten Sie trotzdem fortfahren?");
        EXPECT_EQ(link->ServerNachricht, "");
    }
    dialogs.shown.clear();
    // Ok passes the warning, then Cancel at the question: two dialogs are shown and nothing is
    // sent.
    dialogs.askAnswers = {DialogButton::Ok, DialogButton::Cancel};
    link->IT_KDPassClick();
    EXPECT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(link->ServerNachricht, "");
}

TEST_F(LinkTest, VncPasswordIsSentPairSwappedAndScrambled) {
    cfg.UseServerKey = false;
    Make();
    link->credentials.Benutzer = "global-admin";
    // abcdefg is sent as efcdabg. The pairs ab, cd, ef come out as ef, cd, ab, and the odd g stays
    // last.
    dialogs.inputAnswers = {std::string("abcdefg")};
    link->IT_VNCPassClick();
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].kind, "input");
    EXPECT_EQ(dialogs.shown[0].caption, "X11VNC Passwort: K:\\koradienst\\x11vnc.text");
    EXPECT_EQ(dialogs.shown[0].text,
              "Bitte geben Sie das X11VNC Passwort im Klartext ein.\rDas Passwort wird dann zum Server übertragen.");
    EXPECT_EQ(dialogs.shown[1].text, "Das kodierte VNC Text-Passwort wurde zum Server übertragen.");
    // Without a key and with UseServerKey off, the value goes unscrambled.
    EXPECT_EQ(link->ServerNachricht,
              R"({ "BEFEHL" : "SVTP", "VNCTextPW" : "efcdabg", "BENUTZER" : "global-admin", "PASS" : "" })");
    EXPECT_FALSE(log.Contains("efcdabg"));

    // An empty password leaves the member out; cancel sends nothing.
    dialogs.inputAnswers = {std::string(""), std::nullopt};
    link->IT_VNCPassClick();
    EXPECT_EQ(link->ServerNachricht, R"({ "BEFEHL" : "SVTP", "BENUTZER" : "global-admin", "PASS" : "" })");
    // Cleared so the cancelled run can be seen to write nothing.
    link->ServerNachricht.clear();
    link->IT_VNCPassClick();
    EXPECT_EQ(link->ServerNachricht, "");
}

}  // namespace
