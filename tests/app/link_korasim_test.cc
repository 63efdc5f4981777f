// SPDX-License-Identifier: GPL-3.0-or-later
// The server link against the simulated classroom: every branch of the
// log-on chain, the room data, the login poll, the faults of the network,
// and the secrets kept out of the log file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/log.h"
#include "protocol/request.h"
#include "protocol/scramble.h"
#include "roomview/room_state.h"
#include "serverlink/server_link.h"
#include "tests/support/link_probe.h"
#include "tests/serverlink/link_test_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/korasim_runner.h"
#include "tests/support/scripted_dialogs.h"

using namespace kora;
using Json = nlohmann::json;
using kora::test::KorasimRunner;
using kora::test::RunFor;
using kora::test::RunUntil;

namespace {

// These values repeat the ones written into Scenario(). Tests compare them with what the link
// received, and the FileLog test checks that none of them reaches the log file.
constexpr const char* kKey = "Schluessel-42";
constexpr const char* kPass1 = "Lehrer-Pw1";
constexpr const char* kPass2 = "Lehrer-Pw2";
constexpr const char* kService = "Dienst-Pw-16zei";
constexpr const char* kVnc = "vnc-geheim";

// R1: three pupil PCs (anna, ben, nobody) and the teacher PC; lehrer2 may
// not log on by the client PC alone.
Json Scenario() {
    // The teacher PC r1-lehrer is not among the PCs the tests expect from PCNamen(), so R1 counts
    // three PCs. r1-pc3 has no user, which gives the empty third entry of BenutzerServer(). The
    // rooms Halle and Zu, with their NO and DENY answers, are reached only when a test rewrites
    // client_rooms.
    return Json::parse(R"({
      "key": "Schluessel-42",
      "lmn7": false,
      "token_minutes": 30,
      "service_password": "Dienst-Pw-16zei",
      "vnc_password": "vnc-geheim",
      "vnc_file_base64": "dm5jLWRhdGVp",
      "teachers": [
        {"user": "lehrer1", "password": "Lehrer-Pw1"},
        {"user": "lehrer2", "password": "Lehrer-Pw2", "client_login": false}
      ],
      "client_rooms": {"127.0.0.1": "R1"},
      "rooms": [
        {"name": "R1", "internet": "on", "intranet": "off", "urlfilter": "on", "printers": "REJECT",
         "reset_minutes": 30, "pcs": [
          {"name": "r1-pc1", "user": "anna"},
          {"name": "r1-pc2", "user": "ben"},
          {"name": "r1-pc3"},
          {"name": "r1-lehrer", "user": "lehrer1", "teacher": true}
        ]},
        {"name": "Halle", "answer": "NO"},
        {"name": "Zu", "answer": "DENY"}
      ]
    })");
}

// Fields are built in declaration order: room is built from roomSettings, and roomStatus from
// room.switches. Moving these fields would bind them to members not yet built. logPort points at
// recording unless a test replaces it before calling Start.
class KorasimLink : public ::testing::Test {
protected:
    // Starts korasim with the scenario and makes the link (not yet started).
    void Start(const Json& scenario) {
        // Each Start makes a new runner. In the looped tests, assigning sim destroys the runner of
        // the previous round before the new link is made.
        sim = std::make_unique<KorasimRunner>(scenario.dump());
        ASSERT_TRUE(sim->Ready()) << sim->Error();
        cfg.ServerIP = sim->ServerAddress();
        cfg.Port = sim->ServerPort();
        // This 1000 ms receive time-out is what the time-out messages show as "(1 s)". Delays and
        // faults in the tests are measured against it, such as the 1600 ms late GDST reply.
        cfg.TCPTimeout_SE = 1000;
        // A test may set benutzerName before Start, as the UseAuth 2 test does with lehrer2.
        // Otherwise lehrer1 is used, which the dialog then shows pre-filled.
        if (benutzerName.empty()) benutzerName = "lehrer1";
        // The teacher PC's address from the simulator becomes the link's own IP. The time-out
        // messages quote it as myIP.
        room.MeineIP = sim->PcIp("r1-lehrer");
        // The link is made here and not in the constructor, so tests must set cfg, benutzerName
        // and logPort before calling Start. The log-on chain only begins with StartLogon.
        link = std::make_unique<ServerLink>(cfg, benutzerName, kdPasswort, room, ui, dialogs, login, *logPort);
        // This gathers every value the link reports as secret. The FileLog test replaces it so
        // that each value also reaches the log's secret list.
        link->OnSecret = [this](const std::string& s) { secrets.push_back(s); };
    }
    // Runs until the log-on chain ended (the menus were set up and no
    // exchange is awaited).
    bool LogonDone(unsigned ms = 10000) {
        // Both parts are needed. The menu update marks the end of the chain, and an empty
        // SendeStatus shows that no reply is still awaited.
        return RunUntil([&] { return ui.menueUpdates > 0 && link->SendeStatus().empty(); }, ms);
    }
    std::vector<Json> Requests() const {
        // These are only the requests the simulator's server peer journaled, in arrival order,
        // over all connections of the current runner.
        return sim->JournalLines([](const Json& j) { return j["kind"] == "request" && j["peer"] == "server"; });
    }
    std::vector<std::string> Codes() const {
        std::vector<std::string> out;
        for (const auto& r : Requests()) out.push_back(r["code"]);
        return out;
    }
    // An index past the end gives "(none)". An expectation then fails with a readable value
    // instead of reading out of range.
    std::string CodeAt(std::size_t i) const {
        auto codes = Codes();
        return i < codes.size() ? codes[i] : std::string("(none)");
    }
    Json Request(const std::string& code, int nth = 0) const {
        // Because of the short-circuit &&, nth only counts down on requests with the wanted code.
        // For example, Request("AUTH", 1) skips the first AUTH and returns the second.
        for (const auto& r : Requests())
            if (r["code"] == code && nth-- == 0) return r;
        // With no match the result is a null Json. The member checks on it then fail as plain
        // expectations.
        return Json();
    }
    std::vector<Json> Journal(const std::string& kind, const std::string& code) const {
        // value("code", "") lets journal lines without a code match an empty code, which is how
        // Journal("close", "") counts connection closes.
        return sim->JournalLines([&](const Json& j) { return j["kind"] == kind && j.value("code", "") == code; });
    }
    // The log-on dialog answers with this user and password.
    void Answer(const std::string& user, const std::string& pass) {
        // Answers are used up in queue order, one per opening of the dialog. When none is queued,
        // the dialog counts as cancelled, as CancelInTheDialogEndsTheProgram relies on.
        login.answers.push_back(LoginFields{user, pass, false});
    }

