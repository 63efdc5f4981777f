// SPDX-License-Identifier: GPL-3.0-or-later
#include "roomview/toolbar_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kora {
namespace {

// Builds settings where function f gets place plaetze[f - 1] and every function past the end of
// the list gets place 0, so NurPlaetze({}) sets all places to 0; the other Settings fields keep
// their defaults.
Settings NurPlaetze(const std::vector<int>& plaetze) {
    Settings cfg;
    for (int f = 1; f <= kAnzahlFunktionen; ++f) {
        const auto i = static_cast<std::size_t>(f - 1);
        cfg.ToolPlace(f) = i < plaetze.size() ? plaetze[i] : 0;
    }
    return cfg;
}

// One row of the geometry table: the expected order of function numbers, the square button side,
// the two window widths and the height of the button panel for the given settings.
struct GeometrieFall {
    const char* name;
    Settings cfg;
    std::vector<int> reihenfolge;
    int buttonGroesse;
    int fensterBreite;
    int fensterBreiteButtons;
    int panel1Hoehe;
};

TEST(ToolbarLayout, GeometryTable) {
    Settings skal10;
    skal10.Skalierung = 10;
    Settings sechsIn4 = NurPlaetze({1, 2, 3, 4, 5, 6});
    sechsIn4.Spalten = 4;
    Settings dreiIn4 = NurPlaetze({1, 2, 3});
    dreiIn4.Spalten = 4;
    Settings vierIn4 = NurPlaetze({1, 2, 3, 4});
    vierIn4.Spalten = 4;
    Settings spalten0;
    spalten0.Spalten = 0;

    // Widths follow columns * size + (columns + 1) * gap: six columns of 84 with gaps of 10 give
    // 574, four give 386 and one gives 104. The panel height is 8 + rows * (size + gap), so one
    // row gives 102 and two give 196. FensterBreite keeps the width of a full row even when fewer
    // buttons fill it, as the three-in-four case shows with 386 against 292.
    const std::vector<GeometrieFall> faelle{
        // 12 buttons of 84 with gaps of 10: two rows of six.
        {"defaults", Settings{}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 84, 574, 574, 196},
        {"all places 0", NurPlaetze({}), {1}, 84, 574, 104, 102},
        {"Spalten 4, six functions", sechsIn4, {1, 2, 3, 4, 5, 6}, 84, 386, 386, 196},
        {"Spalten 4, three functions", dreiIn4, {1, 2, 3}, 84, 386, 292, 102},
        {"Spalten 4, four functions: one row", vierIn4, {1, 2, 3, 4}, 84, 386, 386, 102},
        // Skalierung 10 counts as 30: buttons 30*74/100+10 = 32, gaps 3.
        {"Skalierung 10", skal10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 32, 213, 213, 72},
        // Twelve rows: last top 11 * 94 + 8, plus gap and button.
        {"Spalten 0 counts as 1", spalten0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 84, 104, 104, 1136},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const ToolbarLayout t = LayoutToolbar(f.cfg, ToolbarUmgebung{});
        EXPECT_EQ(t.Reihenfolge, f.reihenfolge);
        EXPECT_EQ(t.AnzahlButtons, static_cast<int>(f.reihenfolge.size()));
        EXPECT_EQ(t.ButtonBreite, f.buttonGroesse);
        EXPECT_EQ(t.ButtonHoehe, f.buttonGroesse);
        EXPECT_EQ(t.FensterBreite, f.fensterBreite);
        EXPECT_EQ(t.FensterBreiteButtons, f.fensterBreiteButtons);
        EXPECT_EQ(t.Panel1Hoehe, f.panel1Hoehe);
    }
}

// With every place 0, function 1 is still shown at position 1 and all the others get position 0.
// Its green button sits at the first spot, left 10 and top 8, but starts disabled, and the red
// button shares that spot hidden.
TEST(ToolbarLayout, AllPlacesZeroShowsOnlyInternetAtPlaceOne) {
    const ToolbarLayout t = LayoutToolbar(NurPlaetze({}), ToolbarUmgebung{});
    EXPECT_EQ(t.ButtonPos[1], 1);
    for (int f = 2; f <= kAnzahlFunktionen; ++f) EXPECT_EQ(t.ButtonPos[static_cast<std::size_t>(f)], 0);

    const ButtonPlatz& g = t.Button(ButtonId::BT_I_green);
    EXPECT_EQ(g.left, 10);
    EXPECT_EQ(g.top, 8);
    EXPECT_TRUE(g.visible);
    EXPECT_FALSE(g.enabled);
    // Each shown position k gives its two buttons the tab stops 2k - 1 and 2k, so position 1
    // yields 1 and 2; buttons of hidden functions get -1.
    EXPECT_EQ(g.tabOrder, 1);
    const ButtonPlatz& r = t.Button(ButtonId::BT_I_red);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 8);
    EXPECT_FALSE(r.visible);
    EXPECT_EQ(r.tabOrder, 2);
    for (ButtonId id : {ButtonId::BT_unten, ButtonId::BT_oben, ButtonId::bt_wlan_blau,
                        ButtonId::bt_wlan_green, ButtonId::BT_Power}) {
        SCOPED_TRACE(ButtonName(id));
        EXPECT_FALSE(t.Button(id).visible);
        EXPECT_FALSE(t.Button(id).enabled);
        EXPECT_EQ(t.Button(id).tabOrder, -1);
    }
}

