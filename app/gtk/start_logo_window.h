// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The splash window shown while the console starts: borderless, 310 x 198,
// centred on the desktop, one centred bold label. It never blocks: the
// program shows it, lets it paint, and continues start-up from a timer.
#include <gtkmm/label.h>
#include <gtkmm/window.h>

namespace kora {

class TStartLogoWindow : public Gtk::Window {
public:
    TStartLogoWindow();

private:
    Gtk::Label label_;
};

}  // namespace kora