    Settings cfg;
    std::string benutzerName;  // the operating-system user
    std::string kdPasswort;    // the service password of the file
    // These settings only feed RoomState. They are kept apart from cfg, which goes to the link.
    Settings roomSettings;
    RoomState room{roomSettings};
    // This records each room status line the link produces, such as "R1,on,off,on,30".
    test::RoomStatusLog roomStatus{room.switches};
    test::RecordingLog recording;
    LogPort* logPort = &recording;
    test::ScriptedDialogs dialogs;
    test::RecorderUi ui;
    test::ScriptedLogin login;
    std::vector<std::string> secrets;
    std::unique_ptr<KorasimRunner> sim;
    std::unique_ptr<ServerLink> link;
};

TEST_F(KorasimLink, UseAuth1WithKeyRunsTheWholeChain) {
    Start(Scenario());
    // The padded name checks that AUTH sends the trimmed user name.
    Answer(" lehrer1 ", kPass1);
    link->StartLogon();
    ASSERT_TRUE(LogonDone());

    // The key comes first, alone, on a connection of its own.
    EXPECT_EQ(Codes(), (std::vector<std::string>{"GKEY", "AUTH", "GCLR", "GKDP", "GVPP", "GRST", "GROO", "GDST"}));
    EXPECT_EQ(Request("GKEY")["members"], Json::parse(R"({"BEFEHL":"GKEY"})"));
    // layout_ok is the simulator's verdict on each request's form. It is checked for every request
    // of the chain.
    for (const auto& r : Requests()) EXPECT_TRUE(r["layout_ok"].get<bool>()) << r.dump();
    const auto lines = sim->JournalLines();
    std::vector<std::string> flow;
    for (const auto& j : lines)
        if (j["kind"] == "connect" || j["kind"] == "close" || (j["kind"] == "request" && j["code"] == "AUTH"))
            flow.push_back(j["kind"]);
    // flow gathers every connect and close of the whole journal. Because it ends with the AUTH
    // request, the key connection was opened and closed alone, and all requests after it share the
    // AUTH connection without any further connect or close.
    EXPECT_EQ(flow, (std::vector<std::string>{"connect", "close", "connect", "request"}));

    // The dialog: own name filled in, focus on the password.
    ASSERT_EQ(login.opened.size(), 1u);
    // The dialog opens once, filled with the operating-system user and an empty password.
    EXPECT_EQ(login.opened[0], (LoginFields{"lehrer1", "", true}));
    // AUTH carries the trimmed name and the scrambled password, and the
    // simulator accepted it.
    EXPECT_EQ(Request("AUTH")["members"]["BENUTZER"], "lehrer1");
    EXPECT_TRUE(Request("AUTH")["members"].contains("PASS"));
    // The value of PASS is not compared. The simulator's single accepted-state line for AUTH shows
    // that the scrambled password matched.
    EXPECT_EQ(Journal("state", "AUTH").size(), 1u);
    EXPECT_EQ(link->credentials().ServerKey, kKey);
    EXPECT_EQ(link->credentials().KDPasswort, kService);
    // The default VNCClient is not exactly "remmina", so the chain asks GVPP and gets the file
    // password "vnc-datei". A GVTP reply would give the text password instead.
    EXPECT_EQ(link->VNCPasswort(), "vnc-datei");
    // Requests after AUTH carry the token.
    EXPECT_TRUE(Request("GRST")["members"].contains("TOKEN"));
    // Once a token exists it replaces the password in requests.
    EXPECT_FALSE(Request("GRST")["members"].contains("PASS"));

    // Room, PCs and printers.
    EXPECT_EQ(room.Raumname, "R1");
    EXPECT_TRUE(room.RaumBekannt);
    EXPECT_EQ(room.RaumListe, (std::vector<std::string>{"R1"}));
    EXPECT_EQ(room.EigenerPCName, "r1-lehrer");
    // The teacher's own PC is excluded from the list: the three names match AnzahlPCErstraum.
    EXPECT_EQ(room.PCNamen(), (std::vector<std::string>{"r1-pc1", "r1-pc2", "r1-pc3"}));
    EXPECT_EQ(room.PCIPs(), sim->PcIps("R1", false));
    EXPECT_EQ(room.AnzahlPCErstraum, 3);
    // The fields are the scenario's room name, internet, intranet, urlfilter and reset_minutes.
    // The printers value REJECT is handled by GDST instead.
    EXPECT_EQ(roomStatus.statuses, std::vector<std::string>{"R1,on,off,on,30"});
    EXPECT_EQ(link->RaumStatusListe(), "R1,on,off,on,30");
    // After the REJECT printer answer, the Drucker button is shown on its true side and hidden on
    // its false side. With lmn7 false, the text names LMN 6.
    EXPECT_FALSE(test::B(room.switches, ToolFunction::Drucker, false).shown);
    EXPECT_TRUE(test::B(room.switches, ToolFunction::Drucker, true).shown);
    EXPECT_EQ(link->DruckerStatusText(), "Drucker im Raum erkannt (LMN 6)");
    // One status line is set per step. The final empty string clears the status line once the
    // chain ends.
    EXPECT_EQ(ui.status, (std::vector<std::string>{"Get Key ... (Server: " + cfg.ServerIP + ")",
                                                   "Verschlüsselte Authentifizierung ...", "Authentifizierung ...",
                                                   "Get Classrooms ...", "Get Koradienst Passwort", "Get VNC Passwort",
                                                   "Get Room...", "Get PC List ...", "Get Drucker Status ...", ""}));
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(ServerLinkProbe::TokenTimer(*link).Enabled());
    // token_minutes 30 times the default minute of 60000 ms gives an interval of 1800000 ms. Other
    // tests shorten the minute through MinuteMs.
    EXPECT_EQ(ServerLinkProbe::TokenTimer(*link).Interval(), 30u * 60000u);
}

