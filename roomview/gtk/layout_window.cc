// SPDX-License-Identifier: GPL-3.0-or-later
#include "roomview/gtk/layout_window.h"

#include "base/gtk/work_area.h"

#include <gdkmm/cursor.h>
#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>

#include <algorithm>
#include <cctype>

namespace kora {

namespace {

// Each call creates a fresh provider and adds it to this widget's own style context. The rule
// reaches only that widget, so the viewport, each tile and each label get their own call.
void Css(Gtk::Widget& w, const std::string& css) {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(css);
    w.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The editor's texts break lines with "\r"; the label needs "\n".
std::string Zeilen(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == '\r') c = '\n';
    return out;
}

// Digits only (the size fields).
void NurZiffern(Gtk::Entry& entry) {
    // Connected before the default handler. If any inserted character is not a digit, the emission
    // is stopped and nothing of the insertion is taken, so pasting "12a" inserts nothing.
    entry.signal_insert_text().connect(
        [&entry](const Glib::ustring& text, int*) {
            for (char c : text.raw())
                if (!std::isdigit(static_cast<unsigned char>(c))) {
                    entry.signal_insert_text().emission_stop();
                    return;
                }
        },
        false);
}

}  // namespace

TLayoutForm::TLayoutForm(LayoutEditor& editor, Gtk::Window* parent) : editor_(editor) {
    set_title(LayoutEditor::kCaption);
    set_name("TLayoutForm");
    set_modal(true);
    if (parent) set_transient_for(*parent);
    set_position(Gtk::WIN_POS_CENTER);
    KeepInsideWorkArea(*this);
    set_default_size(822, 596);
    // The window can be made smaller than its default, but never smaller than 500 × 275.
    set_size_request(500, 275);

    // Panel1: 10 from the left, top and bottom edges, the control column
    // of 136 pixels to its right.
    Panel1.set_name("Panel1");
    Css(Panel1, "* { background-color: #c0dcc0; }");
    // The tiles that do not fit the window are reached by scrolling.
    Scroller.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    Scroller.set_shadow_type(Gtk::SHADOW_NONE);
    Scroller.set_overlay_scrolling(false);  // bars always shown: the teacher sees there is more
    Scroller.add(Flaeche);
    // ScrolledWindow::add wraps Flaeche in a Viewport. The viewport gets its frame removed and its
    // own background, since Panel1's rule does not reach it.
    if (auto* viewport = dynamic_cast<Gtk::Viewport*>(Scroller.get_child())) {
        viewport->set_shadow_type(Gtk::SHADOW_NONE);
        Css(*viewport, "* { background-color: #c0dcc0; }");
    }
    Panel1.add(Scroller);
    Panel1.set_margin_left(10);
    Panel1.set_margin_top(10);
    Panel1.set_margin_bottom(10);
    // The editor hears of a new area size only when it differs from the size the editor holds, not
    // on every allocation.
    Panel1.signal_size_allocate().connect([this](Gtk::Allocation& a) {
        if (a.get_width() != editor_.FlaecheBreite() || a.get_height() != editor_.FlaecheHoehe())
            editor_.FlaecheGeaendert(a.get_width(), a.get_height());
    });
    hbox_.pack_start(Panel1, Gtk::PACK_EXPAND_WIDGET);

    rechts_.set_size_request(116, -1);
    rechts_.set_margin_left(10);
    rechts_.set_margin_right(10);
    rechts_.set_margin_top(10);
    StaticText1.set_use_markup(false);
    StaticText1.set_xalign(0);
    StaticText1.set_text("<RAUM>\n<Client anz>");
    ED_Breite.set_placeholder_text("Breite");
    Ed_Hoehe.set_placeholder_text("Höhe");
    ED_Breite.set_tooltip_text("Breite");
    Ed_Hoehe.set_tooltip_text("Höhe");
    // Both size fields take the entered size on Enter and on leaving the field. focus-out returns
    // false, so GTK's own handling still runs.
    for (Gtk::Entry* e : {&ED_Breite, &Ed_Hoehe}) {
        e->set_width_chars(4);
        e->set_max_width_chars(4);
        NurZiffern(*e);
        e->signal_activate().connect([this] { GroesseUebernehmen(); });
        e->signal_focus_out_event().connect([this](GdkEventFocus*) {
            GroesseUebernehmen();
            return false;
        });
    }
    LB_Breite.set_xalign(0);
    LB_Hoehe.set_xalign(0);
    CB_ausrichten.set_active(editor_.Ausrichten());
    CB_ausrichten.signal_toggled().connect([this] { editor_.CB_ausrichten(CB_ausrichten.get_active()); });
    CB_myPC.signal_toggled().connect([this] {
        // Anzeigen sets this check box itself; anzeigen_ keeps that from reaching the editor as a
        // click.
        if (anzeigen_) return;
        editor_.CB_myPCClick(CB_myPC.get_active());
        // The own-PC tile sits at index AnzahlKacheln() in Tiles, after the thumbnails. Only its
        // visibility changes here.
        const int k = editor_.AnzahlKacheln();
        if (k < static_cast<int>(Tiles.size()))
            Tiles[static_cast<std::size_t>(k)].panel->set_visible(editor_.EigenerPCKachel());
        TexteZeigen();
    });
    BT_Reset.signal_clicked().connect([this] {
        editor_.BT_ResetClick();
        // Reset can change sizes and positions, so all tiles are rebuilt and the fields refilled.
        Anzeigen();
    });
    BT_Speichern.signal_clicked().connect([this] { editor_.BT_SpeichernClick(); });
    BT_Loeschen.signal_clicked().connect([this] { editor_.BT_LoeschenClick(); });
    // Hiding also ends the nested loop of Ausfuehren.
    BT_Beenden.signal_clicked().connect([this] { hide(); });
    // The window frame closes the editor like "Beenden".
    signal_delete_event().connect([this](GdkEventAny*) {
        hide();
        // Returning true stops the default destroy, so the window is only hidden and can be opened
        // again.
        return true;
    });
    // Escape as well (what is saved is saved by "Speichern").
    signal_key_press_event().connect([this](GdkEventKey* ev) {
        // Other keys go on to the focused control.
        if (ev->keyval != GDK_KEY_Escape) return false;
        hide();
        return true;
    });

    rechts_.pack_start(StaticText1, Gtk::PACK_SHRINK);
    rechts_.pack_start(LB_Breite, Gtk::PACK_SHRINK);
    rechts_.pack_start(ED_Breite, Gtk::PACK_SHRINK);
    rechts_.pack_start(LB_Hoehe, Gtk::PACK_SHRINK);
    rechts_.pack_start(Ed_Hoehe, Gtk::PACK_SHRINK);
    rechts_.pack_start(CB_ausrichten, Gtk::PACK_SHRINK);
    rechts_.pack_start(CB_myPC, Gtk::PACK_SHRINK);
    rechts_.pack_start(BT_Reset, Gtk::PACK_SHRINK);
    rechts_.pack_start(BT_Speichern, Gtk::PACK_SHRINK);
    rechts_.pack_start(BT_Loeschen, Gtk::PACK_SHRINK);
    rechts_.pack_end(BT_Beenden, Gtk::PACK_SHRINK);
    rechts_.set_margin_bottom(10);
    hbox_.pack_start(rechts_, Gtk::PACK_SHRINK);
    add(hbox_);
    // Only the contents are shown here; Oeffnen shows the window itself.
    hbox_.show_all();
}

TLayoutForm::~TLayoutForm() {
    // Leaving a size field while the window goes changes nothing any more.
    anzeigen_ = true;
    // Tiles owns the tile widgets, so they are taken out of Flaeche before their owners free them.
    for (auto& k : Tiles) Flaeche.remove(*k.panel);
    Tiles.clear();
}

bool TLayoutForm::Oeffnen(const LayoutEditorEingabe& eingabe) {
    // If the editor refuses the input, the window stays hidden and false is returned.
    if (!editor_.FormShow(eingabe)) return false;
    Anzeigen();
    show();
    return true;
}

void TLayoutForm::Ausfuehren() {
    // Returns at once when the window is not shown, for example after a failed Oeffnen. Otherwise
    // a nested main loop runs until the window is hidden.
    if (!get_visible()) return;
    auto loop = Glib::MainLoop::create();
    auto verbindung = signal_hide().connect([loop] { loop->quit(); });
    loop->run();
    // Disconnected so that a later hide does not quit a loop that has already ended.
    verbindung.disconnect();
}

void TLayoutForm::Anzeigen() {
    // anzeigen_ stays true until the end, so the fields and check boxes set below do not call back
    // into the editor.
    anzeigen_ = true;
    BuildTiles();
    // The window holds the drawing area of the editor's size, whatever
    // width the theme gives the control column.
    int minimal = 0, natuerlich = 0;
    rechts_.get_preferred_width(minimal, natuerlich);
    // If the column's natural width is at most kLayoutRandRechts - 10, this equals
    // editor_.FensterBreite(). A wider column widens the window by the difference.
    int breite = editor_.FensterBreite() - kLayoutRandRechts + 10 + std::max(natuerlich, kLayoutRandRechts - 10);
    // Never larger than the work area of its monitor: the drawing area
    // scrolls, the control column stays on the screen.
    int x = 0, y = 0;
    // The monitor is found from the parent's position, or from (0, 0) without a parent. A work
    // area of width 0 leaves the size unclamped.
    if (auto* eltern = get_transient_for()) eltern->get_position(x, y);
    const Gdk::Rectangle area = WorkAreaAt(x, y);
    int hoehe = editor_.FensterHoehe();
    if (area.get_width() > 0) {
        breite = std::min(breite, area.get_width());
        hoehe = std::min(hoehe, area.get_height());
    }
    resize(breite, hoehe);
    CB_myPC.set_sensitive(editor_.MyPCAktiv());
    CB_myPC.set_active(editor_.EigenerPCKachel());
    CB_ausrichten.set_active(editor_.Ausrichten());
    ED_Breite.set_text(std::to_string(editor_.ThumbBreite()));
    Ed_Hoehe.set_text(std::to_string(editor_.ThumbHoehe()));
    TexteZeigen();
    anzeigen_ = false;
}

void TLayoutForm::TexteZeigen() { StaticText1.set_text(Zeilen(editor_.StaticText())); }

void TLayoutForm::BuildTiles() {
    // Every call discards all tile widgets and builds them anew from the editor's list.
    for (auto& k : Tiles) Flaeche.remove(*k.panel);
    Tiles.clear();
    const auto& kacheln = editor_.Tiles();
    for (std::size_t i = 0; i < kacheln.size(); ++i) {
        const int k = static_cast<int>(i);
        Tile t;
        t.panel = std::make_unique<Gtk::EventBox>();
        t.panel->set_name("Tile");
        Css(*t.panel, "* { background-color: #a6caf0; }");
        t.box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
        t.text = std::make_unique<Gtk::Label>();
        t.text->set_use_markup(false);
        t.text->set_text("  " + Klartext(kacheln[i].name));
        t.text->set_xalign(0);
        t.text->set_ellipsize(Pango::ELLIPSIZE_END);
        t.text->set_size_request(-1, 20);
        Css(*t.text, "* { background-color: #ffffff; color: #000000; }");
        t.box->pack_end(*t.text, Gtk::PACK_SHRINK);
        t.panel->add(*t.box);
        t.panel->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);
        // Each handler captures its index k. That index matches the editor's tile index, because
        // Tiles is rebuilt in the editor's order.
        t.panel->signal_button_press_event().connect([this, k](GdkEventButton* ev) { return TilePress(k, ev); });
        t.panel->signal_motion_notify_event().connect(
            [this, k](GdkEventMotion* ev) { return TileMotion(k, ev); });
        t.panel->signal_button_release_event().connect(
            [this, k](GdkEventButton* ev) { return TileRelease(k, ev); });
        t.box->show_all();
        Flaeche.put(*t.panel, kacheln[i].left, kacheln[i].top);
        Tiles.push_back(std::move(t));
        // put only sets the start position; Platziere adds size, visibility and the area size.
        Platziere(k);
    }
}

