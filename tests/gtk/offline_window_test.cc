// SPDX-License-Identifier: GPL-3.0-or-later
// Offline mode in the real main window against korasim: the rooms file's
// room recognised by the own address, its PCs in the PC list, reached by
// the poll and by "Monitore Sperren"; the About box's room list; the room
// editor behind "Konfiguration → Räume" and the room shown anew after it.
// Under Xvfb.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "protocol/codes.h"
#include "rooms/gtk/room_forms.h"
#include "tests/gtk/console_rig.h"
#include "tests/gtk/gtk_test_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/korasim_runner.h"

namespace kora {
namespace {

using nlohmann::json;
using test::RunFor;
using test::RunUntil;

// Room R5: three pupil PCs, the second without a user.
std::string Szenario() {
    const char* users[] = {"anna", "", "carl"};
    return test::SimScenario("R5", test::SimPcs("r5", 3, [&](json& pc, int i) { pc["user"] = users[i - 1]; }), "5")
        .dump();
}

// The editor's window: renames the shown room and saves.
class RenamingForms : public RaumEditorForms {
public:
    void Bearbeiten(RaumEditor& editor) override {
        ++calls;
        editor.FormShow();
        editor.ED_RaumnameChange("R5 neu");
        editor.BT_SpeichernClick();
    }
    int calls = 0;
};

class OfflineWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
        sim = std::make_unique<test::KorasimRunner>(Szenario());
        ASSERT_TRUE(sim->Ready()) << sim->Error();
        ips = sim->PcIps("R5");
        ASSERT_EQ(ips.size(), 3u);
        // Room 1 is another room; room 2 is R5, whose teacher PC is this one.
        std::string raeume = "[Programm]\nRaumanzahl=2\n"
                             "[Raum1]\nRaumname=R4\nLehrerIP=127.0.4.1\nPC-Anzahl=1\nSchuelerIP1=127.0.4.2,,r4-pc01\n"
                             "[Raum2]\nRaumname=R5\nLehrerIP=127.0.0.1\nPC-Anzahl=3\n";
        for (int j = 0; j < 3; ++j)
            raeume += "SchuelerIP" + std::to_string(j + 1) + "=" + ips[j] + ",02:00:00:00:05:0" +
                      std::to_string(j + 1) + ",r5-pc0" + std::to_string(j + 1) + "\n";
        test::RigOptions o;
        o.eigeneIP = "127.0.0.1";
        o.programm = {"OfflineMode=1", "ServerIP=127.0.0.1", "MenueVisible=1", "AdminUsers=*",
                      "Netzwerk_delayTime=20"};
        o.koraDienst = {"Port=" + std::to_string(sim->PcPort())};
        o.files = {{"prog/kora_offline.cfg", raeume}};
        rig = std::make_unique<test::ConsoleRig>(o);
        ASSERT_EQ(rig->startResult, KoraConsole::StartResult::Ok);
        rig->Show();
        rig->window().FormShow();
        RunFor(100);
    }
    void TearDown() override {
        if (rig) rig->Close();
        rig.reset();
    }
    THauptfenster& W() { return rig->window(); }
    std::vector<json> AnDiePCs(const std::string& code) {
        return sim->JournalLines([&](const json& j) {
            return j.value("kind", "") == "request" && j.value("peer", "") == "pc" && j.value("code", "") == code;
        });
    }
    bool KanalFrei() {
        return rig->room().kanal.SendeStatus_client.empty() && !rig->console().channel()->SendefolgeLaeuft();
    }

    std::unique_ptr<test::KorasimRunner> sim;
    std::unique_ptr<test::ConsoleRig> rig;
    std::vector<std::string> ips;
};