TEST_F(KorasimLink, UseAuth2RefusedNamesTheUserAndRetriesWithTheDialog) {
    // UseAuth 2 first tries the client-PC log-on, sending the name alone. The scenario forbids
    // this for lehrer2 with client_login false, so the refusal is forced.
    cfg.UseAuth = 2;
    benutzerName = "lehrer2";
    Start(Scenario());
    Answer("lehrer2", kPass2);
    link->StartLogon();
    ASSERT_TRUE(LogonDone());
    EXPECT_EQ(dialogs.Messages(),
              std::vector<std::string>{"FEHLER!\r\rAuthentifizierung durch Client-PC fehlgeschlagen!\r\"lehrer2\" ist "
                                       "kein Lehrer!"});
    // First AUTH: the user name alone; then key, dialog and a password.
    EXPECT_EQ(Codes(), (std::vector<std::string>{"AUTH", "GKEY", "AUTH", "GCLR", "GKDP", "GVPP", "GRST", "GROO",
                                                 "GDST"}));
    // The first AUTH has exactly BEFEHL and BENUTZER: no PASS and no TOKEN.
    EXPECT_EQ(Request("AUTH", 0)["members"], Json::parse(R"({"BEFEHL":"AUTH","BENUTZER":"lehrer2"})"));
    EXPECT_EQ(Journal("refused", "AUTH").size(), 1u);
    EXPECT_EQ(Request("AUTH", 1)["members"]["BENUTZER"], "lehrer2");
    EXPECT_TRUE(Request("AUTH", 1)["members"].contains("PASS"));
    EXPECT_EQ(login.opened.size(), 1u);
    // The probe shows that the link has marked the second AUTH as a repeat. The "Wiederhole"
    // status line checked below comes with it.
    EXPECT_TRUE(ServerLinkProbe::AuthWiederholung(*link));
    EXPECT_EQ(room.Raumname, "R1");
    EXPECT_NE(std::find(ui.status.begin(), ui.status.end(), "Wiederhole Authentifizierung ..."), ui.status.end());
}

TEST_F(KorasimLink, AWrongPasswordIsRefusedAndAskedAgain) {
    Start(Scenario());
    // Two answers are queued: the wrong password is used by the first dialog, the right one by the
    // second.
    Answer("lehrer1", "falsch");
    Answer("lehrer1", kPass1);
    link->StartLogon();
    ASSERT_TRUE(LogonDone());
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"FEHLER!\r\rAuthentifizierung fehlgeschlagen!"});
    EXPECT_EQ(login.opened.size(), 2u);
    EXPECT_EQ(Journal("refused", "AUTH").size(), 1u);
    // The key is kept: no second GKEY.
    const auto codes = Codes();
    EXPECT_EQ(codes[0], "GKEY");
    // After the refusal the key already fetched is reused, so GKEY appears once, as the first
    // request.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "GKEY"), 1);
}

TEST_F(KorasimLink, CancelInTheDialogEndsTheProgram) {
    Start(Scenario());
    link->StartLogon();  // no answer scripted: cancel
    ASSERT_TRUE(RunUntil([&] { return ui.closed > 0; }));
    // Waiting 300 ms after the close leaves time for any stray request to be journaled. Only the
    // key request may appear.
    RunFor(300);
    EXPECT_EQ(Codes(), std::vector<std::string>{"GKEY"});
    EXPECT_EQ(link->credentials().Benutzer, "");
}

