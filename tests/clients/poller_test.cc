// SPDX-License-Identifier: GPL-3.0-or-later
// The polling ticks against the simulated classroom.
#include "clients/poller.h"
#include "protocol/codes.h"
#include "serverlink/server_link.h"
#include "tests/support/link_probe.h"
#include "tests/clients/linked_room.h"

namespace kora::test {
namespace {

using nlohmann::json;

// A live room with the server link and the poller.
struct Polling : LinkedRoom {
    // The poller is only built when korasim came up; otherwise it stays null and START_POLLING
    // ends the test before anything touches it.
    explicit Polling(const std::string& scenario, KanalEinstellungen s = LiveRoom::Kurz()) : LinkedRoom(scenario, s) {
        if (!r.sim.Ready()) return;
        // The poller shares the rig's settings, room, timers, channel, server link, view and log,
        // so each tick changes exactly the state the tests then inspect.
        poller = std::make_unique<Poller>(r.settings, r.room, *r.timers, *r.channel, *server, r.view, r.log);
    }
    // One info tick, then the loop until the channel is idle again.
    void Tick() {
        // The timer handler is called directly, so each test decides when a tick happens instead
        // of waiting for the real timer.
        poller->Timer_GetinfoAbfragenTimer();
        ASSERT_TRUE(r.WarteBisFrei());
    }
    // Collects the "pc" field of each PC request with that code from the journal, in arrival
    // order, so tests can compare the polling order.
    std::vector<std::string> Abgefragt(const char* code) const {
        std::vector<std::string> pcs;
        for (const auto& a : r.Anfragen(code)) pcs.push_back(a["pc"]);
        return pcs;
    }

