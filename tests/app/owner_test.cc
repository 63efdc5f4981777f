// SPDX-License-Identifier: GPL-3.0-or-later
// The application object as the one owner: its settings reach the live room
// it builds (channel, polling, lock switches), and its closing steps end
// them. No display: the window is stood in by recording doubles.
#include "app/console.h"

#include <gtest/gtest.h>

#include "protocol/codes.h"
#include "serverlink/server_link.h"
#include "tests/support/console_options.h"
#include "tests/support/link_probe.h"
#include "tests/support/temp_dir.h"
#include "tests/clients/live_room.h"
#include "tests/support/test_window.h"

namespace kora::test {
namespace {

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
        ConsoleOptions o = TestConsoleOptions(dir, {.programName = "korask-owner-test"});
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

// Every subsystem reads the owner's one Settings object: the values of the
// file, after the rules, are what the channel, the poller and the actions
// use, without a copy in between.
TEST(Owner, SettingsReachTheChannelAndTheActions) {
    OwnerRig rig("ServerIP=127.0.0.1\nGetScreenAbfragen=1\nGetinfoAbfragen=0\nGetInfoLoop=1234\nTCPTimeout_CL=777\n"
                 "VNCClient=remmina\nServerProxy=1\n",
                 "Port=9999\nmitUhr=0\n");
    ASSERT_EQ(rig.startResult, KoraConsole::StartResult::Ok);
    const Settings& s = rig.console->settings();
    EXPECT_EQ(s.KDPort, 9999);
    EXPECT_TRUE(s.GetinfoAbfragen);  // forced on by GetScreenAbfragen
    EXPECT_EQ(s.GetInfoLoop, 1234);
    EXPECT_EQ(s.TCPTimeout_CL, 777);
    EXPECT_FALSE(s.mitUhr);
    EXPECT_EQ(s.VNCClient, "remmina");
    EXPECT_TRUE(s.ServerProxy);
    EXPECT_EQ(rig.console->timers()->Timer_GetinfoAbfragen.Interval(), 1234u);
    EXPECT_EQ(&rig.console->room().settings(), &s);
    EXPECT_EQ(&rig.console->server()->config, &s);
    EXPECT_EQ(rig.console->options().programDir, rig.dir / "prog/");
}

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
    ServerLinkProbe::Creds(*console.server()).KDPasswort = kDienstPasswort;
    ServerLinkProbe::Creds(*console.server()).Benutzer = "lehrer1";
    console.room().Raumname = "R1";
    for (const auto& pc : sim.Pcs()) console.room().AddPC(pc.name, pc.ip, pc.mac);
    ASSERT_NE(console.actionLog(), nullptr);

