// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gtk/gtk_dialogs.h"

#include "base/gtk/work_area.h"

#include "base/text_util.h"

#include <glibmm/ustring.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>

namespace kora {

namespace {

// Title used by all three dialogs whenever the caller passes an empty caption.
const char* const kDefaultTitle = "Kora-SK";

// Button ids become response ids shifted by 100, which keeps them apart from GTK's predefined
// responses, which are negative; a button whose enum value is 2 answers 102.
int ResponseOf(DialogButton b) { return 100 + static_cast<int>(b); }

}  // namespace

std::string GtkDialogs::DisplayText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Each '\r' becomes '\n', and a '\n' right after it is skipped, so "a\r\nb" and "a\rb" both
    // give "a\nb"; a lone '\n' is copied unchanged.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    // The UTF-8 repair runs last, on the already joined lines, so GTK never receives invalid text.
    return RepairUtf8(out);
}

void GtkDialogs::ShowMessage(const std::string& text, const std::string& caption) {
    // The false argument shows the text literally, not as markup; the final true makes the dialog
    // modal.
    Gtk::MessageDialog dialog(DisplayText(text), false, Gtk::MESSAGE_INFO, Gtk::BUTTONS_OK, true);
    if (parent_) dialog.set_transient_for(*parent_);
    KeepInsideWorkArea(dialog);
    dialog.set_title(caption.empty() ? kDefaultTitle : DisplayText(caption));
    dialog.run();
}

DialogButton GtkDialogs::Ask(const std::string& caption, const std::string& text,
                             const std::vector<DialogChoice>& buttons, DialogButton defaultButton) {
    Gtk::MessageDialog dialog(DisplayText(text), false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, true);
    if (parent_) dialog.set_transient_for(*parent_);
    KeepInsideWorkArea(dialog);
    dialog.set_title(caption.empty() ? kDefaultTitle : DisplayText(caption));
    bool hasCancel = false;
    // Buttons appear in the given order; an empty label takes the id's default label.
    for (const auto& b : buttons) {
        dialog.add_button(b.label.empty() ? DefaultLabel(b.id) : DisplayText(b.label), ResponseOf(b.id));
        hasCancel = hasCancel || b.id == DialogButton::Cancel;
    }
    dialog.set_default_response(ResponseOf(defaultButton));
    // Closing by the frame or Escape yields a response that matches no button, so control falls
    // through to the fallback below.
    int r = dialog.run();
    for (const auto& b : buttons)
        if (r == ResponseOf(b.id)) return b.id;
    return hasCancel ? DialogButton::Cancel : DialogButton::No;  // closed by its frame
}

std::optional<std::string> GtkDialogs::Input(const std::string& caption, const std::string& prompt,
                                             const std::string& initial, bool secret) {
    Gtk::Dialog dialog(caption.empty() ? kDefaultTitle : DisplayText(caption), true);
    if (parent_) dialog.set_transient_for(*parent_);
    KeepInsideWorkArea(dialog);
    Gtk::Label label(DisplayText(prompt));
    label.set_use_markup(false);
    label.set_xalign(0);
    Gtk::Entry entry;
    entry.set_text(DisplayText(initial));
    entry.set_visibility(!secret);
    // Enter in the field triggers the default response, OK, which is set below.
    entry.set_activates_default(true);
    auto* area = dialog.get_content_area();
    area->set_spacing(8);
    area->set_border_width(10);
    area->pack_start(label, Gtk::PACK_SHRINK);
    area->pack_start(entry, Gtk::PACK_SHRINK);
    dialog.add_button("Abbrechen", Gtk::RESPONSE_CANCEL);
    dialog.add_button("OK", Gtk::RESPONSE_OK);
    dialog.set_default_response(Gtk::RESPONSE_OK);
    // The label and entry were packed unshown; without show_all the dialog would appear empty.
    dialog.show_all();
    // Cancel, Escape and closing by the frame all give nullopt; OK with an empty field gives "",
    // not nullopt.
    if (dialog.run() != Gtk::RESPONSE_OK) return std::nullopt;
    // The typed text is returned as GTK holds it, without passing through DisplayText.
    return std::string(entry.get_text());
}

}  // namespace kora
