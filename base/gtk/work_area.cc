// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/gtk/work_area.h"

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>

#include <algorithm>

namespace kora {

// A point counts as on a monitor when it lies inside that monitor's geometry; the right and bottom
// edges are excluded. A monitor at x 0 with width 1920 holds x 1919, and x 1920 belongs to the
// next monitor.
Gdk::Rectangle WorkAreaAt(int x, int y) {
    Gdk::Rectangle area;
    auto display = Gdk::Display::get_default();
    if (!display) return area;
    Glib::RefPtr<Gdk::Monitor> monitor;
    for (int i = 0; i < display->get_n_monitors(); ++i) {
        auto m = display->get_monitor(i);
        Gdk::Rectangle g;
        m->get_geometry(g);
        if (x >= g.get_x() && x < g.get_x() + g.get_width() && y >= g.get_y() && y < g.get_y() + g.get_height()) {
            monitor = m;
            break;
        }
    }
    // A point that lies on no monitor falls back to the primary monitor, then to monitor 0. With
    // no monitor at all, area stays as constructed.
    if (!monitor) monitor = display->get_primary_monitor();
    if (!monitor && display->get_n_monitors() > 0) monitor = display->get_monitor(0);
    if (monitor) monitor->get_workarea(area);
    return area;
}

std::pair<int, int> InsideArea(const Gdk::Rectangle& area, int x, int y, int w, int h) {
    if (area.get_width() <= 0 || area.get_height() <= 0) return {x, y};
    // For a 1920-wide area at x 0 and a window 400 wide asked for at x 1700, min(1700, 1520) gives
    // 1520. A window wider than the area gets area.x from the max.
    const int left = std::max(area.get_x(), std::min(x, area.get_x() + area.get_width() - w));
    const int top = std::max(area.get_y(), std::min(y, area.get_y() + area.get_height() - h));
    return {left, top};
}

void MoveInsideWorkArea(Gtk::Window& window, int x, int y) {
    int w = 0, h = 0;
    window.get_size(w, h);
    const auto [left, top] = InsideArea(WorkAreaAt(x, y), x, y, w, h);
    window.move(left, top);
}

void KeepInsideWorkArea(Gtk::Window& window) {
    // This runs on every map of the window, not only the first. The position at that moment is the
    // point that picks the monitor.
    window.signal_map().connect([&window] {
        int x = 0, y = 0;
        window.get_position(x, y);
        MoveInsideWorkArea(window, x, y);
    });
}

}  // namespace kora