// With places 5, 0, 5 and 2, function 4 (place 2) comes first, functions 1 and 3 tie at 5 and the
// lower number wins, and function 2 with place 0 is left out. ButtonPos is indexed by function
// number and holds the 1-based position, or 0.
TEST(ToolbarLayout, OrderByPlaceWithLowerFunctionWinningTies) {
    const ToolbarLayout t = LayoutToolbar(NurPlaetze({5, 0, 5, 2}), ToolbarUmgebung{});
    EXPECT_EQ(t.Reihenfolge, (std::vector<int>{4, 1, 3}));
    EXPECT_EQ(t.ButtonPos[1], 2);
    EXPECT_EQ(t.ButtonPos[2], 0);
    EXPECT_EQ(t.ButtonPos[3], 3);
    EXPECT_EQ(t.ButtonPos[4], 1);
    // Reading order: function 4 first, function 3 third.
    EXPECT_EQ(t.Button(ButtonId::BT_L_green).left, 10);
    // Lefts step by size plus gap, 94, from the first left of 10: positions 1, 2 and 3 give 10,
    // 104 and 198.
    EXPECT_EQ(t.Button(ButtonId::BT_I_green).left, 104);
    EXPECT_EQ(t.Button(ButtonId::BT_U_aktiv).left, 198);
    // Position 3 gives tab stops 5 and 6.
    EXPECT_EQ(t.Button(ButtonId::BT_U_aktiv).tabOrder, 5);
    EXPECT_EQ(t.Button(ButtonId::BT_U_frei).tabOrder, 6);
}

TEST(ToolbarLayout, SixFunctionsInFourColumnsWrapToSecondRow) {
    Settings cfg = NurPlaetze({1, 2, 3, 4, 5, 6});
    cfg.Spalten = 4;
    const ToolbarLayout t = LayoutToolbar(cfg, ToolbarUmgebung{});
    // With four columns, the fourth function ends the first row at 3 * 94 + 10, and the fifth
    // starts the second row at left 10, one step of 94 lower.
    EXPECT_EQ(t.Button(ButtonId::BT_L_green).left, 3 * 94 + 10);
    EXPECT_EQ(t.Button(ButtonId::BT_L_green).top, 8);
    EXPECT_EQ(t.Button(ButtonId::BT_D_Green).left, 10);
    EXPECT_EQ(t.Button(ButtonId::BT_D_Green).top, 94 + 8);
    // All three WLAN buttons share the spot of function 6.
    for (ButtonId id : {ButtonId::bt_wlan_blau, ButtonId::bt_wlan_red, ButtonId::bt_wlan_green}) {
        SCOPED_TRACE(ButtonName(id));
        EXPECT_EQ(t.Button(id).left, 104);
        EXPECT_EQ(t.Button(id).top, 102);
    }
    EXPECT_TRUE(t.Button(ButtonId::bt_wlan_blau).visible);
    EXPECT_FALSE(t.Button(ButtonId::bt_wlan_red).visible);
    EXPECT_FALSE(t.Button(ButtonId::bt_wlan_green).visible);
    // Position 6 gives tab stops 11 and 12. Only blau takes 11, red and green both take 12, and
    // only blau starts visible.
    EXPECT_EQ(t.Button(ButtonId::bt_wlan_blau).tabOrder, 11);
    EXPECT_EQ(t.Button(ButtonId::bt_wlan_red).tabOrder, 12);
    EXPECT_EQ(t.Button(ButtonId::bt_wlan_green).tabOrder, 12);
    EXPECT_FALSE(t.Button(ButtonId::BT_unten).visible);
}

