// SPDX-License-Identifier: GPL-3.0-or-later
// Logout, reboot, power-off and the wake-up of the room against the
// simulated classroom. dpkg and wakeonlan are stood in by recording
// scripts first on PATH; the wakeonlan stand-in passes the magic packets
// on to korasim's receiver on loopback.
#include "actions/power.h"

#include "actions/action_log.h"
#include "protocol/codes.h"
#include "serverlink/server_link.h"
#include "tests/clients/linked_room.h"
#include "tests/support/loop_probe.h"
#include "tests/support/temp_dir.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <optional>
#include <sstream>

namespace kora::test {
namespace {

using nlohmann::json;

// Sets environment variables for its lifetime.
class Umgebung {
public:
    // Keeps any earlier value of the variable before overwriting it, so the destructor can tell a
    // variable that was unset apart from one that was set.
    Umgebung(const std::string& name, const std::string& wert) : name_(name) {
        if (const char* a = std::getenv(name.c_str())) alt_ = a;
        g_setenv(name.c_str(), wert.c_str(), TRUE);
    }
    // Puts the saved value back, or removes the variable when there was none before, so a PATH
    // changed by one Rig does not leak into the next test.
    ~Umgebung() {
        if (alt_)
            g_setenv(name_.c_str(), alt_->c_str(), TRUE);
        else
            g_unsetenv(name_.c_str());
    }

private:
    std::string name_;
    // Empty when the variable did not exist at construction.
    std::optional<std::string> alt_;
};

// Gives one entry per line of the file; a file that does not exist yields an empty vector, which
// is how the tests check that dpkg or wakeonlan was never run.
std::vector<std::string> Zeilen(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream f(path);
    for (std::string z; std::getline(f, z);) out.push_back(z);
    return out;
}

// The chooser and the progress as a script.
struct ScriptedPowerForms : PowerFormPort {
    // Records where the chooser was to be placed, then answers with the next queued action; an
    // empty queue answers -1, which Power treats as the chooser closed without a choice.
    int Powerwahl(Placement placement) override {
        placements.push_back(placement);
        if (wahl.empty()) return -1;
        int w = wahl.front();
        wahl.pop_front();
        return w;
    }
    // Calls the stop callback from inside the progress report once the text equals stopBei. In the
    // stopping test, "PC 1 von 4 geweckt" comes after the first wakeonlan call, so exactly one PC
    // is woken.
    void WeckenFortschritt(const std::string& text, std::function<void()> stop) override {
        fortschritt.push_back(text);
        if (text == stopBei) stop();
    }
    // The tests expect this once per wake-up, whether it ran to the end, was stopped, or its Power
    // object was destroyed.
    void WeckenEnde() override { ++enden; }

    std::deque<int> wahl;
    std::vector<Placement> placements;
    std::vector<std::string> fortschritt;
    // Left empty, no stop is requested.
    std::string stopBei;  // the progress text at which the teacher stops
    int enden = 0;
};

struct Rig : LinkedRoom {
    // When korasim did not start, the rig stays half built with actions and power null; each test
    // checks this with START before touching them.
    explicit Rig(const std::string& scenario) : LinkedRoom(scenario) {
        if (!r.sim.Ready()) return;
        // Built with a fixed teacher "lehrer1" and room "R1", so summaries and server messages
        // come out the same in every test.
        actions = std::make_unique<ActionLog>(
            *r.channel, nullptr, [] { return std::string("lehrer1"); }, [] { return std::string("R1"); }, r.log);
        // Each recorded action adds its one-line summary here, so a test can check "Abmelden: 3
        // von 3 PCs erreicht" without reaching into the log.
        actions->signal_recorded().connect([this](const ActionRecord& a) { summaries.push_back(Summary(a)); });
        power = std::make_unique<Power>(settings, r.room, *server, *r.channel, window, dialogs, r.log);
        power->SetForms(&forms);
        // Turns each message sent through the server into "CODE ip1,ip2". A comma goes in only
        // when the text does not end in a space: for RWOL with {"R1"} this gives "RWOL R1", and
        // for three IPs it gives "LOPC a,b,c".
        auto sent = [this](const std::string& code, const std::vector<std::string>& ips) {
            std::string t = code + " ";
            for (const auto& ip : ips) t += (t.back() == ' ' ? "" : ",") + ip;
            serverSent.push_back(t);
        };
        power->signal_server_sent().connect(sent);
        // The wake-up sends through the server on its own path, so its signal needs its own
        // connection to land in serverSent.
        power->wake().signal_server_sent().connect(sent);
        // Makes the result of a direct wake-up an action record, which is where the "Wake On LAN:
        // n von m PCs erreicht" summaries come from.
        power->wake().signal_woken().connect([this](const std::vector<TargetOutcome>& t) {
            woken.push_back(t);
            actions->RecordProgram("Wake On LAN", "wakeonlan", t);
        });
        power->wake().signal_progress().connect([this](const std::string& t) { status.push_back(t); });
        // With no pause, a direct wake-up of the whole room is a single wakeonlan call. Tests that
        // want one call per PC raise this value.
        settings.WOLDelay = 0;
    }

