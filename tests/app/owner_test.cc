// The application object as the one owner: its settings reach the live room
// it builds (channel, polling, lock switches), and its closing steps end
// them. No display: the window is stood in by recording doubles.
#include "app/console.h"

#include <gtest/gtest.h>

#include "protocol/codes.h"
#include "serverlink/server_link.h"
#include "tests/support/link_probe.h"
#include "tests/app/temp_dir.h"
#include "tests/clients/live_room.h"
#include "tests/clients/test_window.h"

namespace kora::test {
namespace {

TEST(Owner, SettingsReachTheChannelAndTheActions) {
    Settings s;
    s.KDPort = 9999;
    s.GetScreenAbfragen = true;  // forces the info poll on
    s.GetinfoAbfragen = false;
    s.GetInfoLoop = 1234;
    s.TCPTimeout_CL = 777;
    s.mitUhr = false;
    s.VNCClient = "remmina";
    s.ServerProxy = true;
    ClientSettings c = ClientSettingsAus(s);
    EXPECT_EQ(c.ClientPort, 9999);
    EXPECT_TRUE(c.GetinfoAbfragen);
    EXPECT_EQ(c.GetInfoLoop, 1234);
    EXPECT_EQ(c.TCPTimeout(), 777);
    ActionSettings a = ActionSettingsAus(s, "/opt/kora/", "/home/lehrer");
    EXPECT_FALSE(a.mitUhr);
    EXPECT_EQ(a.VNCClient, "remmina");
    EXPECT_TRUE(a.ServerProxy);
    EXPECT_EQ(a.Programmverzeichnis, "/opt/kora/");
}

// A console started on a program folder of its own, attached to recording
// doubles instead of a window.
struct OwnerRig {
    // personal: the text of home/.kora/persoenlich.cfg (none when empty);
    // the home folder always exists.
    explicit OwnerRig(const std::string& programm, const std::string& koraDienst = {},
                      const std::string& personal = {}) {
        dir.Write("prog/kora_sk.cfg", "[Programm]\n" + programm + "[KoraDienst]\n" + koraDienst);
        dir.Write("home/.keep", "");
        if (!personal.empty()) dir.Write("home/.kora/persoenlich.cfg", personal);
        ConsoleOptions o;
        o.programDir = dir / "prog/";
        o.programName = "korask-owner-test";
        o.homeDir = dir / "home";
        o.benutzerName = "lehrer1";
        o.eigeneIP = "127.0.9.100";
        o.programs.lsbRelease = dir.Script("bin/lsb_release", "echo 'Release:\t22.04'\n");
        o.programs.hostname = dir.Script("bin/hostname", "echo lehrer-pc\n");
        o.runCommand = [](const std::vector<std::string>&) { return std::string(); };
        console = std::make_unique<KoraConsole>(dialogs, o);
        startResult = console->FormCreate();
        console->AttachWindow(window, view, window, login);
        window.Watch(console->room().switches);
    }

