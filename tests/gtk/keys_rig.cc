// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/gtk/keys_rig.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/menu.h>

#include "tests/gtk/gtk_test_support.h"
#include "tests/support/event_loop.h"

namespace kora::test {

using nlohmann::json;

// Each step depends on the one before: korasim, then a config pointing at it, then the program,
// then its window and room. Every early return leaves ready_ false after recording a failure.
KeysRig::KeysRig(const std::string& programName) {
    auto scenario = json::parse(ReadFile(std::string(KORA_SOURCE_DIR) + "/sim/scenarios/default.json"));
    sim_ = std::make_unique<KorasimRunner>(scenario.dump());
    if (!sim_->Ready()) {
        ADD_FAILURE() << sim_->Error();
        return;
    }
    std::string cfg = "[Programm]\n";
    for (const std::string& line :
         {"ServerIP=" + sim_->ServerAddress(), "Port=" + std::to_string(sim_->ServerPort()), std::string("UseAuth=2"),
          std::string("MenueVisible=1"), std::string("StartWithScreens=1"), std::string("GetScreenAbfragen=1"),
          std::string("ScreenMenuePowerVisible=1"), std::string("Netzwerk_delayTime=20"),
          std::string("FixedPosition=0"), std::string("xpos=10"), std::string("ypos=10")})
        cfg += line + "\n";
    // The pupil PC port goes into its own section, apart from the server's address and port under
    // [Programm].
    cfg += "[KoraDienst]\nPort=" + std::to_string(sim_->PcPort()) + "\n";
    dir_.Write("prog/kora_sk.cfg", cfg);
    const std::string ownIp = sim_->PcIp("r101-lehrer");
    ConsoleOptions o = TestConsoleOptions(dir_, {.programName = programName, .eigeneIP = ownIp});
    // Reports loopback plus the teacher PC's simulated address, so the program takes that address
    // as its own.
    o.programs.ipv4Adressen = [ownIp] { return std::vector<std::string>{"127.0.0.1", ownIp}; };
    program_ = std::make_unique<Program>(o, &dialogs_, &login_);
    bool shown = false;
    // The callback only sets shown; RunUntil turns the main loop until the window has been
    // reported.
    program_->Start(0, [&](THauptfenster&) { shown = true; }, [] {});
    if (!RunUntil([&] { return shown; }, 10000)) {
        ADD_FAILURE() << "the window did not come";
        return;
    }
    THauptfenster& w = *program_->window();
    // The window counts as ready only when the login status and all twelve tiles are there.
    if (!RunUntil([&] { return w.StatusText() == "  lehrer1 in R101" && w.Tiles.size() == 12; }, 15000)) {
        ADD_FAILURE() << "status \"" << w.StatusText() << "\", " << w.Tiles.size() << " tiles";
        return;
    }
    RunFor(200);
    ready_ = true;
}

KeysRig::~KeysRig() {
    // Nothing to close when the program never started or has no window.
    if (!program_ || !program_->window()) return;
    // Lets running sends finish before the window is closed.
    Settle();
    bool closed = false;
    THauptfenster& w = *program_->window();
    w.OnClosed = [&] { closed = true; };
    // FormClose runs only when FormCloseQuery allows it; closed is then set by OnClosed within 5
    // s.
    if (w.FormCloseQuery()) w.FormClose({});
    RunUntil([&] { return closed; }, 5000);
}

std::vector<json> KeysRig::PcRequests(const std::string& code) {
    // Keeps the journal lines that are requests to a pupil PC with exactly this code.
    return sim_->JournalLines([&](const json& j) {
        return j.value("kind", "") == "request" && j.value("peer", "") == "pc" && j.value("code", "") == code;
    });
}

bool KeysRig::Settle() {
    // True when the channel exists and has no send sequence running within 8 s; false as well
    // while the channel is missing.
    return RunUntil([&] { return program_->console()->channel() && !program_->console()->channel()->SendefolgeLaeuft(); },
                    8000);
}

namespace {

void Send(Gtk::Widget& window, GdkEventType type, guint keyval, GdkModifierType mods) {
    GdkWindow* gw = window.get_window() ? window.get_window()->gobj() : nullptr;
    // An unrealised widget has no GdkWindow, and then no event is sent.
    if (!gw) return;
    GdkDisplay* display = gdk_window_get_display(gw);
    GdkEvent* ev = gdk_event_new(type);
    // Takes a reference, since freeing the event drops one.
    ev->key.window = GDK_WINDOW(g_object_ref(gw));
    ev->key.send_event = FALSE;
    ev->key.time = GDK_CURRENT_TIME;
    ev->key.keyval = keyval;
    ev->key.state = mods;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    // The hardware keycode and group come from the keymap's first entry for the keyval; a keyval
    // the keymap lacks keeps keycode 0.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n) && n > 0) {
        ev->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        ev->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    // The keyboard of the default seat is the sending device.
    gdk_event_set_device(ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    // Dispatches the event synchronously through GTK's handlers.
    gtk_main_do_event(ev);
    gdk_event_free(ev);
}

}  // namespace

// Without a window manager (Xvfb) no window becomes the active one; the
// window a key goes to is told that it has the keyboard, as a window
// manager's focus change would.
void Activate(Gtk::Widget& widget) {
    auto* top = dynamic_cast<Gtk::Window*>(widget.get_toplevel());
    // A window that already has top-level focus gets no second focus-in.
    if (!top || !top->get_window() || top->has_toplevel_focus()) return;
    GdkEvent* ev = gdk_event_new(GDK_FOCUS_CHANGE);
    ev->focus_change.window = GDK_WINDOW(g_object_ref(top->get_window()->gobj()));
    ev->focus_change.send_event = TRUE;
    ev->focus_change.in = TRUE;
    gdk_event_set_device(ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_send_focus_change(GTK_WIDGET(top->gobj()), ev);
    gdk_event_free(ev);
}

void Key(Gtk::Widget& window, guint keyval, GdkModifierType mods) {
    // Menus are sent keys without this focus change.
    if (!dynamic_cast<Gtk::Menu*>(&window)) Activate(window);
    Send(window, GDK_KEY_PRESS, keyval, mods);
    Send(window, GDK_KEY_RELEASE, keyval, mods);
    // Lets work queued by the key run before the next key arrives.
    RunFor(30);
}

void Type(Gtk::Widget& window, const std::string& text) {
    for (char c : text) {
        // Each byte is taken as a code point, so only ASCII gives the intended key; 'P' becomes
        // keyval P, sent with Shift.
        const guint keyval = gdk_unicode_to_keyval(static_cast<unsigned char>(c));
        const bool upper = c >= 'A' && c <= 'Z';
        Key(window, keyval, upper ? GDK_SHIFT_MASK : GdkModifierType(0));
    }
}

}  // namespace kora::test
