// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The dialogs of handing out and collecting files:
//   TAusteilForm "Dateien Austeilen": the source folder (ST_Pfad), the user
//     list (ST_Userlist), the folder's entries as a check list (CLB_Files,
//     folders in brackets), the progress of a copy, "Datei hinzufügen",
//     "Austeilen", "Abbrechen"; files and folders dropped from a file
//     manager (text/uri-list) are copied into the folder;
//   TEinsammelForm "Einsammeln": the two labels, the memo of room and users,
//     the choice of deleting or keeping, "Einsammeln", "Abbrechen".
// Both render the toolkit-free dialogs of actions/files.h and hand their
// clicks to them; both are modal for the main window and placed
// horizontally by xpos.
#include "actions/files.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <vector>

namespace kora {

class TAusteilForm : public Gtk::Dialog {
public:
    explicit TAusteilForm(AusteilDialog& dialog);
    ~TAusteilForm() override;

    // Renders the dialog's state.
    void Render();
    // The paths of a text/uri-list (local files only).
    static std::vector<std::string> DroppedPaths(const std::vector<Glib::ustring>& uris);

    Gtk::Label ST_Pfad;
    Gtk::Label ST_Userlist;
    Gtk::Label ST_Fortschritt;
    Gtk::ListBox CLB_Files;
    Gtk::Button BT_hinzufuegen{"Datei hinzufügen"};
    Gtk::Button BT_Austeil{"Austeilen"};
    Gtk::Button* BT_Abbrechen = nullptr;
    std::vector<Gtk::CheckButton*> checks;

    // The open-file dialog of "Datei hinzufügen"; tests stand in.
    std::function<std::string(const std::string& folder)> ChooseFile;

private:
    void BT_hinzufuegenClick();
    void BT_AusteilClick();
    void OnDrop(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y, const Gtk::SelectionData& data,
                guint info, guint time);

    AusteilDialog& dialog_;
    Gtk::ScrolledWindow scroll_;
    std::vector<AusteilEintrag> shown_;
    bool listeGebaut_ = false;
    bool rendering_ = false;
    sigc::connection changed_;
};

class TEinsammelForm : public Gtk::Dialog {
public:
    explicit TEinsammelForm(EinsammelDialog& dialog);

    Gtk::Label Label1;
    Gtk::Label Label2;
    Gtk::TextView UserMemo;
    Gtk::RadioButton RB_loeschen{"Eingesammelte Dateien bei den Benutzern löschen"};
    Gtk::RadioButton RB_behalten{"Eingesammelte Dateien nicht löschen"};
    Gtk::Button* BT_Einsammeln = nullptr;
    Gtk::Button* BT_Abbrechen = nullptr;

private:
    Gtk::ScrolledWindow scroll_;
};

// The two dialogs as the files' port, modal for the given window.
class GtkFileForms : public FileFormPort {
public:
    explicit GtkFileForms(Gtk::Window* parent = nullptr) : parent_(parent) {}
    void SetParent(Gtk::Window* parent) { parent_ = parent; }

    void AusteilForm(AusteilDialog& dialog, bool right) override;
    bool EinsammelForm(EinsammelDialog& dialog, bool right) override;

    // Called with each hand-out form once it is shown (tests, screenshots).
    std::function<void(TAusteilForm&)> OnAusteilShown;

private:
    void Place(Gtk::Dialog& form, bool right);

    Gtk::Window* parent_;
};

}  // namespace kora
