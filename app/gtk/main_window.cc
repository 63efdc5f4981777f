#include "app/gtk/main_window.h"

#include <gdkmm/pixbuf.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtkmm/cellrenderertext.h>
#include <gtkmm/cellrenderertoggle.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/separatormenuitem.h>

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "app/gtk/gtk_dialogs.h"

#ifndef KORA_GLYPH_SOURCE_DIR
#define KORA_GLYPH_SOURCE_DIR ""
#endif

namespace kora {

namespace {

struct ButtonDef {
    const char* name;
    const char* glyph;
    const char* hint;
};

struct FunctionDef {
    ButtonDef normal;
    ButtonDef alt;  // name null: none
};

const FunctionDef kFunctions[13] = {
    {},
    {{"BT_I_green", "internet_on", "Internet Sperren"}, {"BT_I_red", "internet_off", "Internet Freigeben"}},
    {{"BT_IR_green", "intranet_on", "Intranet Sperren"}, {"BT_IR_red", "intranet_off", "Intranet Freigeben"}},
    {{"BT_U_aktiv", "urlfilter_on", "URL-Filter Abschalten"},
     {"BT_U_frei", "urlfilter_off", "URL-Filter Anschalten"}},
    {{"BT_L_green", "screens_on", "Bildschirme im Raum Sperren"},
     {"BT_L_red", "screens_off", "Bildschirme im Raum Freigeben"}},
    {{"BT_D_Green", "printer_on", "Drucker im Raum Sperren"},
     {"BT_D_red", "printer_off", "Drucker im Raum Freigeben"}},
    {{"bt_wlan_blau", "wlan_choose", "WLAN Management Starten"}, {"bt_wlan_red", "wlan_off", "WLAN Freigeben"}},
    {{"BT_Austeilen", "austeilen", "Dateien im aktuellen Raum\nAusteilen"}, {}},
    {{"BT_Einsammeln", "einsammeln", "Dateien im aktuellen Raum\nEinsammeln"}, {}},
    {{"BT_Nachricht", "nachricht", "Message an Computer Senden"}, {}},
    {{"BT_Power", "power",
      "Die Benutzer im Raum abmelden\noder\ndie Computer im Raum\nNeustarten, Herunterfahren\noder per "
      "Netzwerk Anschalten."},
     {}},
    {{"BT_Befehl", "befehl", "Eine Website auf den Computern öffnen\noder einen Befehl ausführen"}, {}},
    {{"BT_unten", "liste_auf", "Computerliste Ausklappen"}, {"BT_oben", "liste_zu", "Computerliste Einklappen"}},
};

// Designer size of the tool-bar buttons and their glyphs.
constexpr int kDesignerButton = 84;
constexpr int kDesignerGlyph = 72;

void SetBackground(Gtk::Widget& w, const char* rgb) {
    auto css = Gtk::CssProvider::create();
    css->load_from_data(std::string("* { background-color: ") + rgb + "; }");
    w.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

std::string GlyphDir() {
    if (const char* env = std::getenv("KORA_GLYPH_DIR"); env && *env) return env;
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        buf[n] = 0;
        std::string beside = Glib::build_filename(Glib::path_get_dirname(buf), "glyphs");
        if (Glib::file_test(beside, Glib::FILE_TEST_IS_DIR)) return beside;
    }
    return KORA_GLYPH_SOURCE_DIR;
}

ToolBtn::ToolBtn(std::string name, std::string glyph, std::string hint)
    : name_(std::move(name)), glyph_(std::move(glyph)) {
    set_name(name_);
    set_tooltip_text(hint);
    set_relief(Gtk::RELIEF_NORMAL);
    set_focus_on_click(false);
    get_style_context()->add_class("toolbtn");
    add(image_);
    image_.show();
    SetGlyphSize(kDesignerGlyph);
}

void ToolBtn::SetGlyphSize(int px) {
    try {
        auto pb = Gdk::Pixbuf::create_from_file(Glib::build_filename(GlyphDir(), glyph_ + ".svg"), px, px, true);
        image_.set(pb);
    } catch (const Glib::Error&) {
        image_.clear();  // a missing glyph leaves a plain button
    }
}

THauptfenster::THauptfenster() {
    set_title("KoraSK");
    set_name("Hauptfenster");
    set_default_size(980, 500);
    SetBackground(*this, "#ffffff");

    // Compact menu bar: its height is part of the window height arithmetic.
    auto css = Gtk::CssProvider::create();
    css->load_from_data(
        "menubar { padding: 0; min-height: 0; } "
        "menubar > menuitem { padding: 2px 8px; min-height: 0; } "
        "#ST_Status { padding: 1px 0; } "
        "button.toolbtn { padding: 0; min-width: 0; min-height: 0; }");
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    BuildMenus();
    BuildToolbar();
    BuildList();

    add(VBox);
    MenuBar.set_size_request(-1, 23);
    VBox.pack_start(MenuBar, Gtk::PACK_SHRINK);

    Panel1Box.add(Panel1);
    SetBackground(Panel1Box, "#a6caf0");
    VBox.pack_start(Panel1Box, Gtk::PACK_SHRINK);

    Panel2Box.add(Panel2);
    Panel2Box.set_size_request(-1, 36);
    SetBackground(Panel2Box, "#c0dcc0");
    for (auto* b : {&BT_alle, &BT_Keine, &BT_Angemeldet, &BT_EinAusBlenden}) Panel2.put(*b, 0, 5);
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
        Pango::AttrList attrs;
        auto bold = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
        attrs.insert(bold);
        ST_ausgeblendet.set_attributes(attrs);
    }
    Grid.put(ST_ausgeblendet, 10, 10);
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

