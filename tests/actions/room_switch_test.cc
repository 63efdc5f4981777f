// SPDX-License-Identifier: GPL-3.0-or-later
// Room switching and the second room against the simulated classroom: the
// choosers' texts, the room step for the chosen room, the second room's PCs
// behind the first room's, their removal, and the second room in the
// room-wide switches and the login poll.
#include "actions/room_switch.h"
#include "actions/lock_switches.h"
#include "clients/poller.h"
#include "protocol/codes.h"
#include "serverlink/server_link.h"
#include "tests/clients/linked_room.h"
#include "tests/support/link_probe.h"
#include "tests/support/recording_chooser.h"

namespace kora::test {
namespace {

using nlohmann::json;

// Three rooms: R1 with three PCs, R2 with two, R3 with two; users on some.
std::string DreiRaeume() {
    // PC names use the lower-case room prefix, so "r1" gives r1-pc1 to r1-pc3. Only the first PC
    // gets a user, "schueler" plus the prefix, for example "schuelerr1".
    auto pcs = [](const std::string& raum, int n) {
        json a = json::array();
        for (int i = 1; i <= n; ++i) {
            json pc = {{"name", raum + "-pc" + std::to_string(i)}};
            if (i == 1) pc["user"] = "schueler" + raum;
            a.push_back(pc);
        }
        return a;
    };
    // The scenario has one teacher and three rooms. "lmn7" is false, and the service password is
    // the shared test constant.
    json s = {
        {"key", "Sim-Key-42"},
        {"lmn7", false},
        {"service_password", kDienstPasswort},
        {"teachers", json::array({{{"user", "lehrer1"}, {"password", "Lehrer-Pw-1"}}})},
        {"rooms", json::array({{{"name", "R1"}, {"pcs", pcs("r1", 3)}},
                               {{"name", "R2"}, {"pcs", pcs("r2", 2)}},
                               {{"name", "R3"}, {"pcs", pcs("r3", 2)}}})},
    };
    return s.dump();
}

// The window as the room switch sees it: collapsing goes through the room's
// own expand/collapse rule, as BT_untenClick does.
struct SwitchView : RoomSwitchView {
    // The counters let the tests check how often collapsing and resizing to the tool bar happened.
    explicit SwitchView(RoomState& room) : room(room) {}
    void BT_untenClick() override {
        ++collapses;
        // Collapsing goes through the room's own rule with an empty argument, so the list really
        // closes and ListeSichtbar() turns false.
        room.BT_untenClick("");
    }
    void FensterAufToolbarBreite() override { ++toolbarWidth; }
    RoomState& room;
    int collapses = 0;
    int toolbarWidth = 0;
};

struct Rooms : LinkedRoom {
    // If the simulator did not start, the constructor returns early without creating rooms. START
    // in each test catches this.
    Rooms() : LinkedRoom(DreiRaeume()), view(r.room) {
        if (!r.sim.Ready()) return;
        // The room starts empty, with no name and only the room list, so the PCs that follow come
        // from the room step alone.
        r.room.ClearPCs();
        r.room.Raumname.clear();
        r.room.RaumListe = {"R1", "R2", "R3"};
        rooms = std::make_unique<RoomSwitch>(config, r.room, *server, window, dialogs, r.log);
        rooms->SetChooser(&chooser);
        rooms->SetView(&view);
        // The console stands logged on in R1: the connection is up and the
        // room step has brought R1's PCs.
        server->EinzelBefehl(cmd::GDAT);
        EXPECT_TRUE(RunUntil([&] { return server->Connected() && server->SendeStatus().empty(); }, 5000));
        server->RaumSchritt("R1");
        // Fertig() must hold before the three R1 PCs are counted, because the room step's replies
        // arrive through the exchange chain.
        EXPECT_TRUE(Fertig());
        EXPECT_EQ(r.room.Anzahl(), 3);
    }
    // The link's exchange chain has ended.
    bool Fertig() {
        // The chain has ended when nothing waits to be sent and no reply timeout is running.
        // Either one alone could still be between two steps.
        return RunUntil([&] { return server->SendeStatus().empty() && !server->ReplyTimeoutRunning(); }, 5000);
    }
    std::vector<std::string> MenuCaptions() const {
        std::vector<std::string> c;
        // The captions come from the window's PC menu, which must list the same PCs as the room.
        for (const auto& e : window.pcMenu) c.push_back(e.caption);
        return c;
    }
    // This chooses the given item in the second-room chooser, confirms it, and waits for the
    // exchange it starts to end.
    void Hinzufuegen(int item) {
        chooser.Choose(item);
        rooms->IT_ZweitraumClick();
        ASSERT_TRUE(Fertig());
    }

