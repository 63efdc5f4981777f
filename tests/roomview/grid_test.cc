// SPDX-License-Identifier: GPL-3.0-or-later
#include "roomview/grid.h"

#include "room_view_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace kora {
namespace {

using test::FuellePCs;

// Desktop 1080 high, status line 20, tool bar 196: 1080-20-196-36-60 = 768
// pixels are available for the grid.
FensterMasse Masse() {
    FensterMasse m;
    m.FensterHoehe = 219;
    m.FensterBreiteButtons = 574;
    m.desktopHoehe = 1080;
    m.statusHoehe = 20;
    m.panel1Hoehe = 196;
    return m;
}

// The expected values follow (breite - 10) / (thumb + 10), at least 1: 430 gives 420 / 210 = 2,
// 219 gives 209 / 210 = 0 and so 1, and 1920 with 150 gives 1910 / 160 = 11.
TEST(Grid, ColumnsFromScrollBoxWidth) {
    struct Fall {
        int breite, thumb, spalten;
    };
    const std::vector<Fall> faelle{
        {1000, 200, 4}, {220, 200, 1}, {219, 200, 1}, {100, 200, 1}, {0, 200, 1},
        {430, 200, 2},  {1920, 150, 11},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(GridSpaltenFuer(f.breite, f.thumb), f.spalten) << f.breite << "/" << f.thumb;
    }
}

// Tiles stand at left 10 + column * 210 and top 10 + row * 160 (tile plus a 10 pixel gap); tile 4
// starts the second row at 10/170. Each checkbox sits at the tile's left, 130 pixels (tile height
// minus 20) below its top.
TEST(Grid, ThousandPixelsWithTilesOf200) {
    GridEingabe e;
    e.scrollBoxBreite = 1000;
    e.thumbBreite = 200;
    e.thumbHoehe = 150;
    e.gezeigt.assign(6, true);
    e.masse = Masse();
    const GridErgebnis r = AutoGrid(e);
    ASSERT_TRUE(r.neuBerechnet);
    EXPECT_EQ(r.spalten, 4);
    const std::vector<std::pair<int, int>> erwartet{{10, 10},  {220, 10}, {430, 10},
                                                    {640, 10}, {10, 170}, {220, 170}};
    ASSERT_EQ(r.kacheln.size(), erwartet.size());
    for (std::size_t i = 0; i < erwartet.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(r.kacheln[i].sichtbar);
        EXPECT_EQ(r.kacheln[i].left, erwartet[i].first);
        EXPECT_EQ(r.kacheln[i].top, erwartet[i].second);
        EXPECT_EQ(r.kacheln[i].checkLeft, erwartet[i].first);
        EXPECT_EQ(r.kacheln[i].checkTop, erwartet[i].second + 130);
    }
    EXPECT_FALSE(r.hinweisAusgeblendet);
    // Fits: needed 170+150+20 = 340, window range needed + 25.
    EXPECT_EQ(r.benoetigteHoehe, 340);
    // When the grid fits, the available height is the needed height plus 25: 340 + 25 = 365, so
    // scroll range and page are equal and nothing scrolls.
    EXPECT_EQ(r.verfuegbareHoehe, 365);
    EXPECT_EQ(r.fensterMaxHoehe, 219 + 365 - 10);
    EXPECT_EQ(r.fensterMinHoehe, 219 + 150 + 40);
    EXPECT_EQ(r.scrollBereich, 365);
    EXPECT_EQ(r.scrollSeite, 365);
    EXPECT_FALSE(r.fest);

    // Same column count as last time: nothing to do.
    e.letzteSpalten = 4;
    EXPECT_FALSE(AutoGrid(e).neuBerechnet);
}

TEST(Grid, HiddenTilesCloseUpAndTallGridsScroll) {
    GridEingabe e;
    e.scrollBoxBreite = 440;  // two columns
    e.thumbBreite = 200;
    e.thumbHoehe = 150;
    // A hidden tile takes no slot: tile 2 moves up into tile 1's place at 220/10 and tile 3 starts
    // the next row.
    e.gezeigt = {true, false, true, true};
    e.masse = Masse();
    GridErgebnis r = AutoGrid(e);
    EXPECT_EQ(r.spalten, 2);
    EXPECT_FALSE(r.kacheln[1].sichtbar);
    EXPECT_EQ(r.kacheln[2].left, 220);
    EXPECT_EQ(r.kacheln[2].top, 10);
    EXPECT_EQ(r.kacheln[3].left, 10);
    EXPECT_EQ(r.kacheln[3].top, 170);

    // 20 tiles in 2 columns: 10 rows, last top 9*160+10 = 1450; more than
    // the 768 available pixels, so the box scrolls.
    e.gezeigt.assign(20, true);
    r = AutoGrid(e);
    // The needed height is the last top plus the tile height plus 20; the window may grow at most
    // to 768, and the scroll range covers all 1620 pixels with a page of 768.
    EXPECT_EQ(r.benoetigteHoehe, 1450 + 170);
    EXPECT_EQ(r.verfuegbareHoehe, 768);
    EXPECT_EQ(r.fensterMaxHoehe, 219 + 768 - 10);
    // The minimum height is one tile row plus 40 (150 + 40 = 190) above the fixed 219.
    EXPECT_EQ(r.fensterMinHoehe, 219 + 190);
    EXPECT_EQ(r.scrollBereich, 1620);
    EXPECT_EQ(r.scrollSeite, 768);

    // A tiny desktop still leaves 80 pixels, and the minimum never exceeds
    // the maximum.
    e.masse.desktopHoehe = 300;
    r = AutoGrid(e);
    // 300 - 20 - 196 - 36 - 60 is negative, so the floor of 80 applies.
    EXPECT_EQ(r.verfuegbareHoehe, 80);
    EXPECT_LE(r.fensterMinHoehe, r.fensterMaxHoehe);
}

TEST(Grid, NothingShownShowsTheHint) {
    GridEingabe e;
    e.scrollBoxBreite = 1000;
    e.gezeigt.assign(3, false);
    e.masse = Masse();
    const GridErgebnis r = AutoGrid(e);
    EXPECT_TRUE(r.hinweisAusgeblendet);
    for (const auto& k : r.kacheln) EXPECT_FALSE(k.sichtbar);
}

// ScrollBoxResize works from the room's state: before BT_untenClick there is no grid to lay out,
// and afterwards it stores the column count in GridSpalten, so a second call with the same width
// changes nothing.
TEST(Grid, ScrollBoxResizeFollowsHiddenModeAndTicks) {
    Settings cfg;
    cfg.GetScreenAbfragen = true;
    RoomState room(cfg);
    FuellePCs(room, 5);
    EXPECT_FALSE(ScrollBoxResize(room, 1000, Masse()).neuBerechnet);  // no grid yet

    room.BT_untenClick("");
    GridErgebnis r = ScrollBoxResize(room, 1000, Masse());
    ASSERT_TRUE(r.neuBerechnet);
    EXPECT_EQ(room.GridSpalten, 4);
    EXPECT_EQ(r.kacheln.size(), 5u);
    EXPECT_FALSE(ScrollBoxResize(room, 1000, Masse()).neuBerechnet);

    // Hidden mode with no tile ticked: only the hint is visible.
    for (int i = 0; i < 5; ++i) room.SetHaken(i, false);
    room.SetHaken(3, true);
    room.BT_EinAusBlendenClick();
    EXPECT_EQ(room.EinAusBlendenText(), "Alle einblenden");
    r = ScrollBoxResize(room, 1000, Masse());
    ASSERT_TRUE(r.neuBerechnet);
    EXPECT_TRUE(r.kacheln[3].sichtbar);
    EXPECT_EQ(r.kacheln[3].left, 10);
    EXPECT_FALSE(r.kacheln[0].sichtbar);

    room.SetHaken(3, false);
    // Clearing GridSpalten forces a new layout, because the stored count no longer matches.
    room.GridSpalten = 0;
    r = ScrollBoxResize(room, 1000, Masse());
    EXPECT_TRUE(r.hinweisAusgeblendet);
}

TEST(Grid, StoredLayoutFixesTheWindow) {
    Settings cfg;
    cfg.GetScreenAbfragen = true;
    RoomState room(cfg);
    FuellePCs(room, 2);
    room.EigenerPCName = "lehrer";
    // The hook stands in for the file reader: it sets tile size, the PC positions, the own PC's
    // position and the layout's size, and returns true.
    room.LeseLayout = [](RoomState& r) {
        r.ThumbBreite = 120;
        r.ThumbHoehe = 100;
        r.LayoutX = {30, 200};
        r.LayoutY = {40, 40};
        r.EigenerPCX = 400;
        r.EigenerPCY = 300;
        r.LayoutBreite = 500;
        r.LayoutHoehe = 420;
        return true;
    };
    room.BT_untenClick("");
    GridErgebnis r = ScrollBoxResize(room, 1000, Masse());
    ASSERT_EQ(r.kacheln.size(), 3u);
    EXPECT_EQ(r.kacheln[1].left, 200);
    // The checkbox sits 20 above the tile's bottom: 40 + (100 - 20) = 120.
    EXPECT_EQ(r.kacheln[1].checkTop, 40 + 80);
    EXPECT_EQ(r.kacheln[2].left, 400);  // own-PC tile
    EXPECT_EQ(r.kacheln[2].top, 300);
    EXPECT_TRUE(r.fest);
    // A stored layout fixes the window: minimum, maximum and height are all the same, with 450
    // pixels, 30 more than LayoutHoehe, for the scroll box.
    EXPECT_EQ(r.fensterHoehe, 219 + 450);
    EXPECT_EQ(r.fensterMinHoehe, r.fensterHoehe);
    EXPECT_EQ(r.fensterMaxHoehe, r.fensterHoehe);
    EXPECT_EQ(r.scrollBereich, 450);
    EXPECT_EQ(r.fensterBreite, 574);  // the buttons are wider than the layout

    // Hidden mode hides the unticked own-PC tile.
    room.BT_EinAusBlendenClick();
    r = ScrollBoxResize(room, 1000, Masse());
    EXPECT_TRUE(r.kacheln[0].sichtbar);
    EXPECT_FALSE(r.kacheln[2].sichtbar);
}

// The picture keeps its aspect ratio inside the tile minus a 2 by 2 pixel border (198 x 128 here),
// scaled down or up; the limiting side fills 198 or 128.
TEST(Grid, PictureRectangle) {
    struct Fall {
        const char* name;
        int kw, kh, bw, bh;
        Rechteck r;
    };
    const std::vector<Fall> faelle{
        // 1024x768 into 200 x 130: sx = 198/1024 > sy = 128/768.
        {"height limits", 200, 130, 1024, 768, {14, 1, 170, 128}},
        {"width limits", 200, 130, 1920, 480, {1, 1, 198, 49}},
        {"same aspect keeps every pixel", 200, 130, 99, 64, {0, 1, 198, 128}},
        {"small picture is stretched", 200, 130, 10, 10, {35, 1, 128, 128}},
        {"full HD", 200, 130, 1920, 1080, {1, 1, 198, 111}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const auto r = BildRechteckFuer(f.kw, f.kh, f.bw, f.bh);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->left, f.r.left);
        EXPECT_EQ(r->top, f.r.top);
        EXPECT_EQ(r->width, f.r.width);
        EXPECT_EQ(r->height, f.r.height);
    }
    // A picture with no width or height, or a tile too narrow for the border, gives no rectangle.
    EXPECT_FALSE(BildRechteckFuer(200, 130, 0, 768).has_value());
    EXPECT_FALSE(BildRechteckFuer(200, 130, 1024, 0).has_value());
    EXPECT_FALSE(BildRechteckFuer(2, 130, 1024, 768).has_value());
}

TEST(Grid, LockedMarkIsCentred) {
    // Centring truncates: (200 - 81) / 2 = 59.5 gives 59 and (130 - 17) / 2 = 56.5 gives 56.
    const Punkt p = GesperrtPosition(200, 130, 81, 17);
    EXPECT_EQ(p.x, 59);
    EXPECT_EQ(p.y, 56);
}

TEST(Grid, ListHeight) {
    struct Fall {
        const char* name;
        int zeilen;
        const char* release;
        int desktop;
        int liste;
    };
    // Rows are 19 pixels on "22.04" and 20 on "20.04", plus 4; an empty list is still 23 high, and
    // a long list is capped at the desktop minus 20, 196, 36 and 100, so 700 gives 348.
    const std::vector<Fall> faelle{
        {"3 rows", 3, "22.04", 1080, 3 * 19 + 4},
        {"3 rows on 20.04", 3, "20.04", 1080, 3 * 20 + 4},
        {"no rows: at least 23", 0, "22.04", 1080, 23},
        {"40 rows on a small desktop", 40, "22.04", 700, 700 - 20 - 196 - 36 - 100},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        FensterMasse m = Masse();
        m.osRelease = f.release;
        m.desktopHoehe = f.desktop;
        const ListenGeometrie g = ListeBemessen(f.zeilen, m);
        EXPECT_EQ(g.itemHoehe, 17);
        EXPECT_EQ(g.listenHoehe, f.liste);
        EXPECT_EQ(g.fensterHoehe, 36 + 219 + f.liste);
    }
}

TEST(Grid, SelectionButtonRow) {
    // Four buttons of 131 with gaps of 10 fill 574 exactly (4 * 131 + 5 * 10); each left is the
    // previous one plus 141.
    Panel2Anordnung a = Panel2Resize(574, false);
    EXPECT_EQ(a.breite, 131);
    EXPECT_EQ(a.top, 5);
    EXPECT_EQ(a.leftAlle, 10);
    EXPECT_EQ(a.leftKeine, 151);
    EXPECT_EQ(a.leftAngemeldet, 292);
    EXPECT_EQ(a.leftEinAus, 433);
    EXPECT_TRUE(a.angemeldetSichtbar);
    EXPECT_TRUE(a.einAusSichtbar);

    a = Panel2Resize(50, true);
    EXPECT_EQ(a.breite, 20);
    EXPECT_FALSE(a.angemeldetSichtbar);
    EXPECT_FALSE(a.einAusSichtbar);
}

}  // namespace
}  // namespace kora