    std::unique_ptr<Poller> poller;
};

// Fails the test at once when korasim did not start, and prints its error.
#define START_POLLING(p) ASSERT_TRUE((p).r.sim.Ready()) << (p).r.sim.Error()

// Worked example for both modes: tick 1 polls pc1 (counter 0), tick 2 pc2 (1), tick 3 pc3 (2),
// tick 4 ends the cycle (-1), and tick 5 starts again with pc1 (0). That gives the four requests
// pc1, pc2, pc3, pc1.
TEST(Poller, ThreePcsArePolledAtTicksOneToThreeAndTickFourEndsTheCycle) {
    for (bool screens : {false, true}) {
        SCOPED_TRACE(screens);
        KanalEinstellungen s = LiveRoom::Kurz();
        s.GetScreenAbfragen = screens;
        Polling p(Szenario(DreiPCs()), s);
        START_POLLING(p);
        std::vector<int> zaehler;
        for (int t = 0; t < 5; ++t) {
            p.Tick();
            zaehler.push_back(p.r.room.kanal.getinfo_zaehler);
            // Gives late replies and pending events a moment before the next tick.
            RunFor(30);
        }
        EXPECT_EQ(zaehler, (std::vector<int>{0, 1, 2, -1, 0}));
        // With screens on, each poll goes out as GSCR and GINF is never sent; with screens off it
        // is the other way round.
        const char* code = screens ? cmd::GSCR : cmd::GINF;
        const char* nie = screens ? cmd::GINF : cmd::GSCR;
        EXPECT_EQ(p.Abgefragt(code), (std::vector<std::string>{"pc1", "pc2", "pc3", "pc1"}));
        EXPECT_TRUE(p.Abgefragt(nie).empty());
        EXPECT_EQ(p.r.view.pictures.size(), screens ? 4u : 0u) << "thumbnails only from GSCR";
        // pc2's user is marked reg false in the scenario and comes back with a trailing star.
        EXPECT_EQ(p.r.room.BenutzerClient()[1], "ben*");
    }
}

// Of four PCs only row 1 is ticked and shown, so each cycle polls just pc2 and the next tick ends
// it; four ticks give two GSCR requests, both to pc2.
TEST(Poller, OnlyShownScreensArePolledInTheHiddenMode) {
    json pcs = DreiPCs();
    pcs.push_back({{"name", "pc4"}, {"ip", "127.0.1.4"}, {"user", "dora"}});
    KanalEinstellungen s = LiveRoom::Kurz();
    s.GetScreenAbfragen = true;
    s.NurEingeblendeteScreens = true;
    Polling p(Szenario(pcs), s);
    START_POLLING(p);
    // The screens must be visible before the unticked tiles can be hidden.
    p.r.settings.GetScreenAbfragen = true;
    p.r.room.Ausklappen("");
    ASSERT_TRUE(p.r.room.ScreensSichtbar());
    for (int i = 0; i < 4; ++i) p.r.room.SetHaken(i, i == 1);
    p.r.room.BT_EinAusBlendenClick();  // only ticked tiles are shown
    for (int t = 0; t < 4; ++t) p.Tick();
    EXPECT_EQ(p.Abgefragt(cmd::GSCR), (std::vector<std::string>{"pc2", "pc2"}));
}

// pc1 answers its GINF 300 ms late, so the channel is still busy when SPEU is sent and parks it.
// The next tick sends the parked command to pc2 and pc3 instead of polling, and only the tick
// after that polls again, this time pc2.
TEST(Poller, ParkedCommandGoesOutOnTheNextTickInsteadOfAPoll) {
    Polling p(Szenario(DreiPCs(), json::array({{{"peer", "pc"}, {"pc", "pc1"}, {"code", "GINF"}, {"kind", "delay"}, {"ms", 300}}})));
    START_POLLING(p);
    p.poller->Timer_GetinfoAbfragenTimer();  // polls pc1, which answers late
    ASSERT_TRUE(p.r.WarteAufAnfragen(cmd::GINF, 1));
    // The channel is still waiting for pc1, so SPEU is parked in WarteBefehl rather than sent.
    p.r.channel->Sende_Client_Befehl({p.r.Ip(1), p.r.Ip(2)}, cmd::SPEU);
    ASSERT_EQ(p.r.room.kanal.WarteBefehl, cmd::SPEU);
    ASSERT_TRUE(p.r.WarteBisFrei());

    p.Tick();
    EXPECT_TRUE(p.r.log.Contains(">>>>> Wartender Befehl wird ausgeführt: SPEU"));
    ASSERT_TRUE(p.r.WarteAufAnfragen(cmd::SPEU, 2));
    EXPECT_TRUE(p.r.room.kanal.WarteBefehl.empty() && p.r.room.kanal.WarteIPs.empty());
    // The counter still holds 0 from the pc1 poll, because the tick spent its turn on SPEU.
    EXPECT_EQ(p.r.room.kanal.getinfo_zaehler, 0) << "no PC polled in that tick";
    EXPECT_EQ(p.Abgefragt(cmd::GINF).size(), 1u);

    p.Tick();
    EXPECT_EQ(p.r.room.kanal.getinfo_zaehler, 1);
    EXPECT_EQ(p.Abgefragt(cmd::GINF), (std::vector<std::string>{"pc1", "pc2"}));
}

// In each case a busy server slot or client send status makes the tick stop with a single log
// line, reset the counter to -1 and leave the parked FREI where it is. Afterwards no GINF or FREI
// has reached any PC.
TEST(Poller, TicksAreSuspendedWhileFilesAreCollectedOrAScreenshotRuns) {
    Polling p(Szenario(DreiPCs()));
    START_POLLING(p);
    const struct {
        const char* server;
        const char* client;
        const char* logzeile;
    } faelle[] = {
        {"Einsammeln-start", "", "ABBRUCH GetInfo/GetScreen wegen Einsammeln-start"},
        {"GGRP", "", "ABBRUCH GetInfo/GetScreen wegen GGRP"},
        {"", "SHOT", "ABBRUCH GetInfo/GetScreen wegen SHOT"},
        {"", "Save-Screenshot", "ABBRUCH GetInfo/GetScreen wegen Save-Screenshot"},
    };
    for (const auto& [server, client, logzeile] : faelle) {
        SCOPED_TRACE(logzeile);
        ServerLinkProbe::Slot(*p.server) = server;
        p.r.room.kanal.SendeStatus_client = client;
        // The parked FREI for pc1 shows that the abort also holds back parked commands, not only
        // the poll.
        p.r.room.kanal.WarteBefehl = cmd::FREI;
        p.r.room.kanal.WarteIPs = p.r.Ip(0);
        // The log is cleared so the comparison sees only this tick's line.
        p.r.log.lines.clear();
        p.poller->Timer_GetinfoAbfragenTimer();
        EXPECT_EQ(p.r.log.lines, (std::vector<std::string>{logzeile}));
        EXPECT_EQ(p.r.room.kanal.getinfo_zaehler, -1);
        EXPECT_EQ(p.r.room.kanal.WarteBefehl, cmd::FREI);
    }
    RunFor(100);
    EXPECT_TRUE(p.r.Anfragen(cmd::GINF).empty() && p.r.Anfragen(cmd::FREI).empty());
}

// pc2 refuses every code. The refusal leaves no picture at first; only the following tick paints
// pc2's tile empty and polls pc3.
TEST(Poller, RefusingPcShowsAsUnreachableOneTickLater) {
    Polling p(Szenario(DreiPCs(), json::array({{{"peer", "pc"}, {"pc", "pc2"}, {"code", "*"}, {"kind", "refuse"}}})));
    START_POLLING(p);
    // The old client user "alt" is set so the test can see that the poll clears it.
    p.r.room.SetBenutzerClient(1, "alt");
    EXPECT_EQ(p.r.room.KachelText(1), "wartet");
    p.Tick();  // pc1
    EXPECT_EQ(p.r.room.Kachel(0), KachelZustand::Geantwortet);
    p.poller->Timer_GetinfoAbfragenTimer();  // pc2 refuses
    ASSERT_TRUE(RunUntil([&] { return p.r.log.Contains("LTCP_ClientError: "); }));
    // Waits until the send sequence ends after the refusal, so the next tick starts on an idle
    // channel.
    ASSERT_TRUE(RunUntil([&] { return !p.r.channel->SendefolgeLaeuft(); }));
    EXPECT_TRUE(p.r.view.pictures.empty());
    EXPECT_EQ(p.r.room.KennungFuer(1).lang, "pc2") << "the client user was cleared before the poll";

    p.Tick();  // marks pc2, polls pc3
    // The one picture is pc2's tile (row 1), shown without JPEG bytes and unlocked.
    ASSERT_EQ(p.r.view.pictures.size(), 1u);
    EXPECT_EQ(p.r.view.pictures[0].index, 1);
    EXPECT_FALSE(p.r.view.pictures[0].withFile);
    EXPECT_FALSE(p.r.view.pictures[0].locked);
    EXPECT_TRUE(p.r.room.kanal.PCErreicht);
    EXPECT_EQ(p.Abgefragt(cmd::GINF), (std::vector<std::string>{"pc1", "pc3"}));
    // Its tile says so before it is painted; after a power-off went to it,
    // the same silence reads "ausgeschaltet".
    EXPECT_EQ(p.r.room.KachelText(1), "keine Antwort");
    EXPECT_EQ(p.r.room.KachelText(2), "");
    // After the power-off goes to pc2, the next four ticks bring the cycle back round to pc2: the
    // cycle ends, pc1 is polled, pc2 refuses, and then pc2 is marked.
    p.r.room.PCsAusschalten({p.r.Ip(1)});
    p.Tick();  // the cycle ends
    p.Tick();  // pc1
    p.poller->Timer_GetinfoAbfragenTimer();  // pc2 refuses
    ASSERT_TRUE(RunUntil([&] { return !p.r.channel->SendefolgeLaeuft(); }));
    p.Tick();  // marks pc2
    EXPECT_EQ(p.r.room.KachelText(1), "ausgeschaltet");
}

TEST(Poller, OwnPcIsNeverPolled) {
    Polling p(Szenario(DreiPCs()));
    START_POLLING(p);
    // pc2's address is made the own one, so it is skipped and the ticks poll only pc1 and pc3.
    p.r.room.MeineIP = p.r.Ip(1);
    for (int t = 0; t < 3; ++t) p.Tick();
    EXPECT_EQ(p.Abgefragt(cmd::GINF), (std::vector<std::string>{"pc1", "pc3"}));
}

// With GetInfoLoop at 150 ms, Wiederherstellen starts the real timer. Within 8 s all three rows
// get a picture in row order, and pc3, which has no user, gets an empty client user.
TEST(Poller, RunningTimerFillsUsersAndThumbnailsOfTheWholeRoom) {
    KanalEinstellungen s = LiveRoom::Kurz();
    s.GetinfoAbfragen = true;
    s.GetScreenAbfragen = true;
    s.LoginsAbfragen = false;
    s.GetInfoLoop = 150;
    Polling p(Szenario(DreiPCs()), s);
    START_POLLING(p);
    p.r.timers->Wiederherstellen();
    ASSERT_TRUE(RunUntil([&] { return p.r.view.pictures.size() >= 3; }, 8000));
    EXPECT_EQ(p.r.room.BenutzerClient(), (std::vector<std::string>{"anna", "ben*", ""}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p.r.view.pictures[static_cast<std::size_t>(i)].index, i);
    EXPECT_TRUE(p.r.view.pictures[0].withFile);
}

// The tick resets the 20000 ms login timer to the configured 15000 ms, logged as 15 seconds, and
// sends GLIN for room R1 while the reply time-out runs. The reply fills the server users, so pc1
// reads "pc1 (anna)".
TEST(Poller, LoginsTickAsksTheServerWhenItIsFree) {
    KanalEinstellungen s = LiveRoom::Kurz();
    s.LoginLoop = 15000;
    Polling p(Szenario(DreiPCs()), s);
    START_POLLING(p);
    p.r.timers->Timer_LoginsAbfragen.SetInterval(20000);
    p.poller->Timer_LoginsAbfragenTimer();
    EXPECT_TRUE(p.r.log.Contains("Timer-Logins-Abfragen auf 15 Sekunden gesetzt."));
    EXPECT_EQ(p.r.timers->Timer_LoginsAbfragen.Interval(), 15000u);
    EXPECT_EQ(p.server->SendeStatus(), cmd::GLIN);
    EXPECT_TRUE(p.server->ReplyTimeoutRunning());
    auto glin = p.r.sim.WaitForJournal(
        [](const json& j) { return j.value("kind", "") == "request" && j.value("code", "") == "GLIN"; });
    ASSERT_TRUE(glin);
    EXPECT_EQ((*glin)["members"]["RAUM"], "R1");
    // The server's login list fills the server users.
    ASSERT_TRUE(RunUntil([&] { return p.server->SendeStatus().empty(); }));
    EXPECT_EQ(p.r.room.BenutzerServer()[0], "anna");
    EXPECT_EQ(p.r.room.KennungFuer(0).lang, "pc1 (anna)");
}

// A pending GKDP makes the tick give up and leaves the status unchanged, while a leftover GLIN is
// cleared to empty. Once the slot is free and a second room is set, the tick sends GLIN2.
TEST(Poller, LoginsTickWaitsForABusyServerAndClearsAStaleLoginPoll) {
    Polling p(Szenario(DreiPCs()));
    START_POLLING(p);
    const struct {
        const char* status;
        const char* danach;
    } faelle[] = {{"GKDP", "GKDP"}, {"GLIN", ""}};
    for (const auto& [status, danach] : faelle) {
        ServerLinkProbe::Slot(*p.server) = status;
        p.poller->Timer_LoginsAbfragenTimer();
        EXPECT_TRUE(p.r.log.Contains(std::string("Logins-Abfragen konnte nicht durchgeführt werden wegen: ") + status));
        EXPECT_EQ(p.server->SendeStatus(), danach);
    }
    p.r.room.Zweitraum = "R2";
    p.poller->Timer_LoginsAbfragenTimer();
    EXPECT_EQ(p.server->SendeStatus(), "GLIN2");
}

// The stop menu disables both timers and reports this with one message through the dialogs.
TEST(Poller, StopTimerMenuStopsBothTimers) {
    KanalEinstellungen s = LiveRoom::Kurz();
    s.GetinfoAbfragen = true;
    Polling p(Szenario(DreiPCs()), s);
    START_POLLING(p);
    p.r.timers->Wiederherstellen();
    p.poller->IT_StopTimerClick(p.dialogs);
    EXPECT_FALSE(p.r.timers->Timer_GetinfoAbfragen.Enabled());
    EXPECT_FALSE(p.r.timers->Timer_LoginsAbfragen.Enabled());
    EXPECT_EQ(p.dialogs.Messages(), (std::vector<std::string>{"Beide Abfrage-Timer disabled..."}));
}

}  // namespace
}  // namespace kora::test
