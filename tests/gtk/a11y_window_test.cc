// SPDX-License-Identifier: GPL-3.0-or-later
// The console as a screen reader sees it: the composed program runs
// against korasim, and tests/gtk/a11y_names.py reads its widget tree over
// the accessibility bus (AT-SPI) and lists every actionable control
// without a name: in the main window with its menus and tiles, and in each
// window and dialog the teacher can open, each of which then closes with
// Escape. Runs on a private session bus (dbus-run-session, see
// CMakeLists.txt), which starts the accessibility bus.
#include <glibmm/spawn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "tests/gtk/gtk_test_support.h"
#include "tests/gtk/keys_rig.h"
#include "tests/support/event_loop.h"

namespace kora {
namespace {

using test::RunFor;
using test::RunUntil;

struct Check {
    int exitCode = -1;
    std::string report;
};

// Runs the reader on this process while the main loop turns (it answers
// the reader's questions).
Check ReadTree(test::TempDir& dir) {
    const std::string report = dir.Path() + "/a11y-report.txt";
    std::vector<std::string> argv{"/usr/bin/python3", std::string(KORA_SOURCE_DIR) + "/tests/gtk/a11y_names.py",
                                  std::to_string(getpid()), report};
    Glib::Pid pid{};
    Glib::spawn_async("", argv, Glib::SPAWN_SEARCH_PATH | Glib::SPAWN_DO_NOT_REAP_CHILD, Glib::SlotSpawnChildSetup(), &pid);
    bool done = false;
    int status = 0;
    Glib::signal_child_watch().connect(
        [&](Glib::Pid p, int s) {
            status = s;
            done = true;
            Glib::spawn_close_pid(p);
        },
        pid);
    Check c;
    if (!RunUntil([&] { return done; }, 120000)) return c;
    c.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    c.report = test::ReadFile(report);
    return c;
}

// The top-level windows shown now (menus and tool-tips aside).
std::set<Gtk::Window*> Shown() {
    std::set<Gtk::Window*> shown;
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
        if (w->get_visible() && w->get_window_type() == Gtk::WINDOW_TOPLEVEL) shown.insert(w);
    return shown;
}

TEST(AccessibleNames, EveryActionableControlOfTheMainWindowAndOfEachDialogHasAName) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    ASSERT_NE(g_getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run on a session bus (dbus-run-session)";
    test::KeysRig rig("korask-a11ytest");
    ASSERT_TRUE(rig.Ready());
    THauptfenster& w = rig.window();
    test::TempDir dir;

    {
        Check c = ReadTree(dir);
        EXPECT_EQ(c.exitCode, 0) << "main window:\n" << c.report;
        // The reader saw the tool bar, the menus and the tiles.
        EXPECT_NE(c.report.find("checked "), std::string::npos);
    }

    // Each window the teacher opens: named controls, and Escape closes it.
    const std::set<Gtk::Window*> before = Shown();
    struct Opener {
        const char* what;
        std::function<void()> open;
    };
    const Opener openers[] = {
        {"Nachricht", [&] { w.Item(MenuId::IT_nachricht).activate(); }},
        {"Befehl", [&] { w.Item(MenuId::IT_Befehl).activate(); }},
        {"Power", [&] { w.Button(ButtonId::BT_Power).clicked(); }},
        {"Austeilen", [&] { w.Button(ButtonId::BT_Austeilen).clicked(); }},
        {"Raum wechseln", [&] { w.Item(MenuId::IT_Raumwechseln).activate(); }},
        {"Passwort Klasse", [&] { w.Item(MenuId::IT_PWDKlasse).activate(); }},
        {"Passwort Schüler", [&] { w.Item(MenuId::IT_PWDeinzel).activate(); }},
        {"Ergebnisse", [&] { w.ZeigeErgebnisse(); }},
        {"Tastenkürzel", [&] { w.ShowShortcuts(); }},
    };
    for (const Opener& o : openers) {
        SCOPED_TRACE(o.what);
        bool seen = false, escapeFailed = false;
        Check c;
        // Modal forms run their own loop: the check runs from a timer in
        // it, then Escape; a form Escape leaves open is closed a little later
        // (it ends its loop when hidden), and the test fails.
        auto waited = std::make_shared<int>(0);
        Glib::signal_timeout().connect(
            [&, waited] {
                Gtk::Window* opened = nullptr;
                for (Gtk::Window* x : Shown())
                    if (!before.count(x)) opened = x;
                if (!opened) return ++*waited < 250;
                seen = true;
                RunFor(300);  // drawn and announced
                c = ReadTree(dir);
                // The form may be gone by the late check: it is looked for
                // among the windows shown, not touched.
                test::Key(*opened, GDK_KEY_Escape);
                Glib::signal_timeout().connect_once(
                    [&, opened] {
                        if (!Shown().count(opened)) return;
                        escapeFailed = true;
                        opened->hide();
                    },
                    3000);
                return false;
            },
            20);
        o.open();
        ASSERT_TRUE(RunUntil([&] { return seen && Shown() == before; }, 130000)) << "no window opened";
        EXPECT_EQ(c.exitCode, 0) << c.report;
        EXPECT_FALSE(escapeFailed) << "Escape did not close it";
        RunUntil([] { return false; }, 3200);  // the late check has run
        RunFor(200);
    }
}

}  // namespace
}  // namespace kora
