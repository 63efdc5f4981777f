// SPDX-License-Identifier: GPL-3.0-or-later
// The console's start-up and closing steps without a window: configuration
// choice, single-instance check, server address, start-up notes, the room
// reset at the end.
#include "app/console.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/clients/recording_view.h"
#include "tests/support/test_window.h"
#include "tests/support/console_options.h"
#include "tests/support/recording_ui.h"
#include "tests/support/event_loop.h"
#include "tests/support/korasim_runner.h"
#include "tests/support/scripted_dialogs.h"

namespace kora {
namespace {

// Each test gets its own temporary folder and scripted dialogs. Every command the console runs is
// recorded in order and answered with pgrepOutput, so a test sets what the single-instance check
// sees before it calls FormCreate.
struct Rig {
    test::TempDir dir;
    test::ScriptedDialogs dialogs;
    std::vector<std::vector<std::string>> commands;
    std::string pgrepOutput;

    // The own address defaults to a fixed loopback value. Passing an empty string, as
    // TheOwnAddressComesFromTheInterfaces does, leaves the console to take its address from the
    // interfaces stub.
    ConsoleOptions Options(const std::string& eigeneIP = "127.0.9.100") {
        ConsoleOptions o = test::TestConsoleOptions(dir, {.eigeneIP = eigeneIP});
        // The lambda captures this, so the Rig must outlive the console and must not move while
        // the console can still run a command.
        o.runCommand = [this](const std::vector<std::string>& argv) {
            commands.push_back(argv);
            return pgrepOutput;
        };
        return o;
    }
};

// Only the prog folder exists, so the configuration file is missing. The start still ends Ok after
// one message naming the missing path, and both the window title and the start log report the
// standard configuration.
TEST(KoraConsoleStart, WithoutConfigurationTheStandardOneIsUsed) {
    Rig rig;
    std::filesystem::create_directories(rig.dir / "prog");
    KoraConsole console(rig.dialogs, rig.Options());
    ASSERT_EQ(console.FormCreate(), KoraConsole::StartResult::Ok);
    ASSERT_EQ(rig.dialogs.Messages().size(), 1u);
    EXPECT_EQ(rig.dialogs.Messages()[0], "Fehler!\rDie Konfigurartionsdatei wurde nicht gefunden.\rPfad: " +
                                             rig.dir.Path() + "/prog/kora_sk.cfg" +
                                             "\r\rDas Programm startet mit einer Standard-Konfiguration.");
    EXPECT_EQ(console.settings().Fenstertitel, "Kora-SK in Standardkonfiguration");
    EXPECT_NE(console.StartLogText.find("Standard-Konfiguration gesetzt.\n"), std::string::npos);
    // rfind with position 0 can only match at the start, so this checks that the log begins with
    // the version line.
    EXPECT_EQ(console.StartLogText.rfind("KoraSK Version 0.94h (Dez 2021) gestartet ...\n", 0), 0u);
}

// An empty pgrep answer or one process ID lets the start go on without a message. Two IDs end the
// start with ZweiteInstanz and one warning that lists both IDs, separated by \r.
TEST(KoraConsoleStart, ASecondInstanceEndsAfterTheWarning) {
    struct Case {
        const char* pgrep;
        KoraConsole::StartResult result;
    };
    for (const Case& c : {Case{"", KoraConsole::StartResult::Ok}, Case{"4711\n", KoraConsole::StartResult::Ok},
                          Case{"4711\n4712\n", KoraConsole::StartResult::ZweiteInstanz}}) {
        Rig rig;
        rig.dir.Write("prog/kora_sk.cfg", "[Programm]\nServerIP=127.0.0.1\n");
        rig.pgrepOutput = c.pgrep;
        KoraConsole console(rig.dialogs, rig.Options());
        EXPECT_EQ(console.FormCreate(), c.result) << c.pgrep;
        // The check runs exactly one command: pgrep -x with the program name the test options set.
        ASSERT_EQ(rig.commands.size(), 1u);
        EXPECT_EQ(rig.commands[0], (std::vector<std::string>{"pgrep", "-x", "korask-test"}));
        if (c.result == KoraConsole::StartResult::ZweiteInstanz)
            EXPECT_EQ(rig.dialogs.Messages(),
                      std::vector<std::string>{"Warnung!\r\rBitte starten Sie das Programm nur einmal.\rDer zweite "
                                               "Start wird nun abgebrochen.\r\rProzess-IDs:\r4711\r4712"});
        else
            EXPECT_TRUE(rig.dialogs.Messages().empty());
    }
}

// A refused second start leaves the running console's log file where it is;
// a first start begins a new one and numbers the earlier file.
TEST(KoraConsoleStart, ASecondInstanceLeavesTheRunningConsolesLogAlone) {
    // With second set, pgrep reports two IDs, the start is refused and kora.log must not become
    // kora.log1. Otherwise the earlier log is numbered and a new one is begun.
    for (bool second : {true, false}) {
        Rig rig;
        const std::string log = rig.dir / "logs/kora.log";
        rig.dir.Write("prog/kora_sk.cfg", "[Programm]\nServerIP=127.0.0.1\nDebugLog=1\nDebugLogPfad=" + log + "\n");
        rig.dir.Write("logs/kora.log", "running console\n");
        rig.pgrepOutput = second ? "4711\n4712\n" : "4711\n";
        KoraConsole console(rig.dialogs, rig.Options());
        console.FormCreate();
        EXPECT_EQ(std::filesystem::exists(log + "1"), !second) << second;
        if (second) {
            EXPECT_TRUE(std::filesystem::exists(log));
            EXPECT_EQ(rig.dialogs.Messages().size(), 1u);
        }
    }
}

// Without a stand-in the single-instance check runs pgrep (found on PATH)
// without holding up the loop: nothing is written and nothing shown before
// its answer, which then decides as above.
TEST(KoraConsoleStart, TheSingleInstanceCheckRunsPgrepWithoutHoldingUpTheLoop) {
    // runCommand is cleared at 194, so the console runs the real pgrep found on PATH. A script
    // placed first on PATH plays pgrep: it appends its arguments to the calls file and prints one
    // or two IDs.
    for (bool second : {false, true}) {
        Rig rig;
        const std::string log = rig.dir / "logs/kora.log";
        const std::string calls = rig.dir / "pgrep.calls";
        rig.dir.Write("prog/kora_sk.cfg", "[Programm]\nServerIP=127.0.0.1\nDebugLog=1\nDebugLogPfad=" + log + "\n");
        rig.dir.Write("logs/kora.log", "running console\n");
        rig.dir.Script("bin/pgrep", "echo \"$*\" >> '" + calls + "'\necho 4711\n" + (second ? "echo 4712\n" : ""));
        // getenv can return null; the old value is kept so that PATH can be restored.
        const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (rig.dir / "bin" + ":" + path).c_str(), 1);
        ConsoleOptions o = rig.Options();
        o.runCommand = nullptr;
        KoraConsole console(rig.dialogs, o);
        std::optional<KoraConsole::StartResult> result;
        // The result arrives through the callback once pgrep's answer has been read on the event
        // loop, not from the FormCreate call itself.
        console.FormCreate([&](KoraConsole::StartResult r) { result = r; });
        EXPECT_FALSE(result.has_value()) << "the answer comes from the loop";
        // The log is not numbered before the answer, because a refused second start must leave the
        // running console's log alone.
        EXPECT_FALSE(std::filesystem::exists(log + "1"));
        EXPECT_TRUE(test::RunUntil([&] { return result.has_value(); }, 10000));
        ::setenv("PATH", path.c_str(), 1);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, second ? KoraConsole::StartResult::ZweiteInstanz : KoraConsole::StartResult::Ok);
        std::ifstream in(calls);
        // The whole calls file must be one line, so pgrep ran exactly once, with -x and the
        // program name.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "-x korask-test\n");
        EXPECT_EQ(std::filesystem::exists(log + "1"), !second) << second;
        EXPECT_EQ(rig.dialogs.Messages().size(), second ? 1u : 0u);
    }
}

