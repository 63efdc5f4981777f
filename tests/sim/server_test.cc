// SPDX-License-Identifier: GPL-3.0-or-later
// The school server's console service of korasim, spoken to with request
// texts written out by hand.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "tests/sim/sim_fixture.h"

using namespace kora::test;

namespace {

// Fixture for the tests that need a running simulator: each test calls Start first, because
// Connect reads sim_ and sim_ stays empty until then; the runner is dropped with the fixture at
// the end of each test.
class Server : public ::testing::Test {
protected:
    // Serializes the scenario to text for the runner; the default argument builds a fresh
    // BaseScenario on each call, so tests that change a scenario copy it first and pass it in.
    void Start(const Json& scenario = BaseScenario()) {
        sim_ = std::make_unique<KorasimRunner>(scenario.dump());
        ASSERT_TRUE(sim_->Ready()) << sim_->Error();
    }
    // A connection whose source address (what the server takes as the
    // client PC) is from.
    std::unique_ptr<Peer> Connect(const std::string& from = {}) {
        auto p = std::make_unique<Peer>();
        // An empty from leaves the source address to the default, which the base scenario maps to
        // R1 through client_rooms; EXPECT rather than ASSERT, so a failed connect still returns
        // the peer.
        EXPECT_EQ(p->Connect(sim_->ServerAddress(), sim_->ServerPort(), from), 0);
        return p;
    }
    // Owns the simulator process for one test.
    std::unique_ptr<KorasimRunner> sim_;
};

TEST_F(Server, LogOnWithKeyTokenAndMaskedJournal) {
    Start();
    auto s = Connect();
    // Written by hand with spaces around the colon, the layout the server checks as layout_ok for
    // every request further down.
    s->Send(R"({ "BEFEHL" : "GKEY" })");
    auto key = s->Reply();
    ASSERT_TRUE(key);
    EXPECT_EQ((*key)["ANTWORT"], kKey);

    // The console closes and reopens after the key; the key stays known
    // for this client address.
    s = Connect();
    // Scrambled is Base64 of the password XORed byte by byte with the repeating key, so the server
    // can only undo it if it knows the key for this client address.
    const std::string pass = Scrambled(kTeacherPass);
    s->Send(R"({ "BEFEHL" : "AUTH", "BENUTZER" : "lehrer1", "PASS" : ")" + pass + R"(" })");
    auto auth = s->Reply();
    ASSERT_TRUE(auth);
    EXPECT_EQ((*auth)["ANTWORT"], "OK");
    // 30 is the scenario's token_minutes, and LMN7 echoes its lmn7 flag.
    EXPECT_EQ((*auth)["TOKENTIME"], 30);
    EXPECT_EQ((*auth)["LMN7"], true);
    const std::string token = (*auth)["TOKEN"];
    // A token is exactly 32 lowercase hex characters.
    EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{32}")));

    // The scenario has four rooms, but only R1 and R2 are listed; Halle and Zu never appear here.
    EXPECT_EQ(s->Answer(Req({{"BEFEHL", "GCLR"}})), "R1,R2");
    // Fields are room, internet, intranet, urlfilter and reset minutes: R1 in the scenario has
    // internet on, intranet off, urlfilter on and reset_minutes 30, giving "R1,on,off,on,30".
    EXPECT_EQ(s->Answer(Req({{"BEFEHL", "GRST"}, {"BENUTZER", "lehrer1"}, {"TOKEN", token}})), "R1,on,off,on,30");
    // XOR with the same key is its own inverse, so Unbase64 then Xor turns the scrambled answer
    // back into the plain service password.
    EXPECT_EQ(Xor(Unbase64(s->Answer(Req({{"BEFEHL", "GKDP"}, {"BENUTZER", "lehrer1"}, {"TOKEN", token}}))), kKey),
              kServicePass);
    // GVTP hands out the pair-swapped text; GVPP the password file's bytes.
    EXPECT_EQ(Xor(Unbase64(s->Answer(Req({{"BEFEHL", "GVTP"}, {"BENUTZER", "lehrer1"}, {"TOKEN", token}}))), kKey),
              PairsSwapped(kVncPass));
    // Unlike GVTP, GVPP yields kVncPass itself once unscrambled.
    EXPECT_EQ(Xor(Unbase64(s->Answer(Req({{"BEFEHL", "GVPP"}, {"BENUTZER", "lehrer1"}, {"TOKEN", token}}))), kKey),
              kVncPass);

    // Seven server requests in total, across both connections: GKEY, AUTH, GCLR, GRST, GKDP, GVTP
    // and GVPP, so index 1 is the AUTH.
    auto requests = sim_->JournalLines(Line({{"kind", "request"}, {"peer", "server"}}));
    ASSERT_EQ(requests.size(), 7u);
    // The journal keeps every member of the request but writes PASS as "***".
    EXPECT_EQ(requests[1]["members"], Json::parse(R"({"BEFEHL":"AUTH","BENUTZER":"lehrer1","PASS":"***"})"));
    for (const auto& r : requests) EXPECT_TRUE(r["layout_ok"].get<bool>()) << r.dump();
    // Joins every journal line into one text so that each secret can be searched for as a plain
    // substring.
    const std::string journal = [&] {
        std::string all;
        for (const auto& j : sim_->JournalLines()) all += j.dump() + "\n";
        return all;
    }();
    // Covers the key, the teacher password plain and scrambled, the token and the service password
    // plain and scrambled.
    for (const std::string& secret : {std::string(kKey), std::string(kTeacherPass), pass, token,
                                     std::string(kServicePass), Scrambled(kServicePass)})
        EXPECT_EQ(journal.find(secret), std::string::npos) << "secret in the journal: " << secret;
}

TEST_F(Server, CredentialChecks) {
    Start();
    struct Case {
        const char* name;
        bool fetchKey;  // this client address fetched the key first
        std::vector<std::pair<std::string, std::string>> credentials;
        const char* answer;
        const char* reason;  // of the journal's refusal, or empty
    };
    // b64 is the unkeyed form and scr the key-scrambled form of the same teacher password.
    const std::string b64 = Base64(kTeacherPass), scr = Scrambled(kTeacherPass);
    // Read together, the cases show that an address that fetched the key must send the scrambled
    // form, while one that did not may send plain Base64 or plain text but not the scrambled form;
    // a name alone works only for lehrer1, because lehrer2 has client_login false.
    const Case cases[] = {
        {"scrambled with the key", true, {{"BENUTZER", "lehrer1"}, {"PASS", scr}}, "OK", ""},
        {"plain Base64 after fetching the key", true, {{"BENUTZER", "lehrer1"}, {"PASS", b64}}, "DENY", "Passwort falsch"},
        {"plain Base64 without a key", false, {{"BENUTZER", "lehrer1"}, {"PASS", b64}}, "OK", ""},
        {"plain password without a key", false, {{"BENUTZER", "lehrer1"}, {"PASS", kTeacherPass}}, "OK", ""},
        {"scrambled without having the key", false, {{"BENUTZER", "lehrer1"}, {"PASS", scr}}, "DENY", "Passwort falsch"},
        {"wrong password", true, {{"BENUTZER", "lehrer1"}, {"PASS", Scrambled("falsch")}}, "DENY", "Passwort falsch"},
        {"empty password", true, {{"BENUTZER", "lehrer1"}, {"PASS", ""}}, "DENY", "Passwort fehlt"},
        {"no teacher account", false, {{"BENUTZER", "anna"}, {"PASS", Base64("x")}}, "DENY", "kein Lehrerkonto"},
        {"name alone (by the client PC)", false, {{"BENUTZER", "lehrer1"}}, "OK", ""},
        {"name alone, not allowed for the account", false, {{"BENUTZER", "lehrer2"}}, "DENY",
         "Anmeldung ohne Passwort nicht erlaubt"},
        {"name alone, a pupil", false, {{"BENUTZER", "anna"}}, "DENY", "kein Lehrerkonto"},
        {"no name", false, {}, "DENY", "BENUTZER fehlt"},
        {"unknown token", false, {{"BENUTZER", "lehrer1"}, {"TOKEN", "0123"}}, "DENY", "unbekanntes Token"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case from its own client address, so that the key state is its own.
        const std::string from = "127.0.0." + std::to_string(100 + n++);
        auto s = Connect(from);
        if (c.fetchKey) {
            ASSERT_EQ(s->Answer(Req({{"BEFEHL", "GKEY"}})), kKey);
        }
        // Built by hand in the console's spacing; Json(...).dump() quotes and escapes each name
        // and value.
        std::string text = "{ \"BEFEHL\" : \"AUTH\"";
        for (const auto& [k, v] : c.credentials) text += ", " + Json(k).dump() + " : " + Json(v).dump();
        text += " }";
        EXPECT_EQ(s->Answer(text), c.answer);
        // Refusals are filtered by this case's source address, so earlier cases cannot add to the
        // count.
        auto refusals = sim_->JournalLines(Line({{"kind", "refused"}, {"from", from}}));
        // An empty reason string means the case expects no refusal line at all.
        if (*c.reason) {
            ASSERT_EQ(refusals.size(), 1u);
            EXPECT_EQ(refusals[0]["reason"], c.reason);
        } else {
            EXPECT_TRUE(refusals.empty());
        }
    }
}

TEST_F(Server, TokensExpireAndRenewWithThePassword) {
    Json scenario = BaseScenario();
    // Cuts token life to 400 ms, so the test can wait past it with the sleep below.
    scenario["token_valid_ms"] = 400;
    Start(scenario);
    auto s = Connect();
    // Logon fetches the key on this connection and then sends AUTH with the scrambled password.
    const std::string token = Logon(*s);
    ASSERT_FALSE(token.empty());
    auto gdst = [&](const std::string& user, const std::string& t) {
        return s->Answer(Req({{"BEFEHL", "GDST"}, {"RAUM", "R1"}, {"BENUTZER", user}, {"TOKEN", t}}));
    };
    EXPECT_EQ(gdst("lehrer1", token), "ACCEPT");
    // The same token presented with another BENUTZER gets an empty answer.
    EXPECT_EQ(gdst("lehrer2", token), "") << "a token is bound to its user";

    // GTOK carries name and password, never the token.
    EXPECT_EQ(s->Answer(Req({{"BEFEHL", "GTOK"}, {"BENUTZER", "lehrer1"}, {"TOKEN", token}})), "");
    // Renewal needs the password; the answer is a new token, different from the first.
    const std::string renewed =
        s->Answer(Req({{"BEFEHL", "GTOK"}, {"BENUTZER", "lehrer1"}, {"PASS", Scrambled(kTeacherPass)}}));
    EXPECT_TRUE(std::regex_match(renewed, std::regex("[0-9a-f]{32}")));
    EXPECT_NE(renewed, token);
    EXPECT_EQ(gdst("lehrer1", renewed), "ACCEPT");

    // 600 ms is past the 400 ms lifetime of both tokens, since the renewed one was issued only
    // moments after the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(gdst("lehrer1", token), "");
    EXPECT_EQ(gdst("lehrer1", renewed), "");
    // An expired token on a switching code is refused, and the check below proves no internet
    // state line was written.
    EXPECT_EQ(s->Answer(Req({{"BEFEHL", "INOF"}, {"RAUM", "R1"}, {"BENUTZER", "lehrer1"}, {"TOKEN", token}})), "DENY");
    auto refusals = sim_->JournalLines(Line({{"kind", "refused"}, {"reason", "Token abgelaufen"}}));
    // Three: the two GDST calls and the INOF just above.
    EXPECT_EQ(refusals.size(), 3u);
    EXPECT_TRUE(sim_->JournalLines(Line({{"kind", "state"}, {"what", "internet"}})).empty());
    // The password still works after the token expired.
    EXPECT_EQ(s->Answer(Req({{"BEFEHL", "GDST"}, {"RAUM", "R1"}, {"BENUTZER", "lehrer1"},
                             {"PASS", Scrambled(kTeacherPass)}})),
              "ACCEPT");
}

TEST_F(Server, RoomStatusByNameByClientAddressAndRefusals) {
    Start();
    // Addresses are handed out by the runner, so they are looked up rather than written in.
    const std::string teacherPc = sim_->PcIp("r1-lehrer"), pupilPc = sim_->PcIp("r2-pc1");
    struct Case {
        std::string from, raum, answer, raumReply;
    };
    // An empty raum makes the server use the client address; R2 has no switch values in the
    // scenario and reports on,on,off with reset 0; Halle answers NO and echoes the room; Zu and
    // unknown rooms or addresses give DENY.
    const Case cases[] = {
        {"", "R2", "R2,on,on,off,0", ""},
        {"", "", "R1,on,off,on,30", ""},      // 127.0.0.1 is mapped to R1
        {teacherPc, "", "R1,on,off,on,30", ""},  // a PC address gives its room
        {pupilPc, "", "R2,on,on,off,0", ""},
        {"127.0.0.99", "", "DENY", ""},       // unknown client address
        {"", "Nirgendwo", "DENY", ""},
        {"", "Zu", "DENY", ""},
        {"", "Halle", "NO", "Halle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from + "/" + c.raum);
        auto s = Connect(c.from);
        s->Send(Req({{"BEFEHL", "GRST"}, {"RAUM", c.raum}, {"BENUTZER", "lehrer1"}}));
        auto reply = s->Reply();
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["ANTWORT"], c.answer);
        // value() gives "" when the reply has no RAUM, which is the expected case except for
        // Halle.
        EXPECT_EQ(reply->value("RAUM", ""), c.raumReply);
    }
}

// One request after the other, with the answer and the state lines each
// must produce. Credentials: lehrer1 by name (the client-PC form).
TEST_F(Server, EveryCodeAnswersAndChangesState) {
    Json scenario = BaseScenario();
    // A long reboot keeps r1-pc3 from coming back during the steps, where its extra power-on line
    // would break the exact per-step count asserted in the loop.
    scenario["reboot_ms"] = 1500;
    Start(scenario);
    const std::string pc1 = sim_->PcIp("r1-pc1"), pc2 = sim_->PcIp("r1-pc2"), pc3 = sim_->PcIp("r1-pc3"),
                      pc4 = sim_->PcIp("r1-pc4"), own = sim_->PcIp("r1-lehrer");
    // GROO lists one record per PC as name,ip,mac separated by spaces; r1-pc1's MAC is fixed in
    // the scenario, the others come from the runner's PC list in scenario order.
    const std::string r1Pcs = "r1-pc1," + pc1 + ",00:11:22:33:44:01 r1-pc2," + pc2 + "," +
                              sim_->Pcs()[1].mac + " r1-pc3," + pc3 + "," + sim_->Pcs()[2].mac + " r1-pc4," + pc4 +
                              "," + sim_->Pcs()[3].mac + " r1-lehrer," + own + "," + sim_->Pcs()[4].mac;
    using M = std::vector<std::pair<std::string, std::string>>;
    struct Step {
        M members;
        std::string answer;  // "*": any
        std::vector<Json> states;  // journal state lines this step writes, in order
    };
    // Builds the part of an expected state line that is compared; the code member is checked
    // separately against BEFEHL.
    auto st = [](const char* what, const char* scope, std::string target, const char* value) {
        return Json{{"what", what}, {"scope", scope}, {"target", target}, {"value", value}};
    };
    const std::string kdNew = "NeuesDienstPw123";
    // The steps depend on each other in order: INOF, IRON and UFOF turn the later GRST into
    // "R1,off,on,off,30" until SRST restores the scenario values; DROF makes GDST answer REJECT;
    // POPC leaves r1-pc1 off, so RWOL powers on only r1-pc1 and r1-pc4 while r1-pc3 is still
    // rebooting; SPWD with a USERLIST sets only members of the class (xaver is skipped); an SKDP
    // digest not matching KDPW gives FEHLER.
    const Step steps[] = {
        {{{"BEFEHL", "GROO"}, {"RAUM", "R1"}}, r1Pcs, {}},
        {{{"BEFEHL", "GROO"}, {"RAUM", "Nirgendwo"}}, "", {}},
        {{{"BEFEHL", "GLIN"}, {"RAUM", "R1"}}, "r1-pc1,anna r1-pc2,ben r1-pc3,- r1-pc4,- r1-lehrer,lehrer1", {}},
        {{{"BEFEHL", "GDST"}, {"RAUM", "R1"}}, "ACCEPT", {}},
        {{{"BEFEHL", "GDST"}, {"RAUM", "R2"}}, "KEINE", {}},
        {{{"BEFEHL", "GIPS"}, {"RAUM", "R2"}}, sim_->PcIp("r2-pc1"), {}},
        {{{"BEFEHL", "GDRU"}, {"RAUM", "R1"}}, "r1-drucker", {}},
        {{{"BEFEHL", "GDRU"}, {"RAUM", "R2"}}, "KEINE", {}},
        {{{"BEFEHL", "GGRP"}, {"RAUM", "R1"}}, "7a,p_robotik_ag,teachers,p_wifi", {}},
        {{{"BEFEHL", "GGRP"}}, "7a,p_robotik_ag,teachers,p_wifi", {}},
        {{{"BEFEHL", "GKLI"}, {"RAUM", "7a"}}, "anna,ben,carla", {}},
        {{{"BEFEHL", "GKLI"}, {"RAUM", "gibtsnicht"}}, "", {}},
        // Lock switches: room form with a second room, user, IP and own-PC forms.
        {{{"BEFEHL", "INOF"}, {"RAUM", "R1"}, {"RAUM2", "R2"}}, "OK",
         {st("internet", "room", "R1", "off"), st("internet", "room", "R2", "off")}},
        {{{"BEFEHL", "INON"}, {"USERLIST", "anna,ben"}, {"RAUM", "R1"}}, "OK",
         {st("internet", "user", "anna", "on"), st("internet", "user", "ben", "on")}},
        {{{"BEFEHL", "INON"}, {"USERLIST", ""}, {"RAUM", "R1"}}, "OK", {}},
        {{{"BEFEHL", "INOF"}, {"RAUM", pc1 + "," + pc3}}, "OK",
         {st("internet", "pc", "r1-pc1", "off"), st("internet", "pc", "r1-pc3", "off")}},
        {{{"BEFEHL", "INON"}, {"RAUM", own}}, "OK", {st("internet", "pc", "r1-lehrer", "on")}},
        {{{"BEFEHL", "IRON"}, {"RAUM", "R1"}}, "OK", {st("intranet", "room", "R1", "on")}},
        {{{"BEFEHL", "IROF"}, {"USERLIST", "carla"}, {"RAUM", "R2"}}, "OK", {st("intranet", "user", "carla", "off")}},
        {{{"BEFEHL", "UFOF"}, {"RAUM", "R1"}}, "OK", {st("urlfilter", "room", "R1", "off")}},
        {{{"BEFEHL", "UFON"}, {"RAUM", own}}, "OK", {st("urlfilter", "pc", "r1-lehrer", "on")}},
        {{{"BEFEHL", "DROF"}, {"RAUM", "R1"}}, "OK", {st("printers", "room", "R1", "off")}},
        {{{"BEFEHL", "GDST"}, {"RAUM", "R1"}}, "REJECT", {}},
        {{{"BEFEHL", "DRON"}, {"USERLIST", "anna"}, {"RAUM", "R1"}}, "OK", {st("printers", "user", "anna", "on")}},
        {{{"BEFEHL", "DRON"}, {"RAUM", "R2"}}, "FEHLER", {}},
        {{{"BEFEHL", "INON"}, {"RAUM", "Nirgendwo"}}, "FEHLER", {}},
        {{{"BEFEHL", "GRST"}, {"RAUM", "R1"}}, "R1,off,on,off,30", {}},
        {{{"BEFEHL", "SRST"}, {"RAUM", "R1"}}, "R1,on,off,on,30", {st("room_reset", "room", "R1", "on,off,on,ACCEPT")}},
        {{{"BEFEHL", "GDST"}, {"RAUM", "R1"}}, "ACCEPT", {}},
        // PC actions through the server (RAUM = IP list).
        {{{"BEFEHL", "SLPU"}, {"RAUM", pc1}}, "OK", {st("lock", "pc", "r1-pc1", "clock")}},
        {{{"BEFEHL", "SLPC"}, {"RAUM", pc1 + "," + pc3}}, "OK",
         {st("lock", "pc", "r1-pc1", "lock"), st("lock", "pc", "r1-pc3", "lock")}},
        {{{"BEFEHL", "SUPC"}, {"RAUM", pc1}}, "OK", {st("lock", "pc", "r1-pc1", "none")}},
        {{{"BEFEHL", "NAPC"}, {"RAUM", pc1 + "," + pc2}, {"TEXT", Base64("Pause um 10 Uhr")}}, "OK",
         {st("message", "pc", "r1-pc1", "Pause um 10 Uhr"), st("message", "pc", "r1-pc2", "Pause um 10 Uhr")}},
        {{{"BEFEHL", "EXPC"}, {"RAUM", pc3}, {"TEXT", Base64("www.example.org")}}, "OK",
         {st("command", "pc", "r1-pc3", "www.example.org")}},
        {{{"BEFEHL", "LOPC"}, {"RAUM", pc2}}, "OK", {st("login", "pc", "r1-pc2", "")}},
        {{{"BEFEHL", "REPC"}, {"RAUM", pc3}}, "OK", {st("power", "pc", "r1-pc3", "rebooting")}},
        {{{"BEFEHL", "POPC"}, {"RAUM", pc1}}, "OK", {st("power", "pc", "r1-pc1", "off")}},
        {{{"BEFEHL", "SLPC"}, {"RAUM", "127.255.255.254"}}, "FEHLER", {}},
        {{{"BEFEHL", "GLIN"}, {"RAUM", "R1"}}, "r1-pc1,- r1-pc2,- r1-pc3,- r1-pc4,- r1-lehrer,lehrer1", {}},
        {{{"BEFEHL", "RWOL"}, {"RAUM", "R1"}, {"TEXT", "*"}}, "OK",
         {st("power", "pc", "r1-pc1", "on"), st("power", "pc", "r1-pc4", "on")}},
        // Files: the room's logged-in pupils, or the users named.
        {{{"BEFEHL", "AARA"}, {"RAUM", "R2"}}, "OK", {st("files", "user", "carla", "distributed")}},
        {{{"BEFEHL", "EARC"}, {"USERLIST", "anna,ben"}, {"RAUM", "R1"}}, "OK",
         {st("files", "user", "anna", "collected_deleted"), st("files", "user", "ben", "collected_deleted")}},
        {{{"BEFEHL", "EARA"}, {"USERLIST", "carla"}, {"RAUM", "R2"}}, "OK",
         {st("files", "user", "carla", "collected_kept")}},
        // WLAN per group.
        {{{"BEFEHL", "WLON"}, {"RAUM", "p_robotik_ag"}}, "OK", {st("wlan", "group", "p_robotik_ag", "on")}},
        {{{"BEFEHL", "WLOF"}, {"RAUM", "p_robotik_ag"}}, "OK", {st("wlan", "group", "p_robotik_ag", "off")}},
        {{{"BEFEHL", "WLON"}, {"RAUM", "gibtsnicht"}}, "FEHLER", {}},
        // Pupil passwords: the whole class, or the users named.
        {{{"BEFEHL", "SPWD"}, {"RAUM", "7a"}, {"NEWPASS", "Neu-Pw-77"}}, "OK",
         {st("password", "user", "anna", "set"), st("password", "user", "ben", "set"),
          st("password", "user", "carla", "set")}},
        {{{"BEFEHL", "SPWD"}, {"RAUM", "7a"}, {"USERLIST", "ben,xaver"}, {"NEWPASS", "Neu-Pw-77"}}, "OK",
         {st("password", "user", "ben", "set")}},
        {{{"BEFEHL", "SPWD"}, {"RAUM", "7a"}, {"NEWPASS", ""}}, "FEHLER", {}},
        // Service and VNC passwords (this client fetched no key: plain Base64).
        {{{"BEFEHL", "SKDP"}, {"KDPW", Base64(kdNew)}, {"KDP5", Md5(kdNew)}}, "OK",
         {st("service_password", "server", "", "set")}},
        {{{"BEFEHL", "GKDP"}}, Base64(kdNew), {}},
        {{{"BEFEHL", "SKDP"}, {"KDPW", Base64("anders")}, {"KDP5", Md5(kdNew)}}, "FEHLER", {}},
        {{{"BEFEHL", "SVTP"}, {"VNCTextPW", Base64(PairsSwapped("neuVNC9"))}}, "OK",
         {st("vnc_password", "server", "", "set")}},
        {{{"BEFEHL", "GVTP"}}, Base64(PairsSwapped("neuVNC9")), {}},
        {{{"BEFEHL", "GDAT"}}, "*", {}},
        {{{"BEFEHL", "XXXX"}}, "FEHLER", {}},
    };
    // One connection serves all steps and never fetches the key, so password values travel as
    // plain Base64.
    auto s = Connect();
    // Counts the state lines already written before the first step, so each step looks only at its
    // own new lines.
    std::size_t seen = sim_->JournalLines(Line({{"kind", "state"}})).size();
    for (const auto& step : steps) {
        M members = step.members;
        // BENUTZER is appended last, so members[0] stays BEFEHL for the code check below.
        members.push_back({"BENUTZER", "lehrer1"});
        std::string text = "{";
        // Produces the console layout, e.g. { "BEFEHL" : "GROO", "RAUM" : "R1", "BENUTZER" :
        // "lehrer1" }.
        for (std::size_t i = 0; i < members.size(); ++i)
            text += (i ? ", " : " ") + Json(members[i].first).dump() + " : " + Json(members[i].second).dump();
        text += " }";
        SCOPED_TRACE(text);
        std::string answer = s->Answer(text);
        // "*" is used only for GDAT, whose answer changes from run to run.
        if (step.answer != "*") {
            EXPECT_EQ(answer, step.answer);
        }
        auto states = sim_->JournalLines(Line({{"kind", "state"}}));
        // ASSERT, because after a wrong count every later step would compare against the wrong
        // lines.
        ASSERT_EQ(states.size() - seen, step.states.size());
        for (std::size_t i = 0; i < step.states.size(); ++i) {
            const Json& got = states[seen + i];
            // Each state line records the code that caused it.
            EXPECT_EQ(got["code"], members[0].second);
            // Only the members listed in the step are compared; other members of the line are
            // ignored.
            for (const auto& [k, v] : step.states[i].items()) EXPECT_EQ(got[k], v) << got.dump();
        }
        // Moves past this step's lines even when it wrote none.
        seen = states.size();
    }
    // A rebooting PC comes back by itself.
    EXPECT_TRUE(sim_->WaitForJournal(Line({{"kind", "state"}, {"what", "power"}, {"target", "r1-pc3"}, {"value", "on"}})));
    // The new pupil passwords are not in the journal.
    for (const auto& j : sim_->JournalLines())
        EXPECT_EQ(j.dump().find("Neu-Pw-77"), std::string::npos) << j.dump();

    // DISC ends the connection without a reply.
    s->Send(Req({{"BEFEHL", "DISC"}, {"BENUTZER", "lehrer1"}}));
    // DISC gets no reply; the check is that the server closes the connection.
    EXPECT_TRUE(s->ClosedByPeer(3000));
}

TEST_F(Server, PasswordValuesScrambledForAClientWithTheKey) {
    Start();
    auto s = Connect();
    // The key was fetched on this connection, so from here on the server expects and returns
    // password values in the scrambled form.
    const std::string token = Logon(*s);
    ASSERT_FALSE(token.empty());
    const std::string kdNew = "Dienst-Neu-55";
    EXPECT_EQ(s->Answer(Req({{"BEFEHL", "SKDP"}, {"KDPW", Scrambled(kdNew)}, {"KDP5", Md5(kdNew)},
                             {"BENUTZER", "lehrer1"}, {"TOKEN", token}})),
              "OK");
    // The stored service password comes back scrambled with the key, not as plain Base64.
    EXPECT_EQ(s->Answer(Req({{"BEFEHL", "GKDP"}, {"BENUTZER", "lehrer1"}, {"TOKEN", token}})), Scrambled(kdNew));
    EXPECT_EQ(s->Answer(Req({{"BEFEHL", "SVTP"}, {"VNCTextPW", Scrambled(PairsSwapped("geheim7"))},
                             {"BENUTZER", "lehrer1"}, {"TOKEN", token}})),
              "OK");
    EXPECT_EQ(s->Answer(Req({{"BEFEHL", "GVTP"}, {"BENUTZER", "lehrer1"}, {"TOKEN", token}})),
              Scrambled(PairsSwapped("geheim7")));
    // A digest that does not belong to the password is refused.
    EXPECT_EQ(s->Answer(Req({{"BEFEHL", "SKDP"}, {"KDPW", Scrambled("x1")}, {"KDP5", Md5("x2")},
                             {"BENUTZER", "lehrer1"}, {"TOKEN", token}})),
              "FEHLER");
}

TEST_F(Server, RequestsAreFramedWithoutDelimiterAndBadInputIsSurvived) {
    Start();
    auto s = Connect();
    // Two requests in one write, then one in two writes.
    s->Send(Req({{"BEFEHL", "GCLR"}}) + Req({{"BEFEHL", "GCLR"}}));
    // Replies are compact JSON with no separator: each is 19 bytes, so 38 bytes carry exactly both
    // answers back to back.
    EXPECT_EQ(s->ReadBytes(2 * std::string(R"({"ANTWORT":"R1,R2"})").size(), 3000),
              R"({"ANTWORT":"R1,R2"}{"ANTWORT":"R1,R2"})");
    // The server has to keep the unfinished object and join it with the next write before parsing.
    s->Send(R"({ "BEFEHL" : )");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    s->Send(R"("GCLR" })");
    EXPECT_EQ(s->Reply()->value("ANTWORT", ""), "R1,R2");

    // Not JSON, not an object of strings, no BEFEHL: journaled, no reply.
    for (const std::string& bad : {std::string("hallo"), std::string(R"({ "BEFEHL" : 5 })"),
                                  std::string(R"({ "RAUM" : "R1" })"), std::string(R"({ "BEFEHL" : "GCLR", })")})
        s->Send(bad);
    // If any bad text had been answered, that answer would arrive before this one, so getting
    // "R1,R2" here shows they got no reply.
    s->Send(Req({{"BEFEHL", "GCLR"}}));
    EXPECT_EQ(s->Reply()->value("ANTWORT", ""), "R1,R2");
    // One invalid line for each bad text; the one with a trailing comma fails as JSON.
    EXPECT_EQ(sim_->JournalLines(Line({{"kind", "invalid"}})).size(), 4u);

    // Another layout than the console's is served but marked.
    s->Send(R"({"BEFEHL":"GCLR"})");
    // The compact layout is still answered normally.
    EXPECT_EQ(s->Reply()->value("ANTWORT", ""), "R1,R2");
    // The newest request line is the compact GCLR just sent.
    auto last = sim_->JournalLines(Line({{"kind", "request"}})).back();
    EXPECT_FALSE(last["layout_ok"].get<bool>());

    // Credentials in GKEY are noted.
    s->Send(Req({{"BEFEHL", "GKEY"}, {"BENUTZER", "lehrer1"}}));
    // The reply is read and dropped so later reads stay in step with the requests.
    s->Reply();
    EXPECT_EQ(sim_->JournalLines(Line({{"kind", "warning"}, {"code", "GKEY"}})).size(), 1u);

    // A request that never ends is cut off.
    s->Send("{ \"BEFEHL\" : \"" + std::string(70000, 'x'));
    // An unterminated request of 70000 bytes makes the server drop the connection instead of
    // waiting for more.
    EXPECT_TRUE(s->ClosedByPeer(3000));
    // A fresh connection still gets answers after the cut.
    auto fresh = Connect();
    EXPECT_EQ(fresh->Answer(Req({{"BEFEHL", "GCLR"}})), "R1,R2");
}

TEST(Korasim, DefaultScenarioServesTheDemoRoom) {
    // Starts from the scenario file shipped with the simulator instead of BaseScenario.
    KorasimRunner sim(KorasimRunner::File("sim/scenarios/default.json"));
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    EXPECT_EQ(sim.PcIps("R101", false).size(), 12u);
    // Connects with the default source address.
    Peer s(sim.ServerAddress(), sim.ServerPort());
    EXPECT_EQ(s.Answer(Req({{"BEFEHL", "GCLR"}})), "R101,R102");
    // No RAUM, so the room comes from the client address, here R101.
    EXPECT_EQ(s.Answer(Req({{"BEFEHL", "GRST"}, {"BENUTZER", "lehrer1"}})), "R101,on,on,off,45");
    const std::string groups = s.Answer(Req({{"BEFEHL", "GGRP"}, {"BENUTZER", "lehrer1"}}));
    for (const char* g : {"teachers", "p_wifi", "p_robotik_ag"})
        EXPECT_NE(groups.find(g), std::string::npos) << groups;
    // The teacher PC is one of the room's records.
    EXPECT_NE(s.Answer(Req({{"BEFEHL", "GROO"}, {"RAUM", "R101"}, {"BENUTZER", "lehrer1"}}))
                  .find("r101-lehrer," + sim.PcIp("r101-lehrer")),
              std::string::npos);
    // After a clean stop, the journal's last line is of kind stop.
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_EQ(sim.JournalLines().back()["kind"], "stop");
}

}  // namespace