void TLayoutForm::Platziere(int k) {
    const auto& kacheln = editor_.Tiles();
    // k must index both lists; otherwise nothing is placed.
    if (k < 0 || k >= static_cast<int>(kacheln.size()) || k >= static_cast<int>(Tiles.size())) return;
    const LayoutTile& kachel = kacheln[static_cast<std::size_t>(k)];
    Gtk::EventBox& panel = *Tiles[static_cast<std::size_t>(k)].panel;
    panel.set_size_request(editor_.ThumbBreite(), editor_.ThumbHoehe());
    Flaeche.move(panel, kachel.left, kachel.top);
    panel.set_visible(kachel.sichtbar);
    // The area is re-measured over all tiles on every placement, including each drag step.
    InhaltBemessen();
}

void TLayoutForm::InhaltBemessen() {
    // As large as the tiles reach (with the margin of the grid): the
    // scroller shows the rest of the area beside them.
    int b = 0, h = 0;
    for (const auto& k : editor_.Tiles()) {
        if (!k.sichtbar) continue;
        // Example: a visible tile at left 600 with thumbnails 200 wide needs a width of 810.
        b = std::max(b, k.left + editor_.ThumbBreite() + 10);
        h = std::max(h, k.top + editor_.ThumbHoehe() + 10);
    }
    Flaeche.set_size_request(b, h);
}