// Skalierung 10 is raised to 30. The glyph size is 72 * Skalierung / 100 rounded down, so 30 gives
// 21, 100 gives 72 and 150 gives 108. GlyphenSkalieren is set at 30 and clear at 100, and at 30
// the first spot shrinks to left 3 and top 2.
TEST(ToolbarLayout, GlyphScaling) {
    Settings cfg;
    cfg.Skalierung = 10;
    ToolbarLayout t = LayoutToolbar(cfg, ToolbarUmgebung{});
    EXPECT_EQ(t.Skalierung, 30);
    EXPECT_TRUE(t.GlyphenSkalieren);
    EXPECT_EQ(t.GlyphGroesse, 21);
    EXPECT_EQ(t.Button(ButtonId::BT_I_green).left, 3);
    EXPECT_EQ(t.Button(ButtonId::BT_I_green).top, 2);

    cfg.Skalierung = 100;
    t = LayoutToolbar(cfg, ToolbarUmgebung{});
    EXPECT_FALSE(t.GlyphenSkalieren);
    EXPECT_EQ(t.GlyphGroesse, 72);

    cfg.Skalierung = 150;
    t = LayoutToolbar(cfg, ToolbarUmgebung{});
    EXPECT_EQ(t.GlyphGroesse, 108);
    // The button side at 150 is 150 * 74 / 100 + 10 = 121.
    EXPECT_EQ(t.ButtonBreite, 121);
}

// A height case: settings for the status line, the menu bar and the password menu, the desktop and
// release strings of the environment, the height offset, and the expected menu and window heights.
struct HoehenFall {
    const char* name;
    bool statusBar;
    bool menueVisible;
    bool pwdMenu;
    std::string desktop;
    std::string release;
    int offset;
    int menueHoehe;
    int fensterHoehe;
};

TEST(ToolbarLayout, HeightByDesktopReleaseMenusAndStatusLine) {
    // Default tool bar: Panel1Hoehe 196, status line 20.
    const std::vector<HoehenFall> faelle{
        {"plain", true, false, false, "GNOME", "22.04", 0, 0, 196 + 3 + 20},
        {"release 20.04", true, false, false, "GNOME", "20.04", 0, 0, 196 + 6 + 20},
        {"release 18.04", true, false, false, "", "18.04", 0, 0, 196 + 3 + 20},
        {"menu bar", true, true, false, "XFCE", "22.04", 0, 23, 196 + 3 + 23 + 20},
        {"password menu alone needs the bar", true, false, true, "", "", 0, 23, 196 + 3 + 23 + 20},
        {"Unity has no menu height", true, true, false, "Unity", "20.04", 0, 0, 196 + 3 + 20},
        {"no status line, offset", false, false, false, "", "", 7, 0, 196 + 3 + 7},
    };
    // The window height is the panel height plus 3 (6 on release 20.04), plus a menu height of 23
    // when a menu bar is shown, plus 20 for the status line or else the offset. The "menu bar"
    // case gives 196 + 3 + 23 + 20 = 242; Unity keeps the menu height at 0 even with the menu on.
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Settings cfg;
        cfg.StatusBarVisible = f.statusBar;
        cfg.MenueVisible = f.menueVisible;
        cfg.MenuePasswordVisible = f.pwdMenu;
        cfg.HeightOffset_Lin = f.offset;
        ToolbarUmgebung u;
        u.desktop = f.desktop;
        u.osRelease = f.release;
        const ToolbarLayout t = LayoutToolbar(cfg, u);
        EXPECT_EQ(t.StatusVisible, f.statusBar);
        EXPECT_EQ(t.MenueHoehe, f.menueHoehe);
        EXPECT_EQ(t.FensterHoehe, f.fensterHoehe);
    }
}

