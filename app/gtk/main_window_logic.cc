// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's behaviour: start-up and closing, tool bar and menu
// state, the room view (list, grid, selection), the About box.
#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <gdkmm/pixbuf.h>
#include <glibmm/fileutils.h>
#include <glibmm/main.h>

#include <gtkmm/filechooserdialog.h>

#include <algorithm>
#include <map>
#include <chrono>
#include <cstdlib>

#include "app/console.h"
#include "app/gtk/debug_window.h"
#include "app/gtk/gtk_dialogs.h"
#include "app/gtk/main_window.h"
#include "roomview/grid.h"
#include "roomview/pc_menu.h"
#include "roomview/selection.h"
#include "roomview/thumbnail.h"

namespace kora {

// Collects the window's measures for the layout helpers; the status line counts only while it is
// shown, and the second panel always counts as kPanel2Hoehe.
FensterMasse THauptfenster::Masse() const {
    FensterMasse m;
    m.FensterHoehe = fensterHoehe_;
    m.FensterBreiteButtons = geo_.FensterBreiteButtons;
    m.desktopHoehe = DesktopHoehe();
    m.statusHoehe = geo_.StatusVisible ? geo_.StatusHoehe : 0;
    m.panel1Hoehe = geo_.Panel1Hoehe;
    m.panel2Hoehe = kPanel2Hoehe;
    m.osRelease = console_.OSRelease();
    return m;
}

// ---------------------------------------------------------------- start-up

void THauptfenster::Start() {
    const Settings& s = console_.settings();
    set_title(s.Fenstertitel);
    // The room sends its view updates back to this window, so the sink must be set before any
    // handler or layout step below can make the room report.
    room_.SetSink(this);
    // The tool-bar buttons show the room's switch model; the window is
    // trackable, so the connection ends with it.
    connections_ += room_.switches.signal_changed().connect(sigc::mem_fun(*this, &THauptfenster::RenderSwitch));
    // A list row counts as having a user when the room gives its text any colour other than
    // kFarbeListeName.
    CLB_PC_HasUser = [this](int i, const std::string& text) {
        return room_.ListenTextFarbe(i, text) != kFarbeListeName;
    };
    ConnectHandlers();

    // start-up step "menu items"
    Item(MenuId::IT_Reset).hide();
    Item(MenuId::IT_WOL).set_visible(s.WakeOnLANVisible);

    // start-up step "window geometry": tool bar, status line, menus, window
    // size and position
    int statusH = 0, natural = 0;
    // Only the natural height is passed on; the minimum height lands in statusH and is not used.
    ST_Status.get_preferred_height(statusH, natural);
    // geo_ keeps this layout for later calls; fensterHoehe_ starts at its height and grows only
    // through the menu updates.
    geo_ = console_.Layout(natural);
    ApplyToolbar(geo_);
    ST_Status.set_visible(geo_.StatusVisible);
    fensterHoehe_ = geo_.FensterHoehe;
    // The width may not shrink below the tool bar's width; -1 leaves it without an upper limit.
    SetWidthLimits(geo_.FensterBreite, -1);
    set_default_size(geo_.FensterBreite, fensterHoehe_);
    Groesse(geo_.FensterBreite, fensterHoehe_);
    SetFixedHeight(fensterHoehe_);
    TimerPosition.OnTimer = [this] { TimerPositionTimer(); };
    // The timer's callback is set before the timer is enabled, so the first tick already places
    // the window.
    TimerPosition.SetEnabled(geo_.TimerPositionAktiv);
    PlatziereFenster();
}

void THauptfenster::EinstellungenAnwenden() {
    // Returns early only while both the tab order is empty and the layout width is zero.
    if (tabOrder_.empty() && geo_.FensterBreite == 0) return;  // not laid out yet
    const Settings& s = console_.settings();
    int statusH = 0, natural = 0;
    ST_Status.get_preferred_height(statusH, natural);
    ToolbarLayout neu = console_.Layout(natural);
    // What the menu updates added to the height since the start stays.
    const int zuwachs = fensterHoehe_ - geo_.FensterHoehe;
    neu.MenueHoehe = geo_.MenueHoehe;
    geo_ = neu;
    fensterHoehe_ = geo_.FensterHoehe + zuwachs;

    tabOrder_.clear();
    std::vector<std::pair<int, ButtonId>> order;
    // Only buttons with a tab order of 0 or more are moved, sized and put into the focus chain;
    // every button gets its glyph size, 72 when scaling is off.
    for (std::size_t k = 0; k < kAnzahlButtons; ++k) {
        auto id = static_cast<ButtonId>(k);
        const ButtonPlatz& p = geo_.Button(id);
        if (p.tabOrder >= 0) {
            Panel1.move(Button(id), p.left, p.top);
            Button(id).set_size_request(p.width, p.height);
            order.emplace_back(p.tabOrder, id);
        }
        Button(id).SetGlyphSize(geo_.GlyphenSkalieren ? geo_.GlyphGroesse : 72);
    }
    // The switch buttons are rendered again, because whether a function is placed may have changed
    // with the new layout.
    for (ToolFunction f : kToolFunctions) RenderSwitch(f);
    // The pairs sort by tab order first, so the chain below follows the layout's order, and equal
    // numbers fall back to the button id.
    std::sort(order.begin(), order.end());
    std::vector<Gtk::Widget*> chain;
    for (auto& [tab, id] : order) {
        tabOrder_.push_back(id);
        chain.push_back(&Button(id));
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Panel1.set_focus_chain(chain);
#pragma GCC diagnostic pop
    Panel1.set_size_request(geo_.FensterBreite, geo_.Panel1Hoehe);

    // Menus shown as the settings say; what the run enabled stays, and the
    // menu the dialog was opened from stays.
    ControlChanges menus;
    // Menu_Konfig is skipped, so its current visibility stays and the menu the settings dialog was
    // opened from does not vanish under it.
    for (std::size_t k = 0; k < kAnzahlMenues; ++k)
        if (static_cast<MenuId>(k) != MenuId::Menu_Konfig) menus.menus[k].visible = geo_.menues.menus[k].visible;
    ApplyChanges(menus);
    Item(MenuId::IT_WOL).set_visible(s.WakeOnLANVisible);

    ST_Status.set_visible(geo_.StatusVisible);
    SetWidthLimits(geo_.FensterBreite, -1);
    // Only a collapsed window is given the new fixed height and size; an expanded one keeps the
    // size the room view gave it.
    if (!room_.Ausgeklappt()) {
        SetFixedHeight(fensterHoehe_);
        Groesse(geo_.FensterBreite, fensterHoehe_);
    }
    TimerPosition.SetEnabled(geo_.TimerPositionAktiv);
    PlatziereFenster();
}

void THauptfenster::ConnectHandlers() {
    // BT_unten and BT_oben share the expand and collapse handler, and the general loop below skips
    // them so that a click does not also reach the console.
    for (ButtonId id : {ButtonId::BT_unten, ButtonId::BT_oben})
        Button(id).signal_clicked().connect([this] { BT_untenClick(); });
    BT_CBPC.signal_clicked().connect([this] { BT_untenClick(); });
    BT_alle.signal_clicked().connect([this] { BT_alleClick(); });
    BT_Keine.signal_clicked().connect([this] { BT_KeineClick(); });
    BT_Angemeldet.signal_clicked().connect([this] { BT_AngemeldetClick(); });
    BT_EinAusBlenden.signal_clicked().connect([this] { BT_EinAusBlendenClick(); });
    BT_Sperren.signal_clicked().connect([this] { console_.MonitoreSperren(0); });
    BT_freigeben.signal_clicked().connect([this] { console_.MonitoreSperren(1); });
    // The resize handlers move and size widgets, which must not happen
    // inside an allocation: they run right after it.
    Panel2Box.signal_size_allocate().connect([this](Gtk::Allocation& a) {
        // Only a change of width counts; other allocations of the same width schedule nothing.
        if (a.get_width() == panel2Breite_) return;
        panel2Breite_ = a.get_width();
        // The resize runs once from the idle loop, outside the allocation, and only while *alive
        // holds; it reads panel2Breite_ at that time, so it always uses the latest width.
        Glib::signal_idle().connect_once([this, alive = alive_] {
            if (*alive) Panel2Resize(panel2Breite_);
        });
    });
    // The size the window has, once the toolkit has applied a change.
    signal_size_allocate().connect([this](Gtk::Allocation& a) {
        // groesseW_ and groesseH_ always hold the last allocated size, which can lag behind a
        // resize request until the toolkit has applied it.
        groesseW_ = a.get_width();
        groesseH_ = a.get_height();
    });
    ScrollBox.signal_size_allocate().connect([this](Gtk::Allocation& a) {
        // This works like the second panel's handler: a new width only, with the resize deferred
        // to idle and guarded by the alive flag.
        if (a.get_width() == scrollBoxBreite_) return;
        scrollBoxBreite_ = a.get_width();
        Glib::signal_idle().connect_once([this, alive = alive_] {
            if (*alive) ScrollBoxResize(scrollBoxBreite_);
        });
    });

    // Every other button and item goes to the console by its id, which
    // looks it up among what the actions registered.
    for (std::size_t k = 0; k < kAnzahlButtons; ++k) {
        auto id = static_cast<ButtonId>(k);
        // These two already have the expand handler connected above.
        if (id == ButtonId::BT_unten || id == ButtonId::BT_oben) continue;
        Button(id).signal_clicked().connect([this, id] { console_.Button(id); });
    }
    // The window's own items: what it shows itself.
    const std::map<MenuId, std::function<void()>> eigene = {
        {MenuId::IT_Beenden, [this] { if (FormCloseQuery()) FormClose({}); }},
        {MenuId::IT_Info, [this] { IT_InfoClick(); }},
        {MenuId::IT_myIP, [this] { IT_myIPClick(); }},
        {MenuId::IT_getalldisplays, [this] { IT_getalldisplaysClick(); }},
        {MenuId::IT_getselUser, [this] { IT_getselUserClick(); }},
        {MenuId::IT_debugWindow, [this] { IT_debugWindowClick(); }},
        {MenuId::IT_Layout, [this] { IT_LayoutClick(); }},
    };
    for (std::size_t k = 0; k < kAnzahlMenues; ++k) {
        auto id = static_cast<MenuId>(k);
        // An item with a submenu gets no handler; looking it up in eigene first gives the window's
        // own methods priority over the console.
        if (Item(id).get_submenu()) continue;  // a menu opens, it does nothing
        if (auto it = eigene.find(id); it != eigene.end())
            Item(id).signal_activate().connect(it->second);
        else
            Item(id).signal_activate().connect([this, id] { console_.Menu(id); });
    }
    // After the room editor the offline show step runs again.
    connections_ += console_.signal_rooms_changed().connect([this] { OfflineShow(); });
    // Each single-command code names the item "IT_" plus the code; the code is copied into the
    // lambda, so the handler does not depend on the loop's pointer.
    for (const char* code : kEinzelbefehle) {
        std::string c = code;
        Item("IT_" + c).signal_activate().connect([this, c] { console_.EinzelBefehl(c); });
    }
}

int THauptfenster::DesktopBreite() const {
    auto screen = get_screen();
    // Falls back to 1024 when the window has no screen yet.
    return screen ? screen->get_width() : 1024;
}

int THauptfenster::DesktopHoehe() const {
    auto screen = get_screen();
    // Falls back to 768 when there is no screen.
    return screen ? screen->get_height() : 768;
}

void THauptfenster::PlatziereFenster() {
    int w = 0, h = 0;
    // The current size is used, so placing after a resize takes the new size into account.
    AktuelleGroesse(w, h);
    const Settings& s = console_.settings();
    // The position comes from the settings' xpos and ypos, worked out against the desktop and the
    // window size by the shared placing helper.
    auto pos = kora::PlatziereFenster(s.xpos, s.ypos, DesktopBreite(), DesktopHoehe(), w, h);
    move(pos.left, pos.top);
}

void THauptfenster::TimerPositionTimer() {
    console_.log().Log("Timer Position START");
    // The taskbar hint is set again on each tick, before the window is placed.
    set_skip_taskbar_hint(true);
    PlatziereFenster();
    console_.log().Log("Timer Position FINISH");
}

void THauptfenster::FormShow() {
    const Settings& s = console_.settings();
    // Online, the log-on takes over; offline, the view is set up right away.
    if (!s.OfflineMode) {
        console_.StartLogon();
        return;
    }
    OfflineShow();
}

void THauptfenster::StartAfterShow() {
    show();
    // The shortcut labels and tooltips are set once the window is shown, from what the actions
    // registered.
    ShowShortcutLabels();
    ST_Status.set_visible(geo_.StatusVisible);
    console_.SchreibeStartNotizen();
}

void THauptfenster::OfflineShow() {
    ShowShortcutLabels();
    // Offline no log-on starts: the start-up notes are written here. The
    // offline overrides (no server proxy, no polling) are rules of the
    // settings, applied when they were read.
    console_.SchreibeStartNotizen();
    console_.log().Log("OFFLINE - Modus für " + std::to_string(console_.raeume().Tabelle().Anzahl()) +
                       " Räume. (Kora2)");
    AktualisiereMenue();
    // With switchesHidden_ set, RenderSwitch treats every function as unplaced, so all switch
    // buttons are hidden.
    switchesHidden_ = true;
    for (ToolFunction f : kToolFunctions) RenderSwitch(f);
    Item(MenuId::Menu_debug).set_sensitive(true);
    Item(MenuId::Menu_Raum).set_sensitive(true);
    BT_Sperren.show();
    BT_freigeben.show();
    BT_CBPC.show();
    BT_CBPC.set_sensitive(true);
    // A fixed offline layout: two buttons of 150 by 25 and a picture button of 57 by 57 at x = 8 +
    // 150 + 8 = 166, y = 8.
    BT_Sperren.set_size_request(150, 25);
    BT_freigeben.set_size_request(150, 25);
    BT_CBPC.set_size_request(57, 57);
    Panel1.move(BT_CBPC, 8 + 150 + 8, 8);
    // Before the first allocation the status line's allocated height is 0 or 1, so the natural
    // preferred height is used instead.
    int statusH = ST_Status.get_visible() ? ST_Status.get_allocated_height() : 0;
    if (ST_Status.get_visible() && statusH < 2) {
        int m = 0;
        ST_Status.get_preferred_height(m, statusH);
    }
    // A shown menu bar counts as a fixed 23 pixels.
    int menuH = MenuBar.get_visible() ? 23 : 0;
    // The window is as high as the second button's top, 33 and the status
    // line; the tool bar fills what the status line leaves (the picture
    // button's bottom and its margin of 10 fit inside).
    const int panel1Hoehe = 40 + 33;
    Panel1.set_size_request(150 + 57 + 25, panel1Hoehe);
    // For example, 73 for the tool bar, 20 for the status line and 23 for the menus give a window
    // 116 high and 232 wide (150 + 57 + 25).
    fensterHoehe_ = panel1Hoehe + statusH + menuH;
    SetWidthLimits(150 + 57 + 25, -1);
    Groesse(150 + 57 + 25, fensterHoehe_);
    SetFixedHeight(fensterHoehe_);
    // The rooms file's room: its PCs become the PC table.
    const bool raumBekannt = console_.OfflineRaumUebernehmen();
    AktualisiereToolbar(raumBekannt ? "Raum: " + room_.Raumname : std::string("Kein Raum erkannt!"));
    // Without a recognised room, the lock buttons stay visible but cannot be used.
    BT_Sperren.set_sensitive(raumBekannt);
    BT_freigeben.set_sensitive(raumBekannt);
    PlatziereFenster();
}

bool THauptfenster::on_delete_event(GdkEventAny*) {
    // Once the closing steps are done, returning false lets the delete go through.
    if (closed_) return false;
    if (FormCloseQuery()) FormClose({});
    // Returning true keeps the window; FormClose hides it when the console reports that closing is
    // done.
    return true;  // the window goes when the closing steps are over
}

bool THauptfenster::FormCloseQuery() {
    // While closing is under way, the question is not asked again and the answer is no.
    if (closing_) return false;
    return console_.FormCloseQuery();
}

// closing_ makes every later call a no-op. closed_ is set before done and OnClosed run, so a
// delete event that follows passes straight through.
void THauptfenster::FormClose(std::function<void()> done) {
    if (closing_) return;
    closing_ = true;
    TimerPosition.Stop();
    console_.FormClose([this, done = std::move(done)] {
        closed_ = true;
        hide();
        if (done) done();
        if (OnClosed) OnClosed();
    });
}

void THauptfenster::CloseMainWindow() {
    if (FormCloseQuery()) FormClose({});
}

// ------------------------------------------------------- tool bar and menus

bool THauptfenster::HasToolPlace(ToolFunction function) const { return geo_.Platziert(Number(function)); }

void THauptfenster::RenderSwitch(ToolFunction function) {
    const SwitchState& model = room_.switches;
    // A button is shown only when its function has a place in the layout and the switches are not
    // hidden, whereas its sensitivity follows the model alone.
    const bool placed = geo_.Platziert(Number(function)) && !switchesHidden_;
    auto render = [&](ButtonId id) {
        ToolBtn& b = Button(id);
        b.set_visible(placed && model.ButtonShown(id));
        b.set_sensitive(model.ButtonEnabled(id));
        // The WLAN buttons name the chosen group; the others keep their
        // hint with its shortcut.
        if (id == ButtonId::bt_wlan_red || id == ButtonId::bt_wlan_green) b.set_tooltip_text(SwitchHint(model, id));
        // This is called after the sensitivity is set, because an insensitive button's description
        // adds that it is waiting for an answer.
        DescribeSwitch(id);
    };
    for (Side side : {Side::Green, Side::Red})
        if (auto id = ButtonOf(function, side)) render(*id);
    // For WLAN, bt_wlan_green is also rendered, besides whatever ButtonOf returns for the two
    // sides.
    if (function == ToolFunction::WLAN) render(ButtonId::bt_wlan_green);
}

void THauptfenster::FocusToolButton(ToolFunction function, Side side) {
    // Nothing gets the focus when the function has no button on that side.
    if (auto id = ButtonOf(function, side)) Button(*id).grab_focus();
}

void THauptfenster::SetMenuEnabled(ServerMenu item, bool enabled) {
    switch (item) {
        case ServerMenu::Menu_Raum: Item(MenuId::Menu_Raum).set_sensitive(enabled); break;
        case ServerMenu::Menu_debug: Item(MenuId::Menu_debug).set_sensitive(enabled); break;
        case ServerMenu::IT_Prog_Konfig:
            Item(MenuId::IT_Prog_Konfig).set_sensitive(enabled);
            // After a log-on time-out an administrator is to correct the
            // configuration: the menu the item sits in must be there (the
            // menu update shows it only once the room is known).
            if (enabled && !Item(MenuId::Menu_Konfig).get_visible() && console_.server() &&
                console_.server()->IstAdmin()) {
                ControlChanges c;
                c.Menu(MenuId::Menu_Konfig).visible = true;
                ApplyChanges(c);
                // The window grows by the standard menu height at most once: the room's flag and a
                // MenueHoehe of 0 both guard it. An expanded window keeps its own height.
                if (!room_.konfigMenueGewachsen && geo_.MenueHoehe == 0) {
                    room_.konfigMenueGewachsen = true;
                    fensterHoehe_ += geo_.MenueHoeheStd;
                    geo_.MenueHoehe = geo_.MenueHoeheStd;
                    if (!room_.Ausgeklappt()) SetFixedHeight(fensterHoehe_);
                }
            }
            break;
    }
}

void THauptfenster::AktualisiereToolbar(const std::string& text) {
    const ServerLink* s = console_.server();
    // Without a server link, the user name passed on is empty; the status text changes only when
    // the helper returns a caption.
    auto caption = kora::AktualisiereToolbar(room_, s ? s->credentials().Benutzer : std::string(), text,
                                             &console_.dialogs());
    if (caption) ST_Status.set_text(*caption);
}

void THauptfenster::SetResetRaumInterval(unsigned ms) { console_.SetResetRaumInterval(ms); }

void THauptfenster::BildschirmButtonsAktiv(bool on) {
    ApplyChanges(kora::BildschirmButtonsAktiv(on, console_.settings().OfflineMode));
}

void THauptfenster::ShowLockRemaining(const std::string& remaining) {
    ToolBtn& red = Button(ButtonId::BT_L_red);
    // An empty time ends the countdown: the label goes, and ShowShortcutLabels puts the red
    // button's tooltip back with its shortcut.
    if (remaining.empty()) {
        LockRemaining.hide();
        red.set_tooltip_text(ButtonHint(ButtonId::BT_L_red));
        ShowShortcutLabels();  // the hint again with its shortcut
        return;
    }
    LockRemaining.set_text(remaining);
    red.set_tooltip_text(std::string(ButtonHint(ButtonId::BT_L_red)) + " (Zeitsperre: noch " + remaining + ")");
    ST_Status.set_text("Bildschirme gesperrt, noch " + remaining);
    // At the foot of the red button, centred.
    const Gtk::Allocation a = red.get_allocation(), p = Panel1.get_allocation();
    int minW = 0, natW = 0, minH = 0, natH = 0;
    LockRemaining.get_preferred_width(minW, natW);
    LockRemaining.get_preferred_height(minH, natH);
    Panel1.move(LockRemaining, std::max(0, a.get_x() - p.get_x() + (a.get_width() - natW) / 2),
                std::max(0, a.get_y() - p.get_y() + a.get_height() - natH - 1));
    LockRemaining.show();
}

void THauptfenster::SetPcMenu(const std::vector<PcMenuEntry>& entries) {
    for (auto* child : PCMenu().get_children()) PCMenu().remove(*child);
    // The raw row pointers are cleared together with the widgets that own them, so none of them
    // outlives its item.
    pcMenuItems_.clear();
    pcMenuWidgets_.clear();
    FillPcMenu(PCMenu(), entries);
    PCMenu().show_all();
}

void THauptfenster::FillPcMenu(Gtk::Menu& menu, const std::vector<PcMenuEntry>& entries) {
    for (const auto& e : entries) {
        // Captions are passed through Klartext, and false turns off mnemonics, so underscores in
        // PC names show as they are.
        auto item = std::make_unique<Gtk::MenuItem>(Klartext(e.caption), false);
        item->set_sensitive(e.enabled);
        // Only leaf entries act: the own-PC handler sends the entry's tag, every other handler
        // sends the PC.
        if (e.handler != PcMenuEntry::Handler::None && e.children.empty()) {
            const bool eigen = e.handler == PcMenuEntry::Handler::IT_PCEigClick;
            item->signal_activate().connect([this, eigen, tag = e.tag, pc = e.pc] {
                if (eigen)
                    console_.EigenerPCAktion(tag);
                else
                    console_.PCAktion(pc);
            });
        }
        if (!e.children.empty()) {
            auto sub = std::make_unique<Gtk::Menu>();
            FillPcMenu(*sub, e.children);
            item->set_submenu(*sub);
            // The submenu is owned by pcMenuWidgets_, like the items, so it lives until the next
            // SetPcMenu.
            pcMenuWidgets_.push_back(std::move(sub));
        }
        if (e.row >= 0) {
            // The row table grows to fit the row, and gaps stay null; for example, row 5 in an
            // empty table makes it 6 long.
            if (pcMenuItems_.size() <= static_cast<std::size_t>(e.row))
                pcMenuItems_.resize(static_cast<std::size_t>(e.row) + 1, nullptr);
            pcMenuItems_[static_cast<std::size_t>(e.row)] = item.get();
        }
        menu.append(*item);
        // set_no_show_all keeps a hidden entry hidden when SetPcMenu calls show_all.
        item->set_no_show_all(!e.visible);
        item->set_visible(e.visible);
        pcMenuWidgets_.push_back(std::move(item));
    }
}

Gtk::MenuItem* THauptfenster::PCMenuItem(int row) {
    // Returns null for a row that is out of range, and also for a row within range that no entry
    // claimed.
    if (row < 0 || row >= static_cast<int>(pcMenuItems_.size())) return nullptr;
    return pcMenuItems_[static_cast<std::size_t>(row)];
}

void THauptfenster::AktualisiereMenue() {
    const ServerLink* s = console_.server();
    MenueEingabe e;
    // Without a server link, admin rights come from the settings' admin list, checked with an
    // empty user name.
    e.istAdmin = s ? s->IstAdmin() : IstAdmin(console_.settings().AdminUsers, "");
    e.LMN7Umgebung = s && s->LMN7Umgebung();
    e.MenueHoeheStd = geo_.MenueHoeheStd;
    e.MenueHoehe = geo_.MenueHoehe;
    auto m = kora::AktualisiereMenue(room_, e);
    ApplyChanges(m.aenderungen);
    // Polling changes only when the update sets either timer; a timer it leaves unset is passed as
    // off.
    if (m.TimerLoginsAbfragen || m.TimerGetinfoAbfragen)
        console_.Polling(m.TimerLoginsAbfragen.value_or(false), m.TimerGetinfoAbfragen.value_or(false));
    // The growth is taken only once the update reports it, and MenueHoehe then marks the menu as
    // counted; an expanded window keeps its height.
    if (m.FensterHoeheZuwachs > 0) {
        fensterHoehe_ += m.FensterHoeheZuwachs;
        geo_.MenueHoehe = geo_.MenueHoeheStd;
        if (!room_.Ausgeklappt()) SetFixedHeight(fensterHoehe_);
    }
    if (m.ScreensStarten) {
        // The room expands to the picture view, then the list buttons are set for whether tool
        // place 12 is placed.
        ApplyPlan(room_.Ausklappen(console_.SendeStatus()));
        ApplyChanges(PCListKnoepfe(room_, geo_.Platziert(12)));
    }
}

// ---------------------------------------------------------------- room view

void THauptfenster::BT_untenClick() { ApplyPlan(room_.BT_untenClick(console_.SendeStatus())); }

void THauptfenster::FensterAufToolbarBreite() {
    // The same steps as IT_LayoutClick's ending: the width from the layout, the fixed collapsed
    // height, and the size applied.
    SetWidthLimits(geo_.FensterBreite, -1);
    SetFixedHeight(fensterHoehe_);
    Groesse(geo_.FensterBreite, fensterHoehe_);
}

void THauptfenster::ApplyPlan(const AufklappPlan& plan) {
    // The login timer is stopped before any step, including Nichts.
    if (plan.loginTimerStoppen) console_.LoginTimerStoppen();
    switch (plan.schritt) {
        // Nichts and Einklappen return before the list is switched on or polling starts;
        // Einklappen switches the list off itself.
        case AufklappSchritt::Nichts: return;
        case AufklappSchritt::Einklappen: Einklappen(); return;
        case AufklappSchritt::ListeAufbauen: ListeAufbauen(); break;
        case AufklappSchritt::ListeZeigen:
        case AufklappSchritt::ScreensZeigen: ZeigeGespeicherteGroesse(); break;
        case AufklappSchritt::ScreensAufbauen: ScreensAufbauen(); break;
    }
    console_.PcListSwitch(true);
    if (plan.pollingStarten) {
        console_.Polling(plan.timerLogins, plan.timerGetinfo);
        console_.LoginPollJetzt();
    }
}

void THauptfenster::Einklappen() {
    // The size is remembered before anything hides, so the next ZeigeGespeicherteGroesse can
    // restore it.
    AktuelleGroesse(rememberedW_, rememberedH_);
    Panel2Box.hide();
    CLB_PCScroll.hide();
    ScrollBox.hide();
    SetFixedHeight(fensterHoehe_);
    console_.PcListSwitch(false);
}

void THauptfenster::ZeigeGespeicherteGroesse() {
    Panel2Box.show();
    // The picture view takes the height range of the last ScrollBoxResize, while the list is
    // pinned to its remembered height, with 1 more as the maximum.
    if (room_.ScreensSichtbar()) {
        ScrollBox.show();
        SetHeightLimits(rememberedMinH_, rememberedMaxH_);
    } else {
        CLB_PCScroll.show();
        SetHeightLimits(rememberedH_, rememberedH_ + 1);
    }
    // A remembered height of 0 means nothing was remembered yet, so the size is left alone.
    if (rememberedH_ > 0) Groesse(rememberedW_, rememberedH_);
}

void THauptfenster::ListeAufbauen() {
    ScrollBox.hide();
    Panel2Box.show();
    CLB_PCScroll.show();
    BT_EinAusBlenden.set_sensitive(false);
    std::vector<std::string> texts;
    for (int i = 0; i < room_.Anzahl(); ++i) texts.push_back(room_.KennungFuer(i).lang);
    // syncingTicks_ is set while the list is filled and its ticks are set, which is the flag the
    // tick handlers check before they write back to the room.
    syncingTicks_ = true;
    CLB_PC_Fill(texts);
    for (int i = 0; i < room_.Anzahl(); ++i) CLB_PC_SetChecked(i, room_.Haken(i));
    syncingTicks_ = false;
    auto g = ListeBemessen(room_.Anzahl(), Masse());
    CLB_PC_SetRowHeight(g.zeilenAbstand);
    // A list that fits needs no scroll bar, whose own minimum height would
    // make the window taller than the list.
    const bool passt = room_.Anzahl() * g.zeilenAbstand + 4 <= g.listenHoehe;
    CLB_PCScroll.set_policy(Gtk::POLICY_NEVER, passt ? Gtk::POLICY_EXTERNAL : Gtk::POLICY_AUTOMATIC);
    CLB_PCScroll.set_size_request(-1, g.listenHoehe);
    rememberedH_ = g.fensterHoehe;
    SetFixedHeight(g.fensterHoehe);
}

void THauptfenster::DestroyTiles() {
    // The pending idle build is stopped and any late or decoding pictures are dropped first, so
    // that none of them paints into a tile that is about to go.
    kachelBau_.disconnect();
    spaet_.clear();
    Decoder.AllesVerwerfen();
    for (auto& t : Tiles) {
        // Both widgets are taken out of the grid before Tiles frees them.
        if (t.image) Grid.remove(*t.image);
        if (t.check) Grid.remove(*t.check);
    }
    Tiles.clear();
}

void THauptfenster::ScreensAufbauen() {
    DestroyTiles();
    CLB_PCScroll.hide();
    Panel2Box.show();
    BT_EinAusBlenden.set_label(room_.EinAusBlendenText());
    BT_EinAusBlenden.set_sensitive(true);
    ST_ausgeblendet.hide();
    // The column count is reset to 0 before each tile layout, here, in BuildTiles and in
    // BT_EinAusBlendenClick.
    room_.GridSpalten = 0;
    ScrollBox.show();
    // Height limits are lifted while the tiles are built; ScrollBoxResize sets new ones.
    SetHeightLimits(-1, -1);
    BuildTiles(kTilesAtOnce);
}

void THauptfenster::BuildTiles(int mindestens) {
    // A tile costs a few milliseconds to create and map: a room of 40 or 80
    // PCs would keep the loop for hundreds of them. The first tiles come at
    // once, the rest in steps of at most kTileStep from an idle
    // callback, with the grid drawn between the steps.
    const std::size_t n = static_cast<std::size_t>(room_.AnzahlThumbnails() + room_.EigenerPCTile());
    const auto start = std::chrono::steady_clock::now();
    int gebaut = 0;
    while (Tiles.size() < n && (gebaut < mindestens || std::chrono::steady_clock::now() - start < kTileStep)) {
        NewTile(static_cast<int>(Tiles.size()));
        ++gebaut;
    }
    room_.GridSpalten = 0;
    // Before the scroll box is first allocated, its width is 1 or less, so the layout's width
    // stands in.
    ScrollBoxResize(ScrollBox.get_allocated_width() > 1 ? ScrollBox.get_allocated_width() : geo_.FensterBreite);
    if (Tiles.size() < n)
        kachelBau_ = Glib::signal_idle().connect([this] {
            BuildTiles(1);
            return false;
        });
}

void THauptfenster::NewTile(int i) {
    Tile t;
    // The picture takes the tile's height minus the 20 pixels of the check box below it.
    t.image = std::make_unique<TileImage>(room_.ThumbBreite, room_.ThumbHoehe - 20);
    t.check = std::make_unique<TileCheck>();
    t.check->set_size_request(room_.ThumbBreite, 20);
    auto* label = Gtk::manage(new Gtk::Label());
    label->set_use_markup(false);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    label->set_xalign(0);
    t.check->add(*label);
    // The focusable check box carries the tile's state for a screen reader.
    t.image->DescribeAlso(t.check.get());
    // Indices from AnzahlThumbnails on belong to the own-PC tile.
    const bool pc = i < room_.AnzahlThumbnails();
    if (pc) {
        AddTilePopup(t, i);
        t.check->set_active(room_.Haken(i));
        t.check->signal_toggled().connect([this, i] {
            // A tick is written back only when it is not a sync from the room and the tile still
            // exists.
            if (!syncingTicks_ && i < static_cast<int>(Tiles.size()))
                room_.SetHaken(i, Tiles[static_cast<std::size_t>(i)].check->get_active());
        });
    } else {
        // The teacher's own PC: sky blue, never selected.
        t.check->set_active(false);
        t.check->set_sensitive(false);
        label->set_text(room_.EigenerPCKachelText());
        t.image->SetCaption(room_.EigenerPCKachelText());
    }
    // Placed by the ScrollBoxResize that ends the step.
    Grid.put(*t.image, 0, 0);
    Grid.put(*t.check, 0, 0);
    t.image->show();
    t.check->show_all();
    Tiles.push_back(std::move(t));
    // The tile is painted only after it is in Tiles, because LoescheBild and the identity update
    // look up Tiles[i]; before that, they would store the request in spaet_ instead.
    if (pc)
        Tiles.back().image->PaintPlain(kFarbeSilber, false, room_.KachelText(i));
    if (pc)
        room_.CLB_PC_setKennung(i);
    else
        LoescheBild(i, kFarbeHimmelblau, false);
    // What arrived for the tile before it was built.
    if (auto it = spaet_.find(i); it != spaet_.end()) {
        const SpaetesBild& b = it->second;
        TileImage& img = *Tiles.back().image;
        if (b.bild)
            img.PaintPicture(b.bild, b.rechteck.left, b.rechteck.top, b.rechteck.width, b.rechteck.height, b.locked);
        else
            img.PaintPlain(b.farbe, b.locked, pc && b.farbe == kFarbeSilber ? room_.KachelText(i) : std::string());
        spaet_.erase(it);
    }
}

void THauptfenster::AddTilePopup(Tile& t, int row) {
    auto entries = TileActionEntries(room_.settings());
    // When the settings give no actions, the tile gets no popup at all.
    if (entries.empty()) return;
    t.popup = std::make_unique<Gtk::Menu>();
    for (const auto& e : entries) {
        auto item = std::make_unique<Gtk::MenuItem>(e.caption, false);
        item->set_sensitive(e.enabled);
        item->signal_activate().connect([this, tag = PCMenuTag{row, e.aktion}] { console_.PCAktion(tag); });
        t.popup->append(*item);
        t.popupItems.push_back(std::move(item));
    }
    t.popup->show_all();
    t.popup->attach_to_widget(*t.image);
    t.image->add_events(Gdk::BUTTON_PRESS_MASK);
    Gtk::Menu* menu = t.popup.get();
    t.image->signal_button_press_event().connect([menu](GdkEventButton* ev) {
        // Only a single press of button 3 opens the menu; the double-press events GTK also sends
        // are passed on.
        if (ev->type != GDK_BUTTON_PRESS || ev->button != 3) return false;
        menu->popup_at_pointer(reinterpret_cast<GdkEvent*>(ev));
        return true;
    });
    // From the keyboard: the menu key or Shift+F10 on the tile's check box,
    // the first entry selected so that the arrows go on from there.
    TileImage* image = t.image.get();
    // This is connected before the default handler (false), so the menu key and Shift+F10 open the
    // tile's menu. The raw menu and image pointers stay valid as long as the Tile owns them.
    t.check->signal_popup_menu().connect(
        [menu, image] {
            menu->popup_at_widget(image, Gdk::GRAVITY_CENTER, Gdk::GRAVITY_NORTH_WEST, nullptr);
            menu->select_first(false);
            return true;
        },
        false);
}

void THauptfenster::ScrollBoxResize(int width) {
    // There is nothing to lay out without tiles, or while the list is shown instead of the grid.
    if (room_.AnzahlThumbnails() <= 0 && room_.EigenerPCTile() == 0) return;
    if (!room_.ScreensSichtbar()) return;
    const int n = static_cast<int>(Tiles.size());
    auto g = kora::ScrollBoxResize(room_, width, Masse());
    // When the helper reports that nothing needs computing again, the window keeps its current
    // layout and size.
    if (!g.neuBerechnet) return;
    for (int i = 0; i < n && i < static_cast<int>(g.kacheln.size()); ++i) {
        auto& t = Tiles[static_cast<std::size_t>(i)];
        const auto& k = g.kacheln[static_cast<std::size_t>(i)];
        t.image->set_visible(k.sichtbar);
        t.check->set_visible(k.sichtbar);
        if (k.sichtbar) {
            Grid.move(*t.image, k.left, k.top);
            Grid.move(*t.check, k.left, k.checkTop);
        }
    }
    ST_ausgeblendet.set_visible(g.hinweisAusgeblendet);
    Grid.set_size_request(-1, g.scrollBereich);
    rememberedMinH_ = g.fensterMinHoehe;
    rememberedMaxH_ = g.fensterMaxHoehe;
    int w = 0, h = 0;
    AktuelleGroesse(w, h);
    // A fixed result pins both width and height to one value. Otherwise the width stays, and the
    // height is clamped into the limits.
    if (g.fest) {
        SetWidthLimits(g.fensterBreite, g.fensterBreite);
        SetHeightLimits(g.fensterHoehe, g.fensterHoehe);
        Groesse(g.fensterBreite, g.fensterHoehe);
    } else {
        SetHeightLimits(g.fensterMinHoehe, g.fensterMaxHoehe);
        // The window takes the tiles' height within the limits.
        int want = std::min(g.fensterMaxHoehe, fensterHoehe_ + g.scrollSeite);
        Groesse(w, std::max(want, g.fensterMinHoehe));
        h = std::max(want, g.fensterMinHoehe);
    }
    // This is what ZeigeGespeicherteGroesse restores after a collapse; the width is the window's
    // width before this resize.
    rememberedW_ = w;
    rememberedH_ = h;
}

void THauptfenster::BT_EinAusBlendenClick() {
    room_.BT_EinAusBlendenClick();
    BT_EinAusBlenden.set_label(room_.EinAusBlendenText());
    room_.GridSpalten = 0;
    // The column count is zeroed so that the tiles are laid out again for the new show or hide
    // state.
    ScrollBoxResize(ScrollBox.get_allocated_width());
}

void THauptfenster::Panel2Resize(int width) {
    auto p = kora::Panel2Resize(width, console_.settings().OfflineMode);
    // All four buttons share the helper's width and a height of 26; two of them may then be
    // hidden.
    for (auto* b : {&BT_alle, &BT_Keine, &BT_Angemeldet, &BT_EinAusBlenden}) b->set_size_request(p.breite, 26);
    Panel2.move(BT_alle, p.leftAlle, p.top);
    Panel2.move(BT_Keine, p.leftKeine, p.top);
    Panel2.move(BT_Angemeldet, p.leftAngemeldet, p.top);
    Panel2.move(BT_EinAusBlenden, p.leftEinAus, p.top);
    BT_Angemeldet.set_visible(p.angemeldetSichtbar);
    BT_EinAusBlenden.set_visible(p.einAusSichtbar);
}

void THauptfenster::BT_alleClick() { kora::BT_alleClick(room_); }
void THauptfenster::BT_KeineClick() { kora::BT_KeineClick(room_); }
void THauptfenster::BT_AngemeldetClick() { kora::BT_AngemeldetClick(room_); }

void THauptfenster::HakenGeaendert() {
    syncingTicks_ = true;
    // The list loop stops at once when the list is not shown; syncingTicks_ keeps the toggle
    // handlers from writing these ticks back.
    for (int i = 0; i < CLB_PC_Count() && room_.ListeSichtbar(); ++i) CLB_PC_SetChecked(i, room_.Haken(i));
    // Only PC tiles are synced, never the own-PC tile, and only those already built.
    if (room_.ScreensSichtbar())
        for (int i = 0; i < room_.AnzahlThumbnails() && i < static_cast<int>(Tiles.size()); ++i)
            Tiles[static_cast<std::size_t>(i)].check->set_active(room_.Haken(i));
    syncingTicks_ = false;
}

std::vector<std::string> THauptfenster::getSelectedIPs() {
    return kora::getSelectedIPs(room_, &console_.dialogs());
}

std::string THauptfenster::GetSelectedUser() { return kora::getSelectedUser(room_, &console_.dialogs()); }

bool THauptfenster::ViewBuilt() const { return room_.AnsichtAufgebaut(); }

void THauptfenster::CLB_Clear() { room_.CLB_Clear(); }

void THauptfenster::CLB_PC_setKennung(int i) { room_.CLB_PC_setKennung(i); }

void THauptfenster::KennungAnzeigen(const KennungAnzeige& a) {
    // Each part is applied only when present. The menu label needs a mapped row, and the tile
    // parts need a built tile.
    if (a.menuText)
        if (Gtk::MenuItem* item = PCMenuItem(a.index)) item->set_label(Klartext(*a.menuText));
    if (a.listenText) CLB_PC_SetItem(a.index, *a.listenText);
    if (a.checkBoxText && a.index >= 0 && a.index < static_cast<int>(Tiles.size())) {
        auto* label = dynamic_cast<Gtk::Label*>(Tiles[static_cast<std::size_t>(a.index)].check->get_child());
        if (label) label->set_text(*a.checkBoxText);
        Tiles[static_cast<std::size_t>(a.index)].image->SetCaption(*a.checkBoxText);
    }
    if (a.kachelLeeren) LoescheBild(a.index, kFarbeSilber, false);
}

void THauptfenster::AnsichtGeleert(bool liste, bool screens) {
    if (liste) {
        CLB_PC_ClearItems();
        CLB_PCScroll.hide();
    }
    if (screens) {
        ScrollBox.hide();
        DestroyTiles();
    }
    // The list buttons are set again for the emptied view, then the window collapses to its fixed
    // height.
    ApplyChanges(PCListKnoepfe(room_, geo_.Platziert(12)));
    Panel2Box.hide();
    SetFixedHeight(fensterHoehe_);
}

void THauptfenster::LoescheBild(int i, uint32_t colour, bool locked) {
    if (console_.settings().verbose > 0) {
        console_.log().Log("LoescheBild START (" + std::to_string(i) + ")");
        console_.log().Log("LoescheBild .........................");
    }
    // In list mode there is no tile to paint, and that is no failure; a
    // tile missing while the grid is shown is.
    if (room_.ScreensSichtbar()) {
        // A PC's silver tile says what it waits for.
        const std::string caption =
            colour == kFarbeSilber && i >= 0 && i < room_.AnzahlThumbnails() ? room_.KachelText(i) : std::string();
        // A built tile is painted now. A tile still to be built gets a plain entry in spaet_ for
        // NewTile. An index outside both is logged as an error.
        if (i >= 0 && i < static_cast<int>(Tiles.size()))
            Tiles[static_cast<std::size_t>(i)].image->PaintPlain(colour, locked, caption);
        else if (i >= 0 && i < room_.AnzahlThumbnails() + room_.EigenerPCTile())
            spaet_[i] = SpaetesBild{{}, {}, colour, locked};  // its tile is still to be built
        else
            console_.log().Log("FEHLER: Screen Löschen ... not asigned");
    }
    if (console_.settings().verbose > 0) console_.log().Log("LoescheBild END");
}

void THauptfenster::ZeigeBild(int i, std::shared_ptr<const std::string> jpeg, bool locked) {
    // A missing or empty picture goes the file path with an empty name, which clears the tile to
    // silver.
    if (!jpeg || jpeg->empty()) {
        ZeigeBild(i, std::string(), locked);
        return;
    }
    const std::string herkunft = "(" + std::to_string(jpeg->size()) + " Bytes)";
    // The lambda takes jpeg by reference, which is fine because BildAnfordern calls it before
    // returning; the size text is built before jpeg is moved.
    BildAnfordern(i, locked, herkunft, [&](ThumbnailDecoder::Fertig fertig) {
        Decoder.Anfordern(i, std::move(jpeg), std::max(room_.ThumbBreite, 1),
                                 std::max(room_.ThumbHoehe - 20, 1), std::move(fertig));
    });
}

void THauptfenster::ZeigeBild(int i, const std::string& file, bool locked) {
    // An empty file name makes BildAnfordern clear the tile instead of decoding.
    BildAnfordern(i, locked, file, [&](ThumbnailDecoder::Fertig fertig) {
        Decoder.Anfordern(i, file, std::max(room_.ThumbBreite, 1), std::max(room_.ThumbHoehe - 20, 1),
                                 std::move(fertig));
    });
}

void THauptfenster::BildAnfordern(int i, bool locked, const std::string& herkunft,
                                  const std::function<void(ThumbnailDecoder::Fertig)>& anfordern) {
    console_.log().Log("ZeigeBild START (" + std::to_string(i) + ")");
    if (herkunft.empty()) {
        // Dropping the pending decode first stops an older picture from painting over the silver
        // that follows.
        Decoder.Verwerfen(i);  // an older picture still on its way is not shown after this
        LoescheBild(i, kFarbeSilber, locked);
    } else if (room_.ScreensSichtbar() && i >= 0 && i < room_.AnzahlThumbnails()) {
        // Decoded off the main loop, straight to the drawn rectangle's size
        // (the tile's image: ThumbBreite × ThumbHoehe - 20, also when the
        // tile is still to be built); a picture that does not decode leaves
        // the tile as it was.
        anfordern([this, i, herkunft, locked](const DecodedThumbnail& v) {
            // The view may have changed while the picture decoded, so the checks are made again.
            // The own-PC tile never takes a picture.
            if (v.ok && room_.ScreensSichtbar() && i < room_.AnzahlThumbnails()) {
                Glib::RefPtr<Gdk::Pixbuf> pic;
                // Glib::wrap with true takes a reference of its own to the decoded pixbuf.
                if (v.bild) pic = Glib::wrap(v.bild.get(), true);
                const Rechteck& r = v.rechteck;
                if (i < static_cast<int>(Tiles.size()))
                    Tiles[static_cast<std::size_t>(i)].image->PaintPicture(pic, r.left, r.top, r.width, r.height,
                                                                           locked);
                else
                    spaet_[i] = SpaetesBild{pic, r, kFarbeSilber, locked};  // painted when its tile is built
            } else if (!v.ok && v.melden) {
                // Once per PC until it sends a good picture again.
                const std::string pc = i < room_.Anzahl() ? room_.PCNamen()[static_cast<std::size_t>(i)] : "";
                console_.log().Log("FEHLER: Darstellen von JPEG-Bild " + herkunft + " (" + Klartext(pc) +
                                   "): " + v.fehler);
            }
        });
    }
    console_.log().Log("ZeigeBild END");
}

void THauptfenster::SpeichereScreenshot(const std::string& file, std::int64_t size, const std::string& peer) {
    // An unset USER passes an empty user name.
    const char* user = std::getenv("USER");
    DateiWaehler waehlen = ScreenshotZiel;
    // ScreenshotZiel, when set, chooses the file instead of the dialog.
    if (!waehlen) waehlen = [this](const SpeicherDialog& d) { return ScreenshotDialogZeigen(d); };
    kora::SpeichereScreenshot(room_, file, size, peer, user ? user : "", console_.dialogs(), waehlen);
}

std::optional<std::string> THauptfenster::ScreenshotDialogZeigen(const SpeicherDialog& d) {
    Gtk::FileChooserDialog dialog(*this, d.titel, Gtk::FILE_CHOOSER_ACTION_SAVE);
    dialog.add_button("_Abbrechen", Gtk::RESPONSE_CANCEL);
    dialog.add_button("_Speichern", Gtk::RESPONSE_ACCEPT);
    dialog.set_default_response(Gtk::RESPONSE_ACCEPT);
    // The overwrite question is asked by the caller.
    dialog.set_do_overwrite_confirmation(false);
    for (const auto& f : d.filter) {
        auto filter = Gtk::FileFilter::create();
        filter->set_name(f.name);
        for (const auto& m : f.muster) filter->add_pattern(m);
        dialog.add_filter(filter);
    }
    // The suggested folder is used only when it exists as a directory.
    if (Glib::file_test(d.ordner, Glib::FILE_TEST_IS_DIR)) dialog.set_current_folder(d.ordner);
    dialog.set_current_name(d.vorschlag);
    // Both a cancel and an empty file name come back as no choice.
    if (dialog.run() != Gtk::RESPONSE_ACCEPT) return std::nullopt;
    std::string chosen = dialog.get_filename();
    if (chosen.empty()) return std::nullopt;
    return chosen;
}

// ------------------------------------------------------------------ menus

void THauptfenster::IT_InfoClick() { console_.dialogs().ShowMessage(console_.InfoText()); }

void THauptfenster::IT_myIPClick() {
    std::string t = console_.MyIPText();
    console_.log().Log(t);
    console_.dialogs().ShowMessage(t);
}

void THauptfenster::IT_getalldisplaysClick() {
    std::string t = "Displays: ";
    for (int i = 0; i < room_.Anzahl(); ++i)
        t += "\r" + Klartext(room_.PCNamen()[static_cast<std::size_t>(i)]) + " - " +
             room_.PCIPs()[static_cast<std::size_t>(i)] + Klartext(room_.DisplayListe()[static_cast<std::size_t>(i)]);
    console_.dialogs().ShowMessage(t);
}

void THauptfenster::IT_getselUserClick() { console_.dialogs().ShowMessage(GetSelectedUser()); }

void THauptfenster::IT_LayoutClick() {
    const FensterMasse m = Masse();
    // For example, a 768-pixel desktop with no status line, a 60-pixel tool bar and a 30-pixel
    // second panel leaves 768 - 0 - 60 - 30 - 60 = 618 for the layout.
    const int verfuegbar = m.desktopHoehe - m.statusHoehe - m.panel1Hoehe - m.panel2Hoehe - 60;
    TLayoutForm form(console_.layoutEditor(), this);
    if (form.Oeffnen(console_.LayoutEingabe(geo_.FensterBreite, verfuegbar))) {
        // When LayoutFormLauf is set, it runs the form instead of the form's own Ausfuehren.
        if (LayoutFormLauf)
            LayoutFormLauf(form);
        else
            form.Ausfuehren();
    }
    form.hide();
    // The next expand builds list and grid anew, with the new layout.
    room_.CLB_Clear();
    SetWidthLimits(geo_.FensterBreite, -1);
    SetFixedHeight(fensterHoehe_);
    Groesse(geo_.FensterBreite, fensterHoehe_);
}

void THauptfenster::IT_debugWindowClick() {
    // Does nothing when there is no debug window.
    if (debugform_) debugform_->present();
}

}  // namespace kora
