// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gtk/start_logo_window.h"

#include <pangomm/attrlist.h>

namespace kora {

// Setting both the default and the requested size, with resizing turned off, holds the splash at
// 310 x 198 however small the label's own request is.
TStartLogoWindow::TStartLogoWindow() : Gtk::Window(Gtk::WINDOW_TOPLEVEL) {
    set_title("KoraSK-Start");
    set_decorated(false);
    set_resizable(false);
    set_default_size(310, 198);
    set_size_request(310, 198);
    set_position(Gtk::WIN_POS_CENTER);
    set_type_hint(Gdk::WINDOW_TYPE_HINT_SPLASHSCREEN);
    set_skip_taskbar_hint(true);

    // Markup is off, so the text is shown literally; the bold comes from the attribute list
    // instead.
    label_.set_use_markup(false);
    label_.set_text("Classroom-Management\nKora SK\n\nfür die LMN 7\nDezember 2021\n\nBitte Warten");
    label_.set_justify(Gtk::JUSTIFY_CENTER);
    label_.set_halign(Gtk::ALIGN_CENTER);
    label_.set_valign(Gtk::ALIGN_CENTER);
    Pango::AttrList attrs;
    auto bold = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
    attrs.insert(bold);
    label_.set_attributes(attrs);
    add(label_);
    // This shows the label only; the caller still has to show the window itself.
    show_all_children();
}

}  // namespace kora
