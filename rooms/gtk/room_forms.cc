// SPDX-License-Identifier: GPL-3.0-or-later
#include "rooms/gtk/room_forms.h"

#include "base/gtk/work_area.h"

#include <glib.h>

#include "base/text_util.h"
#include <gtkmm/cellrenderertext.h>
#include <gtkmm/filechooserdialog.h>

#include <algorithm>
#include <cstdlib>

namespace kora {

namespace {

// Outside text for a widget: GTK needs valid UTF-8.
Glib::ustring Anzeige(const std::string& text) { return RepairUtf8(text); }

// Turns every carriage return into a line feed for the text view, so a CR LF pair becomes two line
// breaks.
std::string ZeilenUmbruch(std::string text) {
    for (char& c : text)
        if (c == '\r') c = '\n';
    return text;
}

// Returns nothing both on cancel and when the dialog hands back an empty file name.
std::optional<std::string> DateiWaehlen(Gtk::Window& parent) {
    Gtk::FileChooserDialog dialog(parent, "Öffnen", Gtk::FILE_CHOOSER_ACTION_OPEN);
    dialog.add_button("Abbrechen", Gtk::RESPONSE_CANCEL);
    dialog.add_button("Öffnen", Gtk::RESPONSE_OK);
    dialog.set_default_response(Gtk::RESPONSE_OK);
    if (dialog.run() != Gtk::RESPONSE_OK) return std::nullopt;
    std::string pfad = dialog.get_filename();
    if (pfad.empty()) return std::nullopt;
    return pfad;
}

}  // namespace

// ---- TImportForm --------------------------------------------------------------

TImportForm::TImportForm(ImportAuswahl& auswahl, Gtk::Window* parent, ChooseFile chooseFile)
    : Gtk::Dialog(ImportAuswahl::kCaption, true), auswahl_(auswahl), chooseFile_(std::move(chooseFile)) {
    if (parent) set_transient_for(*parent);
    set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
    KeepInsideWorkArea(*this);
    set_resizable(false);
    // Without a given chooser, the plain file dialog below is used.
    if (!chooseFile_) chooseFile_ = DateiWaehlen;
    label_.set_xalign(0);
    auto* inhalt = get_content_area();
    inhalt->set_border_width(10);
    inhalt->set_spacing(8);
    inhalt->pack_start(label_, Gtk::PACK_SHRINK);
    inhalt->pack_start(flaeche_, Gtk::PACK_SHRINK);
    knoepfe_.set_halign(Gtk::ALIGN_END);
    knoepfe_.pack_start(BT_Abbrechen, Gtk::PACK_SHRINK);
    knoepfe_.pack_start(BT_importieren, Gtk::PACK_SHRINK);
    inhalt->pack_start(knoepfe_, Gtk::PACK_SHRINK);
    // The dialog closes only when the selection logic accepts the import. Before the vector is
    // cleared, each box is detached from the Fixed, so no widget is destroyed while it is still a
    // child there.
    BT_importieren.signal_clicked().connect([this] {
        if (!auswahl_.BT_importierenClick()) return;
        for (auto& box : checkBoxen) flaeche_.remove(*box);
        checkBoxen.clear();
        response(Gtk::RESPONSE_OK);
    });
    // Cancel always closes the dialog, after the selection logic has dropped its rooms and any
    // running read.
    BT_Abbrechen.signal_clicked().connect([this] {
        auswahl_.BT_AbbrechenClick();
        for (auto& box : checkBoxen) flaeche_.remove(*box);
        checkBoxen.clear();
        response(Gtk::RESPONSE_CANCEL);
    });
}

void TImportForm::ZeigeRaeume() {
    // Boxes from an earlier call are removed first, so ZeigeRaeume can run again for a new file.
    for (auto& box : checkBoxen) flaeche_.remove(*box);
    checkBoxen.clear();
    const int n = auswahl_.Raumanzahl();
    for (int k = 0; k < n; ++k) {
        auto box = std::make_unique<Gtk::CheckButton>(Anzeige(auswahl_.CheckBoxText(k)));
        auto platz = ImportAuswahl::CheckBoxPlatz(k);
        box->set_size_request(210, platz.height);
        // The callback keeps the box index k and a raw pointer to the box. The box itself is owned
        // by checkBoxen, and the callback writes its state back into the selection logic.
        box->signal_toggled().connect([this, k, b = box.get()] { auswahl_.SetHaken(k, b->get_active()); });
        // CheckBoxPlatz counts its tops from 25, so the 25 subtracted here puts the first box of
        // each column at y 0. Box 1 goes to (10, 0) and box 16 to (230, 0).
        flaeche_.put(*box, platz.left, platz.top - 25);
        checkBoxen.push_back(std::move(box));
    }
    // A second column widens the area to 450. The height is 25 per row with at most 15 rows: for
    // 20 rooms the area is 450 by 375.
    flaeche_.set_size_request(n > 15 ? 450 : 230, std::min(n, 15) * 25);
    show_all();
}

bool TImportForm::Ausfuehren() {
    auswahl_.FormShow();
    // The file chooser sits over the dialog's transient parent when there is one, otherwise over
    // the dialog itself.
    Gtk::Window& fenster = get_transient_for() ? *get_transient_for() : static_cast<Gtk::Window&>(*this);
    const std::optional<std::string> pfad = chooseFile_(fenster);
    if (!pfad) {
        // When no file was chosen, DateiGewaehlt(nullopt) clears the selection and the dialog is
        // never run.
        auswahl_.DateiGewaehlt(std::nullopt);
        return false;
    }
    // The file is read in steps while the dialog is shown, so that a large
    // or hostile file never freezes the window; "Abbrechen" stops it.
    label_.set_text(kLeseText);
    BT_importieren.set_sensitive(false);
    // gelesen is set only if the reader's callback runs before DateiLesen returns. While reading
    // still goes on, it stays empty, and the callback fills it in later during run().
    std::optional<bool> gelesen;
    auswahl_.DateiLesen(pfad, [this, &gelesen](bool zeigt) {
        gelesen = zeigt;
        // When there is nothing to show, the callback ends a running dialog with Cancel.
        if (!zeigt) {
            response(Gtk::RESPONSE_CANCEL);
            return;
        }
        label_.set_text(ImportAuswahl::kAuswahlText);
        BT_importieren.set_sensitive(true);
        ZeigeRaeume();
    });
    // The modal run is skipped only when reading has already finished with nothing to show.
    // Otherwise the dialog runs while reading continues or with the boxes already shown.
    if (!gelesen || *gelesen) {
        show_all();
        run();
    }
    hide();
    // If the window frame closed the dialog while the file was still being read, the reading is
    // stopped here.
    if (auswahl_.LiestNoch()) auswahl_.BT_AbbrechenClick();  // closed by its frame while reading
    // Label and button are reset, so a later Ausfuehren starts in the selection state.
    label_.set_text(ImportAuswahl::kAuswahlText);
    BT_importieren.set_sensitive(true);
    return auswahl_.Bestaetigt();
}

// ---- TRaumKonfiguration -----------------------------------------------------------

TRaumKonfiguration::TRaumKonfiguration(RaumEditor& editor, DialogPort& dialogs, Gtk::Window* parent,
                                       Importieren importieren)
    : Gtk::Dialog(RaumEditor::kCaption, true), editor_(editor), dialogs_(dialogs), importieren_(std::move(importieren)) {
    if (parent) set_transient_for(*parent);
    set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
    KeepInsideWorkArea(*this);
    set_default_size(800, 520);
    // The default import runs a TImportForm over the editor window and returns rooms only when the
    // import was confirmed.
    if (!importieren_) {
        importieren_ = [this](Gtk::Window& fenster) -> std::optional<std::vector<ImportRaum>> {
            ImportAuswahl auswahl(dialogs_);
            TImportForm form(auswahl, &fenster);
            if (!form.Ausfuehren()) return std::nullopt;
            return auswahl.Raeume();
        };
    }

    gridModell = Gtk::ListStore::create(spalten);
    PC_grid.set_model(gridModell);
    PC_grid.append_column("", spalten.nr);
    const std::pair<const char*, const Gtk::TreeModelColumn<Glib::ustring>*> editierbar[] = {
        {"IP", &spalten.ip}, {"MAC", &spalten.mac}, {"Name", &spalten.name}};
    // IP gets 110 pixels and MAC 180; the -1 for the name column makes it take the remaining
    // width.
    const int breiten[] = {110, 180, -1};
    for (int i = 0; i < 3; ++i) {
        auto* renderer = Gtk::manage(new Gtk::CellRendererText());
        renderer->property_editable() = true;
        auto* spalte = Gtk::manage(new Gtk::TreeViewColumn(editierbar[i].first, *renderer));
        spalte->add_attribute(renderer->property_text(), *editierbar[i].second);
        if (breiten[i] > 0) {
            spalte->set_sizing(Gtk::TREE_VIEW_COLUMN_FIXED);
            spalte->set_fixed_width(breiten[i]);
        } else {
            spalte->set_expand(true);
        }
        PC_grid.append_column(*spalte);
        // The columns are numbered 1 to 3 as SetZelle expects: 1 is IP, 2 is MAC, 3 is the name.
        const int nummer = i + 1;
        renderer->signal_edited().connect(
            [this, nummer](const Glib::ustring& pfad, const Glib::ustring& text) { ZelleBearbeitet(pfad, text, nummer); });
        // Every keystroke is kept at once: leaving a cell by a click elsewhere
        // ends its editing without an "edited" signal.
        renderer->signal_editing_started().connect(
            [this, nummer](Gtk::CellEditable* editable, const Glib::ustring& pfad) {
                auto* entry = dynamic_cast<Gtk::Entry*>(editable);
                if (!entry) return;
                // A list row's path string is its 0-based index, and the editor counts rows from
                // 1, so path "0" becomes row 1.
                const int zeile = std::atoi(pfad.c_str()) + 1;
                entry->signal_changed().connect([this, entry, zeile, nummer] {
                    // Keystrokes reach the editor only while the grid is entered; after a commit
                    // they are ignored.
                    if (imGrid_) editor_.SetZelle(zeile, nummer, entry->get_text());
                });
            });
    }
    // Column 0 holds the read-only row number and is kept narrow.
    if (auto* nr = PC_grid.get_column(0)) {
        nr->set_sizing(Gtk::TREE_VIEW_COLUMN_FIXED);
        nr->set_fixed_width(25);
    }
    PC_grid.set_grid_lines(Gtk::TREE_VIEW_GRID_LINES_BOTH);
    gridScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    gridScroll_.set_shadow_type(Gtk::SHADOW_IN);
    gridScroll_.add(PC_grid);
    gridScroll_.set_hexpand(true);
    gridScroll_.set_vexpand(true);

    hinweise_.set_editable(false);
    hinweise_.set_cursor_visible(false);
    hinweise_.set_can_focus(false);
    hinweise_.get_buffer()->set_text(ZeilenUmbruch(RaumEditor::kHinweise));
    hinweise_.set_left_margin(6);
    hinweise_.set_top_margin(4);
    hinweise_.set_wrap_mode(Gtk::WRAP_WORD);
    hinweise_.set_size_request(-1, 150);

    for (auto* label : {&raumnameLabel_, &lehrerLabel_, &gridLabel_}) label->set_xalign(0);
    // This default teacher address is shown until the first Anzeigen replaces it with the editor's
    // text.
    Ed_LehrerIP.set_text("0.0.0.0");

    layout_.set_row_spacing(6);
    layout_.set_column_spacing(10);
    layout_.set_border_width(10);
    // Columns 0 and 1 hold the room box, the edits, the grid and the new-row button in rows 0 to
    // 5. The button column 2 spans all six rows.
    layout_.attach(Raumbox, 0, 0, 2, 1);
    layout_.attach(raumnameLabel_, 0, 1);
    layout_.attach(ED_Raumname, 1, 1);
    layout_.attach(lehrerLabel_, 0, 2);
    layout_.attach(Ed_LehrerIP, 1, 2);
    layout_.attach(gridLabel_, 0, 3, 2, 1);
    layout_.attach(gridScroll_, 0, 4, 2, 1);
    BT_Zeile.set_halign(Gtk::ALIGN_START);
    layout_.attach(BT_Zeile, 0, 5);
    for (auto* knopf : {&BT_neu, &BT_Loesch, &BT_workstations, &BT_Speichern, &Beenden})
        knoepfe_.pack_start(*knopf, Gtk::PACK_SHRINK);
    hinweiseRahmen_.add(hinweise_);
    hinweiseRahmen_.set_margin_top(12);
    knoepfe_.pack_start(hinweiseRahmen_, Gtk::PACK_SHRINK);
    knoepfe_.set_size_request(230, -1);
    layout_.attach(knoepfe_, 2, 0, 1, 6);
    get_content_area()->pack_start(layout_, Gtk::PACK_EXPAND_WIDGET);

    Raumbox.signal_changed().connect([this] {
        // synchron_ keeps Anzeigen's own changes from feeding back into the editor. The row number
        // is negative while the box is empty, for example during remove_all.
        if (synchron_ || Raumbox.get_active_row_number() < 0) return;
        editor_.RaumboxChange(Raumbox.get_active_row_number());
        Anzeigen();
    });
    ED_Raumname.signal_changed().connect([this] {
        if (synchron_) return;
        editor_.ED_RaumnameChange(ED_Raumname.get_text());
        BT_Speichern.set_sensitive(editor_.Geaendert());
    });
    Ed_LehrerIP.signal_changed().connect([this] {
        if (synchron_) return;
        editor_.Ed_LehrerIPChange(Ed_LehrerIP.get_text());
        BT_Speichern.set_sensitive(editor_.Geaendert());
    });
    // The connection is kept so the destructor can cut it before focus is unset.
    fokus_ = signal_set_focus().connect([this](Gtk::Widget* neu) { FokusGeaendert(neu); });

    BT_neu.signal_clicked().connect([this] { Knopf([this] { editor_.BT_neuClick(); }); });
    BT_Loesch.signal_clicked().connect([this] { Knopf([this] { editor_.BT_LoeschClick(); }); });
    BT_Speichern.signal_clicked().connect([this] { Knopf([this] { editor_.BT_SpeichernClick(); }); });
    BT_workstations.signal_clicked().connect([this] {
        Knopf([this] {
            // The editor imports only when the import dialog returned rooms.
            if (auto raeume = importieren_(*this)) editor_.Importieren(*raeume);
        });
    });
    BT_Zeile.signal_clicked().connect([this] {
        Knopf([this] { editor_.BT_ZeileClick(); });
        auto kinder = gridModell->children();
        if (kinder.empty()) return;
        // The new row opens for typing its IP.
        PC_grid.set_cursor(gridModell->get_path(kinder[kinder.size() - 1]), *PC_grid.get_column(1), true);
    });
    Beenden.signal_clicked().connect([this] {
        // Beenden counts as the new focus, which lies outside the grid, so open grid edits are
        // committed before BeendenClick.
        if (imGrid_) FokusGeaendert(&Beenden);
        editor_.BeendenClick();
        // The response ends the modal run() in Ausfuehren.
        response(Gtk::RESPONSE_CLOSE);
    });
}

TRaumKonfiguration::~TRaumKonfiguration() {
    // The member widgets go before the window: it must not keep one of them
    // as its focus, and losing the focus now commits nothing.
    fokus_.disconnect();
    // The focus handler is disconnected first, so unsetting the focus does not reach
    // FokusGeaendert.
    unset_focus();
}

void TRaumKonfiguration::Knopf(const std::function<void()>& aktion) {
    // A click that did not take the focus from the grid commits it first.
    if (imGrid_) FokusGeaendert(nullptr);
    aktion();
    // After every button action the whole view is rebuilt from the editor.
    Anzeigen();
}

void TRaumKonfiguration::FokusGeaendert(Gtk::Widget* neu) {
    // Inside the grid means the tree view itself or any widget within it, such as the entry of a
    // cell being edited.
    const bool grid = neu && (neu == &PC_grid || neu->is_ancestor(PC_grid));
    // Only a change between outside and inside the grid counts. Focus moving within the grid, or
    // between two widgets outside it, does nothing.
    if (grid && !imGrid_) {
        imGrid_ = true;
        editor_.PC_gridEnter();
        BT_Speichern.set_sensitive(editor_.Geaendert());
    } else if (!grid && imGrid_) {
        imGrid_ = false;
        editor_.PC_gridExit();
        // The view is redrawn after the commit, because the commit can change the rows.
        Anzeigen();
    }
}

void TRaumKonfiguration::ZelleBearbeitet(const Glib::ustring& pfad, const Glib::ustring& text, int spalte) {
    // An edit that ends after the grid was committed belongs to rows that
    // are gone.
    if (!imGrid_) return;
    const int zeile = std::atoi(pfad.c_str()) + 1;
    editor_.SetZelle(zeile, spalte, text);
    // Anzeigen is not called here, so the model row gets the new text directly. get_iter fails for
    // a path that is no longer in the model.
    auto it = gridModell->get_iter(pfad);
    if (!it) return;
    if (spalte == 1) (*it)[spalten.ip] = text;
    if (spalte == 2) (*it)[spalten.mac] = text;
    if (spalte == 3) (*it)[spalten.name] = text;
}

void TRaumKonfiguration::Anzeigen() {
    // synchron_ stays set for the whole rebuild, so the change signals it fires are ignored.
    synchron_ = true;
    Raumbox.remove_all();
    for (const auto& eintrag : editor_.RaumboxEintraege()) Raumbox.append(eintrag);
    Raumbox.set_active(editor_.RaumboxIndex());
    // Text is set only when it differs, so an entry the teacher is typing in keeps its text and
    // cursor.
    if (ED_Raumname.get_text() != Anzeige(editor_.RaumnameText())) ED_Raumname.set_text(Anzeige(editor_.RaumnameText()));
    if (Ed_LehrerIP.get_text() != Anzeige(editor_.LehrerIPText())) Ed_LehrerIP.set_text(Anzeige(editor_.LehrerIPText()));
    // The grid is rebuilt from scratch, and its row numbers start at 1.
    gridModell->clear();
    int nr = 0;
    for (const auto& zeile : editor_.Grid()) {
        auto row = *gridModell->append();
        row[spalten.nr] = ++nr;
        row[spalten.ip] = Anzeige(zeile[0]);
        row[spalten.mac] = Anzeige(zeile[1]);
        row[spalten.name] = Anzeige(zeile[2]);
    }
    BT_Speichern.set_sensitive(editor_.Geaendert());
    synchron_ = false;
}

void TRaumKonfiguration::Zeigen() {
    editor_.FormShow();
    // Each showing starts outside the grid, whatever state an earlier run left.
    imGrid_ = false;
    Anzeigen();
    // The room name has the focus at first: the grid counts as entered
    // (changed) only when the teacher goes there.
    set_focus(ED_Raumname);
    show_all();
    // grab_focus after show_all moves the keyboard focus to the now visible room name entry.
    ED_Raumname.grab_focus();
}

void TRaumKonfiguration::Ausfuehren() {
    Zeigen();
    run();
    // After run() returns, the dialog is hidden; the caller then reads the result from the editor.
    hide();
}

// ---- GtkRaumForms ----------------------------------------------------------------

void GtkRaumForms::Bearbeiten(RaumEditor& editor) {
    // A new form is built for every call and destroyed when Bearbeiten returns.
    TRaumKonfiguration form(editor, dialogs_, parent_);
    form.Ausfuehren();
}

}  // namespace kora