    TempDir dir;
    ScriptedDialogs dialogs;
    TestWindow window;
    RecordingView view;
    NoLogin login;
    std::unique_ptr<KoraConsole> console;
    KoraConsole::StartResult startResult{};
};

TEST(Owner, LockedScreensShowLockedInTheNextPollingCycle) {
    KorasimRunner sim(Szenario(DreiPCs()));
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    OwnerRig rig("ServerIP=" + sim.ServerAddress() + "\nPort=" + std::to_string(sim.ServerPort()) +
                     "\nGetScreenAbfragen=1\nLoginsAbfragen=0\nGetInfoLoop=100\nNetzwerk_delayTime=20\n",
                 "Port=" + std::to_string(sim.PcPort()) + "\n");
    ASSERT_EQ(rig.startResult, KoraConsole::StartResult::Ok);
    KoraConsole& console = *rig.console;
    ServerLinkProbe::Creds(*console.server()).KDPasswort = kDienstPasswort;
    for (const auto& pc : sim.Pcs()) console.room().AddPC(pc.name, pc.ip, pc.mac);

    console.timers()->Wiederherstellen();
    ASSERT_TRUE(RunUntil([&] { return rig.view.pictures.size() >= 3; }, 8000));
    for (const auto& p : rig.view.pictures) EXPECT_FALSE(p.locked);

    console.Button(ButtonId::BT_L_green);  // no view built: every PC
    const std::size_t vorher = rig.view.pictures.size();
    ASSERT_TRUE(RunUntil([&] { return rig.view.pictures.size() >= vorher + 4; }, 8000));
    for (std::size_t i = vorher + 1; i < rig.view.pictures.size(); ++i) {
        EXPECT_TRUE(rig.view.pictures[i].withFile);
        EXPECT_TRUE(rig.view.pictures[i].locked) << rig.view.pictures[i].index;
    }
    EXPECT_EQ(rig.window.Shown(ToolFunction::ScreenLock), 1);

    bool done = false;
    console.FormClose([&] { done = true; });
    EXPECT_FALSE(console.timers()->Timer_GetinfoAbfragen.Enabled());
    EXPECT_FALSE(console.channel()->LTCP_Client().Connected());
    EXPECT_TRUE(RunUntil([&] { return done; }, 3000));
}

// The wiring of the start-up steps: each of these tests fails when its
// step is left out of FormCreate (or its note is never written).
TEST(Owner, ThePersonalFileIsRead) {
    const std::string programm = "HomeIniPfad=~/.kora/persoenlich.cfg\nAdminUsers=pgmadmin\n";
    OwnerRig ohne(programm);
    ASSERT_EQ(ohne.startResult, KoraConsole::StartResult::Ok);
    EXPECT_EQ(ohne.console->settings().xpos, -20);
    EXPECT_NE(ohne.console->StartLogText.find("Individuelle Konfiguration fehlt: "), std::string::npos);
    OwnerRig mit(programm, {}, "[Programm]\nxpos=123\nSpalten=3\n");
    ASSERT_EQ(mit.startResult, KoraConsole::StartResult::Ok);
    EXPECT_EQ(mit.console->settings().xpos, 123);
    EXPECT_EQ(mit.console->settings().Spalten, 3);
}

TEST(Owner, DebugLogOnWritesTheStartNotesToTheLogFile) {
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        OwnerRig rig(std::string("DebugLog=") + (on ? "1" : "0") + "\nDebugLogPfad=~/kora.log\n", {}, "");
        ASSERT_EQ(rig.startResult, KoraConsole::StartResult::Ok);
        EXPECT_EQ(rig.console->log().FileEnabled(), on);
        rig.console->SchreibeStartNotizen();
        EXPECT_TRUE(rig.console->StartLogText.empty());
        const std::string text = ReadFile(rig.dir / "home/kora.log");
        EXPECT_EQ(text.find("KoraSK Version ") != std::string::npos, on) << text;
    }
}

TEST(Owner, ACloseWithALinkButNoRoomDoesNotReset) {
    OwnerRig rig("ServerIP=127.0.0.1\nResetRoomOnEnd=1\n");
    ASSERT_EQ(rig.startResult, KoraConsole::StartResult::Ok);
    ASSERT_NE(rig.console->server(), nullptr);
    ServerLinkProbe::Creds(*rig.console->server()).Benutzer = "lehrer1";
    EXPECT_TRUE(rig.console->FormCloseQuery()) << "no room: nothing to reset";
    EXPECT_EQ(rig.console->SendeStatus(), "");
    rig.console->room().Raumname = "R1";
    ServerLinkProbe::Creds(*rig.console->server()).Benutzer.clear();
    EXPECT_TRUE(rig.console->FormCloseQuery()) << "nobody logged on: nothing to reset";
    EXPECT_EQ(rig.console->SendeStatus(), "");
}

// What became of a lock-switch press: the channel's outcome reaches the
// action log, the status line and the journal; a server send is recorded
// as sent to the server. Fails when any of these hooks is cut.
TEST(Owner, ALockSwitchPressIsRecordedSummedUpAndJournaled) {
    KorasimRunner sim(Szenario(DreiPCs()));
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    OwnerRig rig("ServerIP=" + sim.ServerAddress() + "\nPort=" + std::to_string(sim.ServerPort()) +
                     "\nGetScreenAbfragen=0\nGetinfoAbfragen=0\nLoginsAbfragen=0\nNetzwerk_delayTime=20\n",
                 "Port=" + std::to_string(sim.PcPort()) + "\n");
    ASSERT_EQ(rig.startResult, KoraConsole::StartResult::Ok);
    KoraConsole& console = *rig.console;
    console.server()->credentials.KDPasswort = kDienstPasswort;
    console.server()->credentials.Benutzer = "lehrer1";
    console.room().Raumname = "R1";
    for (const auto& pc : sim.Pcs()) console.room().AddPC(pc.name, pc.ip, pc.mac);
    ASSERT_NE(console.actionLog(), nullptr);

    console.Button(ButtonId::BT_L_green);
    ASSERT_TRUE(RunUntil([&] { return !console.actionLog()->Records().empty(); }, 8000));
    const ActionRecord& r = console.actionLog()->Records().back();
    EXPECT_EQ(r.code, cmd::SPEU);  // mitUhr is on by default
    EXPECT_EQ(Summary(r), "Bildschirme sperren (mit Uhr): 3 von 3 PCs erreicht");
    ASSERT_FALSE(rig.window.statusTexts.empty());
    EXPECT_EQ(rig.window.statusTexts.back(), Summary(r));

    const std::string journal = ReadFile(rig.dir / "home/.local/state/korask/journal.jsonl");
    ASSERT_FALSE(journal.empty());
    const auto line = nlohmann::json::parse(journal.substr(0, journal.find('\n')));
    EXPECT_EQ(line["teacher"], "lehrer1");
    EXPECT_EQ(line["room"], "R1");
    EXPECT_EQ(line["code"], "SPEU");
    EXPECT_EQ(line["targets"].size(), 3u);
    EXPECT_EQ(line["targets"][0]["name"], sim.Pcs().front().name);
    EXPECT_EQ(journal.find(kDienstPasswort), std::string::npos);

    // Internet through the server (no LMN7): recorded as sent to the server.
    console.Button(ButtonId::BT_I_green);
    ASSERT_EQ(console.actionLog()->Records().size(), 2u);
    const std::string summary = Summary(console.actionLog()->Records().back());
    EXPECT_EQ(summary.rfind("Internet ", 0), 0u) << summary;
    EXPECT_NE(summary.find(": an den Server gesendet"), std::string::npos) << summary;
    EXPECT_EQ(console.actionLog()->Records().back().targets.at(0).target, "R1");
    EXPECT_EQ(rig.window.statusTexts.back(), summary);
}

}  // namespace
}  // namespace kora::test
