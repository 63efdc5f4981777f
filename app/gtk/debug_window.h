// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The debug window "KoraSK Debug-Logging": a read-only memo that receives
// every text of the log while the debug switch is on. It keeps the newest
// kMaxZeilen lines and at most kMaxZeichen characters (the log file keeps
// everything); its context menu empties it. It is hidden until the
// teacher opens it from the "Debug" menu.
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <string>

#include "app/log.h"

namespace kora {

class TDebugform : public Gtk::Window, public LogWindowSink {
public:
    TDebugform();
    static constexpr int kMaxZeilen = 20000;
    static constexpr int kMaxZeichen = 2 * 1024 * 1024;

    // Adds a text as a new line (a text with line breaks shows as several
    // lines; "\r" counts as a line break). No time stamp.
    void AppendLine(const std::string& text) override;
    // "Debugfenster Löschen".
    void MenuItem1Click();
    std::string Text() const;

private:
    bool OnButtonPress(GdkEventButton* event);

    Gtk::ScrolledWindow scroll_;
    Gtk::TextView DebugMemo;
    Gtk::Menu popup_;
    Gtk::MenuItem MenuItem1{"Debugfenster Löschen"};
};

}  // namespace kora
