// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tool-bar and window geometry of the main window, without any toolkit.
//
// The tool bar shows up to twelve functions as large picture buttons in a
// grid of `Spalten` columns. LayoutToolbar() turns the configured places,
// the scaling and the visibility switches into absolute positions, sizes,
// visibility and tab order of every button, the visibility of the menus and
// the fixed window size; the GTK window only applies the result.
//
// Functions (1..12), their normal button `ToolButton` and alternate button
// `ToolButtonAlt`:
//    1 internet     BT_I_green   / BT_I_red
//    2 intranet     BT_IR_green  / BT_IR_red
//    3 URL filter   BT_U_aktiv   / BT_U_frei
//    4 screen lock  BT_L_green   / BT_L_red
//    5 printers     BT_D_Green   / BT_D_red
//    6 WLAN         bt_wlan_blau / bt_wlan_red   (and bt_wlan_green on the same spot)
//    7 distribute   BT_Austeilen
//    8 collect      BT_Einsammeln
//    9 message      BT_Nachricht
//   10 power        BT_Power
//   11 command      BT_Befehl
//   12 PC list      BT_unten     / BT_oben
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings.h"

namespace kora {

inline constexpr int kAnzahlFunktionen = 12;

// Every picture button of the tool bar.
enum class ButtonId {
    BT_I_green,
    BT_I_red,
    BT_IR_green,
    BT_IR_red,
    BT_U_aktiv,
    BT_U_frei,
    BT_L_green,
    BT_L_red,
    BT_D_Green,
    BT_D_red,
    bt_wlan_blau,
    bt_wlan_red,
    bt_wlan_green,
    BT_Austeilen,
    BT_Einsammeln,
    BT_Nachricht,
    BT_Power,
    BT_Befehl,
    BT_unten,
    BT_oben,
};
inline constexpr std::size_t kAnzahlButtons = static_cast<std::size_t>(ButtonId::BT_oben) + 1;

// Menus and menu items of the main window whose state the core decides.
enum class MenuId {
    Menu_Raum,
    Menu_PC,
    Menu_Konfig,
    Menu_debug,
    Menu_Pwd,
    // "Raum"
    IT_Raumwechseln,
    IT_Zweitraum,
    IT_Reset,
    IT_WOL,
    IT_freigeben,
    IT_logout,
    IT_Reboot,
    IT_Poweroff,
    IT_nachricht,
    IT_Befehl,
    IT_Beenden,
    // "Konfiguration"
    IT_WLAN,
    IT_Prog_Konfig,
    IT_KDPass,
    IT_VNCPass,
    IT_Layout,
    IT_Raeume,
    IT_Info,
    // "Debug"
    IT_debugWindow,
    IT_StopTimer,
    IT_Getscreen,
    IT_getselUser,
    IT_getalldisplays,
    IT_myIP,
    IT_Test,
    IT_Einzelbefehle,  // the submenu of single server commands
    // "Passwörter"
    IT_PWDKlasse,
    IT_PWDeinzel,
    // WLANPopupMenu, the popup of the three WLAN buttons
    IT_WLANPOP,
    // InternetPopupMenu, the popup of both internet buttons
    IT_Internetfreigabe,
    // ScreenLockPopupMenu, the popup of both screen-lock buttons: how long
    // the selected screens stay locked
    IT_LockUntilFurther,
    IT_Lock2,
    IT_Lock5,
    IT_Lock10,
    IT_LockLessonEnd,
};
inline constexpr std::size_t kAnzahlMenues = static_cast<std::size_t>(MenuId::IT_LockLessonEnd) + 1;

const char* ButtonName(ButtonId id);  // "BT_I_green", ...
const char* MenuName(MenuId id);      // "IT_Raeume", ...
// The German caption of a menu or item ("Raum", "Räume", ...).
const char* MenuCaption(MenuId id);
// Whether the item is enabled when the window is created.
bool MenuStartsEnabled(MenuId id);
// The tool-tip of a button (lines separated by "\n"); plain text.
const char* ButtonHint(ButtonId id);

// Button of the normal and alternate state of function 1..12.
ButtonId ToolButton(int funktion);
std::optional<ButtonId> ToolButtonAlt(int funktion);
// The function (1..12) a button belongs to; bt_wlan_green belongs to 6.
int ButtonFunktion(ButtonId id);

// A change the GTK layer applies to one control; an empty member leaves
// that property as it is.
struct ControlChange {
    std::optional<bool> visible;
    std::optional<bool> enabled;
};

// Changes to a set of controls, applied in order.
struct ControlChanges {
    std::vector<std::pair<ButtonId, ControlChange>> buttons;
    std::array<ControlChange, kAnzahlMenues> menus{};

