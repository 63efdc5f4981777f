// SPDX-License-Identifier: GPL-3.0-or-later
// What the room actions find at the peers: power states and Wake-on-LAN,
// message and command texts, handing out and collecting files in the
// server's home folders, groups, WLAN and pupil passwords, the room step for
// any room. Requests are written out by hand in the wire layouts.
#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/sim/sim_fixture.h"

using namespace kora::test;
namespace fs = std::filesystem;

namespace {

using Members = std::vector<std::pair<std::string, std::string>>;

// Writes the JSON object text by hand so the members keep the given order and may repeat, each
// name and value escaped by Json's dump; for example {{"BEFEHL", "GINF"}} with end "\r" gives {
// "BEFEHL" : "GINF" } followed by \r, and an empty list gives "{ }".
std::string Text(const Members& m, const char* end = "") {
    std::string text = "{";
    for (std::size_t i = 0; i < m.size(); ++i)
        text += (i ? ", " : " ") + Json(m[i].first).dump() + " : " + Json(m[i].second).dump();
    return text + " }" + end;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, since nothing
// is inserted into the stream, so the comparisons fail instead of throwing.
std::string ReadFile(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Creates the parent folders first, so nested paths such as material/bild.txt can be written in
// one call; an existing file is overwritten.
void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Gives the SHA-256 digest as GLib's hex string, copied into a std::string before the GLib buffer
// is freed; compared with the journal's password digest.
std::string Sha256(const std::string& text) {
    gchar* h = g_compute_checksum_for_string(G_CHECKSUM_SHA256, text.data(), static_cast<gssize>(text.size()));
    std::string out(h);
    g_free(h);
    return out;
}

// Sends one UDP datagram to 127.0.0.1-style address:port.
bool SendDatagram(const std::string& ip, std::uint16_t port, const std::string& bytes) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    // sendto returns the number of bytes sent or -1, and the socket is closed whatever the
    // outcome.
    ssize_t n = ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::close(fd);
    // True only when the whole datagram went out.
    return n == static_cast<ssize_t>(bytes.size());
}

// Six bytes 0xFF and sixteen copies of the MAC "aa:bb:cc:dd:ee:ff".
std::string MagicPacket(const std::string& mac) {
    std::string raw;
    // Steps through offsets 0, 3, …, 15 and reads two hex digits at each, skipping the colons, so
    // "00:11:22:33:44:0a" gives six bytes; base 16 accepts either letter case.
    for (std::size_t i = 0; i < 17; i += 3) raw += static_cast<char>(std::stoi(mac.substr(i, 2), nullptr, 16));
    std::string packet(6, '\xff');
    // Six header bytes plus sixteen copies of six bytes make a 102-byte packet.
    for (int i = 0; i < 16; ++i) packet += raw;
    return packet;
}

// A folder outside korasim's working folder, removed at the end.
struct OutsideFolder {
    // g_dir_make_tmp replaces the XXXXXX with unique characters and creates the folder in the
    // system's temporary folder, apart from korasim's working folder.
    OutsideFolder() {
        gchar* d = g_dir_make_tmp("korasim-outside-XXXXXX", nullptr);
        path = d;
        g_free(d);
    }
    // The error_code form keeps the destructor from throwing; remove_all also takes whatever the
    // test wrote inside.
    ~OutsideFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// Each test calls Start with a scenario, then talks to the server through server_ or to single PCs
// through fresh Peer connections, and checks the journal lines korasim writes.
class Actions : public ::testing::Test {
protected:
    // The scenario goes to korasim as JSON text; the server peer is made only after the runner
    // reports Ready.
    void Start(const Json& scenario = BaseScenario()) {
        sim_ = std::make_unique<KorasimRunner>(scenario.dump());
        ASSERT_TRUE(sim_->Ready()) << sim_->Error();
        server_ = std::make_unique<Peer>(sim_->ServerAddress(), sim_->ServerPort());
    }
    // A server request as lehrer1 (by name, the client-PC form); its ANTWORT.
    std::string Ask(Members m, const std::string& user = "lehrer1") {
        // BENUTZER goes last, after the caller's members; m is a copy, so the caller's list stays
        // unchanged.
        m.push_back({"BENUTZER", user});
        return server_->Answer(Text(m));
    }
    // A command to a PC, written and closed as the console does; the
    // connect's errno (0: written).
    int Direct(const std::string& pc, const Members& m) {
        Peer p;
        int err = p.Connect(sim_->PcIp(pc), sim_->PcPort());
        // Nothing is written when the connect fails, and its errno is returned instead.
        if (err == 0) p.Send(Text(m, "\r"));
        return err;
    }
    std::string User(const std::string& pc) {
        Peer p;
        if (p.Connect(sim_->PcIp(pc), sim_->PcPort()) != 0) return "<refused>";
        p.Send(Text({{"BEFEHL", "GINF"}}, "\r"));
        auto reply = p.Reply();
        return reply ? (*reply)["BENUTZER"].get<std::string>() : "<none>";
    }
    // Only ECONNREFUSED counts, which the tests take as the PC being away; any other error gives
    // false.
    bool Refused(const std::string& pc) {
        Peer p;
        return p.Connect(sim_->PcIp(pc), sim_->PcPort()) == ECONNREFUSED;
    }
    // Waits up to ms for a state line matching all four members and returns it, or an empty
    // optional when the time runs out.
    std::optional<Json> WaitState(const std::string& pc, const std::string& what, const std::string& value,
                                  unsigned ms = 5000) {
        return sim_->WaitForJournal(
            Line({{"kind", "state"}, {"target", pc}, {"what", what}, {"value", value}}), ms);
    }
    // All state lines of one kind in journal order, for every target; tests compare counts taken
    // before and after a request.
    std::vector<Json> States(const std::string& what) {
        return sim_->JournalLines(Line({{"kind", "state"}, {"what", what}}));
    }
    // Home folders lie directly under korasim's working folder, one per user name; the path is
    // built whether or not the folder exists.
    fs::path Home(const std::string& user) const { return fs::path(sim_->WorkDir()) / user; }

    // Replaced on each Start; the collecting test resets it at the end of each case.
    std::unique_ptr<KorasimRunner> sim_;
    std::unique_ptr<Peer> server_;
};

// --- Power ---------------------------------------------------------------

TEST_F(Actions, LogoutRebootAndPowerOffDirectAndThroughTheServer) {
    Json scenario = BaseScenario();
    // 400 ms lets the rebooted PCs come back well within the 5 s wait.
    scenario["reboot_ms"] = 400;
    Json& pcs = scenario["rooms"][0]["pcs"];
    // Three more logged-in PCs give each of the six codes a PC of its own; r1-pc4 is left out
    // because it starts switched off.
    pcs.push_back({{"name", "r1-pc5"}, {"user", "dora"}});
    pcs.push_back({{"name", "r1-pc6"}, {"user", "emil"}});
    pcs.push_back({{"name", "r1-pc7"}, {"user", "fritz"}});
    Start(scenario);
    struct Case {
        const char* pc;
        const char* code;
        bool server;
        const char* value;  // of the state line: "what" login or power
    };
    // Each direct code is paired with a server code; an empty value means the action ends the
    // login, any other is the expected power state.
    const Case cases[] = {
        {"r1-pc1", "LOUT", false, ""},          {"r1-pc2", "LOPC", true, ""},
        {"r1-pc3", "REBO", false, "rebooting"}, {"r1-pc5", "REPC", true, "rebooting"},
        {"r1-pc6", "POFF", false, "off"},       {"r1-pc7", "POPC", true, "off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        if (c.server) {
            // Through the server the PC is named by its IP in RAUM.
            EXPECT_EQ(Ask({{"BEFEHL", c.code}, {"RAUM", sim_->PcIp(c.pc)}}), "OK");
        } else {
            ASSERT_EQ(Direct(c.pc, {{"BEFEHL", c.code}}), 0);
        }
        // *c.value is false only for "", which picks the login line.
        const std::string what = *c.value ? "power" : "login";
        auto line = WaitState(c.pc, what, c.value);
        ASSERT_TRUE(line);
        // by tells whether the server or the PC itself caused the change.
        EXPECT_EQ((*line)["by"], c.server ? "server" : "pc");
        EXPECT_EQ((*line)["code"], c.code);
        // A logout keeps the PC reachable with nobody logged in, while reboot and power-off make
        // it refuse connections.
        if (what == "login") {
            EXPECT_EQ(User(c.pc), "") << "the session ended";
        } else {
            EXPECT_TRUE(Refused(c.pc)) << "away";
        }
    }
    // The logins the server lists follow.
    EXPECT_EQ(Ask({{"BEFEHL", "GLIN"}, {"RAUM", "R1"}}),
              "r1-pc1,- r1-pc2,- r1-pc3,- r1-pc4,- r1-lehrer,lehrer1 r1-pc5,- r1-pc6,- r1-pc7,-");
    // Rebooted PCs come back after reboot_ms, nobody logged in; switched-off
    // ones stay away.
    for (const char* pc : {"r1-pc3", "r1-pc5"}) {
        auto back = WaitState(pc, "power", "on");
        ASSERT_TRUE(back) << pc;
        // The return is timed by reboot_ms, so the sim is its cause and not the code that started
        // the reboot.
        EXPECT_EQ((*back)["by"], "sim");
        EXPECT_EQ(User(pc), "") << pc;
    }
    for (const char* pc : {"r1-pc6", "r1-pc7"}) EXPECT_TRUE(Refused(pc)) << pc;
    // A PC that is away ignores the server's actions on it.
    EXPECT_EQ(Ask({{"BEFEHL", "NAPC"}, {"RAUM", sim_->PcIp("r1-pc6")}, {"TEXT", Base64("hallo")}}), "OK");
    // No message line exists anywhere in this run, so the NAPC to the switched-off r1-pc6 reached
    // nothing although the server answered OK.
    EXPECT_TRUE(States("message").empty());
}

// --- Wake-on-LAN ---------------------------------------------------------

TEST_F(Actions, MagicPacketsOverUdpWakeThePcWithTheirMac) {
    Json scenario = BaseScenario();
    // Booting lasts 300 ms before the PC is on.
    scenario["wake_ms"] = 300;
    // The upper-case MAC here against the lower-case one sent checks that matching ignores case.
    scenario["rooms"][0]["pcs"][3]["mac"] = "00:11:22:33:44:0A";  // r1-pc4, switched off
    Start(scenario);
    // A zero port would mean korasim has no UDP listener for magic packets.
    ASSERT_NE(sim_->WolPort(), 0);
    ASSERT_TRUE(Refused("r1-pc4"));

    // A real magic packet from this test, with a header before it as some
    // senders write it; the MAC matches whatever its case.
    ASSERT_TRUE(SendDatagram(sim_->ServerAddress(), sim_->WolPort(), "KORA" + MagicPacket("00:11:22:33:44:0a")));
    auto wol = sim_->WaitForJournal(Line({{"kind", "wol"}}));
    ASSERT_TRUE(wol);
    // The journal gives the MAC in lower case.
    EXPECT_EQ((*wol)["mac"], "00:11:22:33:44:0a");
    // Each matching PC is listed with its power state at the time the packet arrived.
    ASSERT_EQ((*wol)["pcs"].size(), 1u);
    EXPECT_EQ((*wol)["pcs"][0]["pc"], "r1-pc4");
    EXPECT_EQ((*wol)["pcs"][0]["power"], "off");
    // Booting comes first, then on once wake_ms has passed.
    auto booting = WaitState("r1-pc4", "power", "booting");
    ASSERT_TRUE(booting);
    EXPECT_EQ((*booting)["by"], "wol");
    // On after wake_ms, the line naming the wake-up as its cause.
    auto on = WaitState("r1-pc4", "power", "on");
    ASSERT_TRUE(on);
    EXPECT_EQ((*on)["by"], "wol");
    EXPECT_EQ((*on)["code"], "WOL");
    // A woken PC starts with nobody logged in.
    EXPECT_EQ(User("r1-pc4"), "");

    // A packet for a PC that is on, for an unknown MAC, and a datagram that
    // is no magic packet (sixteen copies that differ) change nothing.
    std::string broken = MagicPacket("00:11:22:33:44:01");
    // Offset 50 lies past the 6 header bytes in copy (50 - 6) / 6 = 7, that is the eighth copy, at
    // its third byte, so the sixteen copies no longer match.
    broken[50] = '\x42';
    // The wol line for this packet lists its PC as already on, and no new power state follows.
    ASSERT_TRUE(SendDatagram(sim_->ServerAddress(), sim_->WolPort(), MagicPacket("00:11:22:33:44:01")));
    ASSERT_TRUE(SendDatagram(sim_->ServerAddress(), sim_->WolPort(), MagicPacket("0a:0b:0c:0d:0e:0f")));
    ASSERT_TRUE(SendDatagram(sim_->ServerAddress(), sim_->WolPort(), broken));
    // The broken datagram is sent last; waiting for its invalid line comes before the journal is
    // counted.
    ASSERT_TRUE(sim_->WaitForJournal(Line({{"kind", "invalid"}, {"peer", "wol"}})));
    auto wols = sim_->JournalLines(Line({{"kind", "wol"}}));
    // Three wol lines: the wake of r1-pc4, the PC already on and the unknown MAC; the broken
    // datagram gives an invalid line instead.
    ASSERT_EQ(wols.size(), 3u);
    EXPECT_EQ(wols[1]["pcs"][0]["power"], "on");
    // An unknown MAC still gives a wol line, with an empty PC list.
    EXPECT_TRUE(wols[2]["pcs"].empty());
    EXPECT_EQ(States("power").size(), 2u) << "booting and on of r1-pc4 only";
}

TEST_F(Actions, TheRealWakeonlanThroughAStandInWakesEveryMacGiven) {
    // Skipped when no installed wakeonlan is found.
    if (KorasimRunner::RealWakeonlan().empty()) GTEST_SKIP() << "wakeonlan is not installed (scripts/setup.sh)";
    Json scenario = BaseScenario();
    scenario["rooms"][0]["pcs"][3]["mac"] = "00:11:22:33:44:04";  // r1-pc4, switched off
    // pcs[1] is r1-pc2, switched off here and given its own MAC, so one call must wake two PCs.
    scenario["rooms"][0]["pcs"][1]["powered"] = false;            // r1-pc2
    scenario["rooms"][0]["pcs"][1]["mac"] = "00:11:22:33:44:02";
    Start(scenario);
    OutsideFolder bin;
    // Puts a wakeonlan into bin whose calls file later shows the arguments it got.
    ASSERT_TRUE(sim_->WriteWakeonlanStandIn(bin.path.string()));

    // As the console runs it: by name from PATH, all MACs in one call.
    const std::string path = bin.path.string() + ":" + g_getenv("PATH");
    // g_environ_setenv takes the copied environment, replaces PATH and returns the array that
    // g_strfreev frees after the spawn.
    gchar** env = g_environ_setenv(g_get_environ(), "PATH", path.c_str(), TRUE);
    const gchar* argv[] = {"wakeonlan", "00:11:22:33:44:04", "00:11:22:33:44:02", nullptr};
    gchar* out = nullptr;
    gint status = -1;
    GError* error = nullptr;
    // G_SPAWN_SEARCH_PATH_FROM_ENVP searches the PATH in env rather than the test's own; stdout
    // goes into out, and status is checked for a clean exit.
    bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), env, G_SPAWN_SEARCH_PATH_FROM_ENVP, nullptr, nullptr,
                            &out, nullptr, &status, &error);
    g_strfreev(env);
    ASSERT_TRUE(ran) << (error ? error->message : "");
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << out;
    g_free(out);

    // One call, the MACs separated by a space in the order given and ended by a newline.
    EXPECT_EQ(ReadFile(bin.path / "wakeonlan.calls"), "00:11:22:33:44:04 00:11:22:33:44:02\n");
    for (const char* pc : {"r1-pc4", "r1-pc2"}) {
        auto on = WaitState(pc, "power", "on");
        ASSERT_TRUE(on) << pc;
        EXPECT_EQ((*on)["by"], "wol");
        EXPECT_FALSE(Refused(pc)) << pc;
    }
    // One wol line for each of the two MACs.
    EXPECT_EQ(sim_->JournalLines(Line({{"kind", "wol"}})).size(), 2u);
}

// --- Messages and commands -----------------------------------------------

TEST_F(Actions, MessageAndCommandTextsArriveExactly) {
    Start();
    // Server requests list the PC IPs comma-separated in RAUM.
    const std::string pc1 = sim_->PcIp("r1-pc1"), pc3 = sim_->PcIp("r1-pc3");
    const std::string twoLines = "Bitte  speichern\\nund abmelden";  // backslash and "n" joining two lines
    const std::string umlauts = "Grüße an die 7a – bis gleich";
    // Exactly 4096 bytes arrive whole, while long5k, over 5000 bytes, is cut, so the bound lies
    // between the two.
    const std::string exactly4k(4096, 'x');
    std::string long5k;
    // Appends until at least 5000 bytes; the two-byte ä lets the cut test whether it stops on a
    // whole character.
    for (int i = 0; long5k.size() < 5000; ++i) long5k += "Zeile " + std::to_string(i) + " ä ";
    struct Case {
        const char* name;
        std::string pc;  // direct to it; empty: through the server to pc1 and pc3
        Members request;
        const char* what;
        std::string text;   // what the PCs got
        bool truncated;
        int base64Ok;       // -1: not through the server
    };
    // Direct requests carry the raw text and server ones Base64; the last case puts a line break
    // after 8 Base64 characters, which still yields the text but with base64_ok false.
    const Case cases[] = {
        {"NACH two lines", "r1-pc1", {{"BEFEHL", "NACH"}, {"TEXT", twoLines}}, "message", twoLines, false, -1},
        {"BEFE", "r1-pc3", {{"BEFEHL", "BEFE"}, {"TEXT", "DISPLAY=:0 lowriter"}}, "command", "DISPLAY=:0 lowriter",
         false, -1},
        {"NACH 4096 bytes", "r1-pc1", {{"BEFEHL", "NACH"}, {"TEXT", exactly4k}}, "message", exactly4k, false, -1},
        {"NACH without TEXT", "r1-pc1", {{"BEFEHL", "NACH"}}, "message", "", false, -1},
        {"NAPC", "", {{"BEFEHL", "NAPC"}, {"RAUM", pc1 + "," + pc3}, {"TEXT", Base64(umlauts)}}, "message", umlauts,
         false, 1},
        {"EXPC", "", {{"BEFEHL", "EXPC"}, {"RAUM", pc1 + "," + pc3}, {"TEXT", Base64("www.example.org")}}, "command",
         "www.example.org", false, 1},
        {"NAPC long", "", {{"BEFEHL", "NAPC"}, {"RAUM", pc1 + "," + pc3}, {"TEXT", Base64(long5k)}}, "message", long5k,
         true, 1},
        {"NAPC Base64 with a line break", "",
         {{"BEFEHL", "NAPC"}, {"RAUM", pc1 + "," + pc3}, {"TEXT", Base64(umlauts).insert(8, "\n")}}, "message",
         umlauts, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counting before the request lets each case check only the lines it caused.
        const std::size_t before = States(c.what).size();
        if (c.pc.empty()) {
            EXPECT_EQ(Ask(c.request), "OK");
        } else {
            ASSERT_EQ(Direct(c.pc, c.request), 0);
        }
        // A server request reaches both pc1 and pc3, so it adds two lines and a direct one adds
        // one.
        const std::size_t expected = before + (c.pc.empty() ? 2 : 1);
        // Waits until enough lines exist; the ASSERT_EQ after it then rules out extra ones.
        ASSERT_TRUE(sim_->WaitForJournal([&](const Json&) { return States(c.what).size() >= expected; }));
        auto states = States(c.what);
        ASSERT_EQ(states.size(), expected);
        // The request's members as received, in the journal.
        auto request = sim_->JournalLines(Line({{"kind", "request"}, {"code", c.request[0].second}})).back();
        // The journal keeps the members as sent, Base64 text and inserted line break included.
        for (const auto& [name, value] : c.request) EXPECT_EQ(request["members"][name], value) << name;
        for (std::size_t i = before; i < states.size(); ++i) {
            const Json& s = states[i];
            // The two server lines come in RAUM order, r1-pc1 first.
            EXPECT_EQ(s["target"], c.pc.empty() ? (i == before ? "r1-pc1" : "r1-pc3") : c.pc);
            // bytes is the full length even when the value is cut.
            EXPECT_EQ(s["bytes"], c.text.size());
            if (c.truncated) {
                EXPECT_TRUE(s["truncated"].get<bool>());
                const std::string excerpt = s["value"];
                EXPECT_LE(excerpt.size(), 4096u);
                // The excerpt may be up to three bytes under 4096, so it can end on a whole UTF-8
                // character, which is at most four bytes long.
                EXPECT_GE(excerpt.size(), 4093u);
                EXPECT_EQ(c.text.compare(0, excerpt.size(), excerpt), 0) << "the beginning, whole characters";
            } else {
                EXPECT_EQ(s["value"], c.text);
                // Without a cut the member is absent, not false.
                EXPECT_FALSE(s.contains("truncated"));
            }
            if (c.base64Ok >= 0) {
                EXPECT_EQ(s["base64_ok"], c.base64Ok == 1);
            } else {
                // base64_ok appears only on lines from server requests.
                EXPECT_FALSE(s.contains("base64_ok"));
            }
        }
    }
}

// --- Handing out and collecting ------------------------------------------

TEST_F(Actions, HandOutCopiesTheTeachersFolderWithoutFollowingLinks) {
    Start();  // LMN7
    OutsideFolder outside;
    WriteFile(outside.path / "geheim.txt", "nicht austeilen");
    // With LMN7 the teacher's hand-out folder is _auszuteilen and each pupil receives it in
    // transfer.
    const fs::path handout = Home("lehrer1") / "_auszuteilen";
    ASSERT_TRUE(fs::is_directory(handout)) << "korasim creates the teacher's hand-out folder";
    WriteFile(handout / "aufgabe.txt", "Aufgabe 1");
    WriteFile(handout / "material" / "bild.txt", "Bild");
    WriteFile(handout / ".versteckt", "auch das");
    // hoch points back to the hand-out folder itself, so following it would recurse without end.
    fs::create_directory_symlink("..", handout / "material" / "hoch");  // a loop
    fs::create_directory_symlink(outside.path, handout / "aussen");
    fs::create_symlink(outside.path / "geheim.txt", handout / "geheim.txt");
    // ben planted a link where the hand-out arrives.
    fs::create_symlink(outside.path / "geheim.txt", Home("ben") / "transfer" / "aufgabe.txt");

    // USERLIST names the pupils the folder goes to.
    EXPECT_EQ(Ask({{"BEFEHL", "AARA"}, {"USERLIST", "anna,ben"}, {"RAUM", "R1"}}), "OK");
    const fs::path anna = Home("anna") / "transfer";
    EXPECT_EQ(ReadFile(anna / "aufgabe.txt"), "Aufgabe 1");
    EXPECT_EQ(ReadFile(anna / "material" / "bild.txt"), "Bild");
    EXPECT_EQ(ReadFile(anna / ".versteckt"), "auch das");
    // symlink_status looks at the entry itself, so false means not even a link was copied.
    for (const char* link : {"aussen", "geheim.txt", "material/hoch"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(anna / link))) << link;
    // Handing out copies; the teacher's folder keeps its files.
    EXPECT_TRUE(fs::exists(handout / "aufgabe.txt")) << "the teacher keeps his files";
    EXPECT_EQ(ReadFile(outside.path / "geheim.txt"), "nicht austeilen") << "not written through ben's link";
    EXPECT_TRUE(fs::is_symlink(Home("ben") / "transfer" / "aufgabe.txt"));
    // The rest of the hand-out still reaches ben beside the skipped file.
    EXPECT_EQ(ReadFile(Home("ben") / "transfer" / "material" / "bild.txt"), "Bild");

    auto files = States("files");
    // One files line per pupil, in USERLIST order.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0]["target"], "anna");
    EXPECT_EQ(files[0]["value"], "distributed");
    EXPECT_EQ(files[0]["files"], 3);
    // Entries are relative paths in byte order, the hidden file included, links excluded.
    EXPECT_EQ(files[0]["entries"], Json::array({".versteckt", "aufgabe.txt", "material/bild.txt"}));
    // Each link is skipped with a reason and never entered, the loop included.
    EXPECT_EQ(files[0]["skipped"],
              Json::array({"aussen: Verknüpfung", "geheim.txt: Verknüpfung", "material/hoch: Verknüpfung"}));
    // Two files for ben, because the arriving aufgabe.txt would land on a link and is skipped.
    EXPECT_EQ(files[1]["files"], 2);
    EXPECT_NE(files[1]["skipped"].dump().find("aufgabe.txt: Ziel ist eine Verknüpfung"), std::string::npos);
}

TEST_F(Actions, UserNamesFromTheRequestNeverLeaveTheirOwnFolder) {
    Start();
    OutsideFolder outside;
    WriteFile(Home("lehrer1") / "_auszuteilen" / "aufgabe.txt", "Aufgabe");
    // carla's transfer folder is a link to a folder outside.
    fs::remove_all(Home("carla") / "transfer");
    // carla's transfer is swapped for a link to the outside folder.
    fs::create_directory_symlink(outside.path, Home("carla") / "transfer");
    WriteFile(outside.path / "fremd.txt", "bleibt");

    // Eight names, of which only carla has a folder of her own.
    const std::string names[] = {"..", ".", "../lehrer2", "anna/../ben", "/etc", "zora", ".ssh", "carla"};
    std::string list;
    for (const auto& n : names) list += (list.empty() ? "" : ",") + n;
    // The same list for handing out and both ways of collecting.
    for (const char* code : {"AARA", "EARC", "EARA"}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(Ask({{"BEFEHL", code}, {"USERLIST", list}, {"RAUM", "R1"}}), "OK");
    }
    // Seven names without a folder of their own, three times.
    EXPECT_EQ(sim_->JournalLines(Line({{"kind", "warning"}, {"reason", "kein Ordner für den Benutzer"}})).size(), 21u);
    // carla: the link is neither followed to hand out nor to collect.
    for (const auto& s : States("files")) {
        EXPECT_EQ(s["target"], "carla");
        EXPECT_EQ(s["files"], 0);
    }
    // The outside folder is neither written into nor collected from.
    EXPECT_EQ(ReadFile(outside.path / "fremd.txt"), "bleibt");
    EXPECT_FALSE(fs::exists(outside.path / "aufgabe.txt"));
    EXPECT_FALSE(fs::exists(Home("lehrer1") / "_eingesammelt" / "carla" / "fremd.txt"));
    // Nothing appeared beside or above the home folders.
    EXPECT_FALSE(fs::exists(fs::path(sim_->WorkDir()).parent_path() / "transfer"));
    // "." and ".." would reach these places if names were joined to paths unchecked.
    EXPECT_FALSE(fs::exists(fs::path(sim_->WorkDir()) / "transfer"));
}

TEST_F(Actions, CollectingMovesOrCopiesThePupilsWork) {
    struct Case {
        bool lmn7;
        const char* code;
        bool keep;
        std::string from, to;  // the pupil's work folder, the teacher's collection (relative to the homes)
    };
    // With LMN7 the work folder is transfer and each pupil's work is collected under that pupil's
    // name; without it the work folder is __einsammeln and the collection goes into a room folder;
    // keep is true for EARA.
    const Case cases[] = {
        {true, "EARC", false, "transfer", "_eingesammelt/anna"},
        {true, "EARA", true, "transfer", "_eingesammelt/anna"},
        {false, "EARC", false, "__einsammeln", "_eingesammelt/eingesammelt-aktueller_raum/anna"},
        {false, "EARA", true, "__einsammeln", "_eingesammelt/eingesammelt-aktueller_raum/anna"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + (c.lmn7 ? " LMN7" : ""));
        Json scenario = BaseScenario();
        scenario["lmn7"] = c.lmn7;
        // Each case starts its own korasim with the case's lmn7 setting.
        Start(scenario);
        const fs::path work = Home("anna") / c.from;
        WriteFile(work / "arbeit.txt", "Annas Arbeit");
        WriteFile(work / "projekt" / "teil.txt", "Teil");
        // With LMN7 the console names the users; without, the server takes
        // the room's logged-in pupils (anna and ben, not the teacher PC).
        Members request = {{"BEFEHL", c.code}};
        // USERLIST is sent only with LMN7.
        if (c.lmn7) request.push_back({"USERLIST", "anna"});
        request.push_back({"RAUM", "R1"});
        EXPECT_EQ(Ask(request), "OK");
        const fs::path into = Home("lehrer1") / c.to;
        EXPECT_EQ(ReadFile(into / "arbeit.txt"), "Annas Arbeit");
        EXPECT_EQ(ReadFile(into / "projekt" / "teil.txt"), "Teil");
        // With keep the originals remain; otherwise they are moved away.
        EXPECT_EQ(fs::exists(work / "arbeit.txt"), c.keep);
        EXPECT_EQ(fs::exists(work / "projekt"), c.keep);
        EXPECT_TRUE(fs::is_directory(work)) << "the work folder itself stays";
        auto files = States("files");
        // Without LMN7 ben, logged in too, gets a second line.
        ASSERT_EQ(files.size(), c.lmn7 ? 1u : 2u);
        EXPECT_EQ(files[0]["target"], "anna");
        EXPECT_EQ(files[0]["value"], c.keep ? "collected_kept" : "collected_deleted");
        EXPECT_EQ(files[0]["files"], 2);
        if (!c.lmn7) {
            EXPECT_EQ(files[1]["target"], "ben");
        }
        // Drops this case's runner before the next case starts another.
        sim_.reset();
    }
}

// A file beyond the collection's byte bound (a sparse one, so the test
// takes no room) is skipped whole: no partial copy in the collection.
TEST_F(Actions, ACollectedFileBeyondTheBoundLeavesNoPartialCopy) {
    Json scenario = BaseScenario();
    scenario["lmn7"] = true;
    Start(scenario);
    const fs::path work = Home("anna") / "transfer";
    WriteFile(work / "arbeit.txt", "Annas Arbeit");
    WriteFile(work / "riesig.bin", "x");
    // 300 << 20 is 314572800 bytes; resize_file extends the file without writing data.
    fs::resize_file(work / "riesig.bin", std::uintmax_t{300} << 20);
    EXPECT_EQ(Ask({{"BEFEHL", "EARA"}, {"USERLIST", "anna"}, {"RAUM", "R1"}}), "OK");
    const fs::path into = Home("lehrer1") / "_eingesammelt/anna";
    EXPECT_EQ(ReadFile(into / "arbeit.txt"), "Annas Arbeit");
    EXPECT_FALSE(fs::exists(into / "riesig.bin")) << "skipped, and nothing of it left";
    // EARA keeps the originals, the skipped file included.
    EXPECT_TRUE(fs::exists(work / "riesig.bin"));
}

TEST_F(Actions, HandOutWithoutLmn7GoesToTheRoomsLoggedInPupils) {
    Json scenario = BaseScenario();
    scenario["lmn7"] = false;
    Start(scenario);
    // Without LMN7 the hand-out comes from a room subfolder and arrives in each pupil's
    // __austeilen under austeilen-aktueller_raum.
    WriteFile(Home("lehrer1") / "_auszuteilen" / "auszuteilen-aktueller_raum" / "blatt.txt", "Blatt");
    // The logins the console asks for first.
    EXPECT_EQ(Ask({{"BEFEHL", "GLIN"}, {"RAUM", "R1"}}), "r1-pc1,anna r1-pc2,ben r1-pc3,- r1-pc4,- r1-lehrer,lehrer1");
    // No USERLIST: the pupils come from the room's logins, the teacher PC excluded.
    EXPECT_EQ(Ask({{"BEFEHL", "AARA"}, {"RAUM", "R1"}}), "OK");
    for (const char* pupil : {"anna", "ben"})
        EXPECT_EQ(ReadFile(Home(pupil) / "__austeilen" / "austeilen-aktueller_raum" / "blatt.txt"), "Blatt") << pupil;
    EXPECT_FALSE(fs::exists(Home("carla") / "__austeilen" / "austeilen-aktueller_raum" / "blatt.txt"))
        << "carla is in another room";
    // The teacher does not receive his own hand-out.
    EXPECT_FALSE(fs::exists(Home("lehrer1") / "__austeilen" / "austeilen-aktueller_raum" / "blatt.txt"));
    EXPECT_EQ(States("files").size(), 2u);
    // An unknown room gives FEHLER.
    EXPECT_EQ(Ask({{"BEFEHL", "AARA"}, {"RAUM", "Nirgendwo"}}), "FEHLER");
}

// --- Groups, WLAN, passwords, rooms --------------------------------------

TEST_F(Actions, GroupsMembersAndWlanPerGroup) {
    Json scenario = BaseScenario();
    Json big = Json::array();
    // 36 members s101 to s136, each four characters long.
    for (int i = 1; i <= 36; ++i) big.push_back("s" + std::to_string(100 + i));
    scenario["groups"].push_back({{"name", "10c"}, {"members", big}});
    Start(scenario);
    // 10c comes last, having been added after the base scenario's groups.
    const std::string mine = "7a,p_robotik_ag,teachers,p_wifi,10c";
    EXPECT_EQ(Ask({{"BEFEHL", "GGRP"}, {"RAUM", "R1"}}), mine);
    // Without RAUM the list is the same, so it does not depend on the room.
    EXPECT_EQ(Ask({{"BEFEHL", "GGRP"}}), mine);
    // A group with owners is listed to them only.
    EXPECT_EQ(Ask({{"BEFEHL", "GGRP"}, {"PASS", Base64("Lehrer-Pw2")}}, "lehrer2"), "7a,p_robotik_ag,teachers,p_wifi,fremd,10c");
    // 36 names of four characters joined by 35 commas give 144 + 35 = 179 = 36 * 5 - 1 characters.
    EXPECT_EQ(Ask({{"BEFEHL", "GKLI"}, {"RAUM", "10c"}}).size(), 36u * 5 - 1);
    EXPECT_EQ(Ask({{"BEFEHL", "GKLI"}, {"RAUM", "p_robotik_ag"}}), "ben");

    EXPECT_EQ(Ask({{"BEFEHL", "WLON"}, {"RAUM", "p_robotik_ag"}}), "OK");
    EXPECT_EQ(Ask({{"BEFEHL", "WLON"}, {"RAUM", "7a"}}), "OK");
    EXPECT_EQ(Ask({{"BEFEHL", "WLOF"}, {"RAUM", "7a"}}), "OK");
    // A group name that does not exist answers FEHLER and adds no wlan line, leaving three.
    EXPECT_EQ(Ask({{"BEFEHL", "WLOF"}, {"RAUM", "p robotik"}}), "FEHLER");
    auto wlan = States("wlan");
    ASSERT_EQ(wlan.size(), 3u);
    EXPECT_EQ(wlan[0]["target"], "p_robotik_ag");
    EXPECT_EQ(wlan[0]["value"], "on");
    EXPECT_EQ(wlan[2]["target"], "7a");
    EXPECT_EQ(wlan[2]["value"], "off");
}

TEST_F(Actions, PupilPasswordsAreStoredPerUserAndJournaledMasked) {
    Start();
    // § and + take the check beyond plain letters and digits.
    const std::string pw1 = "Neu§Pw-7a", pw2 = "Anders+99";
    struct Case {
        Members request;
        const char* answer;
        std::vector<std::string> users;
        std::string password;
    };
    // Group-wide, a USERLIST subset, an unknown user, an empty list, an unknown group and an empty
    // password; the four failures add no password line.
    const Case cases[] = {
        {{{"BEFEHL", "SPWD"}, {"RAUM", "7a"}, {"NEWPASS", pw1}}, "OK", {"anna", "ben", "carla"}, pw1},
        {{{"BEFEHL", "SPWD"}, {"RAUM", "7a"}, {"USERLIST", "anna,carla"}, {"NEWPASS", pw2}}, "OK", {"anna", "carla"},
         pw2},
        {{{"BEFEHL", "SPWD"}, {"RAUM", "7a"}, {"USERLIST", "xaver"}, {"NEWPASS", pw2}}, "FEHLER", {}, ""},
        {{{"BEFEHL", "SPWD"}, {"RAUM", "7a"}, {"USERLIST", ""}, {"NEWPASS", pw2}}, "FEHLER", {}, ""},
        {{{"BEFEHL", "SPWD"}, {"RAUM", "gibtsnicht"}, {"NEWPASS", pw2}}, "FEHLER", {}, ""},
        {{{"BEFEHL", "SPWD"}, {"RAUM", "7a"}, {"NEWPASS", ""}}, "FEHLER", {}, ""},
    };
    // Number of password lines already checked.
    std::size_t seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(Text(c.request));
        EXPECT_EQ(Ask(c.request), c.answer);
        auto states = States("password");
        // New lines match the users named, zero for each failure.
        ASSERT_EQ(states.size() - seen, c.users.size());
        for (std::size_t i = 0; i < c.users.size(); ++i) {
            const Json& s = states[seen + i];
            EXPECT_EQ(s["target"], c.users[i]);
            EXPECT_EQ(s["group"], "7a");
            EXPECT_EQ(s["value"], "set");
            EXPECT_EQ(s["length"], c.password.size());
            // The digest over user name, colon and password shows that the exact password arrived
            // without it being journaled.
            EXPECT_EQ(s["digest"], Sha256(c.users[i] + ":" + c.password)) << "the password that arrived";
        }
        seen = states.size();
    }
    auto requests = sim_->JournalLines(Line({{"kind", "request"}, {"code", "SPWD"}}));
    // Every request is journaled, failed ones too.
    ASSERT_EQ(requests.size(), std::size(cases));
    // NEWPASS is masked in the journal.
    EXPECT_EQ(requests[0]["members"]["NEWPASS"], "***");
    EXPECT_FALSE(requests[0]["members"].contains("USERLIST")) << "as received";
    // Neither password appears in any journal line.
    for (const auto& j : sim_->JournalLines())
        for (const auto& secret : {pw1, pw2}) EXPECT_EQ(j.dump().find(secret), std::string::npos) << j.dump();
}

TEST_F(Actions, RoomStepAndPcListsForAnyRoomAndASecondRoom) {
    Json scenario = BaseScenario();
    Json pcs = Json::array();
    // 30 PCs r3-pc1 to r3-pc30, each logged in as u1 to u30.
    for (int i = 1; i <= 30; ++i) pcs.push_back({{"name", "r3-pc" + std::to_string(i)}, {"user", "u" + std::to_string(i)}});
    scenario["rooms"].push_back({{"name", "R3"}, {"internet", "off"}, {"reset_minutes", 20}, {"pcs", pcs}});
    Start(scenario);
    // R3 follows the base scenario's two rooms.
    EXPECT_EQ(Ask({{"BEFEHL", "GCLR"}}), "R1,R2,R3");
    // Switching: the room step for the chosen room, whichever the client is.
    EXPECT_EQ(Ask({{"BEFEHL", "GRST"}, {"RAUM", "R3"}}), "R3,off,on,off,20");
    EXPECT_EQ(Ask({{"BEFEHL", "INON"}, {"RAUM", "R3"}}), "OK");
    // After INON changed R3, SRST answers the defaults again.
    EXPECT_EQ(Ask({{"BEFEHL", "SRST"}, {"RAUM", "R3"}}), "R3,off,on,off,20") << "back to the defaults";
    EXPECT_EQ(Ask({{"BEFEHL", "GDST"}, {"RAUM", "R3"}}), "ACCEPT");
    const std::string r3 = Ask({{"BEFEHL", "GROO"}, {"RAUM", "R3"}});
    // 30 entries separated by 29 spaces.
    EXPECT_EQ(std::count(r3.begin(), r3.end(), ' '), 29);
    // Each entry is name, IP and MAC; the test takes Pcs()[6] as the entry of r3-pc1.
    EXPECT_EQ(r3.substr(0, r3.find(' ')), "r3-pc1," + sim_->PcIp("r3-pc1") + "," + sim_->Pcs()[6].mac);
    // Switching to the current room again answers again.
    EXPECT_EQ(Ask({{"BEFEHL", "GRST"}, {"RAUM", "R1"}}), "R1,on,off,on,30");
    // Asking for the room already chosen answers the same again.
    EXPECT_EQ(Ask({{"BEFEHL", "GRST"}, {"RAUM", "R1"}}), "R1,on,off,on,30");
    // A second room beside R1: its PC list and logins, and the room-wide
    // switches with RAUM2 (35 PCs together).
    EXPECT_EQ(Ask({{"BEFEHL", "GROO"}, {"RAUM", "R3"}}), r3);
    // "r3-pc1,u1 " is 10 characters, so the first 20 cover the first two logins.
    EXPECT_EQ(Ask({{"BEFEHL", "GLIN"}, {"RAUM", "R3"}}).substr(0, 20), "r3-pc1,u1 r3-pc2,u2 ");
    // RAUM2 applies the same switch to a second room.
    EXPECT_EQ(Ask({{"BEFEHL", "INOF"}, {"RAUM", "R1"}, {"RAUM2", "R3"}}), "OK");
    auto internet = States("internet");
    // Three internet lines: INON for R3, then one for R1 and one for R3 from INOF.
    ASSERT_EQ(internet.size(), 3u);
    EXPECT_EQ(internet[1]["target"], "R1");
    EXPECT_EQ(internet[2]["target"], "R3");
    // An unknown room answers NO.
    EXPECT_EQ(Ask({{"BEFEHL", "GRST"}, {"RAUM", "Halle"}}), "NO");
}

}  // namespace