// With default settings, the only one of the checked menus that is visible is the message item.
// IT_Layout is left without a value rather than being set either way.
TEST(ToolbarLayout, MenuVisibility) {
    Settings cfg;
    ToolbarUmgebung u;
    ToolbarLayout t = LayoutToolbar(cfg, u);
    EXPECT_EQ(t.menues.Menu(MenuId::Menu_Konfig).visible, false);
    EXPECT_EQ(t.menues.Menu(MenuId::Menu_Raum).visible, false);
    EXPECT_EQ(t.menues.Menu(MenuId::Menu_PC).visible, false);
    EXPECT_EQ(t.menues.Menu(MenuId::IT_nachricht).visible, true);
    EXPECT_EQ(t.menues.Menu(MenuId::IT_Befehl).visible, false);
    EXPECT_FALSE(t.menues.Menu(MenuId::IT_Layout).visible.has_value());
    EXPECT_EQ(t.MenueHoehe, 0);

    // Making the user an admin shows the configuration menu and brings the menu height to 23.
    u.istAdmin = true;
    t = LayoutToolbar(cfg, u);
    EXPECT_EQ(t.menues.Menu(MenuId::Menu_Konfig).visible, true);
    EXPECT_EQ(t.MenueHoehe, 23);

    // Back as a non-admin, a home config path with the own-PC and debug switches set shows the
    // configuration, PC and debug menus and raises PCMenueFlag.
    u.istAdmin = false;
    cfg.HomeIniPfad = "~/.kora/kora_sk.cfg";
    cfg.PCMenueEigenerPCVisible = true;
    cfg.debug = true;
    t = LayoutToolbar(cfg, u);
    EXPECT_EQ(t.menues.Menu(MenuId::Menu_Konfig).visible, true);
    EXPECT_TRUE(t.PCMenueFlag);
    EXPECT_EQ(t.menues.Menu(MenuId::Menu_PC).visible, true);
    EXPECT_EQ(t.menues.Menu(MenuId::Menu_debug).visible, true);
}

// A negative xpos counts from the right edge, and 0 puts the window flush right; ypos 0 puts it
// flush at the bottom, and a negative ypos counts up from the bottom. Positive values are used as
// given, so xpos -20 gives 1920 - 20 - 574 = 1326.
TEST(ToolbarLayout, WindowPlacement) {
    struct Fall {
        int xpos, ypos;
        int left, top;
    };
    // Desktop 1920 x 1080, window 574 x 219.
    const std::vector<Fall> faelle{
        {-20, 30, 1920 - 20 - 574, 30},
        {0, 30, 1920 - 574, 30},
        {1, 1, 1, 1},
        {100, 0, 100, 1080 - 219},
        {100, -40, 100, 1080 - 40 - 219},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(testing::Message() << f.xpos << "/" << f.ypos);
        const FensterPosition p = PlatziereFenster(f.xpos, f.ypos, 1920, 1080, 574, 219);
        EXPECT_EQ(p.left, f.left);
        EXPECT_EQ(p.top, f.top);
    }
}

// ToolButton maps function 12 to BT_unten, and ToolButtonAlt maps it to its second button BT_oben.
// Function 7 has no second button, and function 13 is past the table and throws.
TEST(ToolbarLayout, ButtonTablesAndTimer) {
    EXPECT_EQ(ToolButton(12), ButtonId::BT_unten);
    EXPECT_EQ(ToolButtonAlt(12), ButtonId::BT_oben);
    EXPECT_FALSE(ToolButtonAlt(7).has_value());
    EXPECT_EQ(ButtonFunktion(ButtonId::bt_wlan_green), 6);
    EXPECT_STREQ(ButtonHint(ButtonId::BT_I_red), "Internet Freigeben");
    EXPECT_STREQ(MenuCaption(MenuId::IT_Raeume), "Räume");
    EXPECT_FALSE(MenuStartsEnabled(MenuId::IT_Prog_Konfig));
    EXPECT_TRUE(MenuStartsEnabled(MenuId::IT_Beenden));
    EXPECT_THROW(ToolButton(13), std::out_of_range);

    Settings cfg;
    // TimerPositionAktiv follows FixedPosition, which default settings leave on.
    EXPECT_TRUE(LayoutToolbar(cfg, {}).TimerPositionAktiv);
    cfg.FixedPosition = false;
    EXPECT_FALSE(LayoutToolbar(cfg, {}).TimerPositionAktiv);
}

}  // namespace
}  // namespace kora