// The own address found by the system when none is given: the interfaces'
// first address that is not 127.0.0.1 decides the server address.
TEST(KoraConsoleStart, TheOwnAddressComesFromTheInterfaces) {
    Rig rig;
    rig.dir.Write("prog/kora_sk.cfg", "[Programm]\nServerIP=\n");
    ConsoleOptions o = rig.Options("");
    o.programs.ipv4Adressen = [] { return std::vector<std::string>{"127.0.0.1", "10.37.5.20"}; };
    KoraConsole console(rig.dialogs, o);
    ASSERT_EQ(console.FormCreate(), KoraConsole::StartResult::Ok);
    EXPECT_EQ(console.MeineIP(), "10.37.5.20");
    EXPECT_EQ(console.settings().ServerIP, "10.32.1.1");
    EXPECT_EQ(console.OSRelease(), "22.04") << "from the os-release file";
    EXPECT_EQ(console.MyIPText(), "IPs-1: 10.37.5.20\rIPs-2: 127.0.0.1,10.37.5.20");
}

TEST(KoraConsoleStart, ServerAddressFromTheSettingOrTheOwnAddress) {
    struct Case {
        const char* serverIP;
        const char* own;
        const char* expected;
    };
    for (const Case& c : {Case{"127.0.0.1", "10.37.5.20", "127.0.0.1"}, Case{"127.0.0.1 ", "10.37.5.20", "127.0.0.1"},
                          Case{"", "10.37.5.20", "10.32.1.1"},
                          Case{"", "172.16.50.3", "10.48.1.1"}, Case{"", "192.168.1.5", "10.16.1.1"}}) {
        Rig rig;
        rig.dir.Write("prog/kora_sk.cfg", std::string("[Programm]\nServerIP=") + c.serverIP + "\n");
        KoraConsole console(rig.dialogs, rig.Options(c.own));
        ASSERT_EQ(console.FormCreate(), KoraConsole::StartResult::Ok);
        EXPECT_EQ(console.settings().ServerIP, c.expected) << c.own;
        EXPECT_EQ(console.MeineIP(), c.own);
        // The room object is handed the same own address as the console.
        EXPECT_EQ(console.room().MeineIP, c.own);
    }
}

