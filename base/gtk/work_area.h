// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeping dialogs on the screen: every dialog the console places, or lets
// GTK place, ends up inside the work area (the monitor without its panels)
// of the monitor it opens on.
#include <gdkmm/rectangle.h>
#include <gtkmm/window.h>

#include <utility>

namespace kora {

// The work area of the monitor the point (x, y) lies on; off every monitor,
// of the nearest one's (the primary, or the first). Empty without a display.
Gdk::Rectangle WorkAreaAt(int x, int y);

// The top-left corner nearest to (x, y) that keeps a w x h window inside
// area; a window larger than the area gets the area's top or left edge.
std::pair<int, int> InsideArea(const Gdk::Rectangle& area, int x, int y, int w, int h);

// Moves the window to (x, y), kept inside the work area of the monitor that
// point lies on (the window's current size counts).
void MoveInsideWorkArea(Gtk::Window& window, int x, int y);

// For a window placed by GTK (centred on its parent, say): once it is
// shown, it is moved back inside its monitor's work area where it sticks
// out.
void KeepInsideWorkArea(Gtk::Window& window);

}  // namespace kora
