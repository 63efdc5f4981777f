// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The dialog port realised with GTK dialogs. Texts are shown as plain text
// (never markup); "\r" line separators become line breaks.
#include <gtkmm/window.h>

#include "base/dialog_port.h"

namespace kora {

class GtkDialogs : public DialogPort {
public:
    // parent: the window the dialogs are modal for (may be null).
    explicit GtkDialogs(Gtk::Window* parent = nullptr) : parent_(parent) {}
    void SetParent(Gtk::Window* parent) { parent_ = parent; }

    void ShowMessage(const std::string& text, const std::string& caption = {}) override;
    DialogButton Ask(const std::string& caption, const std::string& text,
                     const std::vector<DialogChoice>& buttons, DialogButton defaultButton) override;
    std::optional<std::string> Input(const std::string& caption, const std::string& prompt,
                                     const std::string& initial, bool secret = false) override;

    // The text as it is shown: "\r\n" and "\r" become "\n", invalid UTF-8
    // is replaced, so that GTK never sees a broken string.
    static std::string DisplayText(const std::string& text);

private:
    Gtk::Window* parent_;
};

}  // namespace kora
