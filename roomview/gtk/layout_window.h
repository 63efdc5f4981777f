// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The layout editor TLayoutForm ("Layout der Räume konfigurieren"): the
// drawing area Panel1 with one sky-blue tile per PC (and the own PC's),
// dragged with the mouse, and the column of controls on the right. The
// window only shows the state of its LayoutEditor and hands the teacher's
// actions to it; messages and questions go through the editor's DialogPort.
//
// Use ("Konfiguration" → "Raum Layout"):
//   TLayoutForm form(editor, &mainWindow);
//   if (form.Oeffnen(eingabe)) form.Ausfuehren();   // modal until "Beenden"
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/fixed.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/viewport.h>
#include <gtkmm/window.h>

#include <memory>
#include <vector>

#include "roomview/grid.h"
#include "roomview/layout_file.h"

namespace kora {

class TLayoutForm : public Gtk::Window {
public:
    explicit TLayoutForm(LayoutEditor& editor, Gtk::Window* parent = nullptr);
    ~TLayoutForm() override;

    // FormShow: the editor's opening (personal copy, tiles); false when the
    // editor is to close at once. Shows the window (not modal yet).
    bool Oeffnen(const LayoutEditorEingabe& eingabe);
    // The modal run until "Beenden" or the window frame.
    void Ausfuehren();
    // Shows the editor's state again: tiles, window size, texts.
    void Anzeigen();

    // One tile: a sky-blue panel whose bottom 20 pixels are the white
    // caption "  " + PC name. Its mouse events run the drag handlers.
    struct Tile {
        std::unique_ptr<Gtk::EventBox> panel;
        std::unique_ptr<Gtk::Box> box;
        std::unique_ptr<Gtk::Label> text;
    };
    std::vector<Tile> Tiles;

    // The drag handlers of tile k (x, y inside the tile).
    bool TilePress(int k, GdkEventButton* ev);
    bool TileMotion(int k, GdkEventMotion* ev);
    bool TileRelease(int k, GdkEventButton* ev);

    Gtk::EventBox Panel1;  // the drawing area
    Gtk::ScrolledWindow Scroller;  // Panel1's content: scrolls the drawing area
    Gtk::Fixed Flaeche;              // the tiles
    Gtk::Label StaticText1;
    Gtk::Label LB_Breite{"Breite:"};
    Gtk::Label LB_Hoehe{"Höhe:"};
    Gtk::Entry ED_Breite;
    Gtk::Entry Ed_Hoehe;
    Gtk::CheckButton CB_ausrichten{"Ausrichten"};
    Gtk::CheckButton CB_myPC{"Eigener PC"};
    Gtk::Button BT_Reset{"Zurücksetzen"};
    Gtk::Button BT_Speichern{"Speichern"};
    Gtk::Button BT_Loeschen{"Layout Löschen"};
    Gtk::Button BT_Beenden{"Beenden"};

private:
    void BuildTiles();
    void Platziere(int k);
    void InhaltBemessen();
    void GroesseUebernehmen();
    void TexteZeigen();
    // The mouse position on the screen as a position inside tile k.
    Punkt ImKachel(int k, double xRoot, double yRoot);

    LayoutEditor& editor_;
    Gtk::Box hbox_{Gtk::ORIENTATION_HORIZONTAL, 0};
    Gtk::Box rechts_{Gtk::ORIENTATION_VERTICAL, 6};
    bool anzeigen_ = false;  // the controls are being set from the editor
};

}  // namespace kora
