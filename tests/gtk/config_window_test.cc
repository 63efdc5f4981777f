// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration dialog from the main window: "Konfiguration" ->
// "Programm" opens the real dialog; what is saved there changes the window
// at once and lands in the personal file; after a log-on time-out an
// administrator corrects the server address and the console logs on there.
// Under Xvfb; with KORA_SCREENSHOT_DIR set the dialog is saved there as
// config_teacher.png and config.png.
#include "settings/gtk/config_form.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "protocol/codes.h"
#include "settings/ini_file.h"
#include "tests/gtk/console_rig.h"
#include "tests/gtk/gtk_test_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/korasim_runner.h"

namespace kora {
namespace {

using test::ReadFile;
using test::RunFor;
using test::RunUntil;

void Screenshot(Gtk::Window& w, const char* name) {
    if (const char* dir = std::getenv("KORA_SCREENSHOT_DIR")) {
        EXPECT_TRUE(test::SaveWindowPng(w, std::string(dir) + "/" + name));
    }
}

TEST(ConfigWindow, TeacherHidesAToolBarButtonAndTheFileKeepsItsOtherLines) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    test::RigOptions o;
    o.programm = {"ServerIP=127.0.0.1", "UseAuth=2", "AdminUsers=niemand", "HomeIniPfad=~/.kora/kora_sk.cfg",
                  "Hintergrundfarbe=15790320", "LoginsAbfragen=0"};
    test::ConsoleRig rig(o);
    const std::string datei = rig.dir() / "home/.kora/kora_sk.cfg";
    rig.dir().Write("home/.kora/kora_sk.cfg", "[Programm]\nxpos=10\nEigenerSchluessel=bleibt\n[Notizen]\nA=1\n");
    GtkKonfigForm form;
    form.SetParent(&rig.window());
    rig.console().SetForms(FormSet().Put<KonfigFormPort>(&form));
    rig.Show();
    rig.room().RaumBekannt = true;
    rig.window().AktualisiereMenue();
    THauptfenster& w = rig.window();
    ASSERT_TRUE(w.Item(MenuId::IT_Prog_Konfig).get_sensitive());
    ASSERT_TRUE(w.Button(ButtonId::BT_I_green).get_visible());
    RunFor(100);
    const test::Placed ersterPlatz = test::PlacedIn(w.Button(ButtonId::BT_I_green), w.Panel1);
    ASSERT_NE(test::PlacedIn(w.Button(ButtonId::BT_IR_green), w.Panel1), ersterPlatz);

    bool extrasGesperrt = false, sichtbarkeitGesperrt = false;
    std::string titel;
    test::WhenDialogAppears([&](Gtk::Window& d) {
        auto& f = dynamic_cast<TKonfigForm&>(d);
        titel = f.get_title();
        extrasGesperrt = !f.Seite(4)->is_sensitive();
        sichtbarkeitGesperrt = !f.Seite(1)->is_sensitive();
        ASSERT_NE(f.Entry("ED_IN"), nullptr);
        f.Entry("ED_IN")->set_text("0");
        RunFor(200);
        Screenshot(f, "config_teacher.png");
        f.BT_Speichern.clicked();
        f.BT_Schliessen.clicked();
    });
    w.Item(MenuId::IT_Prog_Konfig).activate();

    EXPECT_EQ(titel, "Programm Konfiguration");
    EXPECT_TRUE(extrasGesperrt);
    EXPECT_TRUE(sichtbarkeitGesperrt);
    // The window changed at once: the internet button is gone, the bar is
    // one button narrower.
    RunFor(100);
    EXPECT_FALSE(w.Button(ButtonId::BT_I_green).get_visible());
    EXPECT_FALSE(w.Button(ButtonId::BT_I_red).get_visible());
    EXPECT_EQ(rig.console().settings().InternetButton, 0);
    // The intranet button moved up to the first place.
    RunFor(200);
    EXPECT_EQ(test::PlacedIn(w.Button(ButtonId::BT_IR_green), w.Panel1), ersterPlatz);
    // The file holds the one key changed, and everything it held before.
    EXPECT_EQ(ReadFile(datei), "[Programm]\nxpos=10\nEigenerSchluessel=bleibt\nInternetButton=0\n[Notizen]\nA=1\n");
    ASSERT_FALSE(rig.dialogs.Messages().empty());
    EXPECT_TRUE(rig.dialogs.Messages().back().starts_with("Konfigurationsdatei zum Programms wurde neu geschrieben:"))
        << rig.dialogs.Messages().back();
}

// One room with two PCs; the teacher "lehrer1" is known to the server.
std::string Szenario() {
    return R"({"key": "Sim-Key-13",
               "teachers": [{"user": "lehrer1", "password": "pw-13"}],
               "client_rooms": {"127.0.0.1": "R13"},
               "rooms": [{"name": "R13", "pcs": [{"name": "r13-pc01"}, {"name": "r13-pc02"}]}]})";
}

