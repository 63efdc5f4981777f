#pragma once
// THauptfenster: the console's main window. A tool bar of up to twelve
// picture buttons at absolute positions (Panel1), the selection buttons
// (Panel2), the PC list CLB_PC and the thumbnail grid in ScrollBox, the
// status line ST_Status and the menus. The window shows the state that the
// console object owns and forwards the teacher's clicks to it; the layout
// arithmetic (tool bar, grid, drawn rectangle) lives in toolkit-free code.
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/fixed.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/menu.h>
#include <gtkmm/menubar.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/box.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/gtk/thumb_tile.h"

namespace kora {

// One tool-bar button: a picture button with its glyph.
class ToolBtn : public Gtk::Button {
public:
    ToolBtn(std::string name, std::string glyph, std::string hint);
    const std::string& Name() const { return name_; }
    // Loads the glyph as a square of side px (SVG, drawn at that size).
    void SetGlyphSize(int px);

private:
    std::string name_;
    std::string glyph_;
    Gtk::Image image_;
};

// The folder holding the glyph SVG files: KORA_GLYPH_DIR, else the folder
// "glyphs" beside the program, else the one in the source tree.
std::string GlyphDir();

class THauptfenster : public Gtk::Window {
public:
    THauptfenster();
    ~THauptfenster() override;

    // ---- tool bar (functions 1..12) ----
    ToolBtn* ToolButton(int function);     // normal state
    ToolBtn* ToolButtonAlt(int function);  // alternate state, null when none
    ToolBtn& bt_wlan_green() { return *wlanGreen_; }
    ToolBtn& ButtonByName(const std::string& name);

    // ---- menus ----
    Gtk::MenuItem& Item(const std::string& name);  // by its component name ("IT_Info", "Menu_Raum", ...)

    // ---- panels ----
    Gtk::Fixed Panel1;
    Gtk::Fixed Panel2;
    Gtk::Button BT_alle{"Alle"};
    Gtk::Button BT_Keine{"Keine"};
    Gtk::Button BT_Angemeldet{"Angemeldet"};
    Gtk::Button BT_EinAusBlenden{"Ein / Aus"};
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
        std::unique_ptr<ThumbImage> image;
        std::unique_ptr<Gtk::CheckButton> check;
        std::unique_ptr<Gtk::Menu> popup;
        std::vector<std::unique_ptr<Gtk::MenuItem>> popupItems;
    };
    std::vector<Tile> Tiles;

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

    std::array<std::unique_ptr<ToolBtn>, 13> normal_;
    std::array<std::unique_ptr<ToolBtn>, 13> alt_;
    std::unique_ptr<ToolBtn> wlanGreen_;
    std::vector<std::unique_ptr<Gtk::MenuItem>> items_;
    std::vector<std::pair<std::string, Gtk::MenuItem*>> itemNames_;
    std::vector<std::unique_ptr<Gtk::Menu>> menus_;
    int minW_ = -1, maxW_ = -1;
};

}  // namespace kora