TEST_F(KorasimLink, WithoutServerKeyThePasswordGoesUnscrambled) {
    // With UseServerKey off, the chain starts directly with AUTH and the password goes
    // unscrambled.
    cfg.UseServerKey = false;
    Start(Scenario());
    Answer("lehrer1", kPass1);
    link->StartLogon();
    ASSERT_TRUE(LogonDone());
    const auto codes = Codes();
    EXPECT_EQ(codes[0], "AUTH");
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "GKEY"), 0);
    EXPECT_EQ(Journal("state", "AUTH").size(), 1u) << "the simulator accepted the plain password";
    EXPECT_TRUE(Request("AUTH")["members"].contains("PASS"));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(KorasimLink, AKeyRequestWithoutAnswerLogsOnUnscrambled) {
    Json s = Scenario();
    // Faults in the scenario make the simulator misbehave for one request code. Here it never
    // answers GKEY, so the link's receive time-out ends the key step.
    s["faults"] = Json::parse(R"([{"code": "GKEY", "kind": "no_answer"}])");
    Start(s);
    Answer("lehrer1", kPass1);
    link->StartLogon();
    ASSERT_TRUE(LogonDone());
    EXPECT_TRUE(dialogs.shown.empty()) << "the key time-out shows no message";
    // After the key time-out the link turns off UseServerKey in its credentials. The next status
    // line then reads unscrambled.
    EXPECT_FALSE(link->credentials().UseServerKey);
    EXPECT_EQ(ui.status[0], "Get Key ... (Server: " + cfg.ServerIP + ")");
    EXPECT_EQ(ui.status[1], "Unverschlüsselte Authentifizierung ...");
    EXPECT_EQ(Codes(), (std::vector<std::string>{"GKEY", "AUTH", "GCLR", "GKDP", "GVPP", "GRST", "GROO", "GDST"}));
    EXPECT_EQ(Journal("state", "AUTH").size(), 1u);
    // With no code given, this counts close lines. The single close is of the key connection,
    // ended by the console after its time-out.
    EXPECT_EQ(Journal("close", "").size(), 1u) << "the key connection was closed by the console";
    EXPECT_TRUE(recording.Contains("Timer ReceiveTimeout FINISH after GKEY-Timeout"));
    // Without a key the service password arrives as plain Base64.
    EXPECT_EQ(link->credentials().KDPasswort, kService);
}

TEST_F(KorasimLink, AnAuthTimeOutEnablesTheConfigurationItem) {
    Json s = Scenario();
    // With AUTH never answered, the chain stops after the time-out message. The waiting bound of 8
    // s is well above the 1 s time-out.
    s["faults"] = Json::parse(R"([{"code": "AUTH", "kind": "no_answer"}])");
    Start(s);
    Answer("lehrer1", kPass1);
    link->StartLogon();
    ASSERT_TRUE(RunUntil([&] { return !dialogs.shown.empty(); }, 8000));
    EXPECT_EQ(dialogs.Messages(),
              std::vector<std::string>{"FEHLER, TIMEOUT! (1 s)\r\rAuthentifizierung fehlgeschlagen!\r(Timeout)\r\r(myIP: " +
                                       room.MeineIP + " ,  Server IP: " + cfg.ServerIP + ")"});
    // After the failure the configuration menu item is enabled, and no exchange is left awaited.
    EXPECT_TRUE(ui.menus[ServerMenu::IT_Prog_Konfig]);
    EXPECT_EQ(link->SendeStatus(), "");
    RunFor(300);
    // 300 ms after the failure, the journal still ends at AUTH: the link does not retry on its
    // own.
    EXPECT_EQ(Codes(), (std::vector<std::string>{"GKEY", "AUTH"}));
    EXPECT_EQ(Journal("fault", "AUTH").size(), 1u);
}

TEST_F(KorasimLink, TokenTime0MeansNoRenewal) {
    Json s = Scenario();
    s["token_minutes"] = 0;
    Start(s);
    // A shorter minute lets the 500 ms run cover several of the link's minutes, so a renewal timer
    // that had started would have sent GTOK.
    link->MinuteMs = 100;
    Answer("lehrer1", kPass1);
    link->StartLogon();
    ASSERT_TRUE(LogonDone());
    EXPECT_FALSE(ServerLinkProbe::TokenTimer(*link).Enabled());
    RunFor(500);
    const auto codes = Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "GTOK"), 0);
}

