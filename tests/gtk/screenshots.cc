// SPDX-License-Identifier: GPL-3.0-or-later
// korask_screenshots: the pictures of docs/screenshots. Starts korasim with
// the default scenario and the console on it (as the demo does), and saves
// the collapsed window, the expanded PC list, the thumbnail grid and the
// About box as PNG files into the folder given (default docs/screenshots).
//
// The thumbnails are the pictures korasim's pupil PCs send, drawn by
// korasim's own desktop renderer and shown with ZeigeBild, as the PC
// channel shows the pictures it receives.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/gtk/korask_screenshots docs/screenshots
#include <gtk/gtk.h>
#include <gtkmm/application.h>
#include <gtkmm/dialog.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "app/gtk/gtk_dialogs.h"
#include "sim/desktop.h"
#include "tests/gtk/console_rig.h"
#include "tests/gtk/gtk_test_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/korasim_runner.h"

namespace {

using namespace kora;
using namespace kora::test;

RigOptions ForSim(const KorasimRunner& sim, std::vector<std::string> extra) {
    RigOptions o;
    o.eigeneIP = sim.PcIp("r101-lehrer");
    o.programm = {"Name=KoraSK", "ServerIP=" + sim.ServerAddress(), "Port=" + std::to_string(sim.ServerPort()),
                  "UseAuth=2", "MenueVisible=1"};
    o.programm.insert(o.programm.end(), extra.begin(), extra.end());
    o.koraDienst = {"Port=" + std::to_string(sim.PcPort())};
    return o;
}

bool StartAndWait(ConsoleRig& rig) {
    rig.Show();
    rig.window().FormShow();
    bool ok = RunUntil(
        [&] {
            return rig.window().StatusText() == "  lehrer1 in R101" && rig.room().Anzahl() == 12 &&
                   rig.console().SendeStatus().empty();
        },
        15000);
    if (!ok) return false;
    // One login poll: the PCs get their users.
    rig.console().server()->EinzelBefehl("GLIN");
    ok = RunUntil([&] { return rig.room().Angemeldet(0) && rig.console().SendeStatus().empty(); }, 5000);
    RunFor(300);
    return ok;
}

bool Save(Gtk::Window& w, const std::string& path) {
    RunFor(300);
    if (!SaveWindowPng(w, path)) {
        std::cerr << "nicht gespeichert: " << path << "\n";
        return false;
    }
    std::cout << path << "\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string out = argc > 1 ? argv[1] : "docs/screenshots";
    g_setenv("GSETTINGS_BACKEND", "memory", FALSE);
    if (!gtk_init_check(nullptr, nullptr)) {
        std::cerr << "keine Anzeige: unter Xvfb starten\n";
        return 1;
    }
    auto app = Gtk::Application::create("org.korask.screenshots", Gio::APPLICATION_NON_UNIQUE);

    KorasimRunner sim(KorasimRunner::File("sim/scenarios/default.json"));
    if (!sim.Ready()) {
        std::cerr << sim.Error() << "\n";
        return 1;
    }
    bool ok = true;

    {
        ConsoleRig rig(ForSim(sim, {}));
        if (!StartAndWait(rig)) return 1;
        ok &= Save(rig.window(), out + "/collapsed.png");
        rig.window().BT_untenClick();
        ok &= Save(rig.window(), out + "/list.png");

        // The About box as the teacher gets it from "Konfiguration" / "Info".
        GtkDialogs dialogs(&rig.window());
        WhenDialogAppears([&](Gtk::Window& d) {
            RunFor(300);
            ok &= Save(d, out + "/about.png");
            dynamic_cast<Gtk::Dialog&>(d).response(Gtk::RESPONSE_OK);
        });
        dialogs.ShowMessage(rig.console().InfoText());
    }

    {
        ConsoleRig rig(ForSim(sim, {"GetScreenAbfragen=1", "StartWithScreens=1", "ThumbnailWidth=160",
                                    "ThumbnailHeight=120"}));
        if (!StartAndWait(rig)) return 1;
        THauptfenster& w = rig.window();
        // Four columns of 160 + 10.
        w.resize(10 + 4 * 170 + 10, 600);
        RunUntil([&] { return rig.room().GridSpalten == 4; }, 3000);

        nlohmann::json scenario;
        std::ifstream(sim.ScenarioPath()) >> scenario;
        const auto& pcs = scenario["rooms"][0]["pcs"];
        for (int i = 0; i < rig.room().Anzahl(); ++i) {
            const auto& pc = pcs[static_cast<std::size_t>(i)];
            if (!pc.value("powered", true)) continue;  // switched off: no picture
            sim::DesktopView view;
            view.pcName = pc.value("name", "");
            view.user = pc.value("user", "");
            view.lock = pc.value("lock", "none");
            view.clock = "10:15";
            view.index = i;
            const std::string jpeg = sim::RenderDesktopJpeg(view, sim::Size{320, 180});
            const std::string file = rig.dir() / ("pc" + std::to_string(i) + ".jpg");
            std::ofstream(file, std::ios::binary) << jpeg;
            w.ZeigeBild(i, file, view.lock != "none");
        }
        // The thumbnails are decoded off the main loop.
        RunUntil([&] { return w.Decoder.Leerlauf(); }, 10000);
        ok &= Save(w, out + "/grid.png");

        // The keyboard: a ticked tile with the focus (its blue frame), and
        // the shortcuts window (Ctrl+?).
        w.present();
        w.Tiles[5].check->grab_focus();
        w.set_focus_visible(true);
        ok &= Save(w, out + "/keys_focus.png");
        w.ShowShortcuts();
        RunFor(300);
        ok &= Save(*w.ShortcutsFenster(), out + "/keys_shortcuts.png");
        w.ShortcutsFenster()->hide();
    }
    return ok ? 0 : 1;
}
