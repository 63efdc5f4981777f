// SPDX-License-Identifier: GPL-3.0-or-later
// The program as korask composes it (app/gtk/composition.h): its forms, its
// console and its main window, started the program's way against the
// simulated classroom, with one action of each kind driven through the
// window: a per-PC entry (a tile's popup), a lock switch of the tool bar,
// and a menu entry with its form (a message). Each reaches korasim, whose
// journal shows it; a cut line of the composition (the window's forwarding,
// the registration, the forms handed over) fails here.
#include "app/gtk/composition.h"

#include <gtest/gtest.h>

#include "protocol/codes.h"
#include "tests/gtk/console_rig.h"
#include "tests/gtk/gtk_test_support.h"
#include "tests/support/console_options.h"
#include "tests/support/event_loop.h"
#include "tests/support/korasim_runner.h"

namespace kora {
namespace {

using nlohmann::json;
using test::RunFor;
using test::RunUntil;

TEST(ProgramWindow, TheComposedProgramDrivesAPcEntryALockSwitchAndAMessage) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    auto scenario = json::parse(test::ReadFile(std::string(KORA_SOURCE_DIR) + "/sim/scenarios/default.json"));
    test::KorasimRunner sim(scenario.dump());
    ASSERT_TRUE(sim.Ready()) << sim.Error();

    // The program folder's configuration, as a school installs it.
    test::TempDir dir;
    std::string cfg = "[Programm]\n";
    for (const std::string& line :
         {"ServerIP=" + sim.ServerAddress(), "Port=" + std::to_string(sim.ServerPort()), std::string("UseAuth=2"),
          std::string("MenueVisible=1"), std::string("StartWithScreens=1"), std::string("GetScreenAbfragen=1"),
          std::string("ScreenMenuePowerVisible=1"), std::string("Netzwerk_delayTime=20"),
          std::string("FixedPosition=0"), std::string("xpos=10"), std::string("ypos=10")})
        cfg += line + "\n";
    cfg += "[KoraDienst]\nPort=" + std::to_string(sim.PcPort()) + "\n";
    dir.Write("prog/kora_sk.cfg", cfg);
    const std::string ownIp = sim.PcIp("r101-lehrer");
    ConsoleOptions o = test::TestConsoleOptions(dir, {.programName = "korask-prgtest", .eigeneIP = ownIp});
    o.programs.ipv4Adressen = [ownIp] { return std::vector<std::string>{"127.0.0.1", ownIp}; };

    test::ScriptedDialogs dialogs;
    test::NoLogin login;
    Program program(o, &dialogs, &login);
    bool shown = false, second = false;
    program.Start(0, [&](THauptfenster&) { shown = true; }, [&] { second = true; });
    ASSERT_TRUE(RunUntil([&] { return shown; }, 10000));
    EXPECT_FALSE(second);
    ASSERT_NE(program.console(), nullptr);
    ASSERT_NE(program.debugForm(), nullptr);
    THauptfenster& w = *program.window();
    ASSERT_TRUE(RunUntil([&] { return w.StatusText() == "  lehrer1 in R101" && w.Tiles.size() == 12; }, 15000))
        << "status \"" << w.StatusText() << "\", " << w.Tiles.size() << " tiles";
    RunFor(200);
    EXPECT_EQ(login.calls, 0);

    auto pcRequests = [&](const std::string& code) {
        return sim.JournalLines([&](const json& j) {
            return j.value("kind", "") == "request" && j.value("peer", "") == "pc" && j.value("code", "") == code;
        });
    };
    auto settle = [&] {
        return RunUntil([&] { return program.console()->channel() && !program.console()->channel()->SendefolgeLaeuft(); },
                        8000);
    };

    // A per-PC entry: the third tile's "Sperren" locks that PC alone.
    auto& popup = w.Tiles[2].popupItems;
    ASSERT_FALSE(popup.empty());
    ASSERT_EQ(popup[0]->get_label(), "Sperren");
    popup[0]->activate();
    ASSERT_TRUE(RunUntil([&] { return !pcRequests(cmd::SPEU).empty(); }, 8000));
    ASSERT_TRUE(settle());
    RunFor(200);
    auto locked = pcRequests(cmd::SPEU);
    ASSERT_EQ(locked.size(), 1u);
    EXPECT_EQ(locked[0].value("pc", ""), program.console()->room().PCNamen()[2]);

    // A lock switch of the tool bar: the screens of every PC of the room.
    ToolBtn& lock = w.Button(ButtonId::BT_L_green);
    ASSERT_TRUE(lock.is_visible());
    ASSERT_TRUE(lock.get_sensitive());
    lock.clicked();
    ASSERT_TRUE(RunUntil([&] { return pcRequests(cmd::SPEU).size() > 1; }, 8000));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(RunUntil([&] { return !program.console()->actionLog()->Records().empty(); }, 8000));
    EXPECT_EQ(program.console()->actionLog()->Records().back().code, cmd::SPEU);

    // A menu entry with its form: the program's message form sends the text.
    test::WhenDialogAppears([&](Gtk::Window& d) {
        auto& form = dynamic_cast<TNachrichtenForm&>(d);
        form.Nachricht_Memo.get_buffer()->set_text("Pause");
        form.BT_Senden->clicked();
    });
    w.Item(MenuId::IT_nachricht).activate();
    ASSERT_TRUE(RunUntil([&] { return !pcRequests(cmd::NACH).empty(); }, 8000));
    EXPECT_EQ(pcRequests(cmd::NACH)[0]["members"].value("TEXT", ""), "Pause");

    // The closing steps: DISC is the last word.
    ASSERT_TRUE(settle());
    bool closed = false;
    w.OnClosed = [&] { closed = true; };
    if (w.FormCloseQuery()) w.FormClose({});
    ASSERT_TRUE(RunUntil([&] { return closed; }, 5000));
    EXPECT_TRUE(sim.WaitForJournal([](const json& j) {
                       return j.value("kind", "") == "request" && j.value("code", "") == "DISC";
                   }).has_value());
}

}  // namespace
}  // namespace kora