TEST(ConfigWindow, AfterALogOnTimeOutTheAdministratorCorrectsTheServerAddressAndLogsOn) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    test::KorasimRunner sim(Szenario());
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    ASSERT_NE(sim.ServerAddress(), "127.0.0.254");
    test::RigOptions o;
    // Nothing listens at this loopback address: the log-on times out.
    o.programm = {"ServerIP=127.0.0.254", "Port=" + std::to_string(sim.ServerPort()), "UseAuth=2",
                  "AdminUsers=lehrer1", "TCPTimeout_SE=1000"};
    o.koraDienst = {"Port=" + std::to_string(sim.PcPort())};
    test::ConsoleRig rig(o);
    std::filesystem::create_directories(rig.dir() / "home");
    GtkKonfigForm form;
    form.SetParent(&rig.window());
    rig.console().SetForms(FormSet().Put<KonfigFormPort>(&form));
    rig.console().server()->LogonRetryMs = 60000;  // the correction, not the next attempt, logs on
    rig.console().server()->LogonRetryMaxMs = 60000;
    rig.Show();
    // Not an administrator before the log-on: no configuration menu, no menu bar.
    EXPECT_FALSE(rig.window().Item(MenuId::Menu_Konfig).get_visible());
    const int hoeheVorher = rig.window().FensterHoehe();
    rig.window().FormShow();

    THauptfenster& w = rig.window();
    ASSERT_TRUE(RunUntil([&] { return w.Item(MenuId::IT_Prog_Konfig).get_sensitive(); }, 10000));
    ASSERT_FALSE(rig.dialogs.Messages().empty());
    EXPECT_NE(rig.dialogs.Messages().back().find("Authentifizierung fehlgeschlagen!\r(Timeout)"), std::string::npos);
    // The administrator's menu appears with the time-out, and the window
    // grows by the menu bar so that the tool bar is not cut off.
    EXPECT_TRUE(w.Item(MenuId::Menu_Konfig).get_visible());
    EXPECT_TRUE(w.MenuBar.get_visible());
    EXPECT_GT(w.FensterHoehe(), hoeheVorher);
    EXPECT_FALSE(rig.room().RaumBekannt);

    rig.dialogs.askAnswers = {DialogButton::Yes};  // start from a copy of the main file
    bool serverFeldSichtbar = false;
    test::WhenDialogAppears([&](Gtk::Window& d) {
        auto& f = dynamic_cast<TKonfigForm&>(d);
        ASSERT_NE(f.Entry("ED_ServerIP"), nullptr);
        f.PageControl1.set_current_page(4);
        serverFeldSichtbar = f.Entry("ED_ServerIP")->is_visible() && f.Entry("ED_ServerIP")->is_sensitive();
        EXPECT_EQ(f.Entry("ED_ServerIP")->get_text(), "127.0.0.254");
        f.Entry("ED_ServerIP")->set_text(sim.ServerAddress() + " ");  // a trailing blank is trimmed
        RunFor(200);
        Screenshot(f, "config.png");
        f.BT_Speichern.clicked();
        f.BT_Schliessen.clicked();
    });
    w.Item(MenuId::IT_Prog_Konfig).activate();
    EXPECT_TRUE(serverFeldSichtbar);
    EXPECT_EQ(rig.console().settings().ServerIP, sim.ServerAddress());

    // The log-on reaches the server at the corrected address, long before
    // the next attempt would have been due, and the room is found.
    auto auth = sim.WaitForJournal(
        [](const nlohmann::json& j) {
            return j.value("kind", "") == "request" && j.value("peer", "") == "server" &&
                   j.value("code", "") == cmd::AUTH;
        },
        10000);
    EXPECT_TRUE(auth.has_value());
    EXPECT_TRUE(RunUntil([&] { return rig.room().RaumBekannt; }, 10000));
    EXPECT_EQ(rig.room().Raumname, "R13");

    // The corrected address is in the personal file, which began as a copy
    // of the main file.
    IniFile datei(ReadFile(rig.dir() / "home/.kora/kora_sk.cfg"));
    EXPECT_EQ(datei.Get("Programm", "ServerIP"), sim.ServerAddress());
    EXPECT_EQ(datei.Get("Programm", "AdminUsers"), "lehrer1");
}

}  // namespace
}  // namespace kora