    ControlChange& Menu(MenuId id) { return menus[static_cast<std::size_t>(id)]; }
    const ControlChange& Menu(MenuId id) const { return menus[static_cast<std::size_t>(id)]; }
    // The last change recorded for a button (empty members when none).
    ControlChange Button(ButtonId id) const;
};

// What the set-up learns from the machine and the toolkit.
struct ToolbarUmgebung {
    bool istAdmin = false;   // administrator test of the host utilities
    std::string desktop;     // XDG_CURRENT_DESKTOP
    std::string osRelease;   // "20.04", "18.04", ...
    int statusZeileHoehe = 20;  // natural height of the status line ST_Status
    int buttonBreite = 84;      // unscaled size of a tool-bar button
    int buttonHoehe = 84;
    int glyphGroesse = 72;      // side of the unscaled square glyphs
};

struct ButtonPlatz {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool visible = false;
    bool enabled = false;  // all buttons start disabled
    int tabOrder = -1;     // -1: not placed, not in the tab order
};

struct ToolbarLayout {
    // ButtonPos[1..12]: place in reading order, 0 = function not shown.
    std::array<int, kAnzahlFunktionen + 1> ButtonPos{};
    std::vector<int> Reihenfolge;  // shown functions in reading order
    int AnzahlButtons = 0;
    int Skalierung = 100;          // scaling in force (at least 30)
    int Spalten = 1;               // columns in force (at least 1)
    int ButtonHoehe = 0;
    int ButtonBreite = 0;
    bool GlyphenSkalieren = false; // scaling differs from 100
    int GlyphGroesse = 0;          // side of the (scaled) glyphs
    std::array<ButtonPlatz, kAnzahlButtons> buttons{};

    int Panel1Hoehe = 0;
    bool StatusVisible = true;
    int StatusHoehe = 0;
    int MenueHoeheStd = 23;
    int MenueHoehe = 0;
    int FensterBreite = 0;
    int FensterBreiteButtons = 0;
    int FensterHoehe = 0;

    bool PCMenueFlag = false;     // any PC-menu switch is on
    ControlChanges menues;         // menu visibility of the set-up
    bool TimerPositionAktiv = false;

    const ButtonPlatz& Button(ButtonId id) const { return buttons[static_cast<std::size_t>(id)]; }
    bool Platziert(int funktion) const { return ButtonPos.at(static_cast<std::size_t>(funktion)) > 0; }
};

// Lays out the tool bar and computes the window size from the places
// (ToolPlace 1..12; 0 or less: not shown), Skalierung (below 30 taken as
// 30), Spalten (below 1 taken as 1) and the visibility switches.
ToolbarLayout LayoutToolbar(const Settings& cfg, const ToolbarUmgebung& umgebung);

struct FensterPosition {
    int left = 0;
    int top = 0;
};

// Where the window goes: xpos/ypos >= 1 count from the left/top edge of the
// desktop, values <= 0 from its right/bottom edge.
FensterPosition PlatziereFenster(int xpos, int ypos, int desktopBreite, int desktopHoehe,
                                 int fensterBreite, int fensterHoehe);

}  // namespace kora
