// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's keyboard and screen-reader side: the shortcuts (the
// window's own and those the actions registered), the shortcuts window
// (Ctrl+?), the mnemonics of the menus, the accessible names of the
// picture buttons and the states they and the tiles announce.
#include <atkmm/object.h>
#include <gdkmm/screen.h>
#include <gtkmm/accelgroup.h>
#include <gtkmm/accellabel.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/editable.h>
#include <gtkmm/shortcutsgroup.h>
#include <gtkmm/shortcutssection.h>
#include <gtkmm/shortcutsshortcut.h>
#include <gtkmm/shortcutswindow.h>

#include <functional>
#include <map>

#include "app/console.h"
#include "app/gtk/main_window.h"
#include "roomview/mnemonics.h"

namespace kora {

namespace {

// A key as the toolkit parses it; shifted signs ("?") match with or
// without the Shift they need on the keyboard.
struct Key {
    guint keyval = 0;
    Gdk::ModifierType mods{};
};

Key Parse(const std::string& accel) {
    Key k;
    Gtk::AccelGroup::parse(accel, k.keyval, k.mods);
    return k;
}

bool Matches(const Key& k, GdkEventKey* ev) {
    const guint mods = ev->state & gtk_accelerator_get_default_mod_mask();
    const guint keyval = gdk_keyval_to_lower(ev->keyval);
    if (keyval != gdk_keyval_to_lower(k.keyval)) return false;
    const auto want = static_cast<guint>(k.mods);
    if (mods == want) return true;
    // Ctrl+? is typed as Ctrl+Shift+/ on most keyboards.
    const bool letter = gdk_keyval_to_lower(keyval) != gdk_keyval_to_upper(keyval);
    return !letter && (mods & ~static_cast<guint>(GDK_SHIFT_MASK)) == want;
}

// The state a switch's shown button announces (which side of the pair is
// shown says what holds now).
const char* SwitchStateText(ButtonId id) {
    switch (id) {
        case ButtonId::BT_I_green: return "Internet ist frei";
        case ButtonId::BT_I_red: return "Internet ist gesperrt";
        case ButtonId::BT_IR_green: return "Intranet ist frei";
        case ButtonId::BT_IR_red: return "Intranet ist gesperrt";
        case ButtonId::BT_U_aktiv: return "URL-Filter ist an";
        case ButtonId::BT_U_frei: return "URL-Filter ist aus";
        case ButtonId::BT_L_green: return "Bildschirme sind frei";
        case ButtonId::BT_L_red: return "Bildschirme sind gesperrt";
        case ButtonId::BT_D_Green: return "Drucker sind frei";
        case ButtonId::BT_D_red: return "Drucker sind gesperrt";
        case ButtonId::bt_wlan_red: return "WLAN ist gesperrt";
        case ButtonId::bt_wlan_green: return "WLAN ist frei";
        default: return "";
    }
}

// Whether a menu entry can be chosen now: it and the entries it hangs
// under are shown and enabled.
bool Reachable(Gtk::Widget* w) {
    while (w) {
        if (!w->get_visible() || !w->get_sensitive()) return false;
        Gtk::Widget* parent = w->get_parent();
        if (auto* menu = dynamic_cast<Gtk::Menu*>(parent))
            w = menu->get_attach_widget();
        else
            w = nullptr;
    }
    return true;
}

}  // namespace

std::string AccessibleText(const std::string& hint) {
    std::string s = hint;
    for (char& c : s)
        if (c == '\n') c = ' ';
    return s;
}

std::vector<ShortcutEntry> THauptfenster::ShortcutList() const {
    std::vector<ShortcutEntry> list = {
        {"Auswahl", "<Control>a", "Alle PCs auswählen"},
        {"Auswahl", "<Control><Shift>a", "Keinen PC auswählen"},
        {"Kacheln", "Left Right Up Down", "Zwischen den Kacheln wechseln"},
        {"Kacheln", "space", "Haken der Kachel setzen oder entfernen"},
        {"Kacheln", "Menu", "PC-Menü der Kachel öffnen"},
        {"Kacheln", "<Shift>F10", "PC-Menü der Kachel öffnen"},
        {"Allgemein", "F5", "Anmeldungen und Bilder sofort abfragen"},
        {"Allgemein", "F10", "Menüleiste öffnen"},
        {"Allgemein", "F1", "Anleitung für Lehrkräfte"},
        {"Allgemein", "<Control>question", "Diese Übersicht der Tastenkürzel"},
        {"Allgemein", "<Control>q", "Programm beenden"},
        {"Fenster und Dialoge", "Tab", "Zum nächsten Bedienelement"},
        {"Fenster und Dialoge", "Return", "Bestätigen (Standard-Schaltfläche)"},
        {"Fenster und Dialoge", "Escape", "Abbrechen und schließen"},
    };
    if (const ActionRegistry* r = console_.registry()) {
        std::vector<std::string> seen;
        auto add = [&](const KeyShortcut& k) {
            for (const auto& s : seen)
                if (s == k.accel) return;  // a switch pair: one line
            seen.push_back(k.accel);
            list.push_back({"Aktionen", k.accel, k.title});
        };
        for (const auto& [id, k] : r->ButtonShortcuts()) add(k);
        for (const auto& [id, k] : r->MenuShortcuts()) add(k);
    }
    return list;
}

void THauptfenster::SetupKeys() {
    // Shortcuts come before the focused control (Ctrl+A on a tile is
    // "all PCs", not the button's), except in a text field.
    signal_key_press_event().connect([this](GdkEventKey* ev) { return OnShortcutKey(ev); }, false);

    // Mnemonics: Alt+letter opens a menu of the bar, the letter picks an
    // entry of an open menu. The PC menu's entries are PC names: none.
    auto mnemonics = [](Gtk::MenuShell& shell) {
        std::vector<Gtk::MenuItem*> items;
        std::vector<std::string> captions;
        for (Gtk::Widget* w : shell.get_children())
            if (auto* item = dynamic_cast<Gtk::MenuItem*>(w); item && !item->get_label().empty()) {
                items.push_back(item);
                captions.push_back(item->get_label());
            }
        const auto marked = WithMnemonics(captions);
        for (std::size_t i = 0; i < items.size(); ++i) {
            items[i]->set_use_underline(true);
            items[i]->set_label(marked[i]);
        }
    };
    mnemonics(MenuBar);
    for (Gtk::Widget* w : MenuBar.get_children())
        if (auto* top = dynamic_cast<Gtk::MenuItem*>(w); top && top->get_submenu() && top->get_submenu() != pcMenu_) {
            mnemonics(*top->get_submenu());
            for (Gtk::Widget* c : top->get_submenu()->get_children())
                if (auto* item = dynamic_cast<Gtk::MenuItem*>(c); item && item->get_submenu())
                    mnemonics(*item->get_submenu());
        }
    // The quit entry shows its key.
    if (auto* label = dynamic_cast<Gtk::AccelLabel*>(Item(MenuId::IT_Beenden).get_child()))
        label->set_accel(GDK_KEY_q, Gdk::CONTROL_MASK);

    // The focus is seen clearly wherever it is (the theme's dotted line is
    // faint on the tool bar's blue); drawn only once keys are used.
    static const Glib::RefPtr<Gtk::CssProvider> focus = [] {
        auto p = Gtk::CssProvider::create();
        p->load_from_data(
            "button.toolbtn:focus, button.panel2btn:focus, button.thumbcheck:focus"
            " { outline: 2px solid #1a5fb4; outline-offset: -3px; }");
        Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), p,
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
        return p;
    }();

