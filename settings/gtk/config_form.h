// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The configuration dialog (TKonfigForm, "Programm Konfiguration") as a GTK
// dialog: five pages built from the dialog's field table, "Speichern" and
// "Schließen". It shows the state of its toolkit-free logic (KonfigDialog)
// and hands the teacher's edits to it; after every edit it shows the state
// again, since the rules may change other fields. Texts are plain text.
//
// Use (menu "Konfiguration" -> "Programm"): the owner calls
// KonfigFormPort::Zeigen, which GtkKonfigForm implements:
//   GtkKonfigForm forms;  forms.SetParent(&mainWindow);  owner.SetKonfigForm(&forms);
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/notebook.h>
#include <gtkmm/radiobutton.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "settings/config_dialog.h"

namespace kora {

class TKonfigForm : public Gtk::Dialog {
public:
    TKonfigForm(KonfigDialog& dialog, Gtk::Window* parent = nullptr);
    ~TKonfigForm() override;

    // Shows the dialog modally until "Schließen" or the frame closes it.
    void Ausfuehren();
    // Shows the state of the logic in every control.
    void Anzeigen();

    // The control of a field (nullptr when it has none of that kind).
    Gtk::Entry* Entry(const std::string& name);
    Gtk::CheckButton* Check(const std::string& name);
    Gtk::RadioButton* Radio(const std::string& name, int index);
    // The content of page i (0 = "User Interface"); insensitive when the
    // teacher may not change it.
    Gtk::Widget* Seite(int i) { return i >= 0 && i < static_cast<int>(seiten_.size()) ? seiten_[static_cast<std::size_t>(i)] : nullptr; }

    Gtk::Notebook PageControl1;
    Gtk::Button BT_Speichern{"Speichern"};
    Gtk::Button BT_Schliessen{"Schließen"};

private:
    KonfigDialog& dialog_;
    std::vector<Gtk::Widget*> seiten_;
    std::map<std::string, Gtk::Entry*> entries_;
    std::map<std::string, Gtk::CheckButton*> checks_;
    std::map<std::string, std::vector<Gtk::RadioButton*>> radios_;
    std::map<std::string, std::vector<Gtk::Widget*>> rows_;  // label and control of a field
    bool anzeigen_ = false;  // the controls are being filled: no edits
    sigc::connection seitenwechsel_;  // ends before the buttons go
};

// The form port of the owner: places the dialog beside the main window
// (left edges together when xpos is 1 or more, else right edges) and runs it.
class GtkKonfigForm : public KonfigFormPort {
public:
    void SetParent(Gtk::Window* parent) { parent_ = parent; }
    void Zeigen(KonfigDialog& dialog) override;

private:
    Gtk::Window* parent_ = nullptr;
};

}  // namespace kora