    // dpkg and wakeonlan first on PATH; dpkg says the package is installed
    // unless told otherwise.
    bool StandIns(bool installiert = true) {
        std::ofstream d(bin / "dpkg");
        d << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << (bin / "dpkg.calls") << "'\n"
          << "echo 'Package: wakeonlan'\n"
          << (installiert ? "echo 'Status: install ok installed'\n" : "echo 'dpkg-query: package not installed' >&2; exit 1\n");
        d.close();
        // The script must be executable to be found and run from PATH.
        if (g_chmod((bin / "dpkg").c_str(), 0755) != 0) return false;
        if (!r.sim.WriteWakeonlanStandIn(bin.Path())) return false;
        const char* path = std::getenv("PATH");
        pfad.emplace("PATH", bin.Path() + ":" + (path ? path : ""));
        return true;
    }
    std::vector<std::string> WolAufrufe() const { return Zeilen(bin / "wakeonlan.calls"); }
    // The MACs korasim's receiver got packets for.
    std::vector<std::string> Pakete() const {
        std::vector<std::string> macs;
        for (const auto& j : r.sim.JournalLines([](const json& j) { return j.value("kind", "") == "wol"; }))
            macs.push_back(j.value("mac", ""));
        return macs;
    }
    // Passes at once when no wake-up is running, which covers the cases that stop before anything
    // is sent.
    bool WarteAufEnde(unsigned ms = 15000) {
        return RunUntil([&] { return !power->wake().Laeuft(); }, ms);
    }
    // The PCs as the room has them, with MACs of the test's choice.
    void Macs(const std::vector<std::string>& macs) {
        std::vector<std::pair<std::string, std::string>> pcs;
        // Names and IPs are copied first because ClearPCs empties the lists they are read from.
        for (int i = 0; i < r.room.Anzahl(); ++i) pcs.push_back({r.room.PCNamen()[i], r.room.PCIPs()[i]});
        r.room.ClearPCs();
        for (std::size_t i = 0; i < pcs.size(); ++i) r.room.AddPC(pcs[i].first, pcs[i].second, macs[i]);
    }
    std::string Mac(int row) const { return r.room.PCMACs()[static_cast<std::size_t>(row)]; }
    // Outcomes of the most recent woken signal, one per PC in room order. This is empty when no
    // wake-up reported a result.
    std::vector<Outcome> Ausgang() const {
        std::vector<Outcome> o;
        if (!woken.empty())
            for (const auto& t : woken.back()) o.push_back(t.outcome);
        return o;
    }

