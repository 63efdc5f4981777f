// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/gtk/message_forms.h"

#include <atkmm/object.h>
#include "base/gtk/work_area.h"

#include <glib.h>

#include "base/text_util.h"
#include <gtkmm/buttonbox.h>

#include <algorithm>

namespace kora {

namespace {

// Outside text for a widget: GTK needs valid UTF-8.
Glib::ustring Gueltig(const std::string& text) { return RepairUtf8(text); }

}  // namespace

TNachrichtenForm::TNachrichtenForm() : Gtk::Dialog("Nachricht Senden", true) {
    set_default_size(420, 220);
    // The memo wraps at words, or at characters when a word does not fit. Tab moves the focus
    // instead of inserting a tab.
    Nachricht_Memo.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    Nachricht_Memo.get_accessible()->set_name("Nachricht");
    Nachricht_Memo.set_accepts_tab(false);
    scroll_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    scroll_.set_shadow_type(Gtk::SHADOW_IN);
    scroll_.set_border_width(8);
    scroll_.add(Nachricht_Memo);
    get_content_area()->pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);
    // "Löschen" answers nothing: it clears the memo and the form stays.
    get_action_area()->pack_start(BT_Loesch, Gtk::PACK_SHRINK);
    BT_Loesch.signal_clicked().connect([this] { BT_LoeschClick(); });
    Abbrechen = add_button("Abbrechen", Gtk::RESPONSE_CANCEL);
    BT_Senden = add_button("Senden", Gtk::RESPONSE_YES);
    // Makes Senden the default response.
    set_default_response(Gtk::RESPONSE_YES);
    show_all_children();
}

// Clears the memo and gives it the focus back; the form stays open.
void TNachrichtenForm::BT_LoeschClick() {
    Nachricht_Memo.get_buffer()->set_text("");
    Nachricht_Memo.grab_focus();
}

TBefehlsForm::TBefehlsForm(DialogPort& dialogs)
    : Gtk::Dialog("Befehl senden", true),
      label("Befehl an alle PC senden,\nKonsolenbefehl oder URL eingeben:"),
      dialogs_(dialogs) {
    set_resizable(false);
    label.set_use_markup(false);
    label.set_xalign(0);
    label.set_margin_start(10);
    label.set_margin_end(10);
    label.set_margin_top(10);
    Ed_Befehl.set_placeholder_text("Konsolenbefehl");
    // Enter in the entry activates the default, so it sends.
    Ed_Befehl.set_activates_default(true);
    Ed_Befehl.get_accessible()->set_name("Befehl oder Website");
    Ed_Befehl.set_width_chars(44);
    Ed_Befehl.set_margin_start(10);
    Ed_Befehl.set_margin_end(10);
    Ed_Befehl.set_margin_top(6);
    Ed_Befehl.set_margin_bottom(10);
    get_content_area()->pack_start(label, Gtk::PACK_SHRINK);
    get_content_area()->pack_start(Ed_Befehl, Gtk::PACK_SHRINK);
    get_action_area()->pack_start(BT_Hilfe, Gtk::PACK_SHRINK);
    BT_Hilfe.signal_clicked().connect([this] { BT_HilfeClick(); });
    BT_Abbrechen = add_button("Abbrechen", Gtk::RESPONSE_CANCEL);
    Bt_Senden = add_button("Senden", Gtk::RESPONSE_YES);
    set_default_response(Gtk::RESPONSE_YES);
    show_all_children();
}

// The help opens through the DialogPort, and the command form stays open.
void TBefehlsForm::BT_HilfeClick() { dialogs_.ShowMessage(Messages::HilfeText(), "Hilfe"); }

// Modal for the main window; called before the form shows.
void GtkMessageForms::Place(Gtk::Dialog& form, bool right) {
    // Without a parent the form is centred on the screen; otherwise Line places it once it is
    // mapped.
    if (!parent_) {
        form.set_position(Gtk::WIN_POS_CENTER);
        return;
    }
    form.set_transient_for(*parent_);
    // Horizontally in line with the main window once the form has its size.
    form.signal_map().connect([this, &form, right] { Line(form, right); });
}

void GtkMessageForms::Line(Gtk::Dialog& form, bool right) {
    int px = 0, py = 0, pw = 0, ph = 0, w = 0, h = 0;
    parent_->get_position(px, py);
    parent_->get_size(pw, ph);
    form.get_size(w, h);
    // For example, with px 100, pw 1000 and w 420, the right placement gives x 680. With py 50, ph
    // 600 and h 220, y = 50 + 190 = 240. A form taller than the parent sits at py.
    MoveInsideWorkArea(form, right ? px + pw - w : px, py + std::max(0, (ph - h) / 2));
}

bool GtkMessageForms::NachrichtenForm(std::string& memo, bool right) {
    TNachrichtenForm form;
    // The memo comes in through the reference and is repaired to valid UTF-8 before it is shown.
    form.Nachricht_Memo.get_buffer()->set_text(Gueltig(memo));
    Place(form, right);
    form.show();
    // The focus is set after show, so the cursor is in the memo when run starts.
    form.Nachricht_Memo.grab_focus();
    const int response = form.run();
    // The text is written back even after a cancel; only Senden returns true.
    memo = form.Nachricht_Memo.get_buffer()->get_text();
    return response == Gtk::RESPONSE_YES;
}

bool GtkMessageForms::BefehlsForm(std::string& befehl, bool right) {
    TBefehlsForm form(dialogs_);
    form.Ed_Befehl.set_text(Gueltig(befehl));
    Place(form, right);
    form.show();
    form.Ed_Befehl.grab_focus();
    const int response = form.run();
    // As with the memo, the command is written back whatever the answer.
    befehl = form.Ed_Befehl.get_text();
    return response == Gtk::RESPONSE_YES;
}

}  // namespace kora
