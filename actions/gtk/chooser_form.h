// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The chooser dialog TAuswahlForm: a label (Label1), a group of radio items
// (rg_Auswahl), "Festlegen" (bt_setzen, or the caller's confirm caption)
// and "Abbrechen" (bt_abbrechen). The callers set caption, label, confirm
// caption and items (ChooserPort); no item is selected unless the caller
// preselects one.
//
// Items are plain text: GTK radio buttons made with a label take no
// keyboard marker, so an underscore shows as an underscore ("10_a") and
// nothing needs doubling; the item is never read as markup.
//
// Layout: rg_Auswahl is 20 pixels per item (at least one) plus 30 high;
// both buttons sit 10 pixels below it; the dialog ends 10 pixels below the
// buttons. A group taller than the screen allows scrolls inside that
// height, so that the buttons stay on the screen.
#include "actions/chooser.h"

#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/fixed.h>
#include <gtkmm/frame.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/box.h>

#include <memory>
#include <vector>

namespace kora {

// The chooser's vertical layout in pixels, for n items and the height the
// screen allows for the dialog (0: no limit).
struct AuswahlLayout {
    int labelTop = 10;
    int groupTop = 0;
    int groupHeight = 0;   // rg_Auswahl
    int buttonTop = 0;
    int dialogHeight = 0;
    bool scrolls = false;  // the items scroll inside the group
};
AuswahlLayout AuswahlBemessen(int items, int labelHeight, int buttonHeight, int maxDialogHeight);

class TAuswahlForm : public Gtk::Dialog {
public:
    // The form for one request; maxDialogHeight: the screen's limit (0: none).
    explicit TAuswahlForm(const AuswahlRequest& request, int maxDialogHeight = 0);

    // The selected item, -1 when none.
    int Selected() const;
    const AuswahlLayout& Layout() const { return layout_; }

    Gtk::Label Label1;
    Gtk::Frame rg_Auswahl;
    std::vector<std::unique_ptr<Gtk::RadioButton>> items;
    Gtk::Button bt_setzen;
    Gtk::Button bt_abbrechen{"Abbrechen"};

private:
    Gtk::Fixed fixed_;
    Gtk::ScrolledWindow scroll_;
    Gtk::Box itemBox_{Gtk::ORIENTATION_VERTICAL};
    // Active while no item is selected (a radio group always has one).
    Gtk::RadioButton none_;
    AuswahlLayout layout_;
};

// The chooser as the room actions' port, modal for the given window and
// placed on its right or left edge as the request says.
class GtkChooser : public ChooserPort {
public:
    explicit GtkChooser(Gtk::Window* parent = nullptr) : parent_(parent) {}
    void SetParent(Gtk::Window* parent) { parent_ = parent; }

    AuswahlResult Auswahl(const AuswahlRequest& request) override;
    bool Showing() const override { return showing_; }

private:
    Gtk::Window* parent_;
    bool showing_ = false;
};

}  // namespace kora