Punkt TLayoutForm::ImKachel(int k, double xRoot, double yRoot) {
    // From the screen position: a tile moved a moment ago may not have been
    // moved on the screen yet, and the editor takes the mouse position
    // inside the tile where it placed it.
    int ox = 0, oy = 0;
    // The drawing area's own origin, which moves when it is scrolled.
    if (auto fenster = Flaeche.get_window()) fenster->get_origin(ox, oy);
    const auto& kacheln = editor_.Tiles();
    // Example: pointer at screen x 700, area origin 100 and tile left 300 give x 300 inside the
    // tile.
    Punkt p{static_cast<int>(xRoot) - ox, static_cast<int>(yRoot) - oy};
    if (k >= 0 && k < static_cast<int>(kacheln.size())) {
        p.x -= kacheln[static_cast<std::size_t>(k)].left;
        p.y -= kacheln[static_cast<std::size_t>(k)].top;
    }
    return p;
}

bool TLayoutForm::TilePress(int k, GdkEventButton* ev) {
    // Double and triple clicks arrive as extra press events and are ignored, so one click starts
    // one press.
    if (ev->type != GDK_BUTTON_PRESS) return false;
    const Punkt p = ImKachel(k, ev->x_root, ev->y_root);
    // The last argument tells the editor whether the left button was pressed.
    editor_.MausDown(k, p.x, p.y, ev->button == 1);
    if (editor_.Ziehen() && k < static_cast<int>(Tiles.size())) {
        if (auto fenster = Tiles[static_cast<std::size_t>(k)].panel->get_window())
            fenster->set_cursor(Gdk::Cursor::create(get_display(), Gdk::FLEUR));
    }
    return true;
}

