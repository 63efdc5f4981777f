// korask: the teacher's classroom-management console.
//
// The splash window is shown first; a timer continues the start-up so that
// the window can paint (nothing sleeps). Then the application object runs
// its start-up steps (its programs run while the splash stays responsive);
// when they are done, the main window is created and laid out, the debug
// window is created, the splash goes, and the main window is shown, which
// starts the log-on (online) or shows the rooms file's room (offline).
// Closing the main window runs the closing steps; the loop ends after them.
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtkmm/application.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "app/console.h"
#include "actions/gtk/chooser_form.h"
#include "actions/gtk/message_forms.h"
#include "actions/gtk/file_forms.h"
#include "actions/gtk/power_forms.h"
#include "actions/gtk/password_forms.h"
#include "app/gtk/debug_window.h"
#include "app/gtk/gtk_dialogs.h"
#include "app/gtk/main_window.h"
#include "app/gtk/start_logo_window.h"
#include "app/stall_probe.h"
#include "rooms/gtk/room_forms.h"
#include "base/timer.h"
#include "serverlink/gtk/login_form.h"
#include "settings/gtk/config_form.h"

namespace {

struct Program {
    kora::GtkDialogs dialogs;
    kora::GtkLoginDialog login;
    kora::GtkMessageForms messageForms{dialogs};
    kora::GtkPowerForms powerForms;
    // The one chooser dialog of the room actions.
    kora::GtkChooser chooser;
    kora::GtkFileForms fileForms;
    kora::GtkPasswordForms passwordForms;
    kora::GtkKonfigForm konfigForm;
    kora::GtkRaumForms raumForms{dialogs};
    std::unique_ptr<kora::KoraConsole> console;
    std::unique_ptr<kora::THauptfenster> Hauptfenster;
    std::unique_ptr<kora::TDebugform> Debugform;
    std::unique_ptr<kora::TStartLogoWindow> StartLogoWindow;
};

// Runs the steps one after the other, each in a turn of the main loop of
// its own.
void RunInTurns(std::vector<std::function<void()>> steps) {
    auto left = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
    std::reverse(left->begin(), left->end());
    Glib::signal_idle().connect(
        [left] {
            auto step = std::move(left->back());
            left->pop_back();
            step();
            return !left->empty();
        },
        Glib::PRIORITY_DEFAULT);
}

}  // namespace

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;  // no command-line arguments are read
    Glib::set_application_name("Kora-SK");
    auto app = Gtk::Application::create("de.kora.korask", Gio::APPLICATION_NON_UNIQUE);
    Program p;
    // The start-up benchmark's probe (KORA_STALL_PROBE): the room is shown.
    auto probe = kora::StallProbe::FromEnvironment();
    if (probe)
        probe->Watch([&] {
            return p.console && p.Hauptfenster && p.Hauptfenster->get_mapped() && p.console->room().Anzahl() > 0 &&
                   p.console->SendeStatus().empty();
        });

    app->signal_activate().connect([&] {
        app->hold();
        p.StartLogoWindow = std::make_unique<kora::TStartLogoWindow>();
        p.StartLogoWindow->show();
        kora::GlyphenVorbereiten();  // while the splash shows
        // The windows and forms, once the console's start-up steps have run,
        // in three turns of the loop, so that it never stalls long: the main
        // window; the forms and the debug window; the first show.
        auto started = [&](kora::KoraConsole::StartResult result) {
            if (result == kora::KoraConsole::StartResult::ZweiteInstanz)
                ::_exit(0);  // a second instance ends at once, without closing steps
            RunInTurns({
                [&] {
                    p.Hauptfenster = std::make_unique<kora::THauptfenster>(*p.console);
                    p.dialogs.SetParent(p.Hauptfenster.get());
                    p.login.SetParent(p.Hauptfenster.get());
                    p.console->AttachWindow(*p.Hauptfenster, *p.Hauptfenster, *p.Hauptfenster, p.login);
                },
                [&] {
                    p.messageForms.SetParent(p.Hauptfenster.get());
                    p.console->messages()->SetForms(&p.messageForms);
                    p.powerForms.SetParent(p.Hauptfenster.get());
                    p.console->power()->SetForms(&p.powerForms);
                    p.chooser.SetParent(p.Hauptfenster.get());
                    p.console->roomSwitch()->SetChooser(&p.chooser);
                    p.console->roomSwitch()->SetView(p.Hauptfenster.get());
                    p.fileForms.SetParent(p.Hauptfenster.get());
                    p.console->files()->SetForms(&p.fileForms);
                    p.console->wlan()->SetChooser(&p.chooser);
                    p.console->passwords()->SetChooser(&p.chooser);
                    p.passwordForms.SetParent(p.Hauptfenster.get());
                    p.console->passwords()->SetForms(&p.passwordForms);
                    p.konfigForm.SetParent(p.Hauptfenster.get());
                    p.console->SetKonfigForm(&p.konfigForm);
                    p.raumForms.SetParent(p.Hauptfenster.get());
                    p.console->raeume().SetForms(&p.raumForms);

                    p.Debugform = std::make_unique<kora::TDebugform>();
                    p.console->log().SetWindow(p.Debugform.get());
                    p.Hauptfenster->SetDebugform(p.Debugform.get());
                },
                [&] {
                    p.StartLogoWindow.reset();
                    app->add_window(*p.Hauptfenster);
                    p.Hauptfenster->OnClosed = [&] { app->quit(); };
                    p.Hauptfenster->show();
                    p.Hauptfenster->FormShow();
                    app->release();
                },
            });
        };
        kora::RunLater(500, [&, started] {
            p.console = std::make_unique<kora::KoraConsole>(p.dialogs, kora::OptionsFromEnvironment());
            p.console->FormCreate(started);
        });
    });
    int rc = app->run();
    // The console's link and log outlive neither window: detach them, end
    // the console (its link may still be torn down), then the windows.
    if (p.console) {
        p.console->log().SetWindow(nullptr);
        p.console->room().SetSink(nullptr);
    }
    p.console.reset();
    p.Hauptfenster.reset();
    p.Debugform.reset();
    return rc;
}