TEST_F(KorasimLink, AShortTokenLifetimeIsRenewedWithGtok) {
    Json s = Scenario();
    s["token_minutes"] = 1;
    // token_valid_ms lets the simulator expire a token after 1.5 s. This is far shorter than the
    // minute the link is told.
    s["token_valid_ms"] = 1500;
    Start(s);
    link->MinuteMs = 400;  // the token is renewed every 400 ms, well before it expires
    Answer("lehrer1", kPass1);
    link->StartLogon();
    ASSERT_TRUE(LogonDone());
    const std::string first = link->credentials().Token;
    ASSERT_FALSE(first.empty());
    // Two GTOK replies show that renewal repeats. The extra 100 ms lets the link take in the last
    // reply before its token is read.
    ASSERT_TRUE(RunUntil([&] { return Journal("reply", "GTOK").size() >= 2; }, 5000));
    RunFor(100);
    // GTOK carries the user and the scrambled password, never the token.
    const Json gtok = Request("GTOK")["members"];
    EXPECT_EQ(gtok["BENUTZER"], "lehrer1");
    EXPECT_TRUE(gtok.contains("PASS"));
    EXPECT_FALSE(gtok.contains("TOKEN"));
    EXPECT_TRUE(Journal("refused", "GTOK").empty());
    EXPECT_NE(link->credentials().Token, first);
    EXPECT_TRUE(ServerLinkProbe::TokenTimer(*link).Enabled());
    // Well after the first token expired, a request with the renewed token passes.
    RunFor(1200);
    // An empty first argument sends INOF as a plain action, with no reply awaited under a
    // SendeStatus.
    link->Sende_Server_Befehl("", JSON_Server(link->credentials(), "INOF", "R1"));
    ASSERT_TRUE(sim->WaitForJournal([](const Json& j) { return j["kind"] == "reply" && j["code"] == "INOF"; }));
    EXPECT_TRUE(Journal("refused", "INOF").empty());
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(KorasimLink, ARenewalWithoutAnswerEndsWithoutTokenAndRequestsStillPass) {
    // The server never answers GTOK; the first token runs out after 1.5 s.
    Json s = Scenario();
    s["token_minutes"] = 1;
    s["token_valid_ms"] = 1500;
    s["faults"] = Json::parse(R"([{"peer":"server","code":"GTOK","kind":"no_answer"}])");
    Start(s);
    link->MinuteMs = 300;
    // With the minute at 300 ms and the retry at 100 ms, both GTOK attempts and the token's 1.5 s
    // expiry fall well inside the 6 s wait.
    link->TokenRetryMs = 100;
    Answer("lehrer1", kPass1);
    link->StartLogon();
    ASSERT_TRUE(LogonDone());
    ASSERT_FALSE(link->credentials().Token.empty());
    // The link clears its token after the retry also goes unanswered. That is the cue that renewal
    // gave up.
    ASSERT_TRUE(RunUntil([&] { return link->credentials().Token.empty(); }, 6000));
    RunFor(1500);  // well after the first token expired
    // Exactly two journaled GTOK requests, the first and one retry, even after a further 1.5 s.
    EXPECT_EQ(Journal("request", "GTOK").size(), 2u) << "one retry, then no further renewal";
    EXPECT_FALSE(ServerLinkProbe::TokenTimer(*link).Enabled());
    // The teacher's next click carries the password and is carried out.
    link->Sende_Server_Befehl("", JSON_Server(link->credentials(), "INOF", "R1"));
    ASSERT_TRUE(sim->WaitForJournal([](const Json& j) { return j["kind"] == "reply" && j["code"] == "INOF"; }));
    EXPECT_TRUE(Journal("refused", "INOF").empty());
    const Json inof = Request("INOF")["members"];
    EXPECT_FALSE(inof.contains("TOKEN"));
    EXPECT_TRUE(inof.contains("PASS"));
    // The simulator's internet-off state line shows that INOF was carried out with the password
    // alone.
    EXPECT_FALSE(sim->JournalLines([](const Json& j) {
                        return j["kind"] == "state" && j["what"] == "internet" && j["value"] == "off";
                    }).empty());
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(KorasimLink, AServerAwayDuringTheLogOnIsAskedAgainUntilItIsBack) {
    // The server goes away while the room list is awaited and comes back on
    // the same port after a further attempt found nobody.
    Json s = Scenario();
    s["faults"] = Json::parse(R"([{"peer":"server","code":"GCLR","kind":"no_answer"}])");
    Start(s);
    // Short retry delays keep the test fast. The log line awaited below reports that attempt 3 is
    // scheduled at 600 ms, the value set as LogonRetryMaxMs.
    link->LogonRetryMs = 300;
    link->LogonRetryMaxMs = 600;
    Answer("lehrer1", kPass1);
    link->StartLogon();
    // The server is stopped only once GCLR has arrived, so the outage falls after AUTH, while the
    // room list is awaited.
    ASSERT_TRUE(sim->WaitForJournal([](const Json& j) { return j["kind"] == "request" && j["code"] == "GCLR"; }));
    const auto port = sim->ServerPort();
    const std::string net = sim->PcNet();
    sim->Stop();
    ASSERT_TRUE(RunUntil([&] { return recording.Contains("Versuch 3 in 600 ms"); }, 10000));
    EXPECT_EQ(link->SendeStatus(), "");
    // The new runner reuses the old port and PC network, so cfg.ServerIP, cfg.Port and
    // room.MeineIP stay valid for the link.
    KorasimRunner::Options back;
    back.scenarioJson = Scenario().dump();
    back.serverPort = port;
    back.pcNet = net;
    sim = std::make_unique<KorasimRunner>(back);
    ASSERT_TRUE(sim->Ready()) << sim->Error();
    // On failure, the lambda appends every recorded log line to the message.
    ASSERT_TRUE(LogonDone(15000)) << [&] {
        std::string tail;
        for (const auto& l : recording.lines) tail += l + "\n";
        return tail;
    }();
    EXPECT_EQ(room.Raumname, "R1");
    EXPECT_TRUE(room.RaumBekannt);
    EXPECT_EQ(room.PCNamen(), (std::vector<std::string>{"r1-pc1", "r1-pc2", "r1-pc3"}));
    // The time-out's message once; the state in the status line meanwhile.
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_NE(dialogs.Messages()[0].find("Classrooms nicht ermittelbar!"), std::string::npos);
    EXPECT_NE(std::find(ui.status.begin(), ui.status.end(), "Keine Antwort vom Server, neue Anmeldung in 1 s ..."),
              ui.status.end());
    // The dialog opened only once: the retries reuse the password already entered.
    EXPECT_EQ(login.opened.size(), 1u);
    // The key is fetched anew from the server that came back; the password
    // scrambled with it is accepted.
    EXPECT_EQ(Codes(), (std::vector<std::string>{"GKEY", "AUTH", "GCLR", "GKDP", "GVPP", "GRST", "GROO", "GDST"}));
    EXPECT_TRUE(link->credentials().UseServerKey);
}

TEST_F(KorasimLink, WithoutPassVomServerTheRoomFollowsTheRoomList) {
    // Without PassVomServer, the chain skips GKDP and the VNC request, and no service password is
    // set.
    cfg.PassVomServer = false;
    Start(Scenario());
    Answer("lehrer1", kPass1);
    link->StartLogon();
    ASSERT_TRUE(LogonDone());
    EXPECT_EQ(Codes(), (std::vector<std::string>{"GKEY", "AUTH", "GCLR", "GRST", "GROO", "GDST"}));
    EXPECT_EQ(link->credentials().KDPasswort, "");
}

TEST_F(KorasimLink, OnlyExactlyRemminaAsksForTheVncText) {
    // The comparison is case-sensitive. Only "remmina" asks GVTP, and "Remmina" still asks GVPP.
    for (const std::string client : {"remmina", "Remmina"}) {
        cfg.VNCClient = client;
        // Each round resets the UI recorder, the switches and the status log, so expectations see
        // only the current round.
        ui = test::RecorderUi();
        test::ResetSwitches(room.switches);
        roomStatus.statuses.clear();
        Start(Scenario());
        Answer("lehrer1", kPass1);
        link->StartLogon();
        ASSERT_TRUE(LogonDone());
        const bool text = client == "remmina";
        // Index 4 is the request after GKEY, AUTH, GCLR and GKDP.
        EXPECT_EQ(CodeAt(4), text ? "GVTP" : "GVPP") << client;
        EXPECT_EQ(link->VNCPasswort(), text ? TauschePaare(kVnc) : "vnc-datei") << client;
        // The old link is destroyed here, before the next Start replaces the simulator it talked
        // to.
        link.reset();
    }
}

TEST_F(KorasimLink, RoomStatusDenyNoAndFiveFields) {
    struct Case {
        const char* room;
        const char* message;
        const char* raumname;
        bool bekannt;
    };
    // A DENY answer leaves the room name empty and shows an error. A NO answer keeps the name but
    // warns that it is not a computer room. R1 takes the normal path.
    const Case cases[] = {
        {"Zu", "FEHLER!\r\rAktueller Raum nicht ermittelbar!", "", false},
        {"Halle", "WARNUNG!\r\rAktueller Raum ist kein Computerraum!", "Halle", false},
        {"R1", "", "R1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        Json s = Scenario();
        s["client_rooms"]["127.0.0.1"] = c.room;
        ui = test::RecorderUi();
        test::ResetSwitches(room.switches);
        roomStatus.statuses.clear();
        dialogs.shown.clear();
        // A stale name is set first, so each case proves the chain overwrites it, even with an
        // empty name for Zu.
        room.Raumname = "alt";
        Start(s);
        Answer("lehrer1", kPass1);
        link->StartLogon();
        ASSERT_TRUE(LogonDone());
        if (*c.message) {
            EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{c.message});
            // For an unknown room the chain ends at GRST, with no PC list and no printer request.
            // The WLAN button stays enabled on its false side.
            EXPECT_EQ(CodeAt(Codes().size() - 1), "GRST") << "no PC list for an unknown room";
            EXPECT_TRUE(test::B(room.switches, ToolFunction::WLAN, false).enabled);
        } else {
            EXPECT_TRUE(dialogs.shown.empty());
            EXPECT_EQ(Request("GROO")["members"]["RAUM"], "R1");
        }
        // GRST never names a room. The simulator finds it from the client address in client_rooms.
        EXPECT_EQ(Request("GRST")["members"].count("RAUM"), 0u) << "the server finds the room itself";
        EXPECT_EQ(room.Raumname, c.raumname);
        EXPECT_EQ(room.RaumBekannt, c.bekannt);
        link.reset();
    }
}

TEST_F(KorasimLink, ResetRoomOnStartAsksForSrstAndTheRoomIsReset) {
    cfg.ResetRoomOnStart = true;
    Json s = Scenario();
    Start(s);
    Answer("lehrer1", kPass1);
    link->StartLogon();
    ASSERT_TRUE(LogonDone());
    // SRST follows GKEY, AUTH, GCLR, GKDP and GVPP, so the reset comes right after the passwords
    // and before the room is read.
    EXPECT_EQ(CodeAt(5), "SRST");
    EXPECT_NE(std::find(ui.status.begin(), ui.status.end(), "Set Room defaults"), ui.status.end());
    EXPECT_EQ(room.Raumname, "R1");
}

TEST_F(KorasimLink, TheLoginPollGivesNewUsersTheRoomsInternetState) {
    Start(Scenario());
    Answer("lehrer1", kPass1);
    link->StartLogon();
    ASSERT_TRUE(LogonDone());
    // What the logins tick does.
    ServerLinkProbe::ReceiveTimer(*link).Start();
    link->Sende_Server_Befehl("GLIN", JSON_Server(link->credentials(), "GLIN", room.Raumname));
    ASSERT_TRUE(sim->WaitForJournal([](const Json& j) { return j["kind"] == "request" && j["code"] == "INON"; }));
    // anna and ben are logged on, and r1-pc3 has no user, so the reply gives two names and one
    // empty entry.
    EXPECT_EQ(room.BenutzerServer(), (std::vector<std::string>{"anna", "ben", ""}));
    const Json inon = Request("INON")["members"];
    // Both users are new, and the internet button is at its initial state, so one INON names both
    // users for room R1.
    EXPECT_EQ(inon["USERLIST"], "anna,ben");
    EXPECT_EQ(inon["RAUM"], "R1");
    ASSERT_TRUE(sim->WaitForJournal([](const Json& j) {
        return j["kind"] == "state" && j["what"] == "internet" && j["target"] == "ben";
    }));
    auto states = sim->JournalLines([](const Json& j) { return j["kind"] == "state" && j["what"] == "internet"; });
    // The simulator applies INON to each user in turn and writes a user-scope state line for each.
    // ben's line is awaited first so that both are counted.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0]["scope"], "user");
    EXPECT_EQ(states[0]["target"], "anna");
    EXPECT_EQ(states[0]["value"], "on");
    EXPECT_EQ(link->SendeStatus(), "");
    // The reply to INON ends as a plain action's reply.
    ASSERT_TRUE(RunUntil([&] { return recording.Contains("Status-Fehler (ohne SendeStatus?)"); }));

    // With the internet blocked, the next new user gets INOF; known users nothing.
    room.switches.Show(ToolFunction::Internet, Side::Red);
    // Clearing ben's entry makes him new again. anna stays known and is left out of the INOF that
    // follows.
    room.SetBenutzerServer(1, "");
    link->Sende_Server_Befehl("GLIN", JSON_Server(link->credentials(), "GLIN", room.Raumname));
    ASSERT_TRUE(sim->WaitForJournal([](const Json& j) { return j["kind"] == "request" && j["code"] == "INOF"; }));
    EXPECT_EQ(Request("INOF")["members"]["USERLIST"], "ben");
    RunFor(200);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(KorasimLink, ASplitReplyAndTwoMergedRepliesAreEachHandled) {
    Json s = Scenario();
    // GROO's reply is split into two parts sent 150 ms apart. GDST's reply is sent twice in one
    // piece.
    s["faults"] = Json::parse(R"([{"code": "GROO", "kind": "split", "parts": 2, "ms": 150},
                                  {"code": "GDST", "kind": "double"}])");
    Start(s);
    Answer("lehrer1", kPass1);
    link->StartLogon();
    ASSERT_TRUE(LogonDone());
    RunFor(200);
    EXPECT_EQ(Journal("fault", "GROO").size(), 1u);
    EXPECT_EQ(Journal("fault", "GDST").size(), 1u);
    // The split PC list arrived whole.
    EXPECT_EQ(room.PCNamen(), (std::vector<std::string>{"r1-pc1", "r1-pc2", "r1-pc3"}));
    // The log line about the incomplete first part shows that the link waited for the rest before
    // parsing.
    EXPECT_TRUE(recording.Contains("LTCP_ServerReceive: Antwort unvollständig"));
    // Of the two printer replies in one piece, the first set the buttons and
    // the second found no exchange awaited.
    EXPECT_TRUE(test::B(room.switches, ToolFunction::Drucker, true).shown);
    // The second printer reply is logged as arriving with no SendeStatus, and neither reply is
    // rejected as invalid data.
    EXPECT_TRUE(recording.Contains(R"(Status-Fehler (ohne SendeStatus?): {"ANTWORT":"REJECT"})"));
    EXPECT_FALSE(recording.Contains("JDATA not valid"));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(KorasimLink, LoginPollTimeOutsShowOnlyTheSecond) {
    Json s = Scenario();
    s["faults"] = Json::parse(R"([{"code": "GLIN", "kind": "no_answer"}])");
    Start(s);
    Answer("lehrer1", kPass1);
    link->StartLogon();
    ASSERT_TRUE(LogonDone());
    std::vector<std::size_t> shown;
    for (int i = 0; i < 3; ++i) {
        // Each round restarts the receive timer, as the login tick does, and waits until GLIN's
        // time-out has ended the exchange.
        ServerLinkProbe::ReceiveTimer(*link).Start();
        link->Sende_Server_Befehl("GLIN", JSON_Server(link->credentials(), "GLIN", room.Raumname));
        ASSERT_TRUE(RunUntil([&] { return link->SendeStatus().empty(); }, 3000));
        shown.push_back(dialogs.Messages().size());
    }
    // After each round the count of messages is 0, 1, 1: the first time-out is silent, the second
    // shows a message, the third adds none. The counter still reaches 3.
    EXPECT_EQ(shown, (std::vector<std::size_t>{0, 1, 1}));
    EXPECT_EQ(dialogs.Messages(),
              std::vector<std::string>{"FEHLER, TIMEOUT! (1 s)\r\rUser-Logins nicht ermittelbar!\r\r(myIP: " +
                                       room.MeineIP + " ,  Server IP: " + cfg.ServerIP + ")"});
    EXPECT_EQ(Journal("fault", "GLIN").size(), 3u);
    EXPECT_EQ(link->LoginTimeoutZaehler(), 3);
}

TEST_F(KorasimLink, AReplyAfterItsTimeOutIsOnlyLogged) {
    Json s = Scenario();
    // A delay of 1600 ms passes the 1000 ms receive time-out, so the time-out message comes first
    // and the reply arrives later.
    s["faults"] = Json::parse(R"([{"code": "GDST", "kind": "delay", "ms": 1600}])");
    Start(s);
    Answer("lehrer1", kPass1);
    link->StartLogon();
    ASSERT_TRUE(RunUntil([&] { return !dialogs.shown.empty(); }, 10000));
    EXPECT_EQ(dialogs.Messages(),
              std::vector<std::string>{"FEHLER, TIMEOUT! (1 s)\r\rDrucker nicht ermittelbar!\r\r(myIP: " +
                                       room.MeineIP + " ,  Server IP: " + cfg.ServerIP + ")"});
    ASSERT_TRUE(RunUntil([&] { return recording.Contains("Status-Fehler (ohne SendeStatus?)"); }, 3000));
    EXPECT_TRUE(recording.Contains(R"(Status-Fehler (ohne SendeStatus?): {"ANTWORT":"REJECT"})"));
    // The late REJECT reply does not move the printer button: its false side stays shown.
    EXPECT_TRUE(test::B(room.switches, ToolFunction::Drucker, false).shown) << "the late reply changes nothing";
}

TEST_F(KorasimLink, TheServiceAndVncPasswordItemsReachTheServer) {
    Start(Scenario());
    Answer("lehrer1", kPass1);
    link->StartLogon();
    ASSERT_TRUE(LogonDone());
    // Dialog answers are used up in order: OK and Yes for the service password item. The VNC item
    // then gets its own OK and the input text.
    dialogs.askAnswers = {DialogButton::Ok, DialogButton::Yes};
    link->IT_KDPassClick();
    ASSERT_TRUE(sim->WaitForJournal([](const Json& j) { return j["kind"] == "reply" && j["code"] == "SKDP"; }));
    EXPECT_TRUE(Journal("refused", "SKDP").empty()) << "KDP5 is the digest of the unscrambled KDPW";
    dialogs.askAnswers = {DialogButton::Ok};
    dialogs.inputAnswers = {std::string("abcdefg")};
    link->IT_VNCPassClick();
    ASSERT_TRUE(sim->WaitForJournal([](const Json& j) { return j["kind"] == "reply" && j["code"] == "SVTP"; }));
    RunFor(100);
    std::vector<std::string> texts;
    for (const auto& d : dialogs.shown) texts.push_back(d.text);
    // Six dialogs in all. Index 2 and index 5 are the closing confirmations of the two items, so
    // each item shows three dialogs.
    EXPECT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[2], "Die beiden Dateien wurden gesendet.\r\rDer neue md5-Hash muss nun ggf. an Clients verteilt werden.");
    EXPECT_EQ(texts[5], "Das kodierte VNC Text-Passwort wurde zum Server übertragen.");
    // Both replies end as plain action replies.
    EXPECT_TRUE(recording.Contains(R"(Status-Fehler (ohne SendeStatus?): {"ANTWORT":"OK"})"));
}

// This fixture only gives the file-log test a suite name of its own.
class FileLog : public KorasimLink {};

TEST_F(FileLog, AFullLogOnLeavesNoSecretInTheLogFile) {
    // The log directory under the test temp directory is cleared and made again, so the file holds
    // only this run's lines.
    const std::string dir = ::testing::TempDir() + "korask-serverlink-log";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // DebugLog gets its own dialogs, so its messages cannot mix with the link's. They must stay
    // empty.
    test::ScriptedDialogs logDialogs;
    DebugLog debugLog(logDialogs);
    debugLog.SetFilePath(dir + "/kora_sk.log");
    debugLog.SetFileEnabled(true);
    // logPort is switched before Start because the link is made there with the log it will use.
    // verbose and remmina make the log fuller and bring the VNC text password into play.
    logPort = &debugLog;
    cfg.verbose = 1;
    cfg.VNCClient = "remmina";
    Start(Scenario());
    // This replaces the handler set in Start before StartLogon, so each secret of the chain also
    // reaches DebugLog.AddSecret.
    link->OnSecret = [&](const std::string& s) {
        secrets.push_back(s);
        debugLog.AddSecret(s);
    };
    Answer("lehrer1", kPass1);
    link->StartLogon();
    ASSERT_TRUE(LogonDone());
    link->Sende_Server_Befehl("GLIN", JSON_Server(link->credentials(), "GLIN", room.Raumname));
    dialogs.askAnswers = {DialogButton::Ok, DialogButton::Yes, DialogButton::Ok};
    dialogs.inputAnswers = {std::string("vnc-neu-123")};
    link->IT_KDPassClick();
    link->IT_VNCPassClick();
    ASSERT_TRUE(sim->WaitForJournal([](const Json& j) { return j["kind"] == "reply" && j["code"] == "SVTP"; }));
    RunFor(200);
    EXPECT_TRUE(logDialogs.shown.empty());

    std::ifstream in(dir + "/kora_sk.log");
    std::stringstream text;
    text << in.rdbuf();
    const std::string file = text.str();
    // These two lines must be present, so the checks below run against a file that really holds
    // the logged exchanges.
    ASSERT_NE(file.find("Receive (GKDP)"), std::string::npos);
    ASSERT_NE(file.find("Sende_Server_Befehl: "), std::string::npos);
    // The token is read after the run, so the last token held is checked along with the reported
    // secrets.
    std::vector<std::string> mustNot = {kPass1, kKey, kService, TauschePaare(kVnc), "vnc-neu-123",
                                        link->credentials().Token};
    for (const auto& s : secrets) mustNot.push_back(s);
    for (const auto& s : mustNot) {
        // An empty entry would be found at position 0 of any text, so each one is asserted
        // non-empty first.
        ASSERT_FALSE(s.empty());
        EXPECT_EQ(file.find(s), std::string::npos) << "secret in the log: " << s;
    }
    // Nothing secret was shown either.
    for (const auto& d : dialogs.shown)
        for (const auto& s : mustNot) EXPECT_EQ(d.text.find(s), std::string::npos);
    // The log directory is removed again at the end.
    std::filesystem::remove_all(dir);
}

}  // namespace