bool TLayoutForm::TileMotion(int k, GdkEventMotion* ev) {
    // Motion without a drag goes unhandled.
    if (!editor_.Ziehen()) return false;
    const Punkt p = ImKachel(k, ev->x_root, ev->y_root);
    editor_.MausMove(k, p.x, p.y);
    Platziere(k);
    return true;
}

bool TLayoutForm::TileRelease(int k, GdkEventButton* ev) {
    // Releases of other buttons are passed on unless a drag is running.
    if (ev->button != 1 && !editor_.Ziehen()) return false;
    if (k < static_cast<int>(Tiles.size()))
        if (auto fenster = Tiles[static_cast<std::size_t>(k)].panel->get_window()) fenster->set_cursor();
    editor_.MausUp(k);
    Platziere(k);
    return true;
}

void TLayoutForm::GroesseUebernehmen() {
    if (anzeigen_) return;
    // The editor takes the texts, and the fields are then refilled from its values under the
    // anzeigen_ guard.
    editor_.GroesseUebernehmen(ED_Breite.get_text(), Ed_Hoehe.get_text());
    anzeigen_ = true;
    ED_Breite.set_text(std::to_string(editor_.ThumbBreite()));
    Ed_Hoehe.set_text(std::to_string(editor_.ThumbHoehe()));
    anzeigen_ = false;
    // The size affects every tile, so each is re-placed and the area re-measured.
    for (int k = 0; k < static_cast<int>(Tiles.size()); ++k) Platziere(k);
}

}  // namespace kora
