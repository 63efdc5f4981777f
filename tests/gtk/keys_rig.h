// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program as korask composes it, started against korasim's default
// classroom (twelve pupil PCs shown as tiles), and keys typed into its
// windows the way the keyboard delivers them (key events on the window
// that has the focus; no pointer).
#include <gdk/gdk.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>

#include "app/gtk/composition.h"
#include "tests/gtk/console_rig.h"
#include "tests/support/console_options.h"
#include "tests/support/korasim_runner.h"

namespace kora::test {

class KeysRig {
public:
    // Starts korasim and the program (its own program name); Ready() is
    // false with a failure recorded when either does not come up.
    explicit KeysRig(const std::string& programName);
    ~KeysRig();
    bool Ready() const { return ready_; }

    KorasimRunner& sim() { return *sim_; }
    Program& program() { return *program_; }
    THauptfenster& window() { return *program_->window(); }
    ScriptedDialogs& dialogs() { return dialogs_; }

    // The requests to the pupil PCs with this code, as korasim journals them.
    std::vector<nlohmann::json> PcRequests(const std::string& code);
    // Waits until the PC channel has no send running.
    bool Settle();

private:
    std::unique_ptr<KorasimRunner> sim_;
    TempDir dir_;
    ScriptedDialogs dialogs_;
    NoLogin login_;
    std::unique_ptr<Program> program_;
    bool ready_ = false;
};

// One key pressed and released on the window (keyval, e.g. GDK_KEY_Tab,
// with modifiers such as GDK_CONTROL_MASK), as the keyboard sends it.
void Key(Gtk::Widget& window, guint keyval, GdkModifierType mods = GdkModifierType(0));
// The characters of text, typed one by one (ASCII).
void Type(Gtk::Widget& window, const std::string& text);

}  // namespace kora::test