// ResetRoomOnEnd is set, but with no log-on there is no room to reset, so the first close request
// already agrees.
TEST(KoraConsoleStart, CloseWithoutRoomOrTeacherNeedsNoReset) {
    Rig rig;
    rig.dir.Write("prog/kora_sk.cfg", "[Programm]\nServerIP=127.0.0.1\nResetRoomOnEnd=1\n");
    KoraConsole console(rig.dialogs, rig.Options());
    ASSERT_EQ(console.FormCreate(), KoraConsole::StartResult::Ok);
    EXPECT_TRUE(console.FormCloseQuery()) << "no server link, no room";
    bool done = false;
    console.FormClose([&] { done = true; });
    EXPECT_FALSE(done) << "the last pause runs on the main loop";
    EXPECT_TRUE(test::RunUntil([&] { return done; }, 3000));
}

// Room R1 with one pupil PC and the teacher PC; the server never answers
// the room reset.
const char* const kSilentResetScenario = R"({
      "key": "Schluessel-42",
      "service_password": "Dienst-Pw-16zei",
      "vnc_password": "vnc-geheim",
      "teachers": [{"user": "lehrer1", "password": "Lehrer-Pw1"}],
      "client_rooms": {"127.0.0.1": "R1"},
      "rooms": [{"name": "R1", "pcs": [{"name": "r1-pc1"}, {"name": "r1-lehrer", "teacher": true}]}],
      "faults": [{"code": "SRST", "kind": "no_answer"}]
    })";

// Always answers with the scenario's teacher, ignoring the prefilled fields, so StartLogon needs
// no input.
class TeacherLogin : public LoginDialogPort {
public:
    std::optional<LoginFields> RunLogin(const LoginFields&) override { return LoginFields{"lehrer1", "Lehrer-Pw1"}; }
};

// A console on the simulated classroom from the teacher PC r1-lehrer, with
// a reply time-out of 1 s and the given further [Programm] lines, attached
// to window doubles; LogOn() logs it on as lehrer1.
struct SimConsole {
    // Server address and port come from the simulator. TCPTimeout_SE=1000 is the 1 s that the
    // time-out message reports. The extra lines are appended as given, so each must end in \n.
    SimConsole(const test::KorasimRunner& sim, const std::string& programm) {
        rig.dir.Write("prog/kora_sk.cfg", "[Programm]\nServerIP=" + sim.ServerAddress() + "\nPort=" +
                                              std::to_string(sim.ServerPort()) + "\nTCPTimeout_SE=1000\n" +
                                              programm);
        console = std::make_unique<KoraConsole>(rig.dialogs, rig.Options(sim.PcIp("r1-lehrer")));
        started = console->FormCreate() == KoraConsole::StartResult::Ok;
        // The window doubles are attached only after a successful start; tests assert started
        // before using the console.
        if (started) console->AttachWindow(ui, view, locks, login);
    }
    bool LogOn() {
        console->StartLogon();
        // The log-on counts as done once the menus have been rebuilt at least once and nothing is
        // left waiting to be sent.
        return test::RunUntil([&] { return ui.menueUpdates > 0 && console->SendeStatus().empty(); }, 10000);
    }

    Rig rig;
    test::RecorderUi ui;
    test::RecordingView view;
    test::TestWindow locks;
    TeacherLogin login;
    std::unique_ptr<KoraConsole> console;
    bool started = false;
};