    RecordingChooser chooser;
    SwitchView view;
    std::unique_ptr<RoomSwitch> rooms;
};

// START stops the test with the simulator's error when the simulator is not ready.
#define START(s) ASSERT_TRUE((s).r.sim.Ready()) << (s).r.sim.Error()

const std::vector<std::string> kR1Namen{"r1-pc1", "r1-pc2", "r1-pc3"};

TEST(RoomSwitch, ChooserTextsAndPreselection) {
    Settings s;
    RoomState room(s);
    // R1 appears twice in the list, which tests which of the equal items gets preselected.
    room.RaumListe = {"R1", "R2", "R1", "R4"};
    struct Case {
        const char* raum;
        int xpos;
        int preselect;
        Placement placement;
    } cases[] = {{"R1", -20, 2, Placement::RightEdge},  // the last equal item
                 {"R2", 0, 1, Placement::RightEdge},
                 {"R4", 1, 3, Placement::LeftEdge},
                 {"r1", 10, -1, Placement::LeftEdge},  // exact comparison
                 {"", -20, -1, Placement::RightEdge}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raum);
        room.Raumname = c.raum;
        s.xpos = c.xpos;
        const AuswahlRequest w = RoomSwitch::WechselnAuswahl(room, s);
        EXPECT_EQ(w.caption, "Computerräume");
        EXPECT_EQ(w.label, "Bitte wählen Sie einen zu steuernden Raum aus:");
        EXPECT_EQ(w.confirm, "Wechseln");
        EXPECT_EQ(w.items, room.RaumListe);
        EXPECT_EQ(w.preselect, c.preselect);
        EXPECT_EQ(w.placement, c.placement);
        // The second-room chooser never preselects and never places, whatever the current room is.
        const AuswahlRequest z = RoomSwitch::ZweitraumAuswahl(room);
        EXPECT_EQ(z.caption, "Computerräume");
        EXPECT_EQ(z.label, "Möchten Sie einen zweiten Raum managen?");
        EXPECT_EQ(z.confirm, "Hinzufügen");
        EXPECT_EQ(z.items, room.RaumListe);
        EXPECT_EQ(z.preselect, -1);
        EXPECT_EQ(z.placement, Placement::None);
    }
}

TEST(RoomSwitch, SwitchingToTheCurrentRoomRunsTheRoomStepAgain) {
    Rooms s;
    START(s);
    s.Liste({0});  // the list is built and expanded
    // The second room is set directly, without a room step, to check that switching drops it.
    s.r.room.Zweitraum = "R3";
    s.chooser.Choose(0);
    s.rooms->IT_RaumwechselnClick();
    ASSERT_EQ(s.chooser.requests.size(), 1u);
    // R1 is item 0 of {"R1", "R2", "R3"}, so the current room is preselected.
    EXPECT_EQ(s.chooser.requests[0].preselect, 0);
    EXPECT_EQ(s.view.collapses, 1);
    EXPECT_EQ(s.view.toolbarWidth, 1);
    EXPECT_FALSE(s.r.room.ListeSichtbar());
    EXPECT_TRUE(s.r.room.Zweitraum.empty());
    ASSERT_TRUE(s.Fertig());
    // The second GRST and GROO are awaited because the first ones came from the constructor's room
    // step for R1.
    const json grst = s.WarteServer(cmd::GRST, 2);
    EXPECT_EQ(grst["RAUM"], "R1");
    EXPECT_EQ(s.WarteServer(cmd::GROO, 2)["RAUM"], "R1");
    EXPECT_EQ(s.r.room.PCNamen(), kR1Namen);
    EXPECT_EQ(s.r.room.AnzahlPCErstraum, 3);
}

TEST(RoomSwitch, SwitchingToAnotherRoomTakesItsPcsAndDropsTheSecondRoom) {
    Rooms s;
    START(s);
    // Item 2 is R3, whose two PCs come after R1's three, giving 5 rows.
    s.Hinzufuegen(2);  // R3 beside R1
    ASSERT_EQ(s.r.room.Anzahl(), 5);
    s.chooser.Choose(1);
    s.rooms->IT_RaumwechselnClick();
    // The list was never expanded here, so switching has nothing to collapse.
    EXPECT_EQ(s.view.collapses, 0) << "nothing was expanded";
    ASSERT_TRUE(s.Fertig());
    EXPECT_EQ(s.r.room.Raumname, "R2");
    EXPECT_TRUE(s.r.room.Zweitraum.empty());
    EXPECT_EQ(s.r.room.PCNamen(), (std::vector<std::string>{"r2-pc1", "r2-pc2"}));
    // AnzahlPCErstraum now counts R2's two rows, because R2 became the first room.
    EXPECT_EQ(s.r.room.AnzahlPCErstraum, 2);
    EXPECT_EQ(s.MenuCaptions(), s.r.room.PCNamen());
    EXPECT_EQ(s.WarteServer(cmd::GRST, 2)["RAUM"], "R2");
}

TEST(RoomSwitch, CancelOrNoChoiceChangesNothing) {
    Rooms s;
    START(s);
    s.Liste({});
    // The journal's size before the clicks is kept; an unchanged size later means no request was
    // sent.
    const std::size_t anfragen = s.r.sim.JournalLines().size();
    s.chooser.Cancel();
    s.rooms->IT_RaumwechselnClick();
    s.chooser.Choose(-1);
    s.rooms->IT_RaumwechselnClick();
    s.chooser.Cancel();
    s.rooms->IT_ZweitraumClick();
    // -1 confirmed in the second-room chooser means "remove". With no second room set, it sends
    // nothing.
    s.chooser.Choose(-1);  // no second room to remove
    s.rooms->IT_ZweitraumClick();
    EXPECT_EQ(s.chooser.requests.size(), 4u);
    // A chooser already shown is not opened again.
    s.chooser.showing = true;
    s.rooms->IT_RaumwechselnClick();
    s.rooms->IT_ZweitraumClick();
    EXPECT_EQ(s.chooser.requests.size(), 4u);
    RunFor(200);
    EXPECT_EQ(s.r.sim.JournalLines().size(), anfragen);
    EXPECT_EQ(s.view.collapses, 1) << "only the confirmed second-room choice collapses";
    EXPECT_EQ(s.r.room.Raumname, "R1");
    EXPECT_EQ(s.r.room.PCNamen(), kR1Namen);
}

TEST(RoomSwitch, AddingASecondRoomWhileOneIsManagedReplacesItsPcs) {
    Rooms s;
    START(s);
    // Item 1 is R2, so R2's two PCs come after R1's three.
    s.Hinzufuegen(1);
    EXPECT_EQ(s.r.room.Zweitraum, "R2");
    EXPECT_EQ(s.WarteServer(cmd::GROO, 2)["RAUM"], "R2");
    EXPECT_TRUE(s.r.log.Contains("Sende: Get Zweitraum ..."));
    EXPECT_EQ(s.r.room.PCNamen(), (std::vector<std::string>{"r1-pc1", "r1-pc2", "r1-pc3", "r2-pc1", "r2-pc2"}));
    EXPECT_EQ(s.MenuCaptions(), s.r.room.PCNamen());
    // An empty last status entry means the status line was rebuilt from both rooms' names.
    EXPECT_EQ(s.window.status.back(), "");  // the status line names both rooms again

    // Adding R3 while R2 is managed replaces R2's rows instead of appending to them, so there are
    // still 5 rows.
    s.Hinzufuegen(2);
    EXPECT_EQ(s.r.room.Zweitraum, "R3");
    EXPECT_EQ(s.WarteServer(cmd::GROO, 3)["RAUM"], "R3");
    EXPECT_EQ(s.r.room.PCNamen(), (std::vector<std::string>{"r1-pc1", "r1-pc2", "r1-pc3", "r3-pc1", "r3-pc2"}));
    // Row 3 is the first row after R1's three, so it holds r3-pc1's address.
    EXPECT_EQ(s.r.room.PCIPs()[3], s.r.sim.PcIp("r3-pc1"));
    EXPECT_EQ(s.r.room.AnzahlPCErstraum, 3);
    EXPECT_EQ(s.MenuCaptions(), s.r.room.PCNamen());
}

TEST(RoomSwitch, ARoomAlreadyManagedIsRefused) {
    Rooms s;
    START(s);
    s.Hinzufuegen(1);
    // Item 0 is R1, the current room, and item 1 is R2, the second room. Both are refused with the
    // same message and no exchange.
    for (int item : {0, 1}) {  // the current room, the second room
        SCOPED_TRACE(item);
        s.dialogs.shown.clear();
        s.chooser.Choose(item);
        s.rooms->IT_ZweitraumClick();
        EXPECT_EQ(s.dialogs.Messages(), std::vector<std::string>{"Abbruch: Raum wird schon gemanaged!"});
        EXPECT_EQ(s.r.room.Zweitraum, "R2");
        EXPECT_TRUE(s.server->SendeStatus().empty());
    }
    RunFor(200);
    // The GROO requests stay at two: the room step's and the one for R2.
    EXPECT_EQ(s.ServerAnfragen(cmd::GROO).size(), 2u);
    EXPECT_EQ(s.r.room.Anzahl(), 5);
}

TEST(RoomSwitch, RemovingLeavesExactlyTheFirstRoomsRowsAndRestartsPolling) {
    Rooms s;
    START(s);
    s.Hinzufuegen(1);
    s.Liste({0, 4});
    // The counter is set to 4, the index of the last of the 5 rows, which no longer exists once
    // R2's rows are removed.
    s.r.room.kanal.getinfo_zaehler = 4;  // polling stands at the second room's last PC
    const int menuBuilds = s.window.pcMenuBuilds;
    s.chooser.Choose(-1);
    s.rooms->IT_ZweitraumClick();
    EXPECT_EQ(s.view.collapses, 1);
    EXPECT_FALSE(s.r.room.ListeSichtbar());
    EXPECT_TRUE(s.r.room.Zweitraum.empty());
    EXPECT_EQ(s.r.room.PCNamen(), kR1Namen);
    EXPECT_EQ(s.r.room.PCIPs(), s.r.sim.PcIps("R1"));
    EXPECT_EQ(s.r.room.BenutzerServer().size(), 3u);
    EXPECT_EQ(s.r.room.PCMACs().size(), 3u);
    EXPECT_EQ(s.window.pcMenuBuilds, menuBuilds + 1);
    EXPECT_EQ(s.MenuCaptions(), kR1Namen);
    EXPECT_EQ(s.window.status.back(), "");
    // After removal the counter is reset to -1, so the next tick's increment lands on row 0.
    EXPECT_EQ(s.r.room.kanal.getinfo_zaehler, -1);

    // The next info tick polls the first PC.
    Poller poller(s.r.settings, s.r.room, *s.r.timers, *s.r.channel, *s.server, s.r.view, s.r.log);
    poller.Timer_GetinfoAbfragenTimer();
    EXPECT_EQ(s.r.room.kanal.getinfo_zaehler, 0);
    ASSERT_TRUE(s.r.WarteAufAnfragen(cmd::GINF, 1));
    // The first GINF goes to r1-pc1's address, so polling restarted from the top of R1.
    EXPECT_EQ(s.r.Anfragen(cmd::GINF)[0].value("ip", ""), s.r.sim.PcIp("r1-pc1"));
}

TEST(RoomSwitch, TheSecondRoomReachesTheSwitchesAndTheLoginPoll) {
    Rooms s;
    START(s);
    s.Hinzufuegen(1);
    // The window watches the room's switches, so it sees how the room-wide switch changes.
    s.window.Watch(s.r.room.switches);
    s.config.SocketTimeout_SE = 50;
    LockSwitches locks(s.config, s.r.room, *s.server, *s.r.channel, s.window, s.dialogs, s.r.log);
    locks.BT_Click(10);
    // INOF carries the first room in RAUM and the second in RAUM2.
    const json inof = s.WarteServer(cmd::INOF);
    EXPECT_EQ(inof["RAUM"], "R1");
    EXPECT_EQ(inof["RAUM2"], "R2");
    ASSERT_TRUE(RunUntil([&] { return !locks.Wartet(); }, 3000));
    ASSERT_TRUE(s.Fertig());

    // The login poll asks for both rooms; the second room's users land in its rows.
    s.config.CheckNewLogin = false;
    Poller poller(s.config, s.r.room, *s.r.timers, *s.r.channel, *s.server, s.r.view, s.r.log);
    poller.Timer_LoginsAbfragenTimer();
    // The first GLIN asks for R1 and the second for R2, one request per room.
    EXPECT_EQ(s.WarteServer(cmd::GLIN, 1)["RAUM"], "R1");
    EXPECT_EQ(s.WarteServer(cmd::GLIN, 2)["RAUM"], "R2");
    ASSERT_TRUE(s.Fertig());
    // R2's first PC is row 3, behind R1's three, so "schuelerr2" lands there. The rows of PCs
    // without a user stay empty.
    EXPECT_EQ(s.r.room.BenutzerServer(), (std::vector<std::string>{"schuelerr1", "", "", "schuelerr2", ""}));
}

TEST(RoomSwitch, BothRoomsKeepEveryPcUpToTheTablesSizeAndARoomBeyondItIsRefused) {
    Rooms s;
    START(s);
    s.Hinzufuegen(1);  // R2's two PCs behind R1's three
    struct Case {
        int pcs;
        bool fits;
    } cases[] = {{96, true}, {97, false}};  // 3 + 96 = 99 rows fit, 100 do not
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pcs);
        s.dialogs.shown.clear();
        std::string antwort;
        for (int i = 0; i < c.pcs; ++i)
            antwort += "gross-pc" + std::to_string(i) + ",127.0.4." + std::to_string(i + 1) + ",00:00:00:00:04:01 ";
        s.r.room.Zweitraum = "Gross";
        // Setting the slot to GetZweitraum and feeding the reply straight in runs the second-room
        // reply handling without a request to the simulator.
        ServerLinkProbe::Slot(*s.server) = flow::GetZweitraum;
        ServerLinkProbe::Receive(*s.server, json{{"ANTWORT", antwort}}.dump());
        EXPECT_TRUE(s.server->SendeStatus().empty());
        if (c.fits) {
            EXPECT_TRUE(s.dialogs.shown.empty());
            // The 96 PCs replace R2's two, giving 3 + 96 = 99 rows; the last one, index 95, is
            // gross-pc95.
            EXPECT_EQ(s.r.room.Anzahl(), 99);
            EXPECT_EQ(s.r.room.PCNamen().back(), "gross-pc95");
            EXPECT_EQ(s.window.pcMenu.size(), 99u) << "every PC has its menu entry";
            EXPECT_EQ(s.r.room.Zweitraum, "Gross");
        } else {
            // With 97 PCs, the total would be 100. The room is refused with one message naming
            // both counts, and everything returns to R1's three rows.
            EXPECT_EQ(s.dialogs.Messages(),
                      std::vector<std::string>{"Der Raum Gross hat zu viele PCs: zusammen mit R1 wären es 100, die "
                                               "Konsole zeigt höchstens 99.\rDer zweite Raum wird nicht gemanagt."});
            EXPECT_TRUE(s.r.room.Zweitraum.empty());
            EXPECT_EQ(s.r.room.PCNamen(), kR1Namen);
            EXPECT_EQ(s.MenuCaptions(), kR1Namen);
        }
    }
}

}  // namespace
}  // namespace kora::test
