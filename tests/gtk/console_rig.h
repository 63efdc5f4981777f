// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A console with its main window for window tests: a program folder with a
// kora_sk.cfg written by the test, the console's start-up run on it, the
// window created and attached to the server link. The single-instance check
// looks for a program name of its own, so that a running korask does not
// end the test.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include <gtkmm/widget.h>

#include "app/console.h"
#include "app/gtk/main_window.h"
#include "serverlink/login_dialog_port.h"
#include "tests/support/temp_dir.h"
#include "tests/support/scripted_dialogs.h"

namespace kora::test {

// The log-on dialog is never expected with UseAuth=2: it counts and cancels.
class NoLogin : public LoginDialogPort {
public:
    std::optional<LoginFields> RunLogin(const LoginFields&) override {
        ++calls;
        return std::nullopt;
    }
    int calls = 0;
};

struct RigOptions {
    std::vector<std::string> programm;   // lines of [Programm]
    std::vector<std::string> koraDienst; // lines of [KoraDienst]
    std::string eigeneIP = "127.0.9.100";
    std::string benutzer = "lehrer1";
    std::string release = "22.04";       // the release (VERSION_ID of os-release)
    // More files written before the start (path inside the rig's folder, text).
    std::vector<std::pair<std::string, std::string>> files;
};

class KorasimRunner;

// A console on the simulated classroom: its server and PC ports, log-on by
// the client PC (UseAuth=2), the menu bar shown, short pauses; `more` adds
// [Programm] lines after these.
RigOptions SimOptions(const KorasimRunner& sim, const std::vector<std::string>& more = {});

// The PCs "<prefix>-pc01".. of a korasim room; shape, when given, changes
// each one (i counts from 1), for example to log a user on or switch it off.
nlohmann::json SimPcs(const std::string& prefix, int n,
                      const std::function<void(nlohmann::json& pc, int i)>& shape = {});
// A korasim scenario with one room holding pcs and the teacher lehrer1; tag
// names the key ("Sim-Key-" + tag) and the teacher's password ("pw-" + tag).
// Tests add rooms, groups and other members to the result.
nlohmann::json SimScenario(const std::string& room, nlohmann::json pcs, const std::string& tag = "7");

class ConsoleRig {
public:
    explicit ConsoleRig(const RigOptions& options);
    ~ConsoleRig();

    KoraConsole& console() { return *console_; }
    THauptfenster& window() { return *window_; }
    RoomState& room() { return console_->room(); }
    TempDir& dir() { return dir_; }

    // Shows the window and runs the loop until it is laid out.
    void Show();
    // Closes the window through its closing steps (a close request the
    // window refuses, such as the room reset, is not repeated) and runs the
    // loop until they end, at most 5 s.
    void Close();
    // Adds PCs "pc01".. with loopback addresses 127.0.9.1.. (never contacted).
    void AddPCs(int n);

    ScriptedDialogs dialogs;
    NoLogin login;
    KoraConsole::StartResult startResult{};

private:
    TempDir dir_;
    std::unique_ptr<KoraConsole> console_;
    std::unique_ptr<THauptfenster> window_;
};

// Where a widget sits inside another one, and its size.
struct Placed {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Placed&) const = default;
};
Placed PlacedIn(Gtk::Widget& widget, Gtk::Widget& in);

}  // namespace kora::test