TEST(KoraConsoleClose, ARoomResetWithoutAnswerIsReportedAndTheNextCloseRequestCloses) {
    test::KorasimRunner sim(kSilentResetScenario);
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    SimConsole t(sim, "ResetRoomOnEnd=1\n");
    ASSERT_TRUE(t.started);
    // The structured binding takes SimConsole's seven members in declaration order, so this list
    // must change whenever the members do.
    auto& [rig, ui, view, locks, login, c, started] = t;
    KoraConsole& console = *c;
    const std::string meineIP = sim.PcIp("r1-lehrer");
    ASSERT_TRUE(t.LogOn());
    ASSERT_EQ(console.room().Raumname, "R1");
    // Messages shown during the log-on are cleared, so the later checks see only what the close
    // produced.
    rig.dialogs.shown.clear();

    ASSERT_TRUE(console.room().switches.Enabled(ToolFunction::Internet, Side::Green)) << "the room status enabled it";
    // The first close request resets the room and waits for the answer.
    EXPECT_FALSE(console.FormCloseQuery());
    EXPECT_EQ(ui.status.back(), "Set Room defaults");
    EXPECT_FALSE(console.room().switches.Enabled(ToolFunction::Internet, Side::Green));
    EXPECT_FALSE(console.room().switches.Enabled(ToolFunction::Internet, Side::Red));
    // The simulator's journal records the fault once the SRST request has arrived and been
    // swallowed.
    ASSERT_TRUE(sim.WaitForJournal(
        [](const nlohmann::json& j) { return j["kind"] == "fault" && j.value("code", "") == "SRST"; }));
    // The server stays silent: the reply time-out says so, the window stays.
    ASSERT_TRUE(test::RunUntil([&] { return !rig.dialogs.shown.empty(); }, 3000));
    EXPECT_EQ(rig.dialogs.Messages(),
              std::vector<std::string>{"FEHLER, TIMEOUT! (1 s)\r\rRaum nicht auf Default gesetzt!\r\r(myIP: " +
                                       meineIP + " ,  Server IP: " + sim.ServerAddress() + ")"});
    // After the time-out nothing is left pending, and the window has not been closed (ui.closed
    // stays 0).
    EXPECT_EQ(console.SendeStatus(), "");
    EXPECT_EQ(ui.closed, 0);
    // The next close request closes, without a second reset.
    EXPECT_TRUE(console.FormCloseQuery());
    // The loop runs for a while so that a second SRST, if one were sent, would reach the journal
    // before the count.
    test::RunFor(100);
    EXPECT_EQ(sim.JournalLines([](const nlohmann::json& j) {
                     return j["kind"] == "request" && j.value("code", "") == "SRST";
                 }).size(),
              1u);
}

// FormClose must stop the pending reply time-out at once. Waiting 1500, past the 1000 time-out,
// shows that no message follows and that the done callback has run.
TEST(KoraConsoleClose, TheCloseStopsTheLinksTimersSoThatAPendingTimeOutStaysSilent) {
    test::KorasimRunner sim(kSilentResetScenario);
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    SimConsole t(sim, "ResetRoomOnEnd=1\n");
    ASSERT_TRUE(t.started);
    auto& [rig, ui, view, locks, login, c, started] = t;
    KoraConsole& console = *c;
    ASSERT_TRUE(t.LogOn());
    rig.dialogs.shown.clear();
    // The room reset is under way with its reply time-out; the window closes anyway.
    EXPECT_FALSE(console.FormCloseQuery());
    ASSERT_TRUE(console.server()->ReplyTimeoutRunning());
    bool done = false;
    console.FormClose([&] { done = true; });
    EXPECT_FALSE(console.server()->ReplyTimeoutRunning());
    test::RunFor(1500);
    EXPECT_TRUE(done);
    EXPECT_TRUE(rig.dialogs.shown.empty()) << "no time-out message after the close";
}


// After a key request without answer the log-on goes on without the key; the
// About box shows the switch in force, not the one configured.
TEST(KoraConsoleAbout, ShowsTheServerKeySwitchInForceAfterAKeyTimeOut) {
    // The fault makes the simulator ignore the key request (GKEY), so the log-on has to carry on
    // without the server key.
    test::KorasimRunner sim(R"({
      "key": "Schluessel-42",
      "service_password": "Dienst-Pw-16zei",
      "vnc_password": "vnc-geheim",
      "teachers": [{"user": "lehrer1", "password": "Lehrer-Pw1"}],
      "client_rooms": {"127.0.0.1": "R1"},
      "rooms": [{"name": "R1", "pcs": [{"name": "r1-pc1"}, {"name": "r1-lehrer", "teacher": true}]}],
      "faults": [{"code": "GKEY", "kind": "no_answer"}]
    })");
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    // UseServerKey=1 is configured; before the log-on, Info reports the configured value.
    SimConsole t(sim, "UseServerKey=1\ndebug=1\n");
    ASSERT_TRUE(t.started);
    KoraConsole& console = *t.console;
    EXPECT_TRUE(console.Info().useServerKey) << "configured";
    ASSERT_TRUE(t.LogOn());
    EXPECT_TRUE(console.settings().UseServerKey) << "the configuration stays";
    // After the key time-out, Info and InfoText report the switch as off, while settings still
    // hold the configured 1.
    EXPECT_FALSE(console.Info().useServerKey);
    EXPECT_NE(console.InfoText().find("UseServerKey: 0 "), std::string::npos) << console.InfoText();
}

}  // namespace
}  // namespace kora
