// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The room editor (TRaumKonfiguration, "Konfiguration der Räume") and the
// import dialog (TImportForm) as GTK dialogs. They show the state of their
// toolkit-free logic (RaumEditor, ImportAuswahl) and pass the teacher's
// actions to it; messages and questions go through the DialogPort they are
// given.
//
// Use (menu "Räume"):
//   editor.Oeffnen();
//   TRaumKonfiguration form(editor, dialogs, &mainWindow);
//   form.Ausfuehren();                       // modal
//   meineIP = editor.Geschlossen(AlleIPs());
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/fixed.h>
#include <gtkmm/frame.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <gtkmm/treeview.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/dialog_port.h"
#include "rooms/import.h"
#include "rooms/offline_rooms.h"
#include "rooms/room_editor.h"

namespace kora {

class TImportForm : public Gtk::Dialog {
public:
    // chooseFile: the open-file dialog; returns the chosen path or nothing
    // (cancelled). Empty: a Gtk::FileChooserDialog without filter.
    using ChooseFile = std::function<std::optional<std::string>(Gtk::Window&)>;
    TImportForm(ImportAuswahl& auswahl, Gtk::Window* parent = nullptr, ChooseFile chooseFile = {});

    // FormShow and the modal run. Returns whether the import was confirmed;
    // the rooms are then in the ImportAuswahl.
    bool Ausfuehren();
    // After DateiGewaehlt: the check boxes, and the dialog shown (not run).
    void ZeigeRaeume();

    // The label while the file is being read.
    static constexpr const char* kLeseText = "Die Datei wird gelesen ...";

    Gtk::Button BT_importieren{"Importieren"};
    Gtk::Button BT_Abbrechen{"Abbrechen"};
    std::vector<std::unique_ptr<Gtk::CheckButton>> checkBoxen;

private:
    ImportAuswahl& auswahl_;
    ChooseFile chooseFile_;
    Gtk::Label label_{ImportAuswahl::kAuswahlText};
    Gtk::Fixed flaeche_;
    Gtk::Box knoepfe_{Gtk::ORIENTATION_HORIZONTAL, 8};
};

class TRaumKonfiguration : public Gtk::Dialog {
public:
    // importieren: runs the import dialog; returns the confirmed rooms, or
    // nothing. Empty: a TImportForm with a file chooser.
    using Importieren = std::function<std::optional<std::vector<ImportRaum>>(Gtk::Window&)>;
    TRaumKonfiguration(RaumEditor& editor, DialogPort& dialogs, Gtk::Window* parent = nullptr,
                       Importieren importieren = {});
    ~TRaumKonfiguration() override;

    // FormShow and the modal run until "Beenden" or the window frame.
    void Ausfuehren();
    // FormShow without the modal run (tests, screenshots).
    void Zeigen();
    // Shows the editor's state again (room box, edits, grid, changed marker).
    void Anzeigen();

    Gtk::ComboBoxText Raumbox;
    Gtk::Button BT_neu{"Neuer Raum"};
    Gtk::Button BT_Loesch{"Raum Löschen"};
    Gtk::Button BT_workstations{"Raum Importieren"};
    Gtk::Button BT_Speichern{"Räume Speichern"};
    Gtk::Button Beenden{"Beenden"};
    Gtk::Button BT_Zeile{"Neue Zeile"};
    Gtk::Entry ED_Raumname;
    Gtk::Entry Ed_LehrerIP;
    Gtk::TreeView PC_grid;

    struct Spalten : Gtk::TreeModelColumnRecord {
        Spalten() {
            add(nr);
            add(ip);
            add(mac);
            add(name);
        }
        Gtk::TreeModelColumn<int> nr;
        Gtk::TreeModelColumn<Glib::ustring> ip;
        Gtk::TreeModelColumn<Glib::ustring> mac;
        Gtk::TreeModelColumn<Glib::ustring> name;
    };
    const Spalten spalten;
    Glib::RefPtr<Gtk::ListStore> gridModell;

    // Whether the grid holds the focus (entered, not yet committed).
    bool ImGrid() const { return imGrid_; }
    // The focus moved: enters or commits the grid.
    void FokusGeaendert(Gtk::Widget* neu);

private:
    void ZelleBearbeitet(const Glib::ustring& pfad, const Glib::ustring& text, int spalte);
    void Knopf(const std::function<void()>& aktion);

    RaumEditor& editor_;
    DialogPort& dialogs_;
    Importieren importieren_;
    bool synchron_ = false;
    bool imGrid_ = false;
    sigc::connection fokus_;

    Gtk::Grid layout_;
    Gtk::Label raumnameLabel_{"Raumname:"};
    Gtk::Label lehrerLabel_{"IP Lehrer PC:"};
    Gtk::Label gridLabel_{"Schüler PC:"};
    Gtk::ScrolledWindow gridScroll_;
    Gtk::Frame hinweiseRahmen_;
    Gtk::TextView hinweise_;
    Gtk::Box knoepfe_{Gtk::ORIENTATION_VERTICAL, 6};
};

// The room editor's window for OfflineRaeume ("Konfiguration → Räume"):
// a TRaumKonfiguration over the main window, run modally.
class GtkRaumForms : public RaumEditorForms {
public:
    explicit GtkRaumForms(DialogPort& dialogs) : dialogs_(dialogs) {}
    void SetParent(Gtk::Window* parent) { parent_ = parent; }
    void Bearbeiten(RaumEditor& editor) override;

private:
    DialogPort& dialogs_;
    Gtk::Window* parent_ = nullptr;
};

}  // namespace kora