    // The grid of tiles: one labelled group.
    Grid.get_accessible()->set_name("PC-Kacheln");
    Grid.get_accessible()->set_description(
        "Pfeiltasten wechseln die Kachel, die Leertaste setzt den Haken, die Menütaste öffnet das PC-Menü");
    CLB_PC.get_accessible()->set_name("PC-Liste");
    MenuBar.get_accessible()->set_name("Menüleiste");
    Panel1.get_accessible()->set_name("Werkzeugleiste");
    Panel2.get_accessible()->set_name("Auswahl");
    BT_alle.get_accessible()->set_description("Alle PCs auswählen (Strg+A)");
    BT_Keine.get_accessible()->set_description("Keinen PC auswählen (Strg+Umschalt+A)");
}

void THauptfenster::ShowShortcutLabels() {
    const ActionRegistry* r = console_.registry();
    if (!r) return;
    for (const auto& [id, k] : r->MenuShortcuts()) {
        const Key key = Parse(k.accel);
        if (auto* label = dynamic_cast<Gtk::AccelLabel*>(Item(id).get_child())) label->set_accel(key.keyval, key.mods);
    }
    for (const auto& [id, k] : r->ButtonShortcuts()) {
        const Key key = Parse(k.accel);
        Button(id).set_tooltip_text(std::string(ButtonHint(id)) + " (" +
                                    Gtk::AccelGroup::get_label(key.keyval, key.mods).raw() + ")");
    }
}

