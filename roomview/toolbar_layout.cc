// SPDX-License-Identifier: GPL-3.0-or-later
#include "roomview/toolbar_layout.h"

#include <algorithm>
#include <stdexcept>

namespace kora {
namespace {

// One row per picture button: its widget name, the function 1..12 it belongs to, and its tool-tip.
// Several rows share a function number (a normal and an alternate button, and three buttons for
// function 6), and ButtonFunktion reads that number back.
struct ButtonInfo {
    const char* name;
    int funktion;
    const char* hint;
};

// Indexed by ButtonId.
constexpr std::array<ButtonInfo, kAnzahlButtons> kButtons{{
    {"BT_I_green", 1, "Internet Sperren"},
    {"BT_I_red", 1, "Internet Freigeben"},
    {"BT_IR_green", 2, "Intranet Sperren"},
    {"BT_IR_red", 2, "Intranet Freigeben"},
    {"BT_U_aktiv", 3, "URL-Filter Abschalten"},
    {"BT_U_frei", 3, "URL-Filter Anschalten"},
    {"BT_L_green", 4, "Bildschirme im Raum Sperren"},
    {"BT_L_red", 4, "Bildschirme im Raum Freigeben"},
    {"BT_D_Green", 5, "Drucker im Raum Sperren"},
    {"BT_D_red", 5, "Drucker im Raum Freigeben"},
    {"bt_wlan_blau", 6, "WLAN Management Starten"},
    {"bt_wlan_red", 6, "WLAN Freigeben"},
    {"bt_wlan_green", 6, "WLAN Sperren"},
    {"BT_Austeilen", 7, "Dateien im aktuellen Raum\nAusteilen"},
    {"BT_Einsammeln", 8, "Dateien im aktuellen Raum\nEinsammeln"},
    {"BT_Nachricht", 9, "Message an Computer Senden"},
    {"BT_Power", 10,
     "Die Benutzer im Raum abmelden\noder\ndie Computer im Raum\nNeustarten, Herunterfahren\noder "
     "per Netzwerk Anschalten."},
    {"BT_Befehl", 11, "Eine Website auf den Computern öffnen\noder einen Befehl ausführen"},
    {"BT_unten", 12, "Computerliste Ausklappen"},
    {"BT_oben", 12, "Computerliste Einklappen"},
}};

// One row per menu or item, read by MenuName, MenuCaption and MenuStartsEnabled; the row order
// must match the MenuId enumerators.
struct MenuInfo {
    const char* name;
    const char* caption;
    bool startsEnabled;
};

// Indexed by MenuId. The room entries (except "Beenden"), the menus that
// follow the room and the administrator's configuration entries start
// disabled.
constexpr std::array<MenuInfo, kAnzahlMenues> kMenus{{
    {"Menu_Raum", "Raum", false},
    {"Menu_PC", "PC", false},
    {"Menu_Konfig", "Konfiguration", true},
    {"Menu_debug", "Debug", false},
    {"Menu_Pwd", "Passwörter", true},
    {"IT_Raumwechseln", "Raum wechseln", false},
    {"IT_Zweitraum", "Raum hinzufügen", false},
    {"IT_Reset", "Reset Raumnetz", false},
    {"IT_WOL", "Raum WakeOnLan", false},
    {"IT_freigeben", "PC freigeben", false},
    {"IT_logout", "PC Logout", false},
    {"IT_Reboot", "PC Reboot", false},
    {"IT_Poweroff", "PC Poweroff", false},
    {"IT_nachricht", "Nachricht an die PC", false},
    {"IT_Befehl", "Befehl an die PC", false},
    {"IT_Beenden", "Beenden", true},
    {"IT_WLAN", "WLAN Sperre", true},
    {"IT_Prog_Konfig", "Programm", false},
    {"IT_KDPass", "KD Passwort", false},
    {"IT_VNCPass", "VNC Passwort", false},
    {"IT_Layout", "Raum Layout", false},
    {"IT_Raeume", "Räume", false},
    {"IT_Info", "Info", true},
    {"IT_debugWindow", "Debugfenster", true},
    {"IT_StopTimer", "Stop Abfrage Timer", true},
    {"IT_Getscreen", "Get Screenshot", true},
    {"IT_getselUser", "Get Sel User", true},
    {"IT_getalldisplays", "Get all Display", true},
    {"IT_myIP", "myIP", true},
    {"IT_Test", "TEST-Fenster", true},
    {"IT_Einzelbefehle", "Einzelbefehle", true},
    {"IT_PWDKlasse", "Ganze Klasse", true},
    {"IT_PWDeinzel", "Einzelner Schüler", true},
    {"IT_WLANPOP", "WLAN Sperre", true},
    {"IT_Internetfreigabe", "Internet-Freigabe", true},
    {"IT_LockUntilFurther", "Sperren bis auf Weiteres", true},
    {"IT_Lock2", "Sperren für 2 Minuten", true},
    {"IT_Lock5", "Sperren für 5 Minuten", true},
    {"IT_Lock10", "Sperren für 10 Minuten", true},
    {"IT_LockLessonEnd", "Sperren bis Stundenende", true},
}};

// Maps a function number straight to its normal button, so ToolButton can index with 1..12 without
// subtracting one. Alternate buttons are not here; they come from ToolButtonAlt.
constexpr std::array<ButtonId, kAnzahlFunktionen + 1> kToolButton{
    ButtonId::BT_I_green,  // unused index 0
    ButtonId::BT_I_green,   ButtonId::BT_IR_green,   ButtonId::BT_U_aktiv,
    ButtonId::BT_L_green,   ButtonId::BT_D_Green,    ButtonId::bt_wlan_blau,
    ButtonId::BT_Austeilen, ButtonId::BT_Einsammeln, ButtonId::BT_Nachricht,
    ButtonId::BT_Power,     ButtonId::BT_Befehl,     ButtonId::BT_unten,
};

// Guards ToolButton and ToolButtonAlt: 0, negative numbers and anything above 12 throw
// std::out_of_range, so index 0 of kToolButton is never read.
void PruefeFunktion(int funktion) {
    if (funktion < 1 || funktion > kAnzahlFunktionen) {
        throw std::out_of_range("tool-bar function out of range");
    }
}

// The enumerator value is the row in kButtons and the slot in ToolbarLayout::buttons, so the enum
// order and both arrays must stay in step.
std::size_t Index(ButtonId id) { return static_cast<std::size_t>(id); }

}  // namespace

// at() throws std::out_of_range for an id cast from an integer outside the enum.
const char* ButtonName(ButtonId id) { return kButtons.at(Index(id)).name; }
const char* ButtonHint(ButtonId id) { return kButtons.at(Index(id)).hint; }
int ButtonFunktion(ButtonId id) { return kButtons.at(Index(id)).funktion; }
// Same lookup for menus; an out-of-range MenuId throws rather than reading past kMenus.
const char* MenuName(MenuId id) { return kMenus.at(static_cast<std::size_t>(id)).name; }
const char* MenuCaption(MenuId id) { return kMenus.at(static_cast<std::size_t>(id)).caption; }
bool MenuStartsEnabled(MenuId id) { return kMenus.at(static_cast<std::size_t>(id)).startsEnabled; }

// For example, 6 gives bt_wlan_blau and 12 gives BT_unten.
ButtonId ToolButton(int funktion) {
    PruefeFunktion(funktion);
    return kToolButton[static_cast<std::size_t>(funktion)];
}

// Only functions 1 to 6 and 12 have two states; 7 to 11 give nullopt. The third WLAN button,
// bt_wlan_green, is not returned here and is placed separately by LayoutToolbar.
std::optional<ButtonId> ToolButtonAlt(int funktion) {
    PruefeFunktion(funktion);
    switch (funktion) {
        case 1: return ButtonId::BT_I_red;
        case 2: return ButtonId::BT_IR_red;
        case 3: return ButtonId::BT_U_frei;
        case 4: return ButtonId::BT_L_red;
        case 5: return ButtonId::BT_D_red;
        case 6: return ButtonId::bt_wlan_red;
        case 12: return ButtonId::BT_oben;
        default: return std::nullopt;
    }
}

// Merges every recorded change for the id in order, and each property is taken from the last entry
// that sets it. For example, {visible=true} followed by {enabled=false} yields {visible=true,
// enabled=false}. An id with no entries yields both members empty.
ControlChange ControlChanges::Button(ButtonId id) const {
    ControlChange result;
    for (const auto& [button, change] : buttons) {
        if (button != id) continue;
        if (change.visible) result.visible = change.visible;
        if (change.enabled) result.enabled = change.enabled;
    }
    return result;
}

// The steps run in a fixed order: configured places, then reading order, then renumbering, then
// sizes, the grid, width, menus and height. Each later step depends on the earlier results
// (Reihenfolge, abstand, Panel1Hoehe, MenueHoehe).
ToolbarLayout LayoutToolbar(const Settings& cfg, const ToolbarUmgebung& umgebung) {
    ToolbarLayout t;

    // Places: values below 1 hide the function; with nothing shown the
    // internet function is shown anyway.
    for (int f = 1; f <= kAnzahlFunktionen; ++f) {
        const int p = cfg.ToolPlace(f);
        t.ButtonPos[static_cast<std::size_t>(f)] = p < 1 ? 0 : p;
        // AnzahlButtons counts only places of 1 or more, so it equals the number of entries
        // Reihenfolge will get.
        if (p >= 1) ++t.AnzahlButtons;
    }
    // This fallback keeps the grid and window size from collapsing to nothing.
    if (t.AnzahlButtons == 0) {
        t.ButtonPos[1] = 1;
        t.AnzahlButtons = 1;
    }

    // Reading order: smallest place first, on equal places the lower
    // function number.
    auto rest = t.ButtonPos;
    // This is a selection sort over twelve passes. Each pass takes the smallest positive place
    // left, and the strict "<" keeps the lower function on a tie. For example, places f1=3, f2=1
    // and f4=1 give the order 2, 4, 1. Once every place is used up, the remaining passes find
    // nothing.
    for (int pass = 0; pass < kAnzahlFunktionen; ++pass) {
        int best = 0;
        for (int f = 1; f <= kAnzahlFunktionen; ++f) {
            const int p = rest[static_cast<std::size_t>(f)];
            if (p > 0 && (best == 0 || p < rest[static_cast<std::size_t>(best)])) best = f;
        }
        if (best == 0) continue;
        t.Reihenfolge.push_back(best);
        rest[static_cast<std::size_t>(best)] = 0;
    }
    // Renumbers the shown functions 1..n, which closes gaps in the configured places. The example
    // above becomes ButtonPos[2]=1, [4]=2 and [1]=3.
    t.ButtonPos.fill(0);
    for (std::size_t r = 0; r < t.Reihenfolge.size(); ++r) {
        t.ButtonPos[static_cast<std::size_t>(t.Reihenfolge[r])] = static_cast<int>(r) + 1;
    }

    // Scaling and sizes.
    const int s = std::max(cfg.Skalierung, 30);
    t.Skalierung = s;
    t.GlyphenSkalieren = s != 100;
    // Glyphs scale only when s is not 100. For example, s=150 gives 72*150/100 = 108.
    t.GlyphGroesse = t.GlyphenSkalieren ? umgebung.glyphGroesse * s / 100 : umgebung.glyphGroesse;
    // Only the part above 10 px scales. For example, s=50 with 84 px gives 50*74/100+10 = 47.
    t.ButtonHoehe = s * (umgebung.buttonHoehe - 10) / 100 + 10;
    t.ButtonBreite = s * (umgebung.buttonBreite - 10) / 100 + 10;
    t.Spalten = std::max(cfg.Spalten, 1);

    // Every button starts hidden and disabled with the scaled size; only
    // the shown functions get a place and a tab order.
    for (auto& b : t.buttons) {
        // Hidden buttons also get the scaled size, so showing one later needs no resize.
        b.width = t.ButtonBreite;
        b.height = t.ButtonHoehe;
    }

    // The gap is 10 % of the scaling, truncated: s=100 gives 10 and s=35 gives 3.
    const int abstand = s * 10 / 100;
    int spalte = 1;
    int zeile = 1;
    int k = 0;
    for (int f : t.Reihenfolge) {
        ++k;
        // Rows start at s*8/100 from the top. At s=100 the second row's top is 1*(10+84)+8 = 102.
        const int top = (zeile - 1) * (abstand + t.ButtonHoehe) + s * 8 / 100;
        const int left = (spalte - 1) * (abstand + t.ButtonBreite) + abstand;

        ButtonPlatz& normal = t.buttons[Index(ToolButton(f))];
        normal.left = left;
        normal.top = top;
        normal.visible = true;
        // The normal button takes the odd tab stop 2k-1 and its alternate takes 2k, so each pair
        // stays adjacent in the tab order. The alternate button is placed but stays hidden.
        normal.tabOrder = 2 * k - 1;
        if (auto alt = ToolButtonAlt(f)) {
            ButtonPlatz& b = t.buttons[Index(*alt)];
            b.left = left;
            b.top = top;
            b.tabOrder = 2 * k;
        }
        // bt_wlan_green shares bt_wlan_red's spot and tab stop 2k; it is not made visible here
        // either.
        if (f == 6) {
            ButtonPlatz& b = t.buttons[Index(ButtonId::bt_wlan_green)];
            b.left = left;
            b.top = top;
            b.tabOrder = 2 * k;
        }

        ++spalte;
        if (spalte > t.Spalten) {
            spalte = 1;
            // The row advances only when more buttons follow, so a full last row does not open an
            // empty row.
            if (k < t.AnzahlButtons) ++zeile;
        }
        // Buttons come in row order, so the last assignment uses the bottom row. For two rows at
        // s=100 this gives 10+102+84 = 196.
        t.Panel1Hoehe = abstand + top + t.ButtonHoehe;
    }

    // Status line.
    t.StatusVisible = cfg.StatusBarVisible;
    t.StatusHoehe = cfg.StatusBarVisible ? umgebung.statusZeileHoehe : 0;

    // Width: all columns, or only the shown buttons when they fill less
    // than one row.
    t.FensterBreite = t.Spalten * (abstand + t.ButtonBreite) + abstand;
    // For example, 4 columns and 2 shown buttons at s=100 give FensterBreite 4*94+10 = 386 and
    // FensterBreiteButtons 2*94+10 = 198.
    t.FensterBreiteButtons = t.FensterBreite;
    if (t.AnzahlButtons < t.Spalten) {
        t.FensterBreiteButtons = t.AnzahlButtons * (abstand + t.ButtonBreite) + abstand;
    }

    // Menus.
    t.PCMenueFlag = cfg.PCMenueVNCVisible || cfg.PCMenueSperrVisible || cfg.PCMenuePowerVisible ||
                    cfg.PCMenueShotVisible || cfg.PCMenueEigenerPCVisible;
    // The configuration menu shows for an administrator or whenever HomeIniPfad is set.
    const bool konfig = umgebung.istAdmin || !cfg.HomeIniPfad.empty();
    t.menues.Menu(MenuId::Menu_Konfig).visible = konfig;
    t.menues.Menu(MenuId::Menu_Raum).visible = cfg.MenueVisible;
    t.menues.Menu(MenuId::Menu_debug).visible = cfg.debug;
    t.menues.Menu(MenuId::Menu_PC).visible = t.PCMenueFlag;
    t.menues.Menu(MenuId::IT_Befehl).visible = cfg.SendeBefehlVisible;
    t.menues.Menu(MenuId::IT_nachricht).visible = cfg.SendeNachrichtVisible;
    t.menues.Menu(MenuId::IT_Raumwechseln).visible = cfg.WechselnVisible;
    t.menues.Menu(MenuId::IT_Zweitraum).visible = cfg.ZweitraumVisible;
    t.menues.Menu(MenuId::Menu_Pwd).visible = cfg.MenuePasswordVisible;

    // Menu bar: counted whenever any top-level menu is shown (the password
    // menu included, so that the fixed height never cuts off the tool bar).
    t.MenueHoeheStd = 23;
    const bool menueLeiste = cfg.MenueVisible || t.PCMenueFlag || konfig || cfg.debug ||
                             cfg.MenuePasswordVisible;
    t.MenueHoehe = menueLeiste ? t.MenueHoeheStd : 0;

    // Height, fixed, by desktop and release.
    int d = 3;
    // On Unity the menu bar adds no height (d stays 3). The 20.04 margin applies only to other
    // desktops.
    if (umgebung.desktop == "Unity") {
        t.MenueHoeheStd = 0;
        t.MenueHoehe = 0;
    } else if (umgebung.osRelease == "20.04") {
        d = 6;
    }
    // Continuing the example: 196 + 3 + 23 + 20 + HeightOffset_Lin 0 gives 242.
    t.FensterHoehe = t.Panel1Hoehe + d + t.MenueHoehe + t.StatusHoehe + cfg.HeightOffset_Lin;

    t.TimerPositionAktiv = cfg.FixedPosition;
    return t;
}

// Negative or zero values count back from the far edge. For example, xpos=-10 on a 1920-wide
// desktop with a 386-wide window gives 1920-10-386 = 1524, and xpos=0 puts the window flush right
// at 1534.
FensterPosition PlatziereFenster(int xpos, int ypos, int desktopBreite, int desktopHoehe,
                                 int fensterBreite, int fensterHoehe) {
    FensterPosition p;
    p.left = xpos >= 1 ? xpos : desktopBreite + xpos - fensterBreite;
    p.top = ypos >= 1 ? ypos : desktopHoehe + ypos - fensterHoehe;
    return p;
}

}  // namespace kora
