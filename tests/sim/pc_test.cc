// SPDX-License-Identifier: GPL-3.0-or-later
// The pupil-PC services of korasim: one per PC on its own loopback address,
// one request per connection, each ending with a carriage return.
#include <gtest/gtest.h>

#include "tests/sim/sim_fixture.h"

using namespace kora::test;

namespace {

// Each test starts its own simulator. Every helper opens a new connection per request, and when
// pass_ is non-empty it is added as "PASS" to every request Text builds.
class Pc : public ::testing::Test {
protected:
    void Start(const Json& scenario = BaseScenario()) {
        sim_ = std::make_unique<KorasimRunner>(scenario.dump());
        ASSERT_TRUE(sim_->Ready()) << sim_->Error();
    }
    // Builds a request in the console's layout, ending with a carriage return; the optional member
    // is only added when its name is non-empty. Example: Text("SHOT", "SCREENSIZE", "800x600")
    // gives { "BEFEHL" : "SHOT", "SCREENSIZE" : "800x600" }\r.
    std::string Text(const std::string& code, const std::string& name = {}, const std::string& value = {}) {
        std::vector<std::pair<std::string, std::string>> m = {{"BEFEHL", code}};
        if (!name.empty()) m.push_back({name, value});
        if (!pass_.empty()) m.push_back({"PASS", pass_});
        std::string text = "{";
        for (std::size_t i = 0; i < m.size(); ++i)
            text += (i ? ", " : " ") + Json(m[i].first).dump() + " : " + Json(m[i].second).dump();
        return text + " }\r";
    }
    std::unique_ptr<Peer> Open(const std::string& pc) {
        auto p = std::make_unique<Peer>();
        EXPECT_EQ(p->Connect(sim_->PcIp(pc), sim_->PcPort()), 0) << pc;
        return p;
    }
    // nullopt when no complete JSON object arrives within Reply's default 3 s.
    std::optional<Json> Info(const std::string& pc) {
        auto p = Open(pc);
        p->Send(Text("GINF"));
        return p->Reply();
    }
    // A command: written, and the connection closed at once, as the console does.
    void Command(const std::string& pc, const std::string& code, const std::string& text = {}) {
        auto p = Open(pc);
        // The Peer is destroyed on return, which closes the connection without reading anything.
        p->Send(Text(code, text.empty() ? "" : "TEXT", text));
    }
    struct Shot {
        Json header;
        std::string jpeg;
    };
    // GSCR or SHOT, then STARTE, the bytes, ENDE.
    std::optional<Shot> Screenshot(const std::string& pc, const std::string& code, const std::string& size = {}) {
        auto p = Open(pc);
        p->Send(Text(code, size.empty() ? "" : "SCREENSIZE", size));
        auto header = p->Reply();
        if (!header) return std::nullopt;
        Shot s{*header, {}};
        // A header without a numeric "DATEI" makes get throw here.
        std::size_t n = (*header)["DATEI"].get<std::size_t>();
        if (n > 0) {
            p->Send(Text("STARTE"));
            s.jpeg = p->ReadBytes(n, 5000);
            p->Send(Text("ENDE"));
            EXPECT_TRUE(p->ClosedByPeer(3000)) << "the PC ends the transfer after ENDE";
        }
        return s;
    }
    // Waits for the journal to record a state change of this kind on this PC; without one it
    // returns null JSON, so indexing it gives null and the test's comparison fails instead of
    // throwing.
    Json StateOf(const std::string& pc, const std::string& what) {
        auto line = sim_->WaitForJournal(Line({{"kind", "state"}, {"target", pc}, {"what", what}}));
        return line ? *line : Json();
    }

