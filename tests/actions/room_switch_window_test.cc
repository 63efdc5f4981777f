// SPDX-License-Identifier: GPL-3.0-or-later
// Room switching and the second room from the main window, against korasim:
// the menu entries open the real chooser, a choice reaches the wire, and
// the second room's PCs join the grid and the "PC" menu. Under Xvfb; with
// KORA_SCREENSHOT_DIR set the room chooser is saved there as rooms.png and
// the two-room grid as two_rooms.png.
#include "actions/gtk/chooser_form.h"
#include "protocol/codes.h"
#include "tests/gtk/console_rig.h"
#include "tests/gtk/gtk_test_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/korasim_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace kora {
namespace {

using nlohmann::json;
using test::RunFor;
using test::RunUntil;

// R101 with six PCs and the teacher PC, R102 with four, "10_a" empty; the
// console's connection comes from 127.0.0.1, which the server places in R101.
std::string Szenario() {
    // users turns a list of names into the per-PC callback that SimPcs takes. The callback treats
    // i as one-based, so PC i gets names[i-1]. An empty name, or an i past the end of the list,
    // leaves that PC without a "user" key.
    auto users = [](std::vector<std::string> names) {
        return [names](json& pc, int i) {
            if (static_cast<std::size_t>(i) <= names.size() && !names[i - 1].empty()) pc["user"] = names[i - 1];
        };
    };
    // Six PCs. The third and sixth are given no logged-on user.
    json r101 = test::SimPcs("r101", 6, users({"anna", "ben", "", "dora", "emil", ""}));
    // The teacher PC is appended after the six, so R101 lists seven entries. Starte still waits
    // for Anzahl() == 6, so the grid does not count this PC, whose address Starte also gives the
    // console as its own.
    r101.push_back({{"name", "r101-lehrer"}, {"teacher", true}, {"user", "lehrer1"}});
    json s = test::SimScenario("R101", r101, "9");
    s["lmn7"] = false;
    s["service_password"] = "Dienst-9";
    s["pc_auth"] = true;
    s["client_rooms"] = {{"127.0.0.1", "R101"}};
    // R102 has four PCs, with fritz, greta and hans on PCs 1, 3 and 4. The second test relies on
    // fritz being the first PC after R101's six.
    s["rooms"].push_back({{"name", "R102"}, {"pcs", test::SimPcs("r102", 4, users({"fritz", "", "greta", "hans"}))}});
    // An empty room whose name holds an underscore. The chooser test reads this entry's label text
    // back.
    s["rooms"].push_back({{"name", "10_a"}, {"pcs", json::array()}});
    return s.dump();
}

class RoomSwitchWindowTest : public ::testing::Test {
protected:
    // programm holds the option lines for the console. Both tests always get the second-room entry
    // and a 3000 ms log-on poll on top. Every step asserts, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test when start-up fails.
    void Starte(std::vector<std::string> programm) {
        ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
        sim = std::make_unique<test::KorasimRunner>(Szenario());
        ASSERT_TRUE(sim->Ready()) << sim->Error();
        programm.push_back("ZweitraumVisible=1");
        programm.push_back("LoginLoop=3000");
        test::RigOptions o = test::SimOptions(*sim, programm);
        // The console claims the teacher PC's address as its own.
        o.eigeneIP = sim->PcIp("r101-lehrer");
        rig = std::make_unique<test::ConsoleRig>(o);
        ASSERT_EQ(rig->startResult, KoraConsole::StartResult::Ok);
        // The real GTK chooser, owned by the fixture, is registered as the console's ChooserPort,
        // so the menu entries open this dialog.
        chooser = std::make_unique<GtkChooser>(&rig->window());
        rig->console().SetForms(FormSet().Put<ChooserPort>(chooser.get()));
        rig->Show();
        rig->window().FormShow();
        // The console is ready once R101's six pupil PCs are in the room and no send is pending.
        // The window's status text is printed when that takes longer than 15 s.
        ASSERT_TRUE(RunUntil([&] { return rig->room().Anzahl() == 6 && rig->console().SendeStatus().empty(); },
                             15000))
            << rig->window().StatusText();
    }
    // The rig is closed and released here, before the simulator it talks to goes away with the
    // fixture.
    void TearDown() override {
        if (rig) rig->Close();
        rig.reset();
    }
    THauptfenster& W() { return rig->window(); }
    // Returns the simulator's journal entries that are requests sent to the server with the given
    // protocol code, in journal order, so index 1 is the second such request.
    std::vector<json> Anfragen(const std::string& code) const {
        return sim->JournalLines([&](const json& j) {
            return j.value("kind", "") == "request" && j.value("peer", "") == "server" && j.value("code", "") == code;
        });
    }
    bool WarteAnfragen(const std::string& code, std::size_t n) {
        // The 10 ms timeout always returns true, so it keeps firing and gives the main loop
        // something to wake for while RunUntil polls the journal, which no GTK event signals. It
        // is disconnected once the wait ends either way.
        auto tick = Glib::MainContext::get_default()->signal_timeout().connect([] { return true; }, 10);
        const bool ok = RunUntil([&] { return Anfragen(code).size() >= n; }, 5000);
        tick.disconnect();
        return ok;
    }
    // Finds the chooser entry by its visible label, or returns -1 when no entry carries that text.
    static int ItemIndex(TAuswahlForm& form, const std::string& text) {
        for (std::size_t i = 0; i < form.items.size(); ++i)
            if (form.items[i]->get_label() == text) return static_cast<int>(i);
        return -1;
    }

