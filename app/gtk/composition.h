// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Program: the composition root of korask. It holds the dialogs, the forms,
// the console, the main window, the debug window and the splash, and wires
// them in one place: Start shows the splash; a timer continues the start-up
// so that the splash can paint (nothing sleeps); then the console runs its
// start-up steps (its programs run while the splash stays responsive); when
// they are done, in three turns of the main loop so that it never stalls
// long: the main window is created and attached to the console; the forms
// are handed to the actions and the debug window is created; the splash
// goes and the main window is shown, which starts the log-on (online) or
// shows the rooms file's room (offline).
//
// The forms go to the console in one list (a FormSet keyed by the form's
// port type); each action takes those it registered for.
#include <functional>
#include <memory>

#include "actions/gtk/chooser_form.h"
#include "actions/gtk/file_forms.h"
#include "actions/gtk/message_forms.h"
#include "actions/gtk/password_forms.h"
#include "actions/gtk/power_forms.h"
#include "app/console.h"
#include "app/gtk/debug_window.h"
#include "app/gtk/gtk_dialogs.h"
#include "app/gtk/main_window.h"
#include "app/gtk/start_logo_window.h"
#include "rooms/gtk/room_forms.h"
#include "serverlink/gtk/login_form.h"
#include "settings/gtk/config_form.h"

namespace kora {

class Program {
    // Declared first: the forms below are made with the dialogs.
    ConsoleOptions options_;
    GtkDialogs gtkDialogs_;
    GtkLoginDialog gtkLogin_;
    DialogPort& dialogs_;
    LoginDialogPort& login_;

public:
    // dialogs and login stand in for the GTK message boxes and the log-on
    // dialog when given (tests); the forms are the program's own.
    explicit Program(ConsoleOptions options, DialogPort* dialogs = nullptr, LoginDialogPort* login = nullptr);
    // Detaches the console's log and room from the windows, ends the
    // console (its link may still be torn down), then the windows.
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The start-up above, after splashMs. showing runs with the main window
    // right before it is shown (the application adopts it); a second
    // instance calls secondInstance instead, and nothing more happens.
    void Start(unsigned splashMs, std::function<void(THauptfenster&)> showing,
               std::function<void()> secondInstance);

    // Null until created.
    KoraConsole* console() { return console_.get(); }
    THauptfenster* window() { return window_.get(); }
    TDebugform* debugForm() { return debugForm_.get(); }

    // The forms as the program creates them.
    GtkMessageForms messageForms{dialogs_};
    GtkPowerForms powerForms;
    // The one chooser dialog of the room actions.
    GtkChooser chooser;
    GtkFileForms fileForms;
    GtkPasswordForms passwordForms;
    GtkKonfigForm konfigForm;
    GtkRaumForms raumForms{dialogs_};

private:
    void CreateWindow();
    void HandForms();
    void FirstShow(const std::function<void(THauptfenster&)>& showing);

    std::unique_ptr<TStartLogoWindow> startLogo_;
    std::unique_ptr<KoraConsole> console_;
    std::unique_ptr<THauptfenster> window_;
    std::unique_ptr<TDebugform> debugForm_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kora
