// SPDX-License-Identifier: GPL-3.0-or-later
// korask: the teacher's classroom-management console. The application and
// the program (app/gtk/composition.h: the windows, the forms, the console
// and their start-up); closing the main window runs the closing steps, the
// loop ends after them.
#include <glibmm/miscutils.h>
#include <gtkmm/application.h>

#include <unistd.h>

#include "app/gtk/composition.h"
#include "base/temp_files.h"
#include "app/stall_probe.h"

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;  // no command-line arguments are read
    Glib::set_application_name("Kora-SK");
    auto app = Gtk::Application::create("de.kora.korask", Gio::APPLICATION_NON_UNIQUE);
    // What a killed run left in the temporary folder goes; SIGTERM and
    // SIGINT remove this run's temporary files before the loop ends.
    kora::RemoveStaleTempFiles();
    kora::InstallEndSignals([&] { app->quit(); });
    kora::Program p(kora::OptionsFromEnvironment());
    // The start-up benchmark's probe (KORA_STALL_PROBE): the room is shown.
    auto probe = kora::StallProbe::FromEnvironment();
    if (probe)
        probe->Watch([&] {
            return p.console() && p.window() && p.window()->get_mapped() && p.console()->room().Anzahl() > 0 &&
                   p.console()->SendeStatus().empty();
        });

    app->signal_activate().connect([&] {
        app->hold();
        p.Start(
            500,
            [&](kora::THauptfenster& window) {
                app->add_window(window);
                window.OnClosed = [&] { app->quit(); };
                app->release();
            },
            [] { ::_exit(0); });  // a second instance ends at once, without closing steps
    });
    return app->run();
}