    Settings settings;
    // Declared before power, so it is destroyed after power. That keeps the pointer given to
    // SetForms valid while Power shuts down a running wake-up, as in the going-away test.
    ScriptedPowerForms forms;
    // Also outlives power, which matters because the woken callback writes into it.
    std::unique_ptr<ActionLog> actions;
    std::unique_ptr<Power> power;
    std::vector<std::string> summaries, serverSent, status;
    std::vector<std::vector<TargetOutcome>> woken;
    TempDir bin;
    std::optional<Umgebung> pfad;
};

// Uses ASSERT and so returns from the enclosing test body; it only works inside a TEST.
#define START(s) ASSERT_TRUE((s).r.sim.Ready()) << (s).r.sim.Error()

std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(g_ascii_tolower(c));
    return s;
}

// Four PCs with the users korasim logs out.
json VierPCs() {
    // Each PC has a logged-in user, so logouts show up as login state changes in korasim's
    // journal.
    return json::array({
        {{"name", "pc1"}, {"user", "anna"}},
        {{"name", "pc2"}, {"user", "ben"}},
        {{"name", "pc3"}, {"user", "cem"}},
        {{"name", "pc4"}, {"user", "dora"}},
    });
}

TEST(PowerText, ChooserMenuCaptionsAndCodesPerAction) {
    // One row per action: the chooser label, menu entry, dialog caption, direct code, server code
    // and question for three ticked PCs.
    const struct {
        int aktion;
        std::string wahl, menue, titel, direkt, server, frage;
    } kCases[] = {
        {Power::Logout, "Logout", "PC Logout", "Benutzer Logout", "LOUT", "LOPC",
         "Wollen Sie an den ausgewählten PC (3) alle Benutzer abmelden?"},
        {Power::Reboot, "Reboot", "PC Reboot", "PC Reboot", "REBO", "REPC",
         "Wollen Sie alle ausgewählten PC (3) neustarten?"},
        {Power::Poweroff, "Power off", "PC Poweroff", "PC Power off", "POFF", "POPC",
         "Wollen Sie alle ausgewählten PC (3) ausschalten?"},
        {Power::WakeOnLan, "Wake On LAN", "Raum WakeOnLan", "Wake On LAN", "", "RWOL", ""},
    };
    // Wake On LAN has no direct code and no question of this form; its question is built by
    // Wake::Frage.
    for (const auto& c : kCases) {
        const auto& e = Power::Tabelle(c.aktion);
        EXPECT_EQ(e.wahl, c.wahl);
        EXPECT_EQ(e.menue, c.menue);
        EXPECT_EQ(e.titel, c.titel);
        EXPECT_EQ(e.direkt, c.direkt);
        EXPECT_EQ(e.server, c.server);
        EXPECT_EQ(Power::Frage(c.aktion, 3), c.frage);
    }
}

// Seconds are written with a decimal comma and trailing zeros dropped: 1500 ms gives "1,5", 2005
// gives "2,005" and 12000 gives "12". DebugListe flags an empty MAC and one beginning with "-" as
// invalid.
TEST(PowerText, WakeQuestionShowsThePauseInSecondsAndTheDebugList) {
    const struct {
        int ms;
        std::string sekunden;
    } kCases[] = {{1000, "1"}, {0, "0"}, {1500, "1,5"}, {250, "0,25"}, {2005, "2,005"}, {12000, "12"}};
    for (const auto& c : kCases) EXPECT_EQ(Wake::Sekunden(c.ms), c.sekunden) << c.ms;
    EXPECT_EQ(Wake::Frage(1500, 12, ""),
              "Wollen Sie alle PCs des Raumes aufwecken?\rWartezeit jeweils 1,5 Sekunden.\r(12 Stück)\r");
    EXPECT_EQ(Wake::DebugListe({"127.0.9.1", "127.0.9.2", "127.0.9.3"}, {"00:11:22:33:44:55", "", "-i"}),
              "127.0.9.1 --- 00:11:22:33:44:55\r127.0.9.2 ---  --- Ungültige MAC ?\r"
              "127.0.9.3 --- -i --- Ungültige MAC ?\r");
    EXPECT_EQ(Wake::FortschrittText(3, 40), "PC 3 von 40 geweckt");
}

TEST(Power, LogoutMenuEntryAsksWithTheCountAndLogsOutExactlyTheTickedPcs) {
    Rig s(Szenario(VierPCs()));
    START(s);
    // Rows 0, 1 and 3 ticked, which are pc1, pc2 and pc4, so the question counts 3.
    s.Liste({0, 1, 3});
    s.dialogs.askAnswers.push_back(DialogButton::Yes);
    s.power->IT_PowerClick(Power::Logout);
    ASSERT_EQ(s.dialogs.shown.size(), 1u);
    EXPECT_EQ(s.dialogs.shown[0].caption, "Benutzer Logout");
    EXPECT_EQ(s.dialogs.shown[0].text, "Wollen Sie an den ausgewählten PC (3) alle Benutzer abmelden?");
    ASSERT_TRUE(s.r.WarteAufAnfragen(cmd::LOUT, 3));
    // Gives any further LOUT request time to arrive, so the list below would catch a fourth one.
    RunFor(200);
    std::vector<std::string> pcs;
    for (const auto& a : s.r.Anfragen(cmd::LOUT)) pcs.push_back(a.value("pc", ""));
    // Requests may arrive in any order, so the names are sorted before comparing.
    std::sort(pcs.begin(), pcs.end());
    EXPECT_EQ(pcs, (std::vector<std::string>{"pc1", "pc2", "pc4"}));
    // The session ended on those three only.
    const auto logins = s.r.sim.JournalLines(
        [](const json& j) { return j.value("kind", "") == "state" && j.value("what", "") == "login"; });
    // Three login state changes and none for pc3 show that the unticked PC kept its session.
    EXPECT_EQ(logins.size(), 3u);
    for (const auto& l : logins) EXPECT_NE(l.value("target", ""), "pc3") << l.dump();
    ASSERT_TRUE(RunUntil([&] { return !s.summaries.empty(); }, 5000));
    EXPECT_EQ(s.summaries.back(), "Abmelden: 3 von 3 PCs erreicht");
    // Without ServerProxyPower nothing goes through the server.
    EXPECT_TRUE(s.serverSent.empty());
    // The window's screen buttons saw one call with false and then one with true.
    EXPECT_EQ(s.window.bildschirmButtons, (std::vector<bool>{false, true}));
}

TEST(Power, EachActionGoesThroughTheServerOnceWithServerProxyPower) {
    for (int aktion : {Power::Logout, Power::Reboot, Power::Poweroff}) {
        const auto& e = Power::Tabelle(aktion);
        SCOPED_TRACE(e.server);
        // A fresh rig for each action keeps the request counts of one action out of the next.
        Rig s(Szenario(VierPCs()));
        START(s);
        s.settings.ServerProxyPower = true;
        s.Liste({0, 2, 3});
        s.dialogs.askAnswers.push_back(DialogButton::Yes);
        s.power->IT_PowerClick(aktion);
        EXPECT_EQ(s.dialogs.shown.at(0).caption, e.titel);
        const json m = s.WarteServer(e.server);
        // The server message lists the ticked PCs' IPs in row order, separated by commas, in its
        // RAUM field.
        const std::string liste = s.r.Ip(0) + "," + s.r.Ip(2) + "," + s.r.Ip(3);
        EXPECT_EQ(m.value("RAUM", ""), liste);
        EXPECT_TRUE(s.r.log.Contains(std::string("Befehl ") + e.server + " wird ausgeführt für: " + liste));
        EXPECT_EQ(s.serverSent, std::vector<std::string>{std::string(e.server) + " " + liste});
        RunFor(200);
        // With ServerProxyPower no direct code reaches any PC, and the server gets exactly one
        // request.
        EXPECT_TRUE(s.r.Anfragen(e.direkt).empty());
        EXPECT_EQ(s.ServerAnfragen(e.server).size(), 1u);
    }
}

TEST(Power, DirectCodesReachTheTickedPcsAndPowerOffKeepsThemAway) {
    for (int aktion : {Power::Reboot, Power::Poweroff}) {
        const auto& e = Power::Tabelle(aktion);
        SCOPED_TRACE(e.direkt);
        Rig s(Szenario(VierPCs()));
        START(s);
        s.Liste({1});
        s.dialogs.askAnswers.push_back(DialogButton::Yes);
        s.power->IT_PowerClick(aktion);
        EXPECT_EQ(s.dialogs.shown.at(0).text, Power::Frage(aktion, 1));
        ASSERT_TRUE(s.r.WarteAufAnfragen(e.direkt, 1));
        // Only row 1, which is pc2, was ticked.
        EXPECT_EQ(s.r.Anfragen(e.direkt)[0].value("pc", ""), "pc2");
        auto power = [&] {
            return s.r.sim.JournalLines([](const json& j) {
                return j.value("kind", "") == "state" && j.value("what", "") == "power";
            });
        };
        ASSERT_TRUE(RunUntil([&] { return !power().empty(); }, 5000));
        // Korasim reports a reboot as "rebooting" and a power-off as "off".
        EXPECT_EQ(power()[0].value("value", ""), aktion == Power::Reboot ? "rebooting" : "off");
    }
}

TEST(Power, NothingHappensWithoutSelectionOrConfirmation) {
    Rig s(Szenario(VierPCs()));
    START(s);
    // The list built, nothing ticked: the abort message.
    s.Liste({});
    // No question comes up when nothing is ticked; only the abort message is shown.
    s.power->IT_PowerClick(Power::Poweroff);
    EXPECT_EQ(s.dialogs.Messages(), std::vector<std::string>{"Abbruch:\rKeine PC ausgewählt!"});
    // Ticked, but "Nein".
    s.Liste({0});
    s.dialogs.askAnswers.push_back(DialogButton::No);
    s.power->IT_PowerClick(Power::Poweroff);
    // The chooser closed with "Abbrechen" (or without a choice).
    s.power->IT_PowerClick(Power::kWahl);
    RunFor(300);
    EXPECT_TRUE(s.r.Anfragen(cmd::POFF).empty());
    EXPECT_TRUE(s.summaries.empty());
    // Only the chooser call asked for a placement; the direct menu entries do not open the
    // chooser.
    EXPECT_EQ(s.forms.placements.size(), 1u);
    EXPECT_TRUE(s.window.bildschirmButtons.empty());
}

TEST(Power, ChooserIsPlacedByXposAndItsChoiceIsCarriedOut) {
    Rig s(Szenario(VierPCs()));
    START(s);
    // A negative xpos puts the chooser at the right edge. The later xpos of 1 puts it at the left.
    s.settings.xpos = -20;
    s.forms.wahl = {Power::Reboot};
    s.dialogs.askAnswers.push_back(DialogButton::Yes);
    // Nothing is ticked here, so the reboot goes to all four PCs.
    s.power->IT_PowerClick(Power::kWahl);
    ASSERT_TRUE(s.r.WarteAufAnfragen(cmd::REBO, 4));
    EXPECT_EQ(s.dialogs.shown.at(0).text, "Wollen Sie alle ausgewählten PC (4) neustarten?");
    s.settings.xpos = 1;
    // The second call finds the queue empty and does nothing more than place the chooser.
    s.power->IT_PowerClick(Power::kWahl);
    EXPECT_EQ(s.forms.placements, (std::vector<Placement>{Placement::RightEdge, Placement::LeftEdge}));
}

TEST(Wake, ChosenWithNoPcTickedWakesTheWholeRoomWithOneCallAtWolDelayZero) {
    Rig s(Szenario(VierPCs()));
    START(s);
    ASSERT_TRUE(s.StandIns());
    // With nothing ticked, Wake On LAN addresses the whole room.
    s.Liste({});
    s.forms.wahl = {Power::WakeOnLan};
    s.dialogs.askAnswers.push_back(DialogButton::Yes);
    s.power->IT_PowerClick(Power::kWahl);
    ASSERT_TRUE(s.WarteAufEnde());
    // The package check runs exactly once, as "dpkg -s wakeonlan".
    EXPECT_EQ(Zeilen(s.bin / "dpkg.calls"), std::vector<std::string>{"-s wakeonlan"});
    ASSERT_EQ(s.dialogs.shown.size(), 1u);
    EXPECT_EQ(s.dialogs.shown[0].caption, "Wake On LAN");
    EXPECT_EQ(s.dialogs.shown[0].text,
              "Wollen Sie alle PCs des Raumes aufwecken?\rWartezeit jeweils 0 Sekunden.\r(4 Stück)\r");
    // With WOLDelay 0, all four MACs go to a single wakeonlan call in row order.
    EXPECT_EQ(s.WolAufrufe(), std::vector<std::string>{s.Mac(0) + " " + s.Mac(1) + " " + s.Mac(2) + " " + s.Mac(3)});
    EXPECT_TRUE(s.r.log.Contains("WakeOnLan Room direkt ..."));
    // A 10 ms timer that keeps returning true keeps the default context dispatching while the
    // journal is polled for the four packets.
    auto tick = Glib::MainContext::get_default()->signal_timeout().connect([] { return true; }, 10);
    RunUntil([&] { return s.Pakete().size() >= 4; }, 5000);
    tick.disconnect();
    std::vector<std::string> erwartet;
    for (int i = 0; i < 4; ++i) erwartet.push_back(Lower(s.Mac(i)));
    EXPECT_EQ(s.Pakete(), erwartet);
    EXPECT_EQ(s.Ausgang(), std::vector<Outcome>(4, Outcome::Reached));
    EXPECT_EQ(s.summaries.back(), "Wake On LAN: 4 von 4 PCs erreicht");
    EXPECT_EQ(s.forms.enden, 1);
    EXPECT_EQ(s.window.bildschirmButtons, (std::vector<bool>{false, true}));
}

// The pause between two PCs is a timer: the window repaints meanwhile, each
// PC gets its own call in order, one without MAC is skipped, and the room's
// switched-off PCs come on.
TEST(Wake, PauseBetweenPcsIsATimerAndShowsTheProgress) {
    Rig s(Szenario(VierPCs()));
    START(s);
    ASSERT_TRUE(s.StandIns());
    // Switched off first.
    s.dialogs.askAnswers.push_back(DialogButton::Yes);
    s.power->IT_PowerClick(Power::Poweroff);
    ASSERT_TRUE(s.r.WarteAufAnfragen(cmd::POFF, 4));
    // Keeps the MAC that is about to be removed, to check later that no packet went to it.
    const std::string ohne = s.Mac(2);
    s.Macs({s.Mac(0), s.Mac(1), "", s.Mac(3)});
    s.settings.WOLDelay = 400;
    s.dialogs.askAnswers.push_back(DialogButton::Yes);
    // Watches the main loop for stalls while the wake-up and its pauses run.
    LoopProbe probe;
    int ticks = 0;
    auto tick = Glib::signal_timeout().connect([&] { return ++ticks, true; }, 20);
    s.power->IT_PowerClick(Power::WakeOnLan);
    // The wake-up is still running right after the click, so the pauses happen outside this call.
    EXPECT_TRUE(s.power->wake().Laeuft());
    ASSERT_TRUE(s.WarteAufEnde());
    tick.disconnect();
    EXPECT_LT(probe.LongestStallMs(), LoopProbe::BoundMs());
    // Two pauses of 400 ms: the 20 ms timer ran all along.
    EXPECT_GE(ticks, 20);
    EXPECT_EQ(s.dialogs.shown.back().text,
              "Wollen Sie alle PCs des Raumes aufwecken?\rWartezeit jeweils 0,4 Sekunden.\r(4 Stück)\r");
    EXPECT_EQ(s.WolAufrufe(), (std::vector<std::string>{s.Mac(0), s.Mac(1), s.Mac(3)}));
    // The count is over the three PCs with a MAC and starts at 0, giving four texts. The PC
    // without a MAC takes no part.
    const std::vector<std::string> fortschritt{"PC 0 von 3 geweckt", "PC 1 von 3 geweckt", "PC 2 von 3 geweckt",
                                               "PC 3 von 3 geweckt"};
    EXPECT_EQ(s.forms.fortschritt, fortschritt);
    EXPECT_EQ(s.status, fortschritt);
    // Row 2 has no MAC and is reported as skipped, not unreached, which makes the summary "3 von
    // 4".
    EXPECT_EQ(s.Ausgang(),
              (std::vector<Outcome>{Outcome::Reached, Outcome::Reached, Outcome::Skipped, Outcome::Reached}));
    EXPECT_EQ(s.summaries.back(), "Wake On LAN: 3 von 4 PCs erreicht");
    // The woken PCs come on (booting, when the scenario has them boot); the
    // one without MAC stays off.
    auto an = [&] {
        std::vector<std::string> pcs;
        for (const auto& j : s.r.sim.JournalLines([](const json& j) {
                 return j.value("kind", "") == "state" && j.value("what", "") == "power" && j.value("by", "") == "wol";
             }))
            if (j.value("value", "") != "off") pcs.push_back(j.value("target", ""));
        return pcs;
    };
    auto t2 = Glib::MainContext::get_default()->signal_timeout().connect([] { return true; }, 10);
    RunUntil([&] { return an().size() >= 3; }, 5000);
    t2.disconnect();
    EXPECT_EQ(an(), (std::vector<std::string>{"pc1", "pc2", "pc4"}));

    const auto pakete = s.Pakete();
    EXPECT_EQ(pakete.size(), 3u);
    // No packet was sent for the removed MAC.
    EXPECT_EQ(std::count(pakete.begin(), pakete.end(), Lower(ohne)), 0);
}

// A room of forty with a pause of one second: the loop turns all along and
// the progress counts up until the teacher stops.
TEST(Wake, FortyPcsWithOneSecondPauseKeepTheLoopTurning) {
    json pcs = json::array();
    // Forty PCs with no users and no powered flag.
    for (int i = 1; i <= 40; ++i) pcs.push_back({{"name", "pc" + std::to_string(i)}});
    Rig s(Szenario(pcs));
    START(s);
    ASSERT_TRUE(s.StandIns());
    s.settings.WOLDelay = 1000;
    // The stop comes with the fourth progress text, after the third wakeonlan call, so three PCs
    // are woken and the other 37 are not.
    s.forms.stopBei = "PC 3 von 40 geweckt";
    s.dialogs.askAnswers.push_back(DialogButton::Yes);
    LoopProbe probe;
    s.power->IT_PowerClick(Power::WakeOnLan);
    // The 20 s bound leaves room for the three one-second pauses that come before the stop.
    ASSERT_TRUE(s.WarteAufEnde(20000));
    EXPECT_LT(probe.LongestStallMs(), LoopProbe::BoundMs());
    EXPECT_EQ(s.forms.fortschritt,
              (std::vector<std::string>{"PC 0 von 40 geweckt", "PC 1 von 40 geweckt", "PC 2 von 40 geweckt",
                                        "PC 3 von 40 geweckt"}));
    EXPECT_EQ(s.WolAufrufe().size(), 3u);
    EXPECT_EQ(s.summaries.back(), "Wake On LAN: 3 von 40 PCs erreicht");
}

// A direct wake-up is journaled as done by a program and never repeated
// through the pupil-PC channel ("wakeonlan" is no command code).
TEST(Wake, RecordOfTheDirectWakeUpIsJournaledAndNotRepeated) {
    LiveRoom r(Szenario(VierPCs()));
    ASSERT_TRUE(r.sim.Ready()) << r.sim.Error();
    TempDir dir;
    // Unlike the Rig, this log writes to a journal file in the temporary directory, which is read
    // back below.
    ActionLog actions(*r.channel, std::make_unique<Journal>(dir / "korask"), [] { return std::string("lehrer1"); },
                      [] { return std::string("R1"); }, r.log);
    // One PC reached and one skipped; the skipped one counts as unreached.
    actions.RecordProgram("Wake On LAN", "wakeonlan",
                          {{r.Ip(0), Outcome::Reached, {}}, {r.Ip(1), Outcome::Skipped, {}}});
    ASSERT_EQ(actions.Records().size(), 1u);
    const ActionRecord& rec = actions.Records().back();
    EXPECT_EQ(Summary(rec), "Wake On LAN: 1 von 2 PCs erreicht");
    EXPECT_EQ(rec.Unreached(), std::vector<std::string>{r.Ip(1)});
    // A record made by a program cannot be resent, and Resend refuses it.
    EXPECT_FALSE(rec.Resendable());
    EXPECT_FALSE(actions.Resend(rec.id));
    RunFor(200);
    // No request of any kind reached korasim, so nothing went through the pupil-PC channel.
    EXPECT_TRUE(r.sim.JournalLines([](const json& j) { return j.value("kind", "") == "request"; }).empty());
    std::ifstream f(actions.journal()->Path());
    std::string zeile;
    // The journal's first line holds the record as one JSON object.
    ASSERT_TRUE(std::getline(f, zeile));
    const json j = json::parse(zeile);
    EXPECT_EQ(j["action"], "Wake On LAN");
    EXPECT_EQ(j["code"], "wakeonlan");
    EXPECT_EQ(j["via"], "program");
    EXPECT_EQ(j["targets"][1]["outcome"], "skipped");
}

TEST(Wake, StoppingLeavesTheRemainingPcsUnwoken) {
    Rig s(Szenario(VierPCs()));
    START(s);
    ASSERT_TRUE(s.StandIns());
    // A 5 s pause that a finished run would have to sit through.
    s.settings.WOLDelay = 5000;
    s.forms.stopBei = "PC 1 von 4 geweckt";
    s.dialogs.askAnswers.push_back(DialogButton::Yes);
    s.power->IT_PowerClick(Power::WakeOnLan);
    // Stopped during the first pause: it ends at once, not after 5 s.
    ASSERT_TRUE(s.WarteAufEnde(4000));
    RunFor(200);
    EXPECT_EQ(s.WolAufrufe(), std::vector<std::string>{s.Mac(0)});
    EXPECT_EQ(s.Ausgang(),
              (std::vector<Outcome>{Outcome::Reached, Outcome::Skipped, Outcome::Skipped, Outcome::Skipped}));
    EXPECT_EQ(s.summaries.back(), "Wake On LAN: 1 von 4 PCs erreicht");
    // The three PCs after the stop are skipped, and the log names how far the run got.
    EXPECT_TRUE(s.r.log.Contains("WakeOnLan abgebrochen nach 1 von 4 PCs"));
    EXPECT_EQ(s.forms.enden, 1);
    EXPECT_EQ(s.window.bildschirmButtons, (std::vector<bool>{false, true}));
}

TEST(Wake, GoingAwayDuringTheWakeUpTakesTheProgressAwayAndWakesNoMore) {
    Rig s(Szenario(VierPCs()));
    START(s);
    ASSERT_TRUE(s.StandIns());
    s.settings.WOLDelay = 300;
    s.dialogs.askAnswers.push_back(DialogButton::Yes);
    s.power->IT_PowerClick(Power::WakeOnLan);
    // Two progress texts, "PC 0" and "PC 1", mean exactly one PC has been woken.
    ASSERT_TRUE(RunUntil([&] { return s.forms.fortschritt.size() >= 2; }, 10000));
    // Destroying Power mid-run ends the progress display once.
    s.power.reset();
    EXPECT_EQ(s.forms.enden, 1);
    // 800 ms covers the next two pauses of 300 ms; still only one call and no woken signal show
    // that the wake-up ended with Power.
    RunFor(800);
    EXPECT_EQ(s.WolAufrufe().size(), 1u);
    EXPECT_TRUE(s.woken.empty());
}

TEST(Wake, MacBeginningWithADashNeverReachesTheProgram) {
    for (int delay : {0, 50}) {
        SCOPED_TRACE(delay);
        Rig s(Szenario(VierPCs()));
        START(s);
        ASSERT_TRUE(s.StandIns());
        s.settings.WOLDelay = delay;
        // Rows 1 and 2 get MACs that wakeonlan could read as options.
        s.Macs({s.Mac(0), "-i", "--help", s.Mac(3)});
        s.dialogs.askAnswers.push_back(DialogButton::Yes);
        s.power->IT_PowerClick(Power::WakeOnLan);
        ASSERT_TRUE(s.WarteAufEnde());
        const auto aufrufe = s.WolAufrufe();
        // This relies on the room's own MACs containing no dash, so any dash would have come from
        // the rejected entries.
        for (const auto& a : aufrufe) EXPECT_EQ(a.find('-'), std::string::npos) << a;
        // At pause 0 the two remaining MACs share one call; with a pause, each gets its own.
        if (delay == 0)
            EXPECT_EQ(aufrufe, std::vector<std::string>{s.Mac(0) + " " + s.Mac(3)});
        else
            EXPECT_EQ(aufrufe, (std::vector<std::string>{s.Mac(0), s.Mac(3)}));
        EXPECT_TRUE(s.r.log.Contains("übersprungen, MAC beginnt mit \"-\": -i"));
        EXPECT_TRUE(s.r.log.Contains("übersprungen, MAC beginnt mit \"-\": --help"));
        EXPECT_EQ(s.Ausgang(),
                  (std::vector<Outcome>{Outcome::Reached, Outcome::Skipped, Outcome::Skipped, Outcome::Reached}));
    }
}

TEST(Wake, ChecksStopBeforeAnythingIsSent) {
    {
        SCOPED_TRACE("package missing");
        Rig s(Szenario(VierPCs()));
        START(s);
        ASSERT_TRUE(s.StandIns(false));
        s.power->IT_PowerClick(Power::WakeOnLan);
        // The check fails before anything runs, so WarteAufEnde passes at once.
        ASSERT_TRUE(s.WarteAufEnde());
        EXPECT_EQ(s.dialogs.Messages(),
                  std::vector<std::string>{"FEHLER!\r\rDas Paket \"wakeonlan\" ist nicht installiert."});
        EXPECT_TRUE(s.WolAufrufe().empty());
    }
    {
        SCOPED_TRACE("no MAC");
        Rig s(Szenario(VierPCs()));
        START(s);
        ASSERT_TRUE(s.StandIns());
        // Every MAC is blank, which stops the wake-up before the question.
        s.Macs({"", "", "", ""});
        s.dialogs.askAnswers.push_back(DialogButton::Yes);
        s.power->IT_PowerClick(Power::WakeOnLan);
        ASSERT_TRUE(s.WarteAufEnde());
        EXPECT_EQ(s.dialogs.Messages(), std::vector<std::string>{"Problem!\r\rIn der Konfiguration des Raumes "
                                                                 "wurden keine MAC-Adressen gefunden."});
        EXPECT_TRUE(s.WolAufrufe().empty());
        // The screen buttons are left alone when the wake-up never starts.
        EXPECT_TRUE(s.window.bildschirmButtons.empty());
    }
    {
        SCOPED_TRACE("answered No");
        Rig s(Szenario(VierPCs()));
        START(s);
        ASSERT_TRUE(s.StandIns());
        // Answering No ends it before dpkg's verdict matters: no call is made and no result is
        // recorded.
        s.dialogs.askAnswers.push_back(DialogButton::No);
        s.power->IT_PowerClick(Power::WakeOnLan);
        ASSERT_TRUE(s.WarteAufEnde());
        RunFor(100);
        EXPECT_TRUE(s.WolAufrufe().empty());
        EXPECT_TRUE(s.woken.empty());
    }
}

TEST(Wake, DebugModeListsEveryPcWithItsMac) {
    Rig s(Szenario(VierPCs()));
    START(s);
    ASSERT_TRUE(s.StandIns());
    s.settings.debug = true;
    // 2000 ms is shown as "2" in the question.
    s.settings.WOLDelay = 2000;
    // An empty MAC and "zz" are both listed as invalid in debug mode.
    s.Macs({s.Mac(0), "", "zz", s.Mac(3)});
    // Answering No means only the question's text is checked; nothing is sent.
    s.dialogs.askAnswers.push_back(DialogButton::No);
    s.power->IT_PowerClick(Power::WakeOnLan);
    ASSERT_TRUE(s.WarteAufEnde());
    ASSERT_EQ(s.dialogs.shown.size(), 1u);
    const std::string liste = s.r.Ip(0) + " --- " + s.Mac(0) + "\r" + s.r.Ip(1) + " ---  --- Ungültige MAC ?\r" +
                              s.r.Ip(2) + " --- zz --- Ungültige MAC ?\r" + s.r.Ip(3) + " --- " + s.Mac(3) + "\r";
    EXPECT_EQ(s.dialogs.shown[0].text,
              "Wollen Sie alle PCs des Raumes aufwecken?\rWartezeit jeweils 2 Sekunden.\r(4 Stück)\r" + liste);
}

TEST(Wake, ThroughTheServerAsksOnceAndTheServerWakesTheRoom) {
    json pcs = VierPCs();
    // Only pc2 is off, so it is the one korasim journals as woken by the server.
    pcs[1]["powered"] = false;
    Rig s(Szenario(pcs));
    START(s);
    ASSERT_TRUE(s.StandIns());
    s.settings.ServerWOL = true;
    // The server wakes the whole room by name, whatever is ticked.
    s.Liste({0});  // the selection does not count
    s.dialogs.askAnswers.push_back(DialogButton::Yes);
    s.power->IT_PowerClick(Power::WakeOnLan);
    EXPECT_EQ(s.dialogs.shown.at(0).text,
              "Wollen Sie alle PCs des Raumes aufwecken?\r\r(Die Aktion wird über dem Server ausgeführt.)");
    const json m = s.WarteServer(cmd::RWOL);
    EXPECT_EQ(m.value("RAUM", ""), "R1");
    // RAUM carries the room name "R1", not a list of IPs, and TEXT is "*".
    EXPECT_EQ(m.value("TEXT", ""), "*");
    EXPECT_TRUE(s.r.log.Contains("WakeOnLan Room über Server ..."));
    EXPECT_EQ(s.serverSent, std::vector<std::string>{"RWOL R1"});
    auto woken = [&] {
        return s.r.sim.JournalLines([](const json& j) {
            return j.value("kind", "") == "state" && j.value("what", "") == "power" && j.value("code", "") == "RWOL";
        });
    };
    auto tick = Glib::MainContext::get_default()->signal_timeout().connect([] { return true; }, 10);
    ASSERT_TRUE(RunUntil([&] { return !woken().empty(); }, 5000));
    RunFor(300);
    tick.disconnect();
    EXPECT_EQ(woken()[0].value("target", ""), "pc2");
    // The answer is awaited in its slot: no "Status-Fehler".
    EXPECT_TRUE(s.r.log.Contains("Receive (RWOL)"));
    EXPECT_FALSE(s.r.log.Contains("Status-Fehler"));
    EXPECT_TRUE(s.WolAufrufe().empty());
    EXPECT_FALSE(std::ifstream(s.bin / "dpkg.calls").good());
}

TEST(Wake, ASecondWakeUpWaitsForTheFirst) {
    Rig s(Szenario(VierPCs()));
    START(s);
    ASSERT_TRUE(s.StandIns());
    s.settings.WOLDelay = 100;
    s.dialogs.askAnswers.push_back(DialogButton::Yes);
    // The second click comes while the first wake-up is running. Only one Yes is queued because
    // the second click never asks.
    s.power->IT_PowerClick(Power::WakeOnLan);
    s.power->IT_PowerClick(Power::WakeOnLan);
    ASSERT_TRUE(s.WarteAufEnde());
    // With a 100 ms pause each of the four PCs gets its own call, and all four come from the first
    // wake-up.
    EXPECT_EQ(s.WolAufrufe().size(), 4u);
    EXPECT_EQ(Zeilen(s.bin / "dpkg.calls").size(), 1u);
    EXPECT_TRUE(s.r.log.Contains("WakeOnLan: das Wecken läuft schon"));
    // One woken result, so the second click started no wake-up of its own.
    EXPECT_EQ(s.woken.size(), 1u);
}

}  // namespace
}  // namespace kora::test