    console.Button(ButtonId::BT_L_green);
    ASSERT_TRUE(RunUntil([&] { return !console.actionLog()->Records().empty(); }, 8000));
    const ActionRecord& r = console.actionLog()->Records().back();
    EXPECT_EQ(r.code, cmd::SPEU);  // mitUhr is on by default
    EXPECT_EQ(Summary(r), "Bildschirme sperren (mit Uhr): 3 von 3 PCs erreicht");
    ASSERT_FALSE(rig.window.status.empty());
    EXPECT_EQ(rig.window.status.back(), Summary(r));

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
    EXPECT_EQ(rig.window.status.back(), summary);
}

// Offline there is no server and no polling: the overrides are rules of the
// settings, so every subsystem sees them (a copy taken before the offline
// show kept polling on: after "Monitore Sperren" the channel started the
// info poll of a console that has no server).
TEST(Owner, OfflineOverridesReachTheLiveRoom) {
    KorasimRunner sim(Szenario(DreiPCs()));
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    OwnerRig rig("OfflineMode=1\nServerIP=127.0.0.1\nServerProxy=1\nServerProxyPower=1\nGetScreenAbfragen=1\n"
                 "LoginsAbfragen=1\nGetInfoLoop=100\nNetzwerk_delayTime=20\n",
                 "Port=" + std::to_string(sim.PcPort()) + "\n");
    ASSERT_EQ(rig.startResult, KoraConsole::StartResult::Ok);
    KoraConsole& console = *rig.console;
    const Settings& s = console.settings();
    for (bool on : {s.ServerProxy, s.ServerProxyPower, s.GetScreenAbfragen, s.LoginsAbfragen, s.GetinfoAbfragen,
                    s.PassVomServer})
        EXPECT_FALSE(on);
    ServerLinkProbe::Creds(*console.server()).KDPasswort = kDienstPasswort;
    for (const auto& pc : sim.Pcs())
        if (!pc.teacher) console.room().AddPC(pc.name, pc.ip, pc.mac);

    console.MonitoreSperren(0);
    auto locked = [&] {
        return sim.JournalLines([](const nlohmann::json& j) {
                      return j.value("kind", "") == "request" && j.value("peer", "") == "pc" &&
                             j.value("code", "") == cmd::SPEU;
                  }).size();
    };
    ASSERT_TRUE(RunUntil([&] { return locked() >= 3 && !console.channel()->SendefolgeLaeuft(); }, 8000));
    RunFor(300);
    EXPECT_FALSE(console.timers()->Timer_GetinfoAbfragen.Enabled());
    EXPECT_FALSE(console.timers()->Timer_LoginsAbfragen.Enabled());
    console.timers()->Wiederherstellen();
    EXPECT_FALSE(console.timers()->Timer_GetinfoAbfragen.Enabled());
    EXPECT_FALSE(console.timers()->Timer_LoginsAbfragen.Enabled());
}

// A configuration dialog replaces the settings: the rules are applied to
// the new values, "settings changed" is announced, and the subsystems,
// which hold the owner's reference, use the new values.
TEST(Owner, ReplacedSettingsReachTheChannelsTimeout) {
    KorasimRunner sim(Szenario(DreiPCs()));
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    OwnerRig rig("ServerIP=127.0.0.1\nLoginsAbfragen=0\nNetzwerk_delayTime=20\n",
                 "Port=" + std::to_string(sim.PcPort()) + "\n");
    ASSERT_EQ(rig.startResult, KoraConsole::StartResult::Ok);
    KoraConsole& console = *rig.console;
    int changed = 0;
    console.signal_settings_changed().connect([&] {
        ++changed;
        EXPECT_EQ(console.settings().TCPTimeout_CL, 4321);  // already in force
    });

    Settings neu = console.settings();
    neu.TCPTimeout_CL = 4321;
    neu.GetInfoLoop = 1500;
    neu.LoginLoop = 0;  // below 1: the default
    neu.ServerIP.clear();
    neu.GetScreenAbfragen = true;
    console.ReplaceSettings(neu);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(console.settings().LoginLoop, 20000);
    EXPECT_TRUE(console.settings().GetinfoAbfragen);
    EXPECT_EQ(console.settings().ServerIP, "127.0.0.1");  // the address of the start stays
    EXPECT_EQ(console.timers()->Timer_GetinfoAbfragen.Interval(), 1500u);
    EXPECT_EQ(console.timers()->Timer_LoginsAbfragen.Interval(), 20000u);

    ServerLinkProbe::Creds(*console.server()).KDPasswort = kDienstPasswort;
    const auto& pc = sim.Pcs().front();
    console.room().AddPC(pc.name, pc.ip, pc.mac);
    console.channel()->Sende_Client_Befehl({pc.ip}, cmd::GINF);
    ASSERT_TRUE(RunUntil([&] { return console.channel()->Timer_GetinfoTimeout().Enabled() ||
                                      console.room().kanal.SendeStatus_client.empty(); },
                         5000));
    EXPECT_EQ(console.channel()->Timer_GetinfoTimeout().Interval(), 4321u);
}

}  // namespace
}  // namespace kora::test