    VBox.show_all();
    Panel2Box.hide();
    ScrollBox.hide();
    CLB_PCScroll.hide();
    ST_ausgeblendet.hide();
    BT_Sperren.hide();
    BT_freigeben.hide();
    BT_CBPC.hide();
}

THauptfenster::~THauptfenster() = default;

void THauptfenster::BuildMenus() {
    auto addMenu = [this](const char* name, const char* caption) {
        auto top = std::make_unique<Gtk::MenuItem>(caption, true);
        top->set_name(name);
        auto menu = std::make_unique<Gtk::Menu>();
        top->set_submenu(*menu);
        MenuBar.append(*top);
        itemNames_.emplace_back(name, top.get());
        Gtk::Menu* m = menu.get();
        items_.push_back(std::move(top));
        menus_.push_back(std::move(menu));
        return m;
    };
    auto addItem = [this](Gtk::Menu* menu, const char* name, const char* caption, bool enabled) {
        auto item = std::make_unique<Gtk::MenuItem>(caption, false);
        item->set_name(name);
        item->set_sensitive(enabled);
        menu->append(*item);
        itemNames_.emplace_back(name, item.get());
        items_.push_back(std::move(item));
        return items_.back().get();
    };

    Gtk::Menu* raum = addMenu("Menu_Raum", "Raum");
    addItem(raum, "IT_Raumwechseln", "Raum wechseln", false);
    addItem(raum, "IT_Zweitraum", "Raum hinzufügen", false);
    addItem(raum, "IT_Reset", "Reset Raumnetz", false);
    addItem(raum, "IT_WOL", "Raum WakeOnLan", false);
    addItem(raum, "IT_freigeben", "PC freigeben", false);
    addItem(raum, "IT_logout", "PC Logout", false);
    addItem(raum, "IT_Reboot", "PC Reboot", false);
    addItem(raum, "IT_Poweroff", "PC Poweroff", false);
    addItem(raum, "IT_nachricht", "Nachricht an die PC", false);
    addItem(raum, "IT_Befehl", "Befehl an die PC", false);
    addItem(raum, "IT_Beenden", "Beenden", true);

    addMenu("Menu_PC", "PC");

    Gtk::Menu* konfig = addMenu("Menu_Konfig", "Konfiguration");
    addItem(konfig, "IT_WLAN", "WLAN Sperre", true);
    addItem(konfig, "IT_Prog_Konfig", "Programm", false);
    addItem(konfig, "IT_KDPass", "KD Passwort", false);
    addItem(konfig, "IT_VNCPass", "VNC Passwort", false);
    addItem(konfig, "IT_Layout", "Raum Layout", false);
    addItem(konfig, "IT_Raeume", "Räume", false);
    addItem(konfig, "IT_Info", "Info", true);

    Gtk::Menu* debug = addMenu("Menu_debug", "Debug");
    addItem(debug, "IT_debugWindow", "Debugfenster", true);
    addItem(debug, "IT_StopTimer", "Stop Abfrage Timer", true);
    addItem(debug, "IT_Getscreen", "Get Screenshot", true);
    addItem(debug, "IT_getselUser", "Get Sel User", true);
    addItem(debug, "IT_getalldisplays", "Get all Display", true);
    addItem(debug, "IT_myIP", "myIP", true);
    addItem(debug, "IT_Test", "TEST-Fenster", true);
    {
        auto top = std::make_unique<Gtk::MenuItem>("Einzelbefehle", false);
        top->set_name("IT_Einzelbefehle");
        auto sub = std::make_unique<Gtk::Menu>();
        top->set_submenu(*sub);
        debug->append(*top);
        itemNames_.emplace_back("IT_Einzelbefehle", top.get());
        Gtk::Menu* s = sub.get();
        items_.push_back(std::move(top));
        menus_.push_back(std::move(sub));
        for (const char* code : {"GIPS", "GROO", "GLIN", "GDRU", "GKDP", "GDAT", "GCLR", "GTOK", "GKEY"}) {
            std::string name = std::string("IT_") + code;
            auto item = std::make_unique<Gtk::MenuItem>(code, false);
            item->set_name(name);
            s->append(*item);
            itemNames_.emplace_back(name, item.get());
            items_.push_back(std::move(item));
        }
    }

    addMenu("Menu_Pwd", "Passwörter");
    MenuBar.show_all();
}

Gtk::MenuItem& THauptfenster::Item(const std::string& name) {
    for (auto& [n, item] : itemNames_)
        if (n == name) return *item;
    throw std::out_of_range("no menu item " + name);
}

void THauptfenster::BuildToolbar() {
    for (int f = 1; f <= 12; ++f) {
        const auto& def = kFunctions[f];
        normal_[f] = std::make_unique<ToolBtn>(def.normal.name, def.normal.glyph, def.normal.hint);
        Panel1.put(*normal_[f], 0, 0);
        if (def.alt.name) {
            alt_[f] = std::make_unique<ToolBtn>(def.alt.name, def.alt.glyph, def.alt.hint);
            Panel1.put(*alt_[f], 0, 0);
        }
    }
    wlanGreen_ = std::make_unique<ToolBtn>("bt_wlan_green", "wlan_on", "WLAN Sperren");
    Panel1.put(*wlanGreen_, 0, 0);
    for (int f = 1; f <= 12; ++f) {
        normal_[f]->set_size_request(kDesignerButton, kDesignerButton);
        if (alt_[f]) alt_[f]->set_size_request(kDesignerButton, kDesignerButton);
    }
    wlanGreen_->set_size_request(kDesignerButton, kDesignerButton);
    Panel1.put(BT_Sperren, 8, 8);
    Panel1.put(BT_freigeben, 8, 40);
    Panel1.put(BT_CBPC, 166, 8);
}

ToolBtn* THauptfenster::ToolButton(int function) {
    return function >= 1 && function <= 12 ? normal_[function].get() : nullptr;
}

ToolBtn* THauptfenster::ToolButtonAlt(int function) {
    return function >= 1 && function <= 12 ? alt_[function].get() : nullptr;
}

ToolBtn& THauptfenster::ButtonByName(const std::string& name) {
    for (int f = 1; f <= 12; ++f) {
        if (normal_[f]->Name() == name) return *normal_[f];
        if (alt_[f] && alt_[f]->Name() == name) return *alt_[f];
    }
    if (wlanGreen_->Name() == name) return *wlanGreen_;
    throw std::out_of_range("no tool-bar button " + name);
}

void THauptfenster::BuildList() {
    listStore_ = Gtk::ListStore::create(listCols_);
    CLB_PC.set_model(listStore_);
    CLB_PC.set_headers_visible(false);
    CLB_PC.set_enable_search(false);
    CLB_PC.set_name("CLB_PC");

    auto* toggle = Gtk::manage(new Gtk::CellRendererToggle());
    toggle->signal_toggled().connect([this](const Glib::ustring& path) {
        auto it = listStore_->get_iter(path);
        if (it) (*it)[listCols_.checked] = !(*it)[listCols_.checked];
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
    for (auto* c : CLB_PC.get_columns())
        for (auto* r : c->get_cells()) r->set_fixed_size(-1, px);
}

void THauptfenster::CLB_PC_Fill(const std::vector<std::string>& texts) {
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
    g.min_width = minW_ > 0 ? minW_ : 1;
    g.max_width = maxW_ > 0 ? maxW_ : 32767;
    g.min_height = minHeight > 0 ? minHeight : 1;
    g.max_height = maxHeight > 0 ? maxHeight : 32767;
    set_geometry_hints(*this, g, Gdk::HINT_MIN_SIZE | Gdk::HINT_MAX_SIZE);
    int w = 0, h = 0;
    get_size(w, h);
    int nh = h < g.min_height ? g.min_height : (h > g.max_height ? g.max_height : h);
    if (nh != h) resize(w, nh);
}

void THauptfenster::SetFixedHeight(int height) {
    SetHeightLimits(height, height);
    int w = 0, h = 0;
    get_size(w, h);
    resize(w, height);
}

void THauptfenster::SetWidthLimits(int minWidth, int maxWidth) {
    minW_ = minWidth;
    maxW_ = maxWidth;
}

}  // namespace kora
