// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gtk/main_window.h"

#include <gdkmm/pixbuf.h>
#include <glibmm/fileutils.h>
#include <giomm/appinfo.h>
#include <glibmm/convert.h>
#include <glibmm/miscutils.h>
#include <gtkmm/cellrenderertext.h>
#include <gtkmm/cellrenderertoggle.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/separatormenuitem.h>
#include <atkmm/object.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "app/console.h"
#include "app/glyphs.h"
#include "app/guide.h"
#include "app/gtk/glyph_store.h"
#include "app/gtk/gtk_dialogs.h"

namespace kora {

namespace {

// Designer size of the tool-bar buttons and their glyphs.
constexpr int kDesignerButton = 84;
// The glyph size used at construction and by GlyphenVorbereiten, so the prepared pictures match
// what the buttons first ask for.
constexpr int kDesignerGlyph = 72;

// Each call creates its own provider on that widget's style context; rgb must be a CSS colour
// string.
void SetBackground(Gtk::Widget& w, const char* rgb) {
    auto css = Gtk::CssProvider::create();
    css->load_from_data(std::string("* { background-color: ") + rgb + "; }");
    w.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// A colour number of the configuration: red in the lowest byte, then green,
// then blue. Numbers with a high byte (the toolkit's default colour
// 536870912 and the named system colours) leave the theme's colour.
std::optional<std::string> FarbeAusNummer(int nummer) {
    // Converting to unsigned lets negative configuration numbers fail the high-byte test as well.
    const auto n = static_cast<std::uint32_t>(nummer);
    if ((n & 0xFF000000u) != 0) return std::nullopt;
    char rgb[8];
    // Red comes from the lowest byte: 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF, so
    // "#0080ff".
    std::snprintf(rgb, sizeof rgb, "#%02x%02x%02x", n & 0xFFu, (n >> 8) & 0xFFu, (n >> 16) & 0xFFu);
    return std::string(rgb);
}

}  // namespace

// The folder search runs again on every call; each SetGlyphSize call repeats it.
std::string GlyphDir() { return FindeGlyphOrdner(GlyphOrdnerKandidaten(GlyphSucheDiesesProgramms())); }

void GlyphenVorbereiten() {
    std::vector<std::string> names;
    // Names are listed in ButtonId order, from 0 to kAnzahlButtons - 1.
    for (std::size_t k = 0; k < kAnzahlButtons; ++k) names.emplace_back(GlyphName(static_cast<ButtonId>(k)));
    GlyphBilderVorbereiten(GlyphDir(), std::move(names), kDesignerGlyph);
}

const char* GlyphName(ButtonId id) {
    switch (id) {
        case ButtonId::BT_I_green: return "internet_on";
        case ButtonId::BT_I_red: return "internet_off";
        case ButtonId::BT_IR_green: return "intranet_on";
        case ButtonId::BT_IR_red: return "intranet_off";
        case ButtonId::BT_U_aktiv: return "urlfilter_on";
        case ButtonId::BT_U_frei: return "urlfilter_off";
        case ButtonId::BT_L_green: return "screens_on";
        case ButtonId::BT_L_red: return "screens_off";
        case ButtonId::BT_D_Green: return "printer_on";
        case ButtonId::BT_D_red: return "printer_off";
        case ButtonId::bt_wlan_blau: return "wlan_choose";
        case ButtonId::bt_wlan_red: return "wlan_off";
        case ButtonId::bt_wlan_green: return "wlan_on";
        case ButtonId::BT_Austeilen: return "austeilen";
        case ButtonId::BT_Einsammeln: return "einsammeln";
        case ButtonId::BT_Nachricht: return "nachricht";
        case ButtonId::BT_Power: return "power";
        case ButtonId::BT_Befehl: return "befehl";
        case ButtonId::BT_unten: return "liste_auf";
        case ButtonId::BT_oben: return "liste_zu";
    }
    // Reached only for a value outside the listed ids; the glyph lookup then gets an empty name.
    return "";
}

ToolBtn::ToolBtn(ButtonId id) : id_(id) {
    set_name(ButtonName(id));
    set_tooltip_text(ButtonHint(id));
    // A picture says nothing to a screen reader: the button is named by
    // what it does.
    get_accessible()->set_name(AccessibleText(ButtonHint(id)));
    set_relief(Gtk::RELIEF_NORMAL);
    // Clicking a tool button does not take the keyboard focus away from the widget that holds it.
    set_focus_on_click(false);
    get_style_context()->add_class("toolbtn");
    add(image_);
    image_.show();
    // Falls back to a text caption when no glyph folder or picture is found.
    SetGlyphSize(kDesignerGlyph);
}

void ToolBtn::SetGlyphSize(int px) {
    const std::string dir = GlyphDir();
    if (!dir.empty()) {
        if (auto pb = GlyphBild(dir, GlyphName(id_), px)) {
            // An earlier text fallback replaced image_ with a label through set_label, so the
            // image has to be put back as the child.
            if (get_child() != &image_) {
                remove();
                add(image_);
            }
            image_.set(pb);
            image_.show();
            return;
        }
    }
    // No picture: the button names its function in text.
    image_.clear();
    // set_label makes a label the child in place of image_; a later successful SetGlyphSize
    // restores the image.
    set_label(ButtonCaption(id_));
    if (auto* label = dynamic_cast<Gtk::Label*>(get_child())) {
        // Shortened rather than widening the button beyond its place.
        label->set_justify(Gtk::JUSTIFY_CENTER);
        label->set_ellipsize(Pango::ELLIPSIZE_END);
    }
}

THauptfenster::THauptfenster(KoraConsole& console) : console_(console), room_(console.room()) {
    set_title("KoraSK");
    set_name("Hauptfenster");
    set_default_size(980, 500);
    HintergrundSetzen();
    // Both handlers run on each settings change in connection order: first the background, then
    // the other settings.
    connections_ += console_.signal_settings_changed().connect([this] { HintergrundSetzen(); });
    connections_ += console_.signal_settings_changed().connect([this] { EinstellungenAnwenden(); });

    // Compact menu bar: its height is part of the window height arithmetic.
    auto css = Gtk::CssProvider::create();
    // Installed for the whole screen, so these rules reach every window of the program, dialogs
    // included.
    css->load_from_data(
        "menubar { padding: 0; min-height: 0; } "
        "menubar > menuitem { padding: 2px 8px; min-height: 0; } "
        "#ST_Status { padding: 1px 0; } "
        "#LockRemaining { background-color: rgba(255,255,255,0.85); color: #900; font-weight: bold; "
        "font-size: 9px; padding: 0 2px; } "
        "button.toolbtn { padding: 0; min-width: 0; min-height: 0; } "
        "button.panel2btn { padding: 0 4px; min-height: 0; } "
        "#CLB_PC { -GtkTreeView-vertical-separator: 0; }");
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    // The menus, tool bar and list are built before the packing below, which places Panel1,
    // MenuBar and CLB_PC.
    BuildMenus();
    BuildToolbar();
    BuildList();
    {
        // Where the tool-bar pictures came from (the log does not exist yet).
        auto kandidaten = GlyphOrdnerKandidaten(GlyphSucheDiesesProgramms());
        const std::string dir = FindeGlyphOrdner(kandidaten);
        console_.StartLogText += GlyphNotiz(dir, kandidaten);
        // Without a glyph folder the note also goes to stderr, since no log exists yet.
        if (dir.empty()) std::cerr << "korask: " << GlyphNotiz(dir, kandidaten);
    }

    add(VBox);
    MenuBar.set_size_request(-1, 23);
    VBox.pack_start(MenuBar, Gtk::PACK_SHRINK);

    Panel1Box.add(Panel1);
    SetBackground(Panel1Box, "#a6caf0");
    VBox.pack_start(Panel1Box, Gtk::PACK_SHRINK);

    Panel2Box.add(Panel2);
    Panel2Box.set_size_request(-1, 36);
    SetBackground(Panel2Box, "#c0dcc0");
    // All four selection buttons start at x 0, y 5 in Panel2.
    for (auto* b : {&BT_alle, &BT_Keine, &BT_Angemeldet, &BT_EinAusBlenden}) {
        b->get_style_context()->add_class("panel2btn");
        Panel2.put(*b, 0, 5);
    }
    VBox.pack_start(Panel2Box, Gtk::PACK_SHRINK);

    GridBox.add(Grid);
    SetBackground(GridBox, "#c0dcc0");
    ST_ausgeblendet.set_text("Alle Screens sind ausgeblendet!");
    ST_ausgeblendet.set_use_markup(false);
    ST_ausgeblendet.set_line_wrap(true);
    ST_ausgeblendet.set_size_request(200, 89);
    ST_ausgeblendet.set_xalign(0);
    ST_ausgeblendet.set_yalign(0);
    {
        // Bold comes from Pango attributes because markup is switched off for this label.
        Pango::AttrList attrs;
        auto bold = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
        attrs.insert(bold);
        ST_ausgeblendet.set_attributes(attrs);
    }
    Grid.put(ST_ausgeblendet, 10, 10);
    // Never a horizontal scroll bar; a vertical one only when the grid is taller than the box.
    ScrollBox.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    ScrollBox.set_shadow_type(Gtk::SHADOW_NONE);
    ScrollBox.add(GridBox);
    VBox.pack_start(ScrollBox, Gtk::PACK_EXPAND_WIDGET);

    CLB_PCScroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    CLB_PCScroll.add(CLB_PC);
    VBox.pack_start(CLB_PCScroll, Gtk::PACK_EXPAND_WIDGET);

    ST_Status.set_name("ST_Status");
    ST_Status.set_use_markup(false);
    ST_Status.set_xalign(0);
    ST_Status.set_ellipsize(Pango::ELLIPSIZE_END);
    ST_Status.set_text("  Initialisiere ... Bitte Warten");
    VBox.pack_end(ST_Status, Gtk::PACK_SHRINK);
    // A click on the status line (which has no window of its own, so the
    // press reaches the window) opens the result window.
    add_events(Gdk::BUTTON_PRESS_MASK);
    // The false argument connects the handler before the default handlers.
    signal_button_press_event().connect(
        [this](GdkEventButton* ev) {
            // Only a single left press on the toplevel's own GDK window counts; double presses and
            // other buttons pass on.
            if (ev->type != GDK_BUTTON_PRESS || ev->button != 1 || !get_window() || ev->window != get_window()->gobj())
                return false;
            // The label's allocation and the event position share the toplevel's coordinates,
            // because neither the label nor the box has a window of its own.
            const Gtk::Allocation a = ST_Status.get_allocation();
            if (!ST_Status.get_visible() || ev->x < a.get_x() || ev->x >= a.get_x() + a.get_width() ||
                ev->y < a.get_y() || ev->y >= a.get_y() + a.get_height())
                return false;
            ZeigeErgebnisse();
            return true;
        },
        false);

    // F1 opens the teachers' guide wherever the focus is.
    UriOeffnen = [](const std::string& uri, UriFertig done) {
        // The launch returns at once; done runs later from the main loop, with "" on success and a
        // reason otherwise.
        Gio::AppInfo::launch_default_for_uri_async(uri, [done](Glib::RefPtr<Gio::AsyncResult>& result) {
            std::string grund;
            try {
                // A false result without an exception gets this fixed reason.
                if (!Gio::AppInfo::launch_default_for_uri_finish(result)) grund = "Kein Programm zum Anzeigen gefunden.";
            } catch (const Glib::Error& e) {
                grund = e.what();
            }
            done(grund);
        });
    };
    signal_key_press_event().connect(
        [this](GdkEventKey* ev) {
            // F1 together with a modifier from the default mask passes on. The handler is
            // connected ahead of the defaults, so a focused widget does not consume F1 first.
            if (ev->keyval != GDK_KEY_F1 || (ev->state & gtk_accelerator_get_default_mod_mask()) != 0) return false;
            HilfeZeigen();
            return true;
        },
        false);

    // show_all comes first and the hides follow; in the other order show_all would reveal these
    // widgets again.
    VBox.show_all();
    Panel2Box.hide();
    ScrollBox.hide();
    CLB_PCScroll.hide();
    ST_ausgeblendet.hide();
    BT_Sperren.hide();
    BT_freigeben.hide();
    BT_CBPC.hide();
    SetupKeys();
    Start();
}

THauptfenster::~THauptfenster() {
    *alive_ = false;
    // Stops any idle tile-building callback from running on a destroyed window.
    kachelBau_.disconnect();
}

void THauptfenster::BuildMenus() {
    // Items are owned by items_; each name is recorded for Item(name). The false argument means
    // the caption has no mnemonic.
    auto add = [this](Gtk::MenuShell& shell, const std::string& name, const std::string& caption) {
        auto item = std::make_unique<Gtk::MenuItem>(caption, false);
        item->set_name(name);
        shell.append(*item);
        itemNames_.emplace_back(name, item.get());
        items_.push_back(std::move(item));
        return items_.back().get();
    };
    auto sub = [this](Gtk::MenuItem* parent) {
        auto menu = std::make_unique<Gtk::Menu>();
        parent->set_submenu(*menu);
        menus_.push_back(std::move(menu));
        return menus_.back().get();
    };
    // Records the item by MenuId for Item(MenuId) and ApplyChanges; its first sensitivity comes
    // from MenuStartsEnabled.
    auto item = [&](Gtk::MenuShell& shell, MenuId id) {
        Gtk::MenuItem* it = add(shell, MenuName(id), MenuCaption(id));
        it->set_sensitive(MenuStartsEnabled(id));
        menuItems_[static_cast<std::size_t>(id)] = it;
        return it;
    };
    using M = MenuId;
    Gtk::Menu* raum = sub(item(MenuBar, M::Menu_Raum));
    for (M id : {M::IT_Raumwechseln, M::IT_Zweitraum, M::IT_Reset, M::IT_WOL, M::IT_freigeben, M::IT_logout,
                 M::IT_Reboot, M::IT_Poweroff, M::IT_nachricht, M::IT_Befehl, M::IT_Beenden})
        item(*raum, id);
    IT_Ergebnisse.set_name("IT_Ergebnisse");
    // "Beenden" is the last child, so inserting at count - 1 lands just before it; with 11 entries
    // that is position 10.
    raum->insert(IT_Ergebnisse, static_cast<int>(raum->get_children().size()) - 1);  // before "Beenden"
    IT_Ergebnisse.signal_activate().connect([this] { ZeigeErgebnisse(); });
    pcMenu_ = sub(item(MenuBar, M::Menu_PC));
    Gtk::Menu* konfig = sub(item(MenuBar, M::Menu_Konfig));
    for (M id : {M::IT_WLAN, M::IT_Prog_Konfig, M::IT_KDPass, M::IT_VNCPass, M::IT_Layout, M::IT_Raeume, M::IT_Info})
        item(*konfig, id);
    Gtk::Menu* debug = sub(item(MenuBar, M::Menu_debug));
    for (M id : {M::IT_debugWindow, M::IT_StopTimer, M::IT_Getscreen, M::IT_getselUser, M::IT_getalldisplays,
                 M::IT_myIP, M::IT_Test, M::IT_Einzelbefehle})
        item(*debug, id);
    // IT_Einzelbefehle was created by the debug loop just above, so it exists here. Its items are
    // reached only through Item("IT_GIPS") and similar names.
    Gtk::Menu* single = sub(&Item(M::IT_Einzelbefehle));
    for (const char* code : kEinzelbefehle)
        add(*single, std::string("IT_") + code, code);
    Gtk::Menu* pwd = sub(item(MenuBar, M::Menu_Pwd));
    for (M id : {M::IT_PWDKlasse, M::IT_PWDeinzel}) item(*pwd, id);
    // "Hilfe" counts for no menu of its own: the bar shows when another
    // menu does (ApplyChanges), and then with "Hilfe" at its end.
    Menu_Hilfe.set_name("Menu_Hilfe");
    IT_Hilfe.set_name("IT_Hilfe");
    Menu_Hilfe.set_submenu(hilfeMenu_);
    hilfeMenu_.append(IT_Hilfe);
    MenuBar.append(Menu_Hilfe);
    IT_Hilfe.signal_activate().connect([this] { HilfeZeigen(); });
    // Show everything first; the entry below is then hidden and protected from later show_all
    // calls.
    MenuBar.show_all();
    // A developers' entry that is never shown, not even by a show_all.
    Item(M::IT_Getscreen).set_no_show_all(true);
    Item(M::IT_Getscreen).hide();
    // The three popups are created here; BuildToolbar attaches them to their buttons.
    item(InternetPopupMenu, M::IT_Internetfreigabe);
    InternetPopupMenu.show_all();
    item(WLANPopupMenu, M::IT_WLANPOP);
    WLANPopupMenu.show_all();
    for (M id : {M::IT_LockUntilFurther, M::IT_Lock2, M::IT_Lock5, M::IT_Lock10, M::IT_LockLessonEnd})
        item(ScreenLockPopupMenu, id);
    ScreenLockPopupMenu.show_all();
}

void THauptfenster::HintergrundSetzen() {
    auto context = get_style_context();
    // The previous provider is removed first, so repeated settings changes never stack colours.
    if (hintergrund_) context->remove_provider(hintergrund_);
    hintergrund_.reset();
    const auto farbe = FarbeAusNummer(console_.settings().Hintergrundfarbe);
    // No usable colour leaves the theme's background.
    if (!farbe) return;
    hintergrund_ = Gtk::CssProvider::create();
    hintergrund_->load_from_data("* { background-color: " + *farbe + "; }");
    context->add_provider(hintergrund_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void THauptfenster::HilfeZeigen() {
    const std::vector<std::string> kandidaten = GuideCandidates(GuideSearchOfThisProgram());
    const std::string datei = FindGuide(kandidaten);
    // Captures kandidaten by value so the error text can still list the searched places when the
    // launch fails later.
    auto fehler = [this, kandidaten](const std::string& grund) {
        console_.log().Log("FEHLER: Hilfe nicht geöffnet: " + grund);
        console_.dialogs().ShowMessage(GuideFailureText(kandidaten, grund));
    };
    // The return of a void call simply ends the method after reporting.
    if (datei.empty()) return fehler("Die Datei lehrer.md wurde nicht gefunden.");
    std::string uri;
    try {
        // A file name that cannot be turned into a URI is reported like a failed launch.
        uri = Glib::filename_to_uri(datei);
    } catch (const Glib::Error& e) {
        return fehler(e.what());
    }
    console_.log().Log("Hilfe: " + datei);
    // UriOeffnen is public and may be cleared or replaced.
    if (!UriOeffnen) return fehler("Kein Programm zum Anzeigen gefunden.");
    // The shared alive flag outlives the window, so the callback can check it safely.
    UriOeffnen(uri, [alive = alive_, fehler](const std::string& grund) {
        // Success, an empty reason, stays silent.
        if (*alive && !grund.empty()) fehler(grund);
    });
}

void THauptfenster::ZeigeErgebnisse() {
    ActionLog* log = console_.actionLog();
    // Without an action log there is nothing to show.
    if (!log) return;
    // The result window is created once and kept; each call refreshes it and raises it.
    if (!ergebnisse_) {
        ergebnisse_ = std::make_unique<OutcomeWindow>(*log);
        ergebnisse_->set_transient_for(*this);
    }
    ergebnisse_->Refresh();
    ergebnisse_->present();
}

Gtk::MenuItem& THauptfenster::Item(const std::string& name) {
    // A linear search over the recorded names, where the first match wins; an unknown name throws
    // out_of_range.
    for (auto& [n, item] : itemNames_)
        if (n == name) return *item;
    throw std::out_of_range("no menu item " + name);
}

void THauptfenster::BuildToolbar() {
    // All buttons start at (0,0) at the designer size and disabled; ApplyToolbar places them.
    for (std::size_t k = 0; k < kAnzahlButtons; ++k) {
        buttons_[k] = std::make_unique<ToolBtn>(static_cast<ButtonId>(k));
        buttons_[k]->set_size_request(kDesignerButton, kDesignerButton);
        buttons_[k]->set_sensitive(false);
        Panel1.put(*buttons_[k], 0, 0);
    }
    for (auto* b : {&BT_Sperren, &BT_freigeben, &BT_CBPC}) b->get_style_context()->add_class("panel2btn");
    for (ButtonId id : {ButtonId::BT_I_green, ButtonId::BT_I_red, ButtonId::bt_wlan_blau, ButtonId::bt_wlan_red,
                        ButtonId::bt_wlan_green, ButtonId::BT_L_green, ButtonId::BT_L_red}) {
        ToolBtn& b = *buttons_[static_cast<std::size_t>(id)];
        const ToolFunction f = FunctionOf(id);
        // WLAN buttons get the WLAN popup and screen-lock buttons the lock popup; the two internet
        // buttons fall through to the internet popup.
        Gtk::Menu& popup = f == ToolFunction::WLAN         ? WLANPopupMenu
                           : f == ToolFunction::ScreenLock ? ScreenLockPopupMenu
                                                           : InternetPopupMenu;
        // Before the button's own handler, which would take the press.
        b.signal_button_press_event().connect(
            [&popup](GdkEventButton* ev) {
                // Only a single right press opens the popup; left clicks reach the button's own
                // handler.
                if (ev->type != GDK_BUTTON_PRESS || ev->button != 3) return false;
                popup.popup_at_pointer(reinterpret_cast<GdkEvent*>(ev));
                return true;
            },
            false);
        // The keyboard's menu key opens the same popup below the button.
        b.signal_popup_menu().connect(
            [&popup, &b] {
                popup.popup_at_widget(&b, Gdk::GRAVITY_SOUTH_WEST, Gdk::GRAVITY_NORTH_WEST, nullptr);
                return true;
            },
            false);
    }
    LockRemaining.set_name("LockRemaining");
    LockRemaining.set_no_show_all(true);
    Panel1.put(LockRemaining, 0, 0);  // after the buttons: drawn over them
    Panel1.put(BT_Sperren, 8, 8);
    Panel1.put(BT_freigeben, 8, 40);
    Panel1.put(BT_CBPC, 166, 8);
}

void THauptfenster::ApplyToolbar(const ToolbarLayout& layout) {
    // The focus order is rebuilt from scratch on every call.
    tabOrder_.clear();
    std::vector<std::pair<int, ButtonId>> order;
    for (std::size_t k = 0; k < kAnzahlButtons; ++k) {
        auto id = static_cast<ButtonId>(k);
        const ButtonPlatz& p = layout.Button(id);
        ToolBtn& b = *buttons_[k];
        // A negative tabOrder leaves the button unmoved and unsized, and keeps it out of the focus
        // chain.
        if (p.tabOrder >= 0) {
            Panel1.move(b, p.left, p.top);
            b.set_size_request(p.width, p.height);
            order.emplace_back(p.tabOrder, id);
        }
        // Glyphs are reloaded at the new size only when the layout asks for scaling.
        if (layout.GlyphenSkalieren) b.SetGlyphSize(layout.GlyphGroesse);
        b.set_visible(p.visible);
        b.set_sensitive(p.enabled);
    }
    // Placed, shown and enabled as the switch model says (at the start:
    // the green button of every placed function, all disabled).
    for (ToolFunction f : kToolFunctions) RenderSwitch(f);
    // Pairs sort by tab order first; {(2, I_green), (0, Power)} gives the chain Power, I_green.
    std::sort(order.begin(), order.end());
    std::vector<Gtk::Widget*> chain;
    for (auto& [tab, id] : order) {
        tabOrder_.push_back(id);
        chain.push_back(buttons_[static_cast<std::size_t>(id)].get());
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Panel1.set_focus_chain(chain);
#pragma GCC diagnostic pop
    Panel1.set_size_request(layout.FensterBreite, layout.Panel1Hoehe);
    ApplyChanges(layout.menues);
}

void THauptfenster::ApplyChanges(const ControlChanges& changes) {
    // A button made visible shows its side of the pair (hiding one says
    // nothing: the other side shows, or the function has no place); the
    // owner writes the room's switch model, which announces what changed,
    // and RenderSwitch draws it.
    console_.ApplySwitchChanges(changes);
    // Only fields that carry a value change anything; slots with no created item are skipped.
    for (std::size_t k = 0; k < kAnzahlMenues; ++k) {
        const ControlChange& c = changes.menus[k];
        if (!menuItems_[k]) continue;
        if (c.visible) menuItems_[k]->set_visible(*c.visible);
        if (c.enabled) menuItems_[k]->set_sensitive(*c.enabled);
    }
    // A bar without visible menus takes no room.
    bool any = false;
    using M = MenuId;
    // Menu_Hilfe is left out, so "Hilfe" alone never keeps the bar visible.
    for (M id : {MenuId::Menu_Raum, MenuId::Menu_PC, MenuId::Menu_Konfig, MenuId::Menu_debug, MenuId::Menu_Pwd})
        any = any || Item(id).get_visible();
    MenuBar.set_visible(any);
}

void THauptfenster::BuildList() {
    listStore_ = Gtk::ListStore::create(listCols_);
    CLB_PC.set_model(listStore_);
    CLB_PC.set_headers_visible(false);
    CLB_PC.set_enable_search(false);
    CLB_PC.set_name("CLB_PC");

    auto* toggle = Gtk::manage(new Gtk::CellRendererToggle());
    // The toggle flips the stored tick; the room model is told only while syncingTicks_ is false,
    // using the row's index column.
    toggle->signal_toggled().connect([this](const Glib::ustring& path) {
        auto it = listStore_->get_iter(path);
        if (!it) return;
        bool on = !(*it)[listCols_.checked];
        (*it)[listCols_.checked] = on;
        if (!syncingTicks_) room_.SetHaken((*it)[listCols_.index], on);
    });
    auto* tcol = Gtk::manage(new Gtk::TreeViewColumn());
    tcol->pack_start(*toggle, false);
    tcol->add_attribute(toggle->property_active(), listCols_.checked);
    CLB_PC.append_column(*tcol);

    auto* text = Gtk::manage(new Gtk::CellRendererText());
    auto* col = Gtk::manage(new Gtk::TreeViewColumn());
    col->pack_start(*text, true);
    // CLB_PCDrawItem: the text in black when it is the bare PC name, in
    // blue when it carries a user. Always plain text.
    col->set_cell_data_func(*text, [this](Gtk::CellRenderer* r, const Gtk::TreeModel::iterator& it) {
        auto* cell = static_cast<Gtk::CellRendererText*>(r);
        std::string t = Glib::ustring((*it)[listCols_.text]);
        int index = (*it)[listCols_.index];
        cell->property_text() = t;
        bool user = CLB_PC_HasUser ? CLB_PC_HasUser(index, t) : false;
        cell->property_foreground() = user ? "#0000ff" : "#000000";
    });
    CLB_PC.append_column(*col);
}

void THauptfenster::CLB_PC_SetRowHeight(int px) {
    // Rows follow each other without a gap: the cells make the pitch.
    for (auto* c : CLB_PC.get_columns())
        for (auto* r : c->get_cells()) {
            // Zero vertical padding plus a fixed cell height of px makes the row pitch exactly px;
            // column 0 is the tick column.
            r->set_padding(c == CLB_PC.get_column(0) ? 2 : 4, 0);
            r->set_fixed_size(-1, px);
        }
}

void THauptfenster::CLB_PC_Fill(const std::vector<std::string>& texts) {
    // Every row starts ticked; index holds its position, 0 to n - 1.
    listStore_->clear();
    int i = 0;
    for (const auto& t : texts) {
        auto row = *listStore_->append();
        row[listCols_.checked] = true;
        row[listCols_.text] = GtkDialogs::DisplayText(t);
        row[listCols_.index] = i++;
    }
}

void THauptfenster::CLB_PC_SetItem(int i, const std::string& text) {
    // Out-of-range indexes are ignored here, and in the getters below they give "" or false.
    if (i < 0 || i >= CLB_PC_Count()) return;
    auto row = listStore_->children()[i];
    row[listCols_.text] = GtkDialogs::DisplayText(text);
}

std::string THauptfenster::CLB_PC_Item(int i) const {
    if (i < 0 || i >= CLB_PC_Count()) return {};
    return Glib::ustring(listStore_->children()[i][listCols_.text]);
}

int THauptfenster::CLB_PC_Count() const { return static_cast<int>(listStore_->children().size()); }

bool THauptfenster::CLB_PC_Checked(int i) const {
    if (i < 0 || i >= CLB_PC_Count()) return false;
    return listStore_->children()[i][listCols_.checked];
}

void THauptfenster::CLB_PC_SetChecked(int i, bool on) {
    if (i < 0 || i >= CLB_PC_Count()) return;
    listStore_->children()[i][listCols_.checked] = on;
}

void THauptfenster::CLB_PC_ClearItems() { listStore_->clear(); }

void THauptfenster::SetHeightLimits(int minHeight, int maxHeight) {
    Gdk::Geometry g{};
    // Width bounds come from SetWidthLimits; unset or non-positive values become 1 and 32767, and
    // heights are treated the same.
    g.min_width = minW_ > 0 ? minW_ : 1;
    g.max_width = maxW_ > 0 ? maxW_ : 32767;
    g.min_height = minHeight > 0 ? minHeight : 1;
    g.max_height = maxHeight > 0 ? maxHeight : 32767;
    set_geometry_hints(*this, g, Gdk::HINT_MIN_SIZE | Gdk::HINT_MAX_SIZE);
    int w = 0, h = 0;
    AktuelleGroesse(w, h);
    // The current height is clamped into the new range, the width kept: height 600 with limits
    // 200..500 is resized to 500.
    int nh = h < g.min_height ? g.min_height : (h > g.max_height ? g.max_height : h);
    if (nh != h) Groesse(w, nh);
}

void THauptfenster::SetFixedHeight(int height) {
    // SetHeightLimits already clamps the height; the explicit resize below also records the height
    // when it was already inside the limits.
    SetHeightLimits(height, height);
    int w = 0, h = 0;
    AktuelleGroesse(w, h);
    Groesse(w, height);
}

void THauptfenster::Groesse(int width, int height) {
    // AktuelleGroesse reports this requested size instead of get_size, which may still return the
    // size from before the request.
    groesseW_ = width;
    groesseH_ = height;
    resize(width, height);
}

void THauptfenster::AktuelleGroesse(int& width, int& height) const {
    if (groesseW_ > 0 && groesseH_ > 0) {
        width = groesseW_;
        height = groesseH_;
        return;
    }
    // Falls back to the window's reported size until a size has been requested.
    get_size(width, height);
}

void THauptfenster::SetWidthLimits(int minWidth, int maxWidth) {
    // Only stored here; the limits take effect at the next SetHeightLimits call.
    minW_ = minWidth;
    maxW_ = maxWidth;
}

}  // namespace kora
