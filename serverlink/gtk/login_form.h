// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TLoginForm: the log-on dialog ("Login für KoraSK") with the user name
// (ED_Name), the password shown as "*" (ED_Pass), "Login" (default) and
// "Abbrechen". It is centred over the main window.
#include "serverlink/login_dialog_port.h"

#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>

namespace kora {

class TLoginForm : public Gtk::Dialog {
public:
    TLoginForm();

    Gtk::Entry ED_Name;
    Gtk::Entry ED_Pass;
    Gtk::Button* BT_Login = nullptr;
    Gtk::Button* BT_Cancel = nullptr;

private:
    Gtk::Grid grid_;
    Gtk::Label nameLabel_;
    Gtk::Label passLabel_;
};

// The log-on dialog port with a real dialog, modal for the given window.
class GtkLoginDialog : public LoginDialogPort {
public:
    explicit GtkLoginDialog(Gtk::Window* parent = nullptr) : parent_(parent) {}
    void SetParent(Gtk::Window* parent) { parent_ = parent; }

    std::optional<LoginFields> RunLogin(const LoginFields& initial) override;

private:
    Gtk::Window* parent_;
};

}  // namespace kora
