// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The forms of messages and commands to the PCs:
//   TNachrichtenForm "Nachricht Senden": the memo Nachricht_Memo, "Senden"
//     (default), "Löschen" (clears the memo and focuses it), "Abbrechen";
//   TBefehlsForm "Befehl senden": the edit Ed_Befehl (hint
//     "Konsolenbefehl"), "Senden" (default), "Abbrechen", "Hilfe" (the
//     help text in a message box).
// Both are modal for the main window and placed horizontally by xpos: the
// right edges or the left edges of form and main window in line.
#include "actions/messages.h"
#include "base/dialog_port.h"

#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

namespace kora {

class TNachrichtenForm : public Gtk::Dialog {
public:
    TNachrichtenForm();
    void BT_LoeschClick();

    Gtk::TextView Nachricht_Memo;
    Gtk::Button* BT_Senden = nullptr;
    Gtk::Button BT_Loesch{"Löschen"};
    Gtk::Button* Abbrechen = nullptr;

private:
    Gtk::ScrolledWindow scroll_;
};

class TBefehlsForm : public Gtk::Dialog {
public:
    explicit TBefehlsForm(DialogPort& dialogs);
    void BT_HilfeClick();

    Gtk::Label label;
    Gtk::Entry Ed_Befehl;
    Gtk::Button* Bt_Senden = nullptr;
    Gtk::Button* BT_Abbrechen = nullptr;
    Gtk::Button BT_Hilfe{"Hilfe"};

private:
    DialogPort& dialogs_;
};

// The two forms as the message actions' port, modal for the given window.
class GtkMessageForms : public MessageFormPort {
public:
    explicit GtkMessageForms(DialogPort& dialogs, Gtk::Window* parent = nullptr)
        : dialogs_(dialogs), parent_(parent) {}
    void SetParent(Gtk::Window* parent) { parent_ = parent; }

    bool NachrichtenForm(std::string& memo, bool right) override;
    bool BefehlsForm(std::string& befehl, bool right) override;

private:
    void Place(Gtk::Dialog& form, bool right);
    void Line(Gtk::Dialog& form, bool right);

    DialogPort& dialogs_;
    Gtk::Window* parent_;
};

}  // namespace kora
