// SPDX-License-Identifier: GPL-3.0-or-later
// The lock switches against the simulated classroom.
#include "actions/action_log.h"
#include "actions/journal.h"
#include "actions/lock_switches.h"
#include "actions/timed_lock.h"
#include "clients/poller.h"
#include "tests/support/temp_dir.h"
#include "protocol/codes.h"
#include "serverlink/server_link.h"
#include "tests/support/link_probe.h"
#include "tests/clients/linked_room.h"

#include <fstream>
#include <map>
#include <sstream>

namespace kora::test {
namespace {

using nlohmann::json;

struct Switches : LinkedRoom {
    explicit Switches(const std::string& scenario) : LinkedRoom(scenario) {
        if (!r.sim.Ready()) return;
        ServerLinkProbe::LMN7Umgebung(*server) = true;
        r.room.MeineIP = "127.0.0.1";
        settings.SocketTimeout_SE = 100;
        window.Watch(r.room.switches);
        locks = std::make_unique<LockSwitches>(settings, r.room, *server, *r.channel, window, dialogs, r.log);
    }
    // Clicks the lock button with this tag, then waits up to 3000 ms for the switches to stop
    // waiting. A failed ASSERT here leaves only this helper, not the calling test.
    void Press(int tag) {
        locks->BT_Click(tag);
        ASSERT_TRUE(RunUntil([&] { return !locks->Wartet(); }, 3000));
    }

