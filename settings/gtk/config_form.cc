// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/gtk/config_form.h"

#include "base/gtk/work_area.h"

#include <gtkmm/buttonbox.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/frame.h>
#include <gtkmm/grid.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>

namespace kora {

namespace {

// Designer size of the dialog.
constexpr int kBreite = 616;
constexpr int kHoehe = 537;

// Anzeigen calls this on every refresh with the field's rot flag, so the style class follows the
// state both ways; the provider loaded in the constructor paints entries carrying it red.
void Rot(Gtk::Entry& entry, bool rot) {
    auto ctx = entry.get_style_context();
    if (rot)
        ctx->add_class("pfadfehlt");
    else
        ctx->remove_class("pfadfehlt");
}

}  // namespace

TKonfigForm::TKonfigForm(KonfigDialog& dialog, Gtk::Window* parent)
    : Gtk::Dialog(KonfigDialog::kCaption, true), dialog_(dialog) {
    set_name("KonfigForm");
    if (parent) set_transient_for(*parent);
    set_default_size(kBreite, kHoehe);
    // The provider is added for the whole default screen at application priority, so the rule
    // reaches every entry with the class "pfadfehlt", not only this dialog's.
    auto css = Gtk::CssProvider::create();
    css->load_from_data("entry.pfadfehlt { color: #cc0000; }");
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    // Pages are appended in the order of kKonfigSeiten, so grids[p] is the page of KonfigSeite
    // value p; the field loop and SeiteAktiv below both rely on that index.
    std::vector<Gtk::Grid*> grids;
    for (std::size_t p = 0; p < kKonfigSeiten.size(); ++p) {
        // No horizontal scrolling keeps the page at the dialog's width; a long page scrolls
        // vertically.
        auto* scroll = Gtk::manage(new Gtk::ScrolledWindow());
        scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        auto* grid = Gtk::manage(new Gtk::Grid());
        grid->set_row_spacing(4);
        grid->set_column_spacing(8);
        grid->set_border_width(10);
        scroll->add(*grid);
        PageControl1.append_page(*scroll, kKonfigSeiten[p]);
        grids.push_back(grid);
        seiten_.push_back(grid);
    }
    // TabSheetShow: the keyboard focus goes to "Schließen".
    seitenwechsel_ = PageControl1.signal_switch_page().connect([this](Gtk::Widget*, guint) { BT_Schliessen.grab_focus(); });
    // One row counter per page: each visible field takes the next row of its own page, in the
    // order of KonfigFelder().
    std::vector<int> zeile(grids.size(), 0);

    for (const KonfigFeld& f : KonfigFelder()) {
        // A hidden field gets no widget, so Entry, Check and Radio return nullptr for it and
        // Anzeigen skips it as well.
        if (!f.sichtbar) continue;
        const auto p = static_cast<std::size_t>(f.seite);
        Gtk::Grid& grid = *grids[p];
        const int r = zeile[p]++;
        const std::string name = f.name;
        switch (f.art) {
            case FeldArt::Ueberschrift: {
                auto* l = Gtk::manage(new Gtk::Label(f.label));
                l->set_xalign(0);
                // Captions after the first row get 6 px of space above them to set off a group.
                l->set_margin_top(r == 0 ? 0 : 6);
                grid.attach(*l, 0, r, 2, 1);
                rows_[name] = {l};
                break;
            }
            case FeldArt::Schalter: {
                auto* c = Gtk::manage(new Gtk::CheckButton(f.label));
                c->set_name(name);
                grid.attach(*c, 0, r, 2, 1);
                checks_[name] = c;
                rows_[name] = {c};
                // set_active in Anzeigen also emits toggled; the anzeigen_ guard keeps that from
                // being fed back into the logic and recursing into Anzeigen. After a real toggle
                // every control is shown again, since the rules may change other fields.
                c->signal_toggled().connect([this, name, c] {
                    if (anzeigen_) return;
                    dialog_.SetChecked(name, c->get_active());
                    Anzeigen();
                });
                break;
            }
            case FeldArt::Zahl:
            case FeldArt::Text: {
                auto* l = Gtk::manage(new Gtk::Label(f.label));
                l->set_xalign(0);
                auto* e = Gtk::manage(new Gtk::Entry());
                e->set_name(name);
                e->set_width_chars(f.art == FeldArt::Zahl ? 8 : 20);
                e->set_hexpand(f.art == FeldArt::Text);
                e->set_halign(f.art == FeldArt::Zahl ? Gtk::ALIGN_START : Gtk::ALIGN_FILL);
                grid.attach(*l, 0, r, 1, 1);
                grid.attach(*e, 1, r, 1, 1);
                entries_[name] = e;
                rows_[name] = {l, e};
                // Unlike a check box, a typed character does not refresh the other controls; their
                // state, including the red mark, is shown again on the next toggle or save.
                e->signal_changed().connect([this, name, e] {
                    if (anzeigen_) return;
                    dialog_.SetText(name, e->get_text());
                });
                break;
            }
            case FeldArt::Auswahl: {
                auto* frame = Gtk::manage(new Gtk::Frame(f.label));
                auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
                box->set_border_width(4);
                frame->add(*box);
                Gtk::RadioButton::Group group;
                // Exactly two buttons: index 0 "vncviewer", index 1 "remmina", named with the
                // suffixes _0 and _1.
                for (int i = 0; i < 2; ++i) {
                    auto* rb = Gtk::manage(new Gtk::RadioButton(group, i == 0 ? "vncviewer" : "remmina"));
                    rb->set_name(name + (i == 0 ? "_0" : "_1"));
                    box->pack_start(*rb, false, false);
                    radios_[name].push_back(rb);
                    rb->signal_toggled().connect([this, name, rb, i] {
                        // A switch toggles both buttons of the group; only the one becoming active
                        // reports its index, so one choice calls SetAuswahl once.
                        if (anzeigen_ || !rb->get_active()) return;
                        dialog_.SetAuswahl(name, i);
                    });
                }
                grid.attach(*frame, 0, r, 2, 1);
                rows_[name] = {frame};
                break;
            }
        }
    }

    auto* knoepfe = Gtk::manage(new Gtk::ButtonBox(Gtk::ORIENTATION_HORIZONTAL));
    knoepfe->set_layout(Gtk::BUTTONBOX_END);
    knoepfe->set_spacing(8);
    knoepfe->set_border_width(6);
    knoepfe->pack_start(BT_Speichern);
    knoepfe->pack_start(BT_Schliessen);
    BT_Speichern.set_name("BT_Speichern");
    BT_Schliessen.set_name("BT_Schliessen");
    // The result of the save is not used; Anzeigen shows whatever state the logic holds
    // afterwards, whether the save was refused or not, and the dialog stays open.
    BT_Speichern.signal_clicked().connect([this] {
        dialog_.BT_SpeichernClick();
        Anzeigen();
    });
    // The response ends run() in Ausfuehren.
    BT_Schliessen.signal_clicked().connect([this] { response(Gtk::RESPONSE_CLOSE); });

    PageControl1.set_vexpand(true);
    get_content_area()->pack_start(PageControl1, true, true);
    get_content_area()->pack_start(*knoepfe, false, false);
    // Pages a teacher may not change are shown, but cannot be used.
    for (std::size_t p = 0; p < grids.size(); ++p)
        grids[p]->set_sensitive(dialog_.SeiteAktiv(static_cast<KonfigSeite>(p)));
    // First fill of every control from the logic.
    Anzeigen();
}

// PageControl1 is declared before the buttons, so it is destroyed after them; cutting the
// page-switch handler here keeps it from reaching BT_Schliessen once that is gone.
TKonfigForm::~TKonfigForm() { seitenwechsel_.disconnect(); }

void TKonfigForm::Anzeigen() {
    // While this is set, the signal handlers ignore the changes made by filling the controls.
    anzeigen_ = true;
    for (const KonfigFeld& f : KonfigFelder()) {
        if (!f.sichtbar) continue;
        const std::string name = f.name;
        if (f.art == FeldArt::Ueberschrift) continue;
        const FeldZustand& z = dialog_.Feld(name);
        for (Gtk::Widget* w : rows_[name]) {
            // no_show_all keeps a hidden row hidden when Ausfuehren calls show_all.
            w->set_visible(z.visible);
            w->set_no_show_all(!z.visible);
        }
        if (auto it = entries_.find(name); it != entries_.end()) {
            // The text is replaced only when it differs, so an entry that already matches keeps
            // its cursor and emits no changed signal.
            if (it->second->get_text() != z.text) it->second->set_text(z.text);
            it->second->set_sensitive(z.enabled);
            Rot(*it->second, z.rot);
        }
        if (auto it = checks_.find(name); it != checks_.end()) {
            it->second->set_active(z.an);
            it->second->set_sensitive(z.enabled);
        }
        if (auto it = radios_.find(name); it != radios_.end()) {
            // Out-of-range values select the nearest button: 5 shows remmina, -1 vncviewer.
            const auto index = static_cast<std::size_t>(std::clamp(z.auswahl, 0, 1));
            if (index < it->second.size()) it->second[index]->set_active(true);
            for (auto* rb : it->second) rb->set_sensitive(z.enabled);
        }
    }
    anzeigen_ = false;
}

Gtk::Entry* TKonfigForm::Entry(const std::string& name) {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : it->second;
}

Gtk::CheckButton* TKonfigForm::Check(const std::string& name) {
    auto it = checks_.find(name);
    return it == checks_.end() ? nullptr : it->second;
}

Gtk::RadioButton* TKonfigForm::Radio(const std::string& name, int index) {
    auto it = radios_.find(name);
    if (it == radios_.end() || index < 0 || static_cast<std::size_t>(index) >= it->second.size()) return nullptr;
    return it->second[static_cast<std::size_t>(index)];
}

void TKonfigForm::Ausfuehren() {
    show_all();
    BT_Schliessen.grab_focus();
    // run() blocks until a response or the window is closed; the form is a local of Zeigen and
    // goes when that returns.
    run();
    hide();
}

void GtkKonfigForm::Zeigen(KonfigDialog& dialog) {
    TKonfigForm form(dialog, parent_);
    // Position and size of the parent are read only once it is realized; otherwise the dialog is
    // centred.
    if (parent_ && parent_->get_realized()) {
        int x = 0, y = 0, w = 0, h = 0;
        parent_->get_position(x, y);
        parent_->get_size(w, h);
        // xpos 1 or more lines up the left edges, else the right edges: a parent at x = 100 with
        // width 800 gives 100 + 800 - 616 = 284.
        const int left = dialog.InForce().xpos >= 1 ? x : x + w - kBreite;
        // A parent narrower than the dialog gives a negative left edge (x = 0, w = 400 gives
        // -216), which is held at 0.
        MoveInsideWorkArea(form, std::max(0, left), y);
    } else {
        form.set_position(Gtk::WIN_POS_CENTER);
        KeepInsideWorkArea(form);
    }
    form.Ausfuehren();
}

}  // namespace kora
