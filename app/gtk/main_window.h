// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// THauptfenster: the console's main window. A tool bar of up to twelve
// picture buttons at absolute positions (Panel1), the selection buttons
// (Panel2), the PC list CLB_PC and the thumbnail grid in ScrollBox, the
// status line ST_Status and the menus. The window shows the state that the
// console object owns and forwards the teacher's clicks to it; the layout
// arithmetic (tool bar, grid, drawn rectangle) lives in toolkit-free code.
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/fixed.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/menu.h>
#include <gtkmm/menubar.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/shortcutswindow.h>
#include <gtkmm/box.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>

#include <array>
#include <map>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actions/gtk/outcome_window.h"
#include "actions/lock_switches.h"
#include "base/connections.h"
#include "actions/room_switch.h"
#include "app/gtk/thumb_tile.h"
#include "clients/client_view.h"
#include "roomview/toolbar_layout.h"
#include "base/timer.h"
#include "roomview/grid.h"
#include "roomview/gtk/layout_window.h"
#include "roomview/room_state.h"
#include "roomview/screenshot_save.h"
#include "roomview/thumbnail_decoder.h"
#include "serverlink/server_ui.h"

namespace kora {

// One tool-bar button: a picture button with its glyph.
class ToolBtn : public Gtk::Button {
public:
    explicit ToolBtn(ButtonId id);
    ButtonId Id() const { return id_; }
    // Loads the glyph as a square of side px (SVG, drawn at that size).
    void SetGlyphSize(int px);

private:
    ButtonId id_;
    Gtk::Image image_;
};

// A line of the shortcuts window: its group, the key (accelerator
// notation) and what it does.
struct ShortcutEntry {
    std::string group;
    std::string accel;
    std::string title;
};

// A tool-tip as an accessible name: its lines joined by spaces.
std::string AccessibleText(const std::string& hint);

// The single server commands of the debug menu, each an item "IT_<code>".
inline constexpr const char* kEinzelbefehle[] = {"GIPS", "GROO", "GLIN", "GDRU", "GKDP",
                                                 "GDAT", "GCLR", "GTOK", "GKEY"};

// The glyph file (without ".svg") of a button.
const char* GlyphName(ButtonId id);

// The folder holding the glyph SVG files (app/glyphs.h), "" when none is
// found; the buttons then show text captions.
std::string GlyphDir();
// Draws the tool-bar pictures at the designer size ahead, in idle turns of
// the main loop, so that building the window finds them ready.
void GlyphenVorbereiten();

class KoraConsole;
class TDebugform;

// The window is the server link's window, the pupil-PC channel's view and
// the lock switches' view; it turns the teacher's clicks into calls on the
// console object, which owns every subsystem.
class THauptfenster : public Gtk::Window,
                      public ServerLinkUi,
                      public ClientView,
                      public LockSwitchView,
                      public RoomSwitchView,
                      public RoomViewSink {
public:
    // Runs the window's part of the start-up (menu items, tool bar, status
    // line, window size and position) for the console, whose FormCreate has
    // run before.
    explicit THauptfenster(KoraConsole& console);
    ~THauptfenster() override;

    void SetDebugform(TDebugform* form) { debugform_ = form; }
    // Chooses the target of a saved screenshot; unset: a GTK save dialog.
    DateiWaehler ScreenshotZiel;

    // ---- start-up and closing ----
    // First show: online the log-on starts, offline the rooms file's room
    // is shown.
    void FormShow();
    // A close request (window frame or "Beenden"); true when the window may
    // close now.
    bool FormCloseQuery();
    // The closing steps; done runs when they are over (DISC sent, pauses
    // passed).
    void FormClose(std::function<void()> done);
    // Called when the window has closed and the closing steps are over.
    std::function<void()> OnClosed;

    // ---- window geometry ----
    const ToolbarLayout& Geometry() const { return geo_; }
    int FensterHoehe() const { return fensterHoehe_; }
    void PlatziereFenster();
    void TimerPositionTimer();
    Timer TimerPosition{1000};

    // ---- room view ----
    void BT_untenClick() override;
    // Back to the tool bar's width (room switched).
    void FensterAufToolbarBreite() override;
    void BT_alleClick();
    void BT_KeineClick();
    void BT_AngemeldetClick();
    void BT_EinAusBlendenClick();
    void Panel2Resize(int width);
    void ScrollBoxResize(int width);
    // The thumbnail of PC row i: the JPEG bytes, or the no-picture tile
    // when there are none; locked draws the " GESPERRT " mark.
    void ZeigeBild(int i, std::shared_ptr<const std::string> jpeg, bool locked) override;
    // The same from a JPEG file (empty: the no-picture tile).
    void ZeigeBild(int i, const std::string& file, bool locked);
    void LoescheBild(int i, uint32_t colour, bool locked);
    // Offers a received full-size screenshot for saving (modal: the file
    // has been copied when this returns).
    void SpeichereScreenshot(const std::string& file, std::int64_t size, const std::string& peer) override;
    std::vector<std::string> getSelectedIPs();
    // The screen group of the room actions: its buttons through the
    // room's switch model, its menu entries here.
    void BildschirmButtonsAktiv(bool on) override;
    // A timed screen lock's remaining time over the red screen-lock button
    // and in the status line.
    void ShowLockRemaining(const std::string& remaining) override;

    // ---- menu handlers ----
    void IT_InfoClick();
    void IT_myIPClick();
    void IT_getalldisplaysClick();
    void IT_getselUserClick();
    void IT_debugWindowClick();
    // "Konfiguration" → "Raum Layout": the layout editor, modal; afterwards
    // the room view is collapsed and rebuilt with the new layout at the
    // next expand, and the window is back at the tool bar's width.
    void IT_LayoutClick();
    // Runs the opened editor; unset: its modal run (tests drag and close).
    std::function<void(TLayoutForm&)> LayoutFormLauf;

    // ---- ServerLinkUi ----
    void AktualisiereToolbar(const std::string& text) override;
    void AktualisiereMenue() override;
    bool HasToolPlace(ToolFunction function) const override;
    void FocusToolButton(ToolFunction function, Side side) override;
    // Shows, hides, enables the buttons of a function as the room's switch
    // model says (the window subscribes to its changes): a button shows
    // when its function is placed, the tool bar is not the offline one and
    // the model shows its side.
    void RenderSwitch(ToolFunction function);
    void SetMenuEnabled(ServerMenu item, bool enabled) override;
    void SetPcMenu(const std::vector<PcMenuEntry>& entries) override;
    void CLB_Clear();
    void CLB_PC_setKennung(int i);
    bool ViewBuilt() const;
    std::string GetSelectedUser();
    void CloseMainWindow() override;
    void StartAfterShow() override;
    void SetResetRaumInterval(unsigned ms) override;

    // ---- RoomViewSink ----
    void KennungAnzeigen(const KennungAnzeige& anzeige) override;
    void AnsichtGeleert(bool liste, bool screens) override;
    void HakenGeaendert() override;

    // ---- keyboard ----
    // Every shortcut the window answers, as the shortcuts window lists it
    // (the window's own and those the actions registered).
    std::vector<ShortcutEntry> ShortcutList() const;
    // The shortcuts window (Ctrl+?); made at its first showing.
    void ShowShortcuts();
    Gtk::ShortcutsWindow* ShortcutsFenster() { return shortcuts_.get(); }
    // F5: the logins and the next PC's user and thumbnail at once.
    void RefreshNow();

    // ---- tool bar (functions 1..12) ----
    ToolBtn& Button(ButtonId id) { return *buttons_[static_cast<std::size_t>(id)]; }
    const ToolBtn& Button(ButtonId id) const { return *buttons_[static_cast<std::size_t>(id)]; }
    // Places, sizes, glyphs, tab order and state of the tool-bar buttons.
    void ApplyToolbar(const ToolbarLayout& layout);
    // Applies visibility and enabled state to menus; the changes of
    // tool-bar buttons go to the room's switch model, which is rendered.
    void ApplyChanges(const ControlChanges& changes);
    // The buttons in tab order as they were placed.
    const std::vector<ButtonId>& TabOrder() const { return tabOrder_; }

    // ---- menus ----
    Gtk::MenuItem& Item(MenuId id) { return *menuItems_[static_cast<std::size_t>(id)]; }
    Gtk::MenuItem& Item(const std::string& name);  // also the single commands "IT_GKEY", ...
    Gtk::Menu& PCMenu() { return *pcMenu_; }
    // PCMenuItem[row] of the "PC" menu; null when there is none.
    Gtk::MenuItem* PCMenuItem(int row);
    // The popup of both internet buttons ("Internet-Freigabe"), opened with
    // the right mouse button or the keyboard's menu key.
    Gtk::Menu InternetPopupMenu;
    // The popup of the three WLAN buttons ("WLAN Sperre").
    Gtk::Menu WLANPopupMenu;
    // The popup of both screen-lock buttons: how long to lock.
    Gtk::Menu ScreenLockPopupMenu;
    // The remaining time of a timed screen lock, over the red button.
    Gtk::Label LockRemaining;

    // ---- panels ----
    Gtk::Fixed Panel1;
    Gtk::Fixed Panel2;
    Gtk::Button BT_alle{"Alle"};
    Gtk::Button BT_Keine{"Keine"};
    Gtk::Button BT_Angemeldet{"Angemeldet"};
    Gtk::Button BT_EinAusBlenden{"Ausblenden"};  // all tiles shown at start
    Gtk::Button BT_Sperren{"Monitore Sperren"};
    Gtk::Button BT_freigeben{"Monitore Freigeben"};
    Gtk::Button BT_CBPC{"PC"};
    Gtk::Label ST_Status;
    Gtk::Label ST_ausgeblendet;
    Gtk::ScrolledWindow ScrollBox;
    Gtk::Fixed Grid;  // the scroll box's content
    Gtk::MenuBar MenuBar;

    // ---- PC list CLB_PC (owner-drawn check list) ----
    Gtk::ScrolledWindow CLB_PCScroll;
    Gtk::TreeView CLB_PC;
    void CLB_PC_Fill(const std::vector<std::string>& texts);
    void CLB_PC_SetItem(int i, const std::string& text);
    std::string CLB_PC_Item(int i) const;
    int CLB_PC_Count() const;
    bool CLB_PC_Checked(int i) const;
    void CLB_PC_SetChecked(int i, bool on);
    void CLB_PC_ClearItems();
    // Decides the colour of an item: blue when it carries a user.
    std::function<bool(int index, const std::string& text)> CLB_PC_HasUser;
    void CLB_PC_SetRowHeight(int px);

    // ---- thumbnails ----
    struct Tile {
        std::unique_ptr<TileImage> image;
        std::unique_ptr<TileCheck> check;
        std::unique_ptr<Gtk::Menu> popup;
        std::vector<std::unique_ptr<Gtk::MenuItem>> popupItems;
    };
    std::vector<Tile> Tiles;
    // Decodes the thumbnails off the main loop (ZeigeBild asks, the picture
    // is painted when it is ready).
    ThumbnailDecoder Decoder;

    // "Ergebnisse ..." in the "Raum" menu (before "Beenden"): the result
    // window of the last actions, what they reached and "Erneut senden".
    Gtk::MenuItem IT_Ergebnisse{"Ergebnisse ...", false};
    void ZeigeErgebnisse();
    OutcomeWindow* ErgebnisFenster() { return ergebnisse_.get(); }

    // "Hilfe" at the end of the menu bar (shown whenever the bar is) with
    // the teachers' guide, which F1 opens too, anywhere in the window: the
    // guide (app/guide.h) goes to the desktop's default viewer; when it
    // cannot, a German message says why and where the guide was looked for.
    Gtk::MenuItem Menu_Hilfe{"Hilfe", false};
    Gtk::MenuItem IT_Hilfe{"Anleitung für Lehrkräfte (F1)", false};
    void HilfeZeigen();
    // Opens a URI in the desktop's default program (no shell, without
    // waiting on the main loop) and calls done with "" when it was opened,
    // else with the reason. Set at construction to the desktop's opener
    // (Gio::AppInfo::launch_default_for_uri_async); tests record instead.
    using UriFertig = std::function<void(const std::string& grund)>;
    std::function<void(const std::string& uri, UriFertig done)> UriOeffnen;

    // Status line text as shown.
    std::string StatusText() const { return ST_Status.get_text(); }

    // Fixes the window height (minimum = maximum = height) or sets its
    // limits; width likewise when given.
    void SetHeightLimits(int minHeight, int maxHeight);
    void SetFixedHeight(int height);
    void SetWidthLimits(int minWidth, int maxWidth);

    Gtk::Box VBox{Gtk::ORIENTATION_VERTICAL};
    Gtk::EventBox Panel1Box;
    Gtk::EventBox Panel2Box;
    Gtk::EventBox GridBox;

private:
    Gtk::Menu hilfeMenu_;
    std::unique_ptr<OutcomeWindow> ergebnisse_;
    std::unique_ptr<Gtk::ShortcutsWindow> shortcuts_;
    // Key handling, mnemonics and accessible names (main_window_keys.cc).
    void SetupKeys();
    bool OnShortcutKey(GdkEventKey* ev);
    // The registered shortcuts shown beside their menu entries and in the
    // buttons' tool-tips (once the actions exist).
    void ShowShortcutLabels();
    // The state a switch button announces to a screen reader.
    void DescribeSwitch(ButtonId id);
    bool on_delete_event(GdkEventAny* event) override;
    void ConnectHandlers();
    void Start();
    void ApplyPlan(const AufklappPlan& plan);
    void Einklappen();
    void ListeAufbauen();
    void ScreensAufbauen();
    void ZeigeGespeicherteGroesse();
    void DestroyTiles();
    // Builds the tiles still missing: at least `mindestens` at once, then
    // as many as kTileStep allows; the rest from an idle callback.
    void BuildTiles(int mindestens);
    void NewTile(int i);
    static constexpr int kTilesAtOnce = 8;
    static constexpr std::chrono::milliseconds kTileStep{15};
    sigc::connection kachelBau_;
    // Pictures and plain paints for tiles still to be built.
    struct SpaetesBild {
        Glib::RefPtr<Gdk::Pixbuf> bild;  // empty: plain tile of farbe
        Rechteck rechteck;
        uint32_t farbe = 0;
        bool locked = false;
    };
    std::map<int, SpaetesBild> spaet_;
    // ZeigeBild: the no-picture tile when herkunft (the file, or the size of
    // the bytes) is empty, else the decode that anfordern asks for.
    void BildAnfordern(int i, bool locked, const std::string& herkunft,
                       const std::function<void(ThumbnailDecoder::Fertig)>& anfordern);
    void AddTilePopup(Tile& tile, int row);
    void FillPcMenu(Gtk::Menu& menu, const std::vector<PcMenuEntry>& entries);
    int DesktopHoehe() const;
    FensterMasse Masse() const;
    int DesktopBreite() const;
    void OfflineShow();
    // The window's colour from Hintergrundfarbe, applied again when the
    // settings change.
    void HintergrundSetzen();
    // The settings were replaced (configuration dialog): tool bar (places,
    // scaling, columns), status line, menus shown, window size and position
    // follow them; the switches keep their state.
    void EinstellungenAnwenden();
    Glib::RefPtr<Gtk::CssProvider> hintergrund_;
    // Offline the tool bar's picture buttons are all hidden.
    bool switchesHidden_ = false;

    KoraConsole& console_;
    RoomState& room_;
    TDebugform* debugform_ = nullptr;
    ToolbarLayout geo_;
    int fensterHoehe_ = 0;
    int rememberedW_ = 0, rememberedH_ = 0, rememberedMaxH_ = 0, rememberedMinH_ = 0;
    bool closing_ = false;
    bool closed_ = false;
    bool syncingTicks_ = false;
    std::vector<std::unique_ptr<Gtk::Widget>> pcMenuWidgets_;
    std::vector<Gtk::MenuItem*> pcMenuItems_;  // PCMenuItem[row]; null where a row has none

    void BuildMenus();
    void BuildToolbar();
    void BuildList();

    struct ListColumns : Gtk::TreeModelColumnRecord {
        ListColumns() {
            add(checked);
            add(text);
            add(index);
        }
        Gtk::TreeModelColumn<bool> checked;
        Gtk::TreeModelColumn<Glib::ustring> text;
        Gtk::TreeModelColumn<int> index;
    } listCols_;
    Glib::RefPtr<Gtk::ListStore> listStore_;

    std::array<std::unique_ptr<ToolBtn>, kAnzahlButtons> buttons_;
    std::vector<ButtonId> tabOrder_;
    std::array<Gtk::MenuItem*, kAnzahlMenues> menuItems_{};
    std::vector<std::unique_ptr<Gtk::MenuItem>> items_;
    std::vector<std::pair<std::string, Gtk::MenuItem*>> itemNames_;
    std::vector<std::unique_ptr<Gtk::Menu>> menus_;
    Gtk::Menu* pcMenu_ = nullptr;
    int minW_ = -1, maxW_ = -1;
    int panel2Breite_ = -1;
    int groesseW_ = 0, groesseH_ = 0;  // the size asked for last, or allocated last
    void Groesse(int width, int height);
    void AktuelleGroesse(int& width, int& height) const;
    int scrollBoxBreite_ = -1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::optional<std::string> ScreenshotDialogZeigen(const SpeicherDialog& dialog);

    // The window's connections to the console's and the room's signals:
    // they end with the window (last member).
    Connections connections_;
};

}  // namespace kora