bool THauptfenster::OnShortcutKey(GdkEventKey* ev) {
    // A text field keeps its keys (Ctrl+A selects its text).
    if (dynamic_cast<Gtk::Editable*>(get_focus()) && gtk_window_propagate_key_event(gobj(), ev)) return true;
    auto is = [ev](const char* accel) { return Matches(Parse(accel), ev); };
    if (is("<Control>a")) {
        BT_alleClick();
        return true;
    }
    if (is("<Control><Shift>a")) {
        BT_KeineClick();
        return true;
    }
    if (is("F5")) {
        RefreshNow();
        return true;
    }
    if (is("<Control>question")) {
        ShowShortcuts();
        return true;
    }
    if (is("<Control>q")) {
        if (Reachable(&Item(MenuId::IT_Beenden))) Item(MenuId::IT_Beenden).activate();
        return true;
    }
    const ActionRegistry* r = console_.registry();
    if (!r) return false;
    // What a shortcut does is what the click does; a control hidden or
    // disabled now takes no key (a switch pair: the button shown).
    bool known = false;
    for (const auto& [id, k] : r->ButtonShortcuts()) {
        if (!Matches(Parse(k.accel), ev)) continue;
        known = true;
        ToolBtn& b = Button(id);
        if (b.get_visible() && b.is_sensitive()) {
            b.clicked();
            return true;
        }
    }
    for (const auto& [id, k] : r->MenuShortcuts()) {
        if (!Matches(Parse(k.accel), ev)) continue;
        known = true;
        if (Reachable(&Item(id))) {
            Item(id).activate();
            return true;
        }
    }
    if (known) error_bell();
    return known;
}

void THauptfenster::RefreshNow() {
    // The logins at once, and the next PC's user and thumbnail.
    if (Poller* p = console_.poller()) {
        p->Timer_LoginsAbfragenTimer();
        p->Timer_GetinfoAbfragenTimer();
    }
}

void THauptfenster::ShowShortcuts() {
    if (!shortcuts_) {
        shortcuts_ = std::make_unique<Gtk::ShortcutsWindow>();
        shortcuts_->set_transient_for(*this);
        shortcuts_->set_modal(true);
        shortcuts_->set_title("Tastenkürzel");
        auto* section = Gtk::manage(new Gtk::ShortcutsSection());
        section->property_section_name() = "main";
        section->property_title() = "Tastenkürzel";
        section->property_max_height() = 16;
        std::map<std::string, Gtk::ShortcutsGroup*> groups;
        std::vector<std::string> order;
        for (const ShortcutEntry& e : ShortcutList()) {
            Gtk::ShortcutsGroup*& g = groups[e.group];
            if (!g) {
                g = Gtk::manage(new Gtk::ShortcutsGroup());
                g->property_title() = e.group;
                order.push_back(e.group);
            }
            auto* s = Gtk::manage(new Gtk::ShortcutsShortcut());
            s->property_accelerator() = e.accel;
            s->property_title() = e.title;
            g->add(*s);
        }
        for (const auto& name : order) section->add(*groups[name]);
        shortcuts_->add(*section);
        section->show_all();
        shortcuts_->property_section_name() = "main";
        // The window's own search button is a picture only.
        std::function<void(GtkWidget*)> name = [&name](GtkWidget* widget) {
            if (GTK_IS_TOGGLE_BUTTON(widget)) {
                AtkObject* a = gtk_widget_get_accessible(widget);
                const char* n = atk_object_get_name(a);
                if (!n || !*n) atk_object_set_name(a, "Suchen");
            }
            if (GTK_IS_CONTAINER(widget))
                gtk_container_forall(
                    GTK_CONTAINER(widget),
                    [](GtkWidget* c, gpointer f) { (*static_cast<std::function<void(GtkWidget*)>*>(f))(c); }, &name);
        };
        name(GTK_WIDGET(shortcuts_->gobj()));
        if (GtkWidget* bar = gtk_window_get_titlebar(GTK_WINDOW(shortcuts_->gobj()))) name(bar);
    }
    shortcuts_->present();
}

void THauptfenster::DescribeSwitch(ButtonId id) {
    ToolBtn& b = Button(id);
    std::string state = SwitchStateText(id);
    if (!b.get_sensitive() && !state.empty()) state += "; wartet auf Antwort";
    b.get_accessible()->set_description(state);
}

}  // namespace kora
