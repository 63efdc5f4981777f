// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gtk/composition.h"

#include <glibmm/main.h>

#include <algorithm>
#include <vector>

#include "base/timer.h"

namespace kora {

namespace {

// Runs the steps one after the other, each in a turn of the main loop of
// its own.
void RunInTurns(std::vector<std::function<void()>> steps) {
    // The idle callback is copied into the main loop, so the steps live in shared storage. They
    // are reversed so that back() is always the next step and pop_back is cheap.
    auto left = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
    std::reverse(left->begin(), left->end());
    Glib::signal_idle().connect(
        [left] {
            // The step is taken out before it runs, and returning false after the last one removes
            // the idle source.
            auto step = std::move(left->back());
            left->pop_back();
            step();
            return !left->empty();
        },
        Glib::PRIORITY_DEFAULT);
}

}  // namespace

// The references bind to the given ports, or else to the program's own GTK dialogs.
Program::Program(ConsoleOptions options, DialogPort* dialogs, LoginDialogPort* login)
    : options_(std::move(options)),
      dialogs_(dialogs ? *dialogs : static_cast<DialogPort&>(gtkDialogs_)),
      login_(login ? *login : static_cast<LoginDialogPort&>(gtkLogin_)) {}

// Clearing the shared flag first makes every timer or idle callback still pending return without
// touching this object. The log and room are then cut from the windows before any window is
// destroyed.
Program::~Program() {
    *alive_ = false;
    if (console_) {
        console_->log().SetWindow(nullptr);
        console_->room().SetSink(nullptr);
    }
    console_.reset();
    window_.reset();
    debugForm_.reset();
}

void Program::Start(unsigned splashMs, std::function<void(THauptfenster&)> showing,
                    std::function<void()> secondInstance) {
    startLogo_ = std::make_unique<TStartLogoWindow>();
    startLogo_->show();
    GlyphenVorbereiten();  // while the splash shows
    // The callbacks hold their own copy of the flag, which outlives this object.
    auto alive = alive_;
    auto started = [this, alive, showing = std::move(showing),
                    secondInstance = std::move(secondInstance)](KoraConsole::StartResult result) {
        if (!*alive) return;
        // A second instance gets no window, no forms and no first show.
        if (result == KoraConsole::StartResult::ZweiteInstanz) {
            if (secondInstance) secondInstance();
            return;
        }
        // Each step checks the flag again, because the program may be destroyed between turns.
        RunInTurns({
            [this, alive] {
                if (*alive) CreateWindow();
            },
            [this, alive] {
                if (*alive) HandForms();
            },
            [this, alive, showing] {
                if (*alive) FirstShow(showing);
            },
        });
    };
    // The console is built only after the timer, so the splash can paint first.
    RunLater(splashMs, [this, alive, started] {
        if (!*alive) return;
        console_ = std::make_unique<KoraConsole>(dialogs_, options_);
        console_->FormCreate(started);
    });
}

// The dialogs and the log-on dialog are parented to the main window; the window serves the console
// as three ports.
void Program::CreateWindow() {
    window_ = std::make_unique<THauptfenster>(*console_);
    gtkDialogs_.SetParent(window_.get());
    gtkLogin_.SetParent(window_.get());
    console_->AttachWindow(*window_, *window_, *window_, login_);
}

// This must follow CreateWindow, since window_ is both the parent of the forms and the room switch
// view.
void Program::HandForms() {
    Gtk::Window* parent = window_.get();
    messageForms.SetParent(parent);
    powerForms.SetParent(parent);
    chooser.SetParent(parent);
    fileForms.SetParent(parent);
    passwordForms.SetParent(parent);
    konfigForm.SetParent(parent);
    raumForms.SetParent(parent);
    console_->SetForms(FormSet()
                           .Put<MessageFormPort>(&messageForms)
                           .Put<PowerFormPort>(&powerForms)
                           .Put<ChooserPort>(&chooser)
                           .Put<FileFormPort>(&fileForms)
                           .Put<PasswordFormPort>(&passwordForms)
                           .Put<KonfigFormPort>(&konfigForm)
                           .Put<RaumEditorForms>(&raumForms)
                           .Put<RoomSwitchView>(window_.get()));

    debugForm_ = std::make_unique<TDebugform>();
    console_->log().SetWindow(debugForm_.get());
    window_->SetDebugform(debugForm_.get());
}

void Program::FirstShow(const std::function<void(THauptfenster&)>& showing) {
    // The splash goes before the main window appears.
    startLogo_.reset();
    if (showing) showing(*window_);
    window_->show();
    window_->FormShow();
}

}  // namespace kora
