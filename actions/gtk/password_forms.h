// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pupil-password dialogs:
//   TPasswordForm "Passwörter neu setzen": the members of a class as check
//     boxes (CLB_schueler) with the select-all box CheckBox1 above them,
//     the new password (ED_Password), the policy result (ST_OK),
//     "Passwort Setzen" and "Abbrechen" (default);
//   TEinzelPassForm1 "Passwort eines Schülers setzen": class and the start
//     of the surname, "Suchen" and "Abbrechen";
//   TEinzelPassForm2 "Passwort eines Schülers setzen": the matching pupils
//     as radio items (RG_Schueler), the new password, ST_OK, "Passwort
//     Setzen" and "Abbrechen" (default).
// Every keystroke in a password field runs the policy check: ST_OK shows
// while the field is not empty, green "Passwort Richtlinien erfüllt" or red
// "... nicht erfüllt", and "Passwort Setzen" is enabled only when the policy
// is met (and, in TEinzelPassForm2, a pupil is selected). Names are shown
// as plain labels (an underscore is an underscore). The password fields are
// emptied when a dialog closes.
#include "actions/passwords.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <vector>

namespace kora {

// ST_OK and "Passwort Setzen" after a change of the password: returns
// whether the policy is met.
bool ZeigeRichtlinie(Gtk::Label& st_ok, const std::string& passwort);

class TPasswordForm : public Gtk::Dialog {
public:
    TPasswordForm(const std::string& gruppe, const std::vector<std::string>& mitglieder);
    ~TPasswordForm() override;
    void ED_PasswordChange();
    void CheckBox1Change();

    Gtk::CheckButton CheckBox1;
    std::vector<std::unique_ptr<Gtk::CheckButton>> CLB_schueler;
    Gtk::Label Label1;
    Gtk::Label Label2{"Neues Passwort für Auswahl:"};
    Gtk::Entry ED_Password;
    Gtk::Label ST_OK;
    Gtk::Button* BT_Setzen = nullptr;
    Gtk::Button* BT_Abbrechen = nullptr;

private:
    Gtk::ScrolledWindow scroll_;
    Gtk::Box liste_{Gtk::ORIENTATION_VERTICAL};
};

class TEinzelPassForm1 : public Gtk::Dialog {
public:
    TEinzelPassForm1();

    Gtk::Label Label1{"Geben Sie von dem Schüler die Klasse und \ndie zwei Anfangsbuchstaben seines Nachnamens ein:"};
    Gtk::Label klasseLabel{"Klasse:"};
    Gtk::Entry ED_Klasse;
    Gtk::Label nameLabel{"Nachname:"};
    Gtk::Entry Ed_Name;
    Gtk::Button* BT_suchen = nullptr;
    Gtk::Button* BT_Abbrechen = nullptr;
};

class TEinzelPassForm2 : public Gtk::Dialog {
public:
    TEinzelPassForm2(const std::string& klasse, const std::vector<std::string>& schueler, int selected);
    ~TEinzelPassForm2() override;
    void ED_PasswordChange();
    void RG_SchuelerSelectionChanged();
    // The selected pupil's index, -1 = none.
    int Selected() const;

    std::vector<std::unique_ptr<Gtk::RadioButton>> RG_Schueler;
    Gtk::Label Label1;
    Gtk::Label Label2{"Neues Passwort :"};
    Gtk::Entry ED_Password;
    Gtk::Label ST_OK;
    Gtk::Button* BT_Setzen = nullptr;
    Gtk::Button* BT_Abbrechen = nullptr;

private:
    Gtk::RadioButton keiner_;  // holds the group's "no pupil selected"
    bool erfuellt_ = false;
};

// The three dialogs as the password flows' port, modal for the given window.
class GtkPasswordForms : public PasswordFormPort {
public:
    explicit GtkPasswordForms(Gtk::Window* parent = nullptr) : parent_(parent) {}
    void SetParent(Gtk::Window* parent) { parent_ = parent; }

    bool PasswordForm(const std::string& gruppe, const std::vector<std::string>& mitglieder,
                      std::vector<bool>& checked, std::string& password) override;
    bool EinzelPassForm1(std::string& klasse, std::string& name) override;
    bool EinzelPassForm2(const std::string& klasse, const std::vector<std::string>& schueler, int& selected,
                         std::string& password) override;

    // Called with each dialog once it runs (tests type into it).
    std::function<void(Gtk::Dialog&)> OnShown;

private:
    void Place(Gtk::Dialog& form);
    void Shown(Gtk::Dialog& form);

    Gtk::Window* parent_;
};

}  // namespace kora