TEST_F(OfflineWindowTest, TheRoomOfTheOwnAddressIsShownPolledAndLocked) {
    // The room and its PCs.
    EXPECT_EQ(W().StatusText(), "  Raum: R5");
    EXPECT_TRUE(W().BT_Sperren.get_sensitive());
    EXPECT_TRUE(W().BT_freigeben.get_sensitive());
    EXPECT_EQ(rig->room().PCIPs(), ips);
    EXPECT_EQ(rig->room().PCNamen(), (std::vector<std::string>{"r5-pc01", "r5-pc02", "r5-pc03"}));
    W().BT_CBPC.clicked();  // the PC list
    ASSERT_TRUE(RunUntil([&] { return W().CLB_PC_Count() == 3; }, 3000));
    EXPECT_NE(W().CLB_PC_Item(0).find("r5-pc01"), std::string::npos) << W().CLB_PC_Item(0);

    // Offline the polling timers stay off (the offline rules); the poll
    // itself reaches the rooms file's PCs and shows who is logged in.
    EXPECT_FALSE(rig->console().timers()->Timer_GetinfoAbfragen.Enabled());
    for (int k = 0; k < 3; ++k) {
        const std::size_t vorher = AnDiePCs(cmd::GINF).size();
        rig->console().poller()->Timer_GetinfoAbfragenTimer();
        ASSERT_TRUE(RunUntil([&] { return AnDiePCs(cmd::GINF).size() > vorher && KanalFrei(); }, 5000)) << k;
    }
    std::set<std::string> gefragt;
    for (const auto& j : AnDiePCs(cmd::GINF)) gefragt.insert(j.value("pc", ""));
    EXPECT_EQ(gefragt, (std::set<std::string>{"r5-pc01", "r5-pc02", "r5-pc03"}));
    ASSERT_TRUE(RunUntil([&] { return rig->room().BenutzerClient()[2] == "carl"; }, 3000))
        << rig->room().BenutzerClient()[2];
    EXPECT_EQ(rig->room().BenutzerClient()[0], "anna");
    EXPECT_NE(W().CLB_PC_Item(0).find("anna"), std::string::npos) << W().CLB_PC_Item(0);

    // "Monitore Sperren" for the first PC: the lock reaches that PC only.
    rig->room().AlleHaken(false);
    rig->room().SetHaken(0, true);
    RunFor(50);
    W().BT_Sperren.clicked();
    ASSERT_TRUE(RunUntil([&] { return !AnDiePCs(cmd::SPEU).empty() && KanalFrei(); }, 5000));
    RunFor(200);
    const auto gesperrt = AnDiePCs(cmd::SPEU);
    ASSERT_EQ(gesperrt.size(), 1u);
    EXPECT_EQ(gesperrt[0].value("pc", ""), "r5-pc01");

    // The About box lists the rooms of the file.
    W().Item(MenuId::IT_Info).activate();
    ASSERT_FALSE(rig->dialogs.Messages().empty());
    const std::string info = rig->dialogs.Messages().back();
    EXPECT_NE(info.find("OFFLINE Modus mit 2 Räumen\r\rRaum 1: R4 mit 1 Computern\rRaum 2: R5 mit 3 Computern -> "
                        "Aktueller Raum\r"),
              std::string::npos)
        << info;
}

// "Konfiguration → Räume" runs the room editor; afterwards the window shows
// the room anew.
TEST_F(OfflineWindowTest, TheRoomEditorFromTheMenuAndTheRoomShownAnew) {
    RenamingForms forms;
    rig->console().raeume().SetForms(&forms);
    EXPECT_TRUE(W().Item(MenuId::IT_Raeume).get_visible());
    EXPECT_TRUE(W().Item(MenuId::IT_Raeume).get_sensitive());
    W().Item(MenuId::IT_Raeume).activate();
    EXPECT_EQ(forms.calls, 1);
    EXPECT_EQ(W().StatusText(), "  Raum: R5 neu");
    EXPECT_EQ(rig->room().PCIPs(), ips) << "one row per PC after the second show step";
    EXPECT_TRUE(W().BT_Sperren.get_sensitive());
    rig->console().raeume().SetForms(nullptr);
}

// The program's editor window (as main.cc hands it over) opens modally over
// the main window with the current room, and "Beenden" closes it.
TEST_F(OfflineWindowTest, TheEditorWindowOpensOverTheMainWindow) {
    GtkRaumForms forms(rig->dialogs);
    forms.SetParent(&W());
    rig->console().raeume().SetForms(&forms);
    std::string titel;
    bool ueberHauptfenster = false;
    std::vector<std::string> zeilen;
    test::WhenDialogAppears([&](Gtk::Window& fenster) {
        auto* form = dynamic_cast<TRaumKonfiguration*>(&fenster);
        if (!form) return;
        titel = form->get_title();
        ueberHauptfenster = form->get_transient_for() == &W();
        for (const auto& row : form->gridModell->children())
            zeilen.push_back(Glib::ustring(row[form->spalten.ip]));
        form->Beenden.clicked();
    });
    W().Item(MenuId::IT_Raeume).activate();
    rig->console().raeume().SetForms(nullptr);
    EXPECT_EQ(titel, "Konfiguration der Räume");
    EXPECT_TRUE(ueberHauptfenster);
    EXPECT_EQ(zeilen, ips);
    EXPECT_EQ(W().StatusText(), "  Raum: R5");
}

// Without a room for the own address the window says so and the screen
// buttons stay off.
TEST(OfflineWindow, WithoutAMatchingRoomNoRoomIsRecognised) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    test::RigOptions o;
    o.programm = {"OfflineMode=1", "ServerIP=127.0.0.1"};
    o.files = {{"prog/kora_offline.cfg",
                "[Programm]\nRaumanzahl=1\n[Raum1]\nRaumname=R4\nLehrerIP=127.0.4.1\nPC-Anzahl=1\n"
                "SchuelerIP1=127.0.4.2,,r4-pc01\n"}};
    test::ConsoleRig rig(o);
    rig.Show();
    rig.window().FormShow();
    RunFor(50);
    EXPECT_EQ(rig.window().StatusText(), "  Kein Raum erkannt!");
    EXPECT_FALSE(rig.window().BT_Sperren.get_sensitive());
    EXPECT_EQ(rig.room().Anzahl(), 0);
}

}  // namespace
}  // namespace kora
