// SPDX-License-Identifier: GPL-3.0-or-later
// "Konfiguration" -> "Programm" through the owner: the dialog runs in the
// form port, its save reaches the running console, and after the form has
// closed the menus are built again from the new settings. No display: the
// form is a script that saves, the window a recording double.
#include "app/console.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/clients/recording_view.h"
#include "tests/support/test_window.h"
#include "tests/support/console_options.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace kora::test {
namespace {

// Stands in for the GTK form: runs the script on the open dialog, then
// "closes".
class ScriptedKonfigForm : public KonfigFormPort {
public:
    void Zeigen(KonfigDialog& dialog) override {
        ++shown;
        if (script) script(dialog);
    }
    std::function<void(KonfigDialog&)> script;
    int shown = 0;
};

struct MenuRig {
    MenuRig() {
        dir.Write("prog/kora_sk.cfg",
                  "[Programm]\nServerIP=127.0.0.1\nAdminUsers=niemand\nHomeIniPfad=~/.kora/kora_sk.cfg\n"
                  "LoginsAbfragen=0\n");
        dir.Write("home/.keep", "");
        ConsoleOptions o = TestConsoleOptions(dir, {.programName = "korask-config-menu-test"});
        o.runCommand = [](const std::vector<std::string>&) { return std::string(); };
        console = std::make_unique<KoraConsole>(dialogs, o);
        startResult = console->FormCreate();
        console->AttachWindow(window, view, window, login);
        console->SetForms(FormSet().Put<KonfigFormPort>(&form));
    }

    TempDir dir;
    ScriptedDialogs dialogs;
    TestWindow window;
    RecordingView view;
    NoLogin login;
    ScriptedKonfigForm form;
    std::unique_ptr<KoraConsole> console;
    KoraConsole::StartResult startResult{};
};

TEST(ConfigMenu, ASavedDialogRebuildsTheMenusAfterTheFormCloses) {
    MenuRig rig;
    ASSERT_EQ(rig.startResult, KoraConsole::StartResult::Ok);
    rig.console->room().RaumBekannt = true;
    int updatesWhileOpen = -1;
    rig.form.script = [&](KonfigDialog& d) {
        d.SetText("ED_Spalten", "3");
        ASSERT_TRUE(d.BT_SpeichernClick());
        updatesWhileOpen = rig.window.menueUpdates;
    };
    const int before = rig.window.menueUpdates;
    rig.console->Menu(MenuId::IT_Prog_Konfig);
    ASSERT_EQ(rig.form.shown, 1);
    EXPECT_EQ(rig.console->settings().Spalten, 3);  // the save reached the console
    EXPECT_EQ(updatesWhileOpen, before);
    EXPECT_EQ(rig.window.menueUpdates, before + 1);
}

}  // namespace
}  // namespace kora::test