    Settings settings;
    std::unique_ptr<LockSwitches> locks;
};

// ASSERT returns from the test body, so a sim that failed to start ends the test with the sim's
// own error text.
#define START(s) ASSERT_TRUE((s).r.sim.Ready()) << (s).r.sim.Error()

// Only ticked PCs with a server user count. Index 0 is ticked and has "SCHULE\\anna", which is
// sent as "anna". Index 1 is ticked but has no user. Index 2's "carl" is not ticked. So USERLIST
// is just "anna".
TEST(LockSwitches, InternetOffForTwoTickedPcsSendsTheOneKnownUser) {
    Switches s(Szenario(DreiPCs()));
    START(s);
    s.r.room.SetBenutzerServer(0, "SCHULE\\anna");
    s.r.room.SetBenutzerServer(2, "carl");
    s.Liste({0, 1});  // pc2 has no server user, pc3 is not ticked
    s.Press(10);
    json inof = s.WarteServer(cmd::INOF);
    EXPECT_EQ(inof["USERLIST"], "anna");
    EXPECT_EQ(inof["RAUM"], "R1");
    // No Zweitraum is set, so the request carries no second room.
    EXPECT_FALSE(inof.contains("RAUM2"));
    EXPECT_TRUE(s.r.log.Contains("Befehl INOF wird gestartet..  "));
    // Shown gives 1 while the red side is visible and 0 for green, as the messages in these tests
    // say.
    EXPECT_EQ(s.window.Shown(ToolFunction::Internet), 1) << "red shown after the press";
    // The sim carried it out: anna's internet is off.
    EXPECT_TRUE(s.r.sim.WaitForJournal([](const json& j) {
        return j.value("kind", "") == "state" && j.dump().find("anna") != std::string::npos;
    }));
}

// With LMN7Umgebung off and a Zweitraum set, off sends RAUM and RAUM2. A click while the switches
// wait is dropped. The single INOF request counted at the end proves the second click sent
// nothing.
TEST(LockSwitches, PressingTwiceSendsOffThenOnAndLeavesGreenVisible) {
    Switches s(Szenario(DreiPCs()));
    START(s);
    ServerLinkProbe::LMN7Umgebung(*s.server) = false;
    s.r.room.Zweitraum = "R2";
    s.locks->BT_Click(10);
    // Enabled's second argument picks the side: true for red, false for green. While waiting, both
    // sides of all lock pairs are disabled.
    EXPECT_FALSE(s.window.Enabled(ToolFunction::Internet, false)) << "lock buttons wait disabled";
    EXPECT_FALSE(s.window.Enabled(ToolFunction::Drucker, true));
    s.locks->BT_Click(10);  // still waiting: ignored
    ASSERT_TRUE(RunUntil([&] { return !s.locks->Wartet(); }, 3000));
    EXPECT_TRUE(s.window.Enabled(ToolFunction::Internet, true));
    EXPECT_EQ(s.window.Shown(ToolFunction::Internet), 1);
    EXPECT_EQ(s.window.focus, std::make_optional(std::make_pair(ToolFunction::Internet, Side::Red)));
    s.Press(10);
    // The second press swaps back to green and moves focus there. It also starts the room reset
    // timer.
    EXPECT_EQ(s.window.Shown(ToolFunction::Internet), 0);
    EXPECT_EQ(s.window.focus, std::make_optional(std::make_pair(ToolFunction::Internet, Side::Green)));
    EXPECT_TRUE(s.locks->ResetRaum_Timer.Enabled());

    json off = s.WarteServer(cmd::INOF), on = s.WarteServer(cmd::INON);
    EXPECT_EQ(off["RAUM"], "R1");
    EXPECT_EQ(off["RAUM2"], "R2");
    EXPECT_EQ(on["RAUM"], "R1");
    EXPECT_EQ(s.ServerAnfragen(cmd::INOF).size(), 1u);
}

// Offline, the buttons stay enabled while waiting, but a second click is still ignored. Only one
// DROF goes out and no DRON.
TEST(LockSwitches, OfflineTheButtonsStayEnabledAndAPressDuringTheWaitIsIgnored) {
    Switches s(Szenario(DreiPCs()));
    START(s);
    ServerLinkProbe::LMN7Umgebung(*s.server) = false;
    s.settings.OfflineMode = true;
    s.locks->BT_Click(13);
    EXPECT_TRUE(s.window.Enabled(ToolFunction::Drucker, false)) << "offline the groups change nothing";
    s.locks->BT_Click(13);
    ASSERT_TRUE(RunUntil([&] { return !s.locks->Wartet(); }, 3000));
    EXPECT_EQ(s.window.Shown(ToolFunction::Drucker), 1) << "one swap for one press";
    EXPECT_EQ(s.WarteServer(cmd::DROF)["RAUM"], "R1");
    // Gives a late second request time to arrive before the counts are taken.
    RunFor(100);
    EXPECT_EQ(s.ServerAnfragen(cmd::DROF).size(), 1u);
    EXPECT_TRUE(s.ServerAnfragen(cmd::DRON).empty());
}

// Each row gives a tag, its function and two codes. "gruen" is sent when pressing from green,
// "rot" when pressing from red. Two presses therefore send off then on and end green (Shown 0).
TEST(LockSwitches, EachSwitchSendsItsCodeByTheVisibleButton) {
    Switches s(Szenario(DreiPCs()));
    START(s);
    ServerLinkProbe::LMN7Umgebung(*s.server) = false;
    const struct {
        int tag;
        ToolFunction function;
        const char* gruen;
        const char* rot;
    } faelle[] = {
        {10, ToolFunction::Internet, cmd::INOF, cmd::INON},
        {11, ToolFunction::Intranet, cmd::IROF, cmd::IRON},
        {12, ToolFunction::URLFilter, cmd::UFOF, cmd::UFON},
        {13, ToolFunction::Drucker, cmd::DROF, cmd::DRON},
    };
    for (const auto& [tag, function, gruen, rot] : faelle) {
        // Marks a failure with the row's tag.
        SCOPED_TRACE(tag);
        s.Press(tag);
        EXPECT_EQ(s.WarteServer(gruen)["RAUM"], "R1");
        s.Press(tag);
        EXPECT_EQ(s.WarteServer(rot)["RAUM"], "R1");
        EXPECT_EQ(s.window.Shown(function), 0);
    }
}

// Liste is never called, so there is no view to pick users from. The request names only room R1
// and has no USERLIST.
TEST(LockSwitches, WithoutABuiltViewTheWholeRoomIsSwitched) {
    Switches s(Szenario(DreiPCs()));
    START(s);
    s.Press(11);
    json irof = s.WarteServer(cmd::IROF);
    EXPECT_EQ(irof["RAUM"], "R1");
    EXPECT_FALSE(irof.contains("USERLIST"));
}

// Only index 1 is ticked and it has no server user. No UFOF reaches the server within 200 ms, yet
// the button still swaps to red.
TEST(LockSwitches, NoTickedUserSendsNothingButSwaps) {
    Switches s(Szenario(DreiPCs()));
    START(s);
    s.Liste({1});
    s.Press(12);
    RunFor(200);
    EXPECT_TRUE(s.ServerAnfragen(cmd::UFOF).empty());
    EXPECT_EQ(s.window.Shown(ToolFunction::URLFilter), 1);
}

// With InternetSperreClients set, internet goes to the ticked PCs. Without ServerProxy it goes to
// each PC directly: pc1 then pc3, and nothing to the server. With it, one server request names
// both IPs joined by a comma in RAUM.
TEST(LockSwitches, InternetToThePcsDirectlyOrThroughTheServer) {
    for (bool proxy : {false, true}) {
        SCOPED_TRACE(proxy);
        Switches s(Szenario(DreiPCs()));
        START(s);
        s.settings.InternetSperreClients = true;
        s.settings.ServerProxy = proxy;
        s.r.room.SetBenutzerServer(0, "anna");
        s.Liste({0, 2});
        s.Press(10);
        if (!proxy) {
            ASSERT_TRUE(s.r.WarteAufAnfragen(cmd::INOF, 2));
            auto a = s.r.Anfragen(cmd::INOF);
            EXPECT_EQ(a[0]["pc"], "pc1");
            EXPECT_EQ(a[1]["pc"], "pc3");
            EXPECT_TRUE(s.ServerAnfragen(cmd::INOF).empty());
        } else {
            EXPECT_EQ(s.WarteServer(cmd::INOF)["RAUM"], s.r.Ip(0) + "," + s.r.Ip(2));
            EXPECT_TRUE(s.r.log.Contains("Befehl INOF wird ausgeführt für: " + s.r.Ip(0) + "," + s.r.Ip(2)));
        }
        // The intranet still goes to the server, for the ticked users.
        s.Press(11);
        EXPECT_EQ(s.WarteServer(cmd::IROF)["USERLIST"], "anna");
    }
}

// The last room status is stored first; then Intranet is forced to green. The timer interval is
// cut to 300 ms. After the timer fires, Internet and URL filter are back to green, Intranet is
// red, and the Drucker button set red by hand stays red. The window gets the stored status string
// exactly once, and the timer turns itself off.
TEST(LockSwitches, RoomResetTimerRestoresTheButtonsFromTheLastRoomStatus) {
    Switches s(Szenario(DreiPCs()));
    START(s);
    ServerLinkProbe::LMN7Umgebung(*s.server) = false;
    // The last room status; the switches then show something else.
    s.r.room.switches.ResetRaumButtons("R1,on,off,ON,45");
    s.r.room.switches.Show(ToolFunction::Intranet, Side::Green);
    // Cleared so that only the timer's replay of the status is recorded.
    s.window.resetRaumButtons.clear();
    s.locks->ResetRaum_Timer.SetInterval(300);
    s.Press(10);  // internet off: red shown
    s.Press(12);  // URL filter off: red shown
    ASSERT_EQ(s.window.Shown(ToolFunction::Internet), 1);
    ASSERT_EQ(s.window.Shown(ToolFunction::URLFilter), 1);
    s.r.room.switches.Show(ToolFunction::Drucker, Side::Red);
    ASSERT_TRUE(RunUntil([&] { return s.r.log.Contains("Timer ResetRaum FINISH"); }, 3000));
    EXPECT_EQ(s.window.resetRaumButtons, (std::vector<std::string>{"R1,on,off,ON,45"}));
    EXPECT_EQ(s.window.Shown(ToolFunction::Internet), 0);
    EXPECT_EQ(s.window.Shown(ToolFunction::Intranet), 1);
    EXPECT_EQ(s.window.Shown(ToolFunction::URLFilter), 0);
    EXPECT_EQ(s.window.Shown(ToolFunction::Drucker), 1) << "printers are not reset";
    EXPECT_FALSE(s.locks->ResetRaum_Timer.Enabled());
}

// BT_L_Click swaps to red at once and sends SPEU to the two ticked PCs. The window records the
// screen pair disabled, then enabled once the send is done: {false, true}. The second click sends
// FREI to both and returns to green. Unlike the lock switches, it leaves the reset timer off.
TEST(LockSwitches, ScreenSwitchLocksAndReleasesTheTickedPcs) {
    Switches s(Szenario(DreiPCs()));
    START(s);
    s.Liste({0, 2});
    s.locks->BT_L_Click();
    EXPECT_EQ(s.window.Shown(ToolFunction::ScreenLock), 1);
    ASSERT_TRUE(s.r.WarteAufAnfragen(cmd::SPEU, 2));
    ASSERT_TRUE(s.r.WarteBisFrei());
    // Enabled again once the send has reached both PCs.
    ASSERT_TRUE(RunUntil([&] { return !s.locks->Wartet(); }, 3000));
    EXPECT_EQ(s.window.bildschirmButtons, (std::vector<bool>{false, true}));
    s.locks->BT_L_Click();
    ASSERT_TRUE(s.r.WarteAufAnfragen(cmd::FREI, 2));
    EXPECT_EQ(s.window.Shown(ToolFunction::ScreenLock), 0);
    // The second SPEU went to index 2, pc3.
    EXPECT_EQ(s.r.Anfragen(cmd::SPEU)[1]["pc"], "pc3");
    EXPECT_FALSE(s.locks->ResetRaum_Timer.Enabled());
}

// Eleven PCs: a send to all of them takes a while (one connection each).
nlohmann::json ElfPCs() {
    auto pcs = nlohmann::json::array();
    for (int i = 1; i <= 11; ++i)
        pcs.push_back({{"name", "pc" + std::to_string(i)}, {"ip", "127.0.1." + std::to_string(i)}});
    return pcs;
}

// The lock state every PC of the journal ended with ("none" when untouched).
std::vector<std::string> Sperren(const LiveRoom& r) {
    // Later journal lines overwrite earlier ones for the same target, so the map keeps each PC's
    // final lock value. Values that are not strings are kept as their JSON text.
    std::map<std::string, std::string> last;
    for (const auto& j : r.sim.JournalLines([](const json& j) {
             return j.value("kind", "") == "state" && j.value("what", "") == "lock";
         }))
        last[j.value("target", "")] = j["value"].is_string() ? j["value"].get<std::string>() : j["value"].dump();
    std::vector<std::string> out;
    // Fixed order pc1 to pc11, with "none" for any PC the journal never mentions.
    for (int i = 1; i <= 11; ++i) {
        auto it = last.find("pc" + std::to_string(i));
        out.push_back(it == last.end() ? "none" : it->second);
    }
    return out;
}

// With eleven PCs the send takes a while. The second click lands during it. It does not swap the
// button then, but it is queued: FREI reaches all eleven afterwards, and the pair ends green with
// every lock "none". Both times the screen pair was enabled, the channel's send run had already
// finished, hence {false, false}.
TEST(LockSwitches, ScreenPairStaysDisabledUntilEveryPcHasItAndASecondPressIsNotLost) {
    Switches s(Szenario(ElfPCs()));
    START(s);
    s.Liste({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    std::vector<bool> enabledWhileSending;
    // Records, on each enable, whether the channel was still sending at that moment.
    s.window.beiBildschirmButtons = [&](bool on) {
        if (on) enabledWhileSending.push_back(s.r.channel->SendefolgeLaeuft());
    };
    s.locks->BT_L_Click();
    EXPECT_EQ(s.window.Shown(ToolFunction::ScreenLock), 1);
    EXPECT_FALSE(s.window.Enabled(ToolFunction::ScreenLock, true)) << "disabled while the send runs";
    s.locks->BT_L_Click();  // gets through during the send: neither swaps now nor is lost
    EXPECT_EQ(s.window.Shown(ToolFunction::ScreenLock), 1);
    ASSERT_TRUE(s.r.WarteAufAnfragen(cmd::SPEU, 11));
    ASSERT_TRUE(s.r.WarteAufAnfragen(cmd::FREI, 11));
    ASSERT_TRUE(RunUntil([&] { return !s.locks->Wartet() && s.r.Frei(); }, 5000));
    EXPECT_EQ(s.window.Shown(ToolFunction::ScreenLock), 0) << "green: the screens are free";
    EXPECT_TRUE(s.window.Enabled(ToolFunction::ScreenLock, false));
    EXPECT_EQ(Sperren(s.r), std::vector<std::string>(11, "none"));
    EXPECT_EQ(enabledWhileSending, (std::vector<bool>{false, false}));
}

TEST(LockSwitches, InternetPairToThePcsStaysDisabledUntilEveryPcHasIt) {
    Switches s(Szenario(ElfPCs()));
    START(s);
    s.settings.InternetSperreClients = true;
    // The wait on the switches ends before the eleven direct sends finish. The pair is still
    // enabled only once, after the send run has ended.
    s.settings.SocketTimeout_SE = 1;  // the wait ends long before the send
    s.Liste({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    std::vector<bool> enabledWhileSending;
    s.window.beiSperrButtons = [&](bool on) {
        if (on) enabledWhileSending.push_back(s.r.channel->SendefolgeLaeuft());
    };
    s.locks->BT_Click(10);
    ASSERT_TRUE(s.r.WarteAufAnfragen(cmd::INOF, 11));
    ASSERT_TRUE(RunUntil([&] { return !s.locks->Wartet() && s.r.Frei(); }, 5000));
    EXPECT_EQ(enabledWhileSending, std::vector<bool>{false});
    EXPECT_EQ(s.window.Shown(ToolFunction::Internet), 1) << "red: internet is off";
    EXPECT_TRUE(s.window.Enabled(ToolFunction::Internet, true));
}

// The NACH to every PC keeps the channel busy, so the INOF is dropped with an ABBRUCH log line. No
// PC gets INOF, and the button stays green with its green side usable.
TEST(LockSwitches, InternetPressTheBusyChannelDropsDoesNotSwap) {
    Switches s(Szenario(ElfPCs()));
    START(s);
    s.settings.InternetSperreClients = true;
    s.Liste({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    s.r.channel->Sende_Client_Befehl(s.r.room.PCIPs(), cmd::NACH, "Hallo");  // the channel is busy
    s.locks->BT_Click(10);
    ASSERT_TRUE(RunUntil([&] { return !s.locks->Wartet() && s.r.Frei(); }, 5000));
    EXPECT_TRUE(s.r.log.Contains(">>>>> ABBRUCH (INOF)"));
    EXPECT_TRUE(s.r.Anfragen(cmd::INOF).empty());
    EXPECT_EQ(s.window.Shown(ToolFunction::Internet), 0) << "green: internet is still on";
    EXPECT_TRUE(s.window.Enabled(ToolFunction::Internet, false));
}

// Through the server, mitUhr picks SLPU over SLPC for locking, and SUPC releases. RAUM holds the
// ticked PC's IP, and no SPEU goes straight to a PC.
TEST(LockSwitches, ScreenSwitchThroughTheServer) {
    for (bool mitUhr : {true, false}) {
        Switches s(Szenario(DreiPCs()));
        START(s);
        s.settings.ServerProxy = true;
        s.settings.mitUhr = mitUhr;
        s.Liste({1});
        s.locks->BT_L_Click();
        EXPECT_EQ(s.WarteServer(mitUhr ? cmd::SLPU : cmd::SLPC)["RAUM"], s.r.Ip(1));
        s.locks->BT_L_Click();
        EXPECT_EQ(s.WarteServer(cmd::SUPC)["RAUM"], s.r.Ip(1));
        EXPECT_TRUE(s.r.Anfragen(cmd::SPEU).empty());
    }
}

// Release works from either visible side. With nothing ticked, FREI reaches all three PCs and the
// pair ends green.
TEST(LockSwitches, PcFreigebenAlwaysReleasesAndEndsGreen) {
    for (bool rotSichtbar : {true, false}) {
        SCOPED_TRACE(rotSichtbar);
        Switches s(Szenario(DreiPCs()));
        START(s);
        s.r.room.switches.Show(ToolFunction::ScreenLock, rotSichtbar ? Side::Red : Side::Green);
        s.locks->IT_freigebenClick();
        ASSERT_TRUE(s.r.WarteAufAnfragen(cmd::FREI, 3));
        EXPECT_EQ(s.window.Shown(ToolFunction::ScreenLock), 0);
    }
}

// BT_SperrenClick(0) sends SPER and (1) sends FREI to all three PCs. Neither swaps the pair, and
// the window is never told to enable or disable it.
TEST(LockSwitches, OfflineScreenButtonsSendWithoutSwapping) {
    Switches s(Szenario(DreiPCs()));
    START(s);
    s.settings.mitUhr = false;
    s.locks->BT_SperrenClick(0);
    ASSERT_TRUE(s.r.WarteAufAnfragen(cmd::SPER, 3));
    ASSERT_TRUE(s.r.WarteBisFrei());
    s.locks->BT_SperrenClick(1);
    ASSERT_TRUE(s.r.WarteAufAnfragen(cmd::FREI, 3));
    EXPECT_EQ(s.window.Shown(ToolFunction::ScreenLock), 0);
    EXPECT_TRUE(s.window.bildschirmButtons.empty());
}

TEST(LockSwitches, OwnPcEntriesSendForTheTeacherPc) {
    Switches s(Szenario(DreiPCs()));
    START(s);
    // Entry tag n sends codes[n - 1]: on/off pairs for internet, intranet and URL filter.
    const char* codes[] = {cmd::INON, cmd::INOF, cmd::IRON, cmd::IROF, cmd::UFON, cmd::UFOF};
    for (int tag = 1; tag <= 6; ++tag) {
        // One at a time: the server link has one request slot.
        s.locks->IT_PCEigClick(tag);
        // RAUM is the console's own address set in the fixture. Each request is awaited before the
        // next is clicked.
        EXPECT_EQ(s.WarteServer(codes[tag - 1])["RAUM"], "127.0.0.1") << tag;
    }
    // Tags 0 and 7 lie outside 1 to 6. After 200 ms the server still holds only the six earlier
    // requests.
    s.locks->IT_PCEigClick(0);
    s.locks->IT_PCEigClick(7);
    RunFor(200);
    std::size_t alle = 0;
    for (const char* code : codes) alle += s.ServerAnfragen(code).size();
    EXPECT_EQ(alle, 6u);
    // These entries write no "wird gestartet" line and leave the internet button green.
    EXPECT_TRUE(s.r.log.lines.empty() || !s.r.log.Contains("wird gestartet")) << "no log line of its own";
    EXPECT_EQ(s.window.Shown(ToolFunction::Internet), 0);
}

TEST(LockSwitches, InternetFreigabeTellsHowNewUsersAreTreated) {
    Switches s(Szenario(DreiPCs()));
    START(s);
    // The first click, before CheckNewLogin is cleared, gives the "aufgenommen" message; the
    // second gives the "nicht aufgenommen" one.
    s.locks->IT_InternetfreigabeClick();
    s.settings.CheckNewLogin = false;
    s.locks->IT_InternetfreigabeClick();
    EXPECT_EQ(s.dialogs.Messages(),
              (std::vector<std::string>{"Neue User werden in die Internetfreigabe/Sperre aufgenommen,",
                                        "Neue User werden in die Internetfreigabe/Sperre nicht aufgenommen,"}));
}


// ---------------------------------------------------------- timed screen lock

// The switches with an action log writing its journal into a folder of its own.
struct TimedSwitches : Switches {
    // Builds on the plain switches. A lock minute is set to one second, so a 2-minute lock runs 2
    // seconds. The action log journals into the temp folder's korask subfolder for teacher
    // "lehrer1" in room "R1". Window closes are counted, and all three PCs are ticked.
    TimedSwitches() : Switches(Szenario(DreiPCs())) {
        if (!r.sim.Ready()) return;
        settings.SperrMinuteSekunden = 1;  // a 2-minute lock lasts 2 seconds
        actions = std::make_unique<ActionLog>(*r.channel, std::make_unique<Journal>(dir / "korask"),
                                              [] { return "lehrer1"; }, [] { return "R1"; }, r.log);
        locks->SetActionLog(actions.get());
        locks->SetCloseWindow([this] { ++closes; });
        Liste({0, 1, 2});
    }
    // Reads the whole journal file back as one string.
    std::string JournalText() const {
        std::ifstream in(dir / "korask/journal.jsonl");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Declared before `actions`, so members are destroyed in reverse order: the action log and its
    // journal go before the temporary folder.
    TempDir dir;
    std::unique_ptr<ActionLog> actions;
    int closes = 0;
};

// LockFor(2) sends SPEU, shows red and starts the countdown, first shown as "2:00". With
// one-second minutes, the console sends FREI itself within 10 s, to pc1, pc2 and pc3 in that
// order. Afterwards the countdown is off, the pair is green, the remaining text is cleared, and
// both journal lines and the log line are written.
TEST(TimedLock, TwoMinutesWithAShortMinuteEndWithFreiToEveryPcAndJournalLines) {
    TimedSwitches s;
    START(s);
    s.locks->LockFor(2);
    ASSERT_TRUE(s.r.WarteAufAnfragen(cmd::SPEU, 3));
    EXPECT_EQ(s.window.Shown(ToolFunction::ScreenLock), 1) << "red: locked";
    EXPECT_TRUE(s.locks->TimedLockRuns());
    ASSERT_FALSE(s.window.lockRemaining.empty());
    EXPECT_EQ(s.window.lockRemaining.front(), "2:00") << "counted in the lock's own minutes";
    ASSERT_TRUE(s.r.WarteAufAnfragen(cmd::FREI, 3, 10000)) << "released by the console itself";
    ASSERT_TRUE(RunUntil([&] { return !s.locks->Wartet() && s.r.Frei(); }, 5000));
    EXPECT_FALSE(s.locks->TimedLockRuns());
    EXPECT_EQ(s.window.Shown(ToolFunction::ScreenLock), 0) << "green: free again";
    EXPECT_EQ(s.window.lockRemaining.back(), "");
    std::vector<std::string> pcs;
    for (const auto& a : s.r.Anfragen(cmd::FREI)) pcs.push_back(a["pc"]);
    EXPECT_EQ(pcs, (std::vector<std::string>{"pc1", "pc2", "pc3"}));
    const std::string journal = s.JournalText();
    EXPECT_NE(journal.find("Bildschirme sperren für 2 Minuten"), std::string::npos) << journal;
    EXPECT_NE(journal.find("Bildschirme freigeben (Zeit abgelaufen)"), std::string::npos) << journal;
    EXPECT_TRUE(s.r.log.Contains("Zeitsperre abgelaufen"));
}

// A hand release during a 10-minute lock ends the countdown at once, even before FREI has reached
// the PCs. It clears the remaining text and logs the hand release.
TEST(TimedLock, AReleaseByHandEndsTheCountdown) {
    TimedSwitches s;
    START(s);
    s.locks->LockFor(10);
    ASSERT_TRUE(s.r.WarteAufAnfragen(cmd::SPEU, 3));
    ASSERT_TRUE(RunUntil([&] { return !s.locks->Wartet() && s.r.Frei(); }, 5000));
    s.locks->BT_L_Click();
    EXPECT_FALSE(s.locks->TimedLockRuns());
    ASSERT_TRUE(s.r.WarteAufAnfragen(cmd::FREI, 3));
    EXPECT_EQ(s.window.lockRemaining.back(), "");
    EXPECT_TRUE(s.r.log.Contains("Zeitsperre von Hand beendet"));
}

// MayClose asks only while a timed lock runs. Cancel keeps the window open and the lock running.
// No ("Gesperrt lassen") closes at once, stops the countdown and sends nothing. Yes ("Jetzt
// freigeben") refuses the close for now, sends FREI, and then calls the close callback exactly
// once.
TEST(TimedLock, ClosingWhileItRunsAsks) {
    const struct {
        DialogButton answer;
        bool closes, runsOn, released;
    } cases[] = {
        {DialogButton::Cancel, false, true, false},
        {DialogButton::No, true, false, false},  // "Gesperrt lassen"
        {DialogButton::Yes, false, false, true}, // "Jetzt freigeben": the window closes after the send
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        TimedSwitches s;
        START(s);
        // Sixty-second minutes keep the 5-minute lock from running out during the test.
        s.settings.SperrMinuteSekunden = 60;
        EXPECT_TRUE(s.locks->MayClose()) << "without a timed lock nothing is asked";
        s.locks->LockFor(5);
        ASSERT_TRUE(RunUntil([&] { return !s.locks->Wartet() && s.r.Frei(); }, 5000));
        s.dialogs.askAnswers.push_back(c.answer);
        EXPECT_EQ(s.locks->MayClose(), c.closes);
        ASSERT_EQ(s.dialogs.shown.size(), 1u);
        EXPECT_EQ(s.dialogs.shown[0].caption, "Zeitsperre läuft");
        EXPECT_EQ(s.locks->TimedLockRuns(), c.runsOn);
        if (c.released) {
            ASSERT_TRUE(s.r.WarteAufAnfragen(cmd::FREI, 3));
            ASSERT_TRUE(RunUntil([&] { return s.closes == 1; }, 5000)) << "closed once released";
        } else {
            RunFor(300);
            EXPECT_TRUE(s.r.Anfragen(cmd::FREI).empty());
            EXPECT_EQ(s.closes, 0);
        }
    }
}

// Each case gives the lesson ends, a time in minutes since midnight and the expected result:
// minutes to the nearest end strictly after now. At 8:50 (530) with ends 525, 570 and 630, that is
// 570 − 530 = 40. At 8:00 (480), " 9:30 , 08:45" gives 525 − 480 = 45. An end equal to now gives
// none. The last case gets 30 from 10:30 (630 − 600); no other entry there gives a nearer later
// end.
TEST(TimedLock, MinutesToTheNextLessonEnd) {
    const struct {
        const char* ends;
        int now;
        std::optional<int> minutes;
    } cases[] = {
        {"08:45,09:30,10:30", 8 * 60 + 50, 40},
        {" 9:30 , 08:45", 8 * 60, 45},         // any order, blanks, one-digit hour
        {"08:45", 8 * 60 + 45, std::nullopt},  // the end itself is past
        {"", 600, std::nullopt},
        {"24:00,8:61,ab:cd,1030,10:30", 600, 30},
    };
    for (const auto& c : cases) EXPECT_EQ(MinutesToLessonEnd(c.ends, c.now), c.minutes) << c.ends;
    // 65 is shown as "1:05", and negatives are clamped to "0:00".
    EXPECT_EQ(RemainingText(65), "1:05");
    EXPECT_EQ(RemainingText(-3), "0:00");
}


// ---------------------------------------------------------- enforced screen lock

TEST(EnforcedLock, APcThatLostItsLockIsLockedAgainAndNoOther) {
    const struct {
        const char* how;  // "reboot": REBO to pc2; "unplug": pc2's first poll loses its connection
        bool enforce;
    } cases[] = {{"reboot", true}, {"unplug", true}, {"reboot", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.how) + (c.enforce ? " enforced" : " plain"));
        json faults = json::array();
        if (std::string(c.how) == "unplug")
            faults.push_back({{"peer", "pc"}, {"pc", "pc2"}, {"code", "GSCR"}, {"kind", "unplug"}, {"times", 1}});
        json scenario = json::parse(Szenario(DreiPCs(), faults));
        // Makes the simulated reboot finish in 200 ms.
        scenario["reboot_ms"] = 200;
        Switches s(scenario.dump());
        START(s);
        s.settings.SperreDurchsetzen = c.enforce;
        // GetInfoLoop at 5000 means at most one re-send per 15 s. Both poll rounds fall inside
        // that, so exactly one re-send is allowed.
        s.settings.GetInfoLoop = 5000;  // one re-send per 15 s at most: here exactly one
        s.Liste({0, 1, 2});
        // Screen polling must be on for the poller to notice pc2's lost lock.
        s.r.settings.GetScreenAbfragen = true;
        Poller poller(s.r.settings, s.r.room, *s.r.timers, *s.r.channel, *s.server, s.r.view, s.r.log);
        s.locks->BT_L_Click();
        ASSERT_TRUE(s.r.WarteAufAnfragen(cmd::SPEU, 3));
        ASSERT_TRUE(RunUntil([&] { return !s.locks->Wartet() && s.r.Frei(); }, 5000));
        if (std::string(c.how) == "reboot") {
            s.r.channel->Sende_Client_Befehl({s.r.Ip(1)}, cmd::REBO);
            // Waits until the sim's journal shows pc2 powered on again, then for the channel to be
            // free.
            ASSERT_TRUE(s.r.sim.WaitForJournal([](const json& j) {
                return j.value("kind", "") == "state" && j.value("what", "") == "power" &&
                       j.value("target", "") == "pc2" && j.value("value", "") == "on";
            }));
            ASSERT_TRUE(s.r.WarteBisFrei());
        }
        // Counts the SPEU requests to one PC; each match adds 1.
        auto speu = [&](const char* pc) {
            int n = 0;
            for (const auto& a : s.r.Anfragen(cmd::SPEU)) n += a["pc"] == pc;
            return n;
        };
        // Four poll ticks, each letting the channel finish and 50 ms pass. A failed ASSERT returns
        // only from this lambda.
        auto cycle = [&] {
            for (int t = 0; t < 4; ++t) {
                poller.Timer_GetinfoAbfragenTimer();
                ASSERT_TRUE(s.r.WarteBisFrei());
                RunFor(50);
                ASSERT_TRUE(s.r.WarteBisFrei());
            }
        };
        cycle();
        cycle();
        EXPECT_EQ(speu("pc1"), 1);
        EXPECT_EQ(speu("pc2"), c.enforce ? 2 : 1);
        EXPECT_EQ(speu("pc3"), 1);
        EXPECT_EQ(s.r.log.Contains("pc2 erneut gesperrt"), c.enforce);
        if (!c.enforce) continue;
        // Releasing the room ends it: a second reboot leaves pc2 free.
        s.locks->BT_L_Click();
        ASSERT_TRUE(s.r.WarteAufAnfragen(cmd::FREI, 3));
        ASSERT_TRUE(RunUntil([&] { return !s.locks->Wartet() && s.r.Frei(); }, 5000));
        EXPECT_TRUE(s.locks->LockedPcs().empty());
        s.r.channel->Sende_Client_Befehl({s.r.Ip(1)}, cmd::REBO);
        ASSERT_TRUE(s.r.WarteBisFrei());
        RunFor(400);
        cycle();
        EXPECT_EQ(speu("pc2"), 2);
    }
}

}  // namespace
}  // namespace kora::test
