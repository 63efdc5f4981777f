// SPDX-License-Identifier: GPL-3.0-or-later
#include "serverlink/gtk/login_form.h"

#include "base/gtk/work_area.h"

#include <glib.h>

#include "base/text_util.h"

namespace kora {

namespace {

// Outside text for a widget: GTK needs valid UTF-8.
Glib::ustring EntryText(const std::string& text) { return RepairUtf8(text); }

}  // namespace

// Both entries activate the default, and the default response is OK, so Enter in either field acts
// as "Login". The buttons must exist before set_default_response can pick one.
TLoginForm::TLoginForm() : Gtk::Dialog("Login für KoraSK", true), nameLabel_("Name:"), passLabel_("Kennwort:") {
    set_resizable(false);
    set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
    nameLabel_.set_xalign(0);
    passLabel_.set_xalign(0);
    ED_Pass.set_visibility(false);
    ED_Pass.set_invisible_char('*');
    ED_Name.set_activates_default(true);
    ED_Pass.set_activates_default(true);
    ED_Name.set_width_chars(24);
    grid_.set_row_spacing(8);
    grid_.set_column_spacing(10);
    grid_.set_border_width(12);
    grid_.attach(nameLabel_, 0, 0);
    grid_.attach(ED_Name, 1, 0);
    grid_.attach(passLabel_, 0, 1);
    grid_.attach(ED_Pass, 1, 1);
    get_content_area()->pack_start(grid_, Gtk::PACK_SHRINK);
    BT_Cancel = add_button("Abbrechen", Gtk::RESPONSE_CANCEL);
    BT_Login = add_button("Login", Gtk::RESPONSE_OK);
    set_default_response(Gtk::RESPONSE_OK);
    show_all_children();
}

// Builds a fresh dialog on each call, fills it from initial, and runs it modally.
std::optional<LoginFields> GtkLoginDialog::RunLogin(const LoginFields& initial) {
    TLoginForm form;
    if (parent_) form.set_transient_for(*parent_);
    KeepInsideWorkArea(form);
    form.ED_Name.set_text(EntryText(initial.name));
    form.ED_Pass.set_text(EntryText(initial.password));
    form.show();
    // Focus is set after show(), once the dialog is realised. When the focus goes to the password,
    // any selection in ED_Name is cleared.
    form.set_focus(initial.focusPassword ? form.ED_Pass : form.ED_Name);
    if (initial.focusPassword) form.ED_Name.select_region(0, 0);
    const int response = form.run();
    LoginFields out;
    // The fields are read before ED_Pass is cleared; otherwise the returned password would be
    // empty.
    out.name = form.ED_Name.get_text();
    out.password = form.ED_Pass.get_text();
    // Clear the entry before the widget goes, so the typed password does
    // not linger in its buffer.
    form.ED_Pass.set_text("");
    // Any response other than OK gives nothing, including closing the window. The text read above
    // is then dropped.
    if (response != Gtk::RESPONSE_OK) return std::nullopt;
    return out;
}

}  // namespace kora