    std::unique_ptr<test::KorasimRunner> sim;
    std::unique_ptr<test::ConsoleRig> rig;
    std::unique_ptr<GtkChooser> chooser;
};

TEST_F(RoomSwitchWindowTest, RaumWechselnOpensTheChooserWithTheCurrentRoomAndSwitches) {
    ASSERT_NO_FATAL_FAILURE(Starte({"GetScreenAbfragen=0"}));
    // The room list keeps the scenario's order, which is also the order of the chooser's entries.
    EXPECT_EQ(rig->room().RaumListe, (std::vector<std::string>{"R101", "R102", "10_a"}));
    // The list expanded and the window made wider, as a stored layout does.
    W().Button(ButtonId::BT_unten).clicked();
    ASSERT_TRUE(RunUntil([&] { return rig->room().ListeSichtbar(); }, 3000));
    // breite is the tool bar's width, taken before the window is made 300 px wider. The switch
    // must bring the window back to it.
    const int breite = W().Geometry().FensterBreite;
    W().resize(breite + 300, 400);
    RunFor(100);

    std::string title, label, confirm, preselected, unterstrich;
    // The handler runs while activate() is still in progress: the checks that follow activate()
    // read the captured strings without waiting.
    test::WhenDialogAppears([&](Gtk::Window& d) {
        auto& form = dynamic_cast<TAuswahlForm&>(d);
        title = form.get_title();
        label = form.Label1.get_text();
        confirm = form.bt_setzen.get_label();
        if (form.Selected() >= 0) preselected = form.items[static_cast<std::size_t>(form.Selected())]->get_label();
        // items[2] is "10_a". Reading the child label's text shows whether the underscore stayed
        // as text rather than being taken as a mnemonic marker.
        if (auto* l = dynamic_cast<Gtk::Label*>(form.items[2]->get_child())) unterstrich = l->get_text();
        // Gives the dialog time to draw before the optional screenshot.
        RunFor(200);
        if (const char* dir = std::getenv("KORA_SCREENSHOT_DIR")) {
            EXPECT_TRUE(test::SaveWindowPng(form, std::string(dir) + "/rooms.png"));
        }
        form.items[static_cast<std::size_t>(ItemIndex(form, "R102"))]->set_active(true);
        form.bt_setzen.clicked();
    });
    W().Item(MenuId::IT_Raumwechseln).activate();
    EXPECT_EQ(title, "Computerräume");
    EXPECT_EQ(label, "Bitte wählen Sie einen zu steuernden Raum aus:");
    EXPECT_EQ(confirm, "Wechseln");
    EXPECT_EQ(preselected, "R101");
    EXPECT_EQ(unterstrich, "10_a");

    // Waits for a second GRST request. The first was sent at start-up, so index 1 is the one the
    // switch caused.
    ASSERT_TRUE(WarteAnfragen(cmd::GRST, 2));
    EXPECT_EQ(Anfragen(cmd::GRST)[1]["members"].value("RAUM", ""), "R102");
    // Four PCs is R102's count. The wait also needs the send queue to be empty, so the switch has
    // fully settled.
    ASSERT_TRUE(RunUntil([&] { return rig->room().Raumname == "R102" && rig->room().Anzahl() == 4 &&
                                      rig->console().SendeStatus().empty(); },
                         5000));
    EXPECT_FALSE(rig->room().ListeSichtbar());
    // After the switch the expanded list is gone and the room view is collapsed again.
    EXPECT_FALSE(W().Button(ButtonId::BT_oben).get_visible()) << "the room view is collapsed";
    RunFor(200);
    int w = 0, h = 0;
    W().get_size(w, h);
    EXPECT_EQ(w, breite) << "back to the tool bar's width";
    ASSERT_NE(W().PCMenuItem(0), nullptr);
    // The "PC" menu is rebuilt from the new room: its first entry is R102's first PC.
    EXPECT_EQ(W().PCMenuItem(0)->get_label(), "r102-pc01");
}

TEST_F(RoomSwitchWindowTest, RaumHinzufuegenBringsTheSecondRoomsPcsIntoGridAndMenu) {
    // Thumbnail polling is switched on with a fast PC-info interval, so the screenshot of both
    // rooms shows pictures.
    ASSERT_NO_FATAL_FAILURE(Starte({"GetScreenAbfragen=1", "GetInfoLoop=150", "ThumbnailWidth=160",
                                    "ThumbnailHeight=120"}));
    std::string title, confirm;
    int selected = 0;
    test::WhenDialogAppears([&](Gtk::Window& d) {
        auto& form = dynamic_cast<TAuswahlForm&>(d);
        title = form.get_title();
        confirm = form.bt_setzen.get_label();
        selected = form.Selected();
        form.items[static_cast<std::size_t>(ItemIndex(form, "R102"))]->set_active(true);
        form.bt_setzen.clicked();
    });
    W().Item(MenuId::IT_Zweitraum).activate();
    EXPECT_EQ(title, "Computerräume");
    EXPECT_EQ(confirm, "Hinzufügen");
    // Adding a room starts with no entry selected, unlike switching, which preselects the current
    // room.
    EXPECT_EQ(selected, -1) << "no room preselected";
    // As with GRST, the first GROO came from start-up and the second carries the added room.
    ASSERT_TRUE(WarteAnfragen(cmd::GROO, 2));
    EXPECT_EQ(Anfragen(cmd::GROO)[1]["members"].value("RAUM", ""), "R102");
    // 10 = R101's 6 + R102's 4. AnzahlPCErstraum marks where the second room begins, so menu index
    // 9 is R102's fourth PC.
    ASSERT_TRUE(RunUntil([&] { return rig->room().Anzahl() == 10 && rig->console().SendeStatus().empty(); }, 5000));
    EXPECT_EQ(rig->room().Zweitraum, "R102");
    EXPECT_EQ(rig->room().AnzahlPCErstraum, 6);
    ASSERT_NE(W().PCMenuItem(9), nullptr);
    EXPECT_EQ(W().PCMenuItem(9)->get_label(), "r102-pc04");
    EXPECT_NE(W().StatusText().find("R101 (+ R102)"), std::string::npos) << W().StatusText();

    // The grid of both rooms, with the pupils' pictures.
    W().Button(ButtonId::BT_unten).clicked();
    ASSERT_TRUE(RunUntil([&] { return rig->room().ScreensSichtbar(); }, 3000));
    // Index 6 is the first PC after R101's six, which the scenario gives to fritz. Seeing that
    // name proves the log-on poll reaches the second room.
    ASSERT_TRUE(RunUntil([&] { return rig->room().BenutzerServer()[6] == "fritz"; }, 8000))
        << "the login poll covers the second room";
    RunFor(3000);  // a polling cycle over ten PCs
    if (const char* dir = std::getenv("KORA_SCREENSHOT_DIR")) {
        EXPECT_TRUE(test::SaveWindowPng(W(), std::string(dir) + "/two_rooms.png"));
    }

    // "Raum hinzufügen" without a room removes it again.
    test::WhenDialogAppears([&](Gtk::Window& d) { dynamic_cast<TAuswahlForm&>(d).bt_setzen.clicked(); });
    W().Item(MenuId::IT_Zweitraum).activate();
    EXPECT_TRUE(rig->room().Zweitraum.empty());
    EXPECT_EQ(rig->room().Anzahl(), 6);
    // The menu shrinks back to R101's six entries, indices 0 to 5.
    EXPECT_EQ(W().PCMenuItem(6), nullptr);
    ASSERT_NE(W().PCMenuItem(5), nullptr);
    EXPECT_EQ(W().PCMenuItem(5)->get_label(), "r101-pc06");
}

}  // namespace
}  // namespace kora