    std::unique_ptr<KorasimRunner> sim_;
    // Left empty outside the password test, so requests carry no PASS.
    std::string pass_;
};

TEST_F(Pc, InfoRepliesCarryUserRegistrationAndDisplay) {
    Start();
    struct Case {
        const char* pc;
        const char* user;
        const char* reg;
    };
    // r1-pc3 has nobody logged in, so its "BENUTZER" is empty.
    for (const Case& c : {Case{"r1-pc1", "anna", "reg"}, Case{"r1-pc2", "ben", "local"}, Case{"r1-pc3", "", "reg"}}) {
        auto reply = Info(c.pc);
        ASSERT_TRUE(reply) << c.pc;
        EXPECT_EQ(*reply, (Json{{"BENUTZER", c.user}, {"REG", c.reg}, {"DISPLAY", ":0"}})) << c.pc;
    }
    // The first PC request in the journal is r1-pc1's GINF; it names the PC, the address it was
    // sent to and whether the request kept the console's layout.
    auto request = sim_->JournalLines(Line({{"kind", "request"}, {"peer", "pc"}})).front();
    EXPECT_EQ(request["pc"], "r1-pc1");
    EXPECT_EQ(request["ip"], sim_->PcIp("r1-pc1"));
    EXPECT_TRUE(request["layout_ok"].get<bool>());
}

TEST_F(Pc, ScreenshotsAreJpegsOfTheAskedSize) {
    Start();
    struct Case {
        const char* pc;
        const char* code;
        const char* size;
        int width, height;
        bool locked;
    };
    const Case cases[] = {
        {"r1-pc1", "GSCR", "", 320, 240, false},     // thumbnail of the desktop
        {"r1-pc2", "GSCR", "", 320, 240, true},      // locked with a clock
        {"r1-pc3", "GSCR", "", 320, 240, false},     // log-on screen
        {"r1-pc1", "SHOT", "800x600", 800, 600, false},
        {"r1-pc1", "SHOT", "riesig", 640, 480, false},  // the full desktop
        {"r1-lehrer", "SHOT", "", 1920, 1080, false},
    };
    for (const auto& c : cases) {
        // GSCR gives a 320x240 thumbnail; SHOT gives the requested size, or the whole desktop when
        // the size is missing or unreadable.
        SCOPED_TRACE(std::string(c.pc) + " " + c.code + " " + c.size);
        auto shot = Screenshot(c.pc, c.code, c.size);
        ASSERT_TRUE(shot);
        EXPECT_EQ(shot->header["GESPERRT"], c.locked);
        // The announced length must match the bytes actually received.
        EXPECT_EQ(shot->header["DATEI"].get<std::size_t>(), shot->jpeg.size());
        auto picture = DecodeJpeg(shot->jpeg);
        EXPECT_TRUE(picture.valid);
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
    }
    // One jpeg journal line per screenshot, and the first records all its bytes as sent.
    auto jpegs = sim_->JournalLines(Line({{"kind", "jpeg"}}));
    ASSERT_EQ(jpegs.size(), std::size(cases));
    EXPECT_EQ(jpegs[0]["bytes"], jpegs[0]["sent"]);
}

// With screenshots off for r1-pc1, GSCR still returns a header with the user but announces 0
// bytes; a STARTE anyway gets no data and a journal warning.
TEST_F(Pc, APcWithoutScreenshotsAnnouncesNoPicture) {
    Json scenario = BaseScenario();
    scenario["rooms"][0]["pcs"][0]["screenshots"] = false;
    Start(scenario);
    auto p = Open("r1-pc1");
    p->Send(Text("GSCR"));
    auto header = p->Reply();
    ASSERT_TRUE(header);
    EXPECT_EQ((*header)["DATEI"], 0);
    EXPECT_EQ((*header)["BENUTZER"], "anna");
    p->Send(Text("STARTE"));
    EXPECT_EQ(p->ReadFor(300), "");
    EXPECT_TRUE(sim_->WaitForJournal(Line({{"kind", "warning"}, {"code", "STARTE"}})));
}

// With pc_auth on, each request needs "PASS" set to the service password with its character pairs
// swapped; a missing, plain or wrong one ends the connection, and the journal gives the reason.
TEST_F(Pc, ServicePasswordIsCheckedPairSwapped) {
    Json scenario = BaseScenario();
    scenario["pc_auth"] = true;
    Start(scenario);
    struct Case {
        const char* name;
        std::string pass;
        bool answered;
        const char* reason;
    };
    const Case cases[] = {
        {"pair-swapped", PairsSwapped(kServicePass), true, ""},
        {"missing", "", false, "PASS fehlt"},
        {"in the clear", kServicePass, false, "PASS falsch"},
        {"wrong", PairsSwapped("anders"), false, "PASS falsch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // pass_ is set before the request is built, and the empty string leaves PASS out for the
        // "missing" case.
        pass_ = c.pass;
        auto p = Open("r1-pc1");
        p->Send(Text("GINF"));
        if (c.answered) {
            auto reply = p->Reply();
            ASSERT_TRUE(reply);
            EXPECT_EQ((*reply)["BENUTZER"], "anna");
        } else {
            EXPECT_TRUE(p->ClosedByPeer(3000));
            auto refused = sim_->JournalLines(Line({{"kind", "refused"}, {"peer", "pc"}}));
            ASSERT_FALSE(refused.empty());
            EXPECT_EQ(refused.back()["reason"], c.reason);
        }
    }
    // No journal line may contain the accepted password.
    for (const auto& j : sim_->JournalLines())
        EXPECT_EQ(j.dump().find(PairsSwapped(kServicePass)), std::string::npos) << j.dump();
}

// Each command is written and left; the state journal line it causes is awaited, and exactly one
// new one must appear per command. After each lock command a GSCR shows "GESPERRT" true for lock
// and clock and false after FREI.
TEST_F(Pc, CommandsChangeThePcAndShowInItsReplies) {
    Start();
    struct Case {
        const char* code;
        const char* text;
        const char* what;
        const char* value;
    };
    const Case cases[] = {
        {"SPER", "", "lock", "lock"},
        {"SPEU", "", "lock", "clock"},
        {"FREI", "", "lock", "none"},
        {"INOF", "", "internet", "off"},
        {"INON", "", "internet", "on"},
        {"NACH", "Bitte speichern\\nund abmelden", "message", "Bitte speichern\\nund abmelden"},
        {"BEFE", "root apt-get update", "command", "root apt-get update"},
        {"LOUT", "", "login", ""},
    };
    // The number of state lines seen so far; each command must add exactly one.
    std::size_t seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Command("r1-pc1", c.code, c.text);
        // ASSERT stops the loop so the count checks below never run on a missing line.
        ASSERT_TRUE(sim_->WaitForJournal(Line({{"kind", "state"}, {"code", c.code}})));
        auto states = sim_->JournalLines(Line({{"kind", "state"}}));
        ASSERT_EQ(states.size(), seen + 1);
        seen = states.size();
        EXPECT_EQ(states.back()["target"], "r1-pc1");
        EXPECT_EQ(states.back()["what"], c.what);
        EXPECT_EQ(states.back()["value"], c.value);
        EXPECT_EQ(states.back()["by"], "pc");
        if (std::string(c.what) == "lock") {
            auto shot = Screenshot("r1-pc1", "GSCR");
            ASSERT_TRUE(shot);
            EXPECT_EQ(shot->header["GESPERRT"], std::string(c.value) != "none");
        }
    }
    // LOUT logged the user out, so GINF now reports nobody.
    EXPECT_EQ((*Info("r1-pc1"))["BENUTZER"], "");
}

// r1-pc4 starts switched off; REBO and POFF make a PC refuse connections until it comes back on or
// a server RWOL wakes the room.
TEST_F(Pc, RebootedAndPoweredOffPcsRefuseConnections) {
    Json scenario = BaseScenario();
    scenario["reboot_ms"] = 1500;
    Start(scenario);
    Peer probe;
    // Switched off in the scenario: refused until the server wakes the room.
    EXPECT_EQ(probe.Connect(sim_->PcIp("r1-pc4"), sim_->PcPort()), ECONNREFUSED);

    Command("r1-pc1", "REBO");
    EXPECT_EQ(StateOf("r1-pc1", "power")["value"], "rebooting");
    // While rebooting the PC refuses connections; the probe Peer closes its previous socket on
    // each Connect.
    EXPECT_EQ(probe.Connect(sim_->PcIp("r1-pc1"), sim_->PcPort()), ECONNREFUSED);
    // The reboot ends with a power state of "on" in the journal.
    ASSERT_TRUE(sim_->WaitForJournal(Line({{"kind", "state"}, {"target", "r1-pc1"}, {"value", "on"}})));
    auto info = Info("r1-pc1");
    ASSERT_TRUE(info);
    EXPECT_EQ((*info)["BENUTZER"], "") << "nobody is logged in after a reboot";

    Command("r1-pc2", "POFF");
    // A powered-off PC refuses connections just as one that was never on.
    EXPECT_EQ(StateOf("r1-pc2", "power")["value"], "off");
    EXPECT_EQ(probe.Connect(sim_->PcIp("r1-pc2"), sim_->PcPort()), ECONNREFUSED);

    Peer server(sim_->ServerAddress(), sim_->ServerPort());
    // RWOL with TEXT "*" for room R1 is sent to the server, not to a PC; afterwards both r1-pc2
    // and r1-pc4 accept connections and answer GINF.
    EXPECT_EQ(server.Answer(Req({{"BEFEHL", "RWOL"}, {"RAUM", "R1"}, {"TEXT", "*"}, {"BENUTZER", "lehrer1"}})), "OK");
    for (const char* pc : {"r1-pc2", "r1-pc4"}) {
        EXPECT_EQ(probe.Connect(sim_->PcIp(pc), sim_->PcPort()), 0) << pc;
        auto reply = Info(pc);
        ASSERT_TRUE(reply) << pc;
    }
}

// Forty PCs in one room. Every PC whose number is not a multiple of 3 has a user, and every
// multiple of 7 is locked with a clock; for example pc21 has no user and is locked, and pc14 has a
// user and is locked.
TEST_F(Pc, FortyPcsAnswerGscrWithValidJpegs) {
    Json scenario = BaseScenario();
    Json pcs = Json::array();
    for (int i = 1; i <= 40; ++i) {
        Json pc = {{"name", "r40-pc" + std::to_string(i)}};
        if (i % 3) pc["user"] = "schueler" + std::to_string(i);
        if (i % 7 == 0) pc["lock"] = "clock";
        pcs.push_back(pc);
    }
    scenario["rooms"] = Json::array({{{"name", "R40"}, {"pcs", pcs}}});
    // Emptied so that no client entry names a room the scenario no longer has, which korasim
    // refuses.
    scenario["client_rooms"] = Json::object();
    Start(scenario);
    // Every PC got its own address.
    ASSERT_EQ(sim_->PcIps("R40").size(), 40u);
    for (int i = 1; i <= 40; ++i) {
        const std::string name = "r40-pc" + std::to_string(i);
        SCOPED_TRACE(name);
        auto shot = Screenshot(name, "GSCR");
        ASSERT_TRUE(shot);
        EXPECT_EQ(shot->header["BENUTZER"], i % 3 ? "schueler" + std::to_string(i) : "");
        EXPECT_EQ(shot->header["GESPERRT"], i % 7 == 0);
        auto picture = DecodeJpeg(shot->jpeg);
        EXPECT_TRUE(picture.valid);
        EXPECT_EQ(picture.width, 320);
        EXPECT_EQ(picture.height, 240);
    }
}

}  // namespace
