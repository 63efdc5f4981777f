// SPDX-License-Identifier: GPL-3.0-or-later
// A grid of many PCs is built in steps: the first tiles at once, the rest
// from idle callbacks. What arrives for a tile before it exists (a picture,
// a locked or plain tile) is shown once it is built, and the finished grid
// is the one a single step would have made.
#include <gdkmm/pixbuf.h>
#include <gtest/gtest.h>

#include <cstring>

#include "app/gtk/main_window.h"
#include "tests/gtk/console_rig.h"
#include "tests/gtk/gtk_test_support.h"
#include "tests/support/event_loop.h"

namespace kora {
namespace {

using test::ConsoleRig;
using test::EnsureGtk;
using test::Placed;
using test::PlacedIn;
using test::RunFor;
using test::RunUntil;

uint32_t Pixel(TileImage& image, int x, int y) {
    auto bitmap = image.Bitmap();
    bitmap->flush();
    const unsigned char* row = bitmap->get_data() + y * bitmap->get_stride();
    uint32_t v;
    std::memcpy(&v, row + 4 * x, 4);
    return v & 0xFFFFFF;
}

TEST(GridSteps, PicturesForTilesStillToBeBuiltAreShownWhenTheyAre) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    test::RigOptions o;
    o.programm = {"GetScreenAbfragen=1", "ThumbnailWidth=100", "ThumbnailHeight=95", "debug=1"};
    ConsoleRig rig(o);
    ASSERT_NO_FATAL_FAILURE(rig.AddPCs(40));
    rig.Show();
    THauptfenster& w = rig.window();
    std::vector<std::string> log;
    struct Sink : LogWindowSink {
        std::vector<std::string>* lines;
        void AppendLine(const std::string& t) override { lines->push_back(t); }
    } sink;
    sink.lines = &log;
    rig.console().log().SetWindow(&sink);

    w.BT_untenClick();
    ASSERT_LT(w.Tiles.size(), 40u) << "the rest follows from idle callbacks";
    ASSERT_GE(w.Tiles.size(), 8u);

    auto pic = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 320, 240);
    pic->fill(0x0000ffff);
    const std::string file = rig.dir() / "pc.jpg";
    pic->save(file, "jpeg");
    w.ZeigeBild(30, file, false);
    w.ZeigeBild(35, "", true);  // no picture, locked
    ASSERT_TRUE(RunUntil([&] { return w.Tiles.size() == 40 && w.Decoder.Leerlauf(); }, 10000));
    RunFor(100);

    // Row 30: the blue picture (100 × 75 tile: the width limits, 98 × 73 from 1/1).
    const uint32_t mitte = Pixel(*w.Tiles[30].image, 50, 37);
    EXPECT_GT(mitte & 0xFF, 0xC0u);
    EXPECT_LT((mitte >> 16) & 0xFF, 0x40u);
    // Row 35: silver with the red mark somewhere in its middle row.
    bool rot = false;
    for (int x = 0; x < 100; ++x) {
        const uint32_t p = Pixel(*w.Tiles[35].image, x, 37);
        rot = rot || (((p >> 16) & 0xFF) > 0xC0 && (p & 0xFF) < 0x40);
    }
    EXPECT_TRUE(rot);
    EXPECT_EQ(Pixel(*w.Tiles[36].image, 50, 37), kFarbeSilber);
    for (const auto& l : log) EXPECT_EQ(l.find("not asigned"), std::string::npos) << l;

    // Every tile placed as the automatic grid has it, labelled and ticked.
    const int spalten = rig.room().GridSpalten;
    ASSERT_GT(spalten, 0);
    for (int i = 0; i < 40; ++i) {
        auto& t = w.Tiles[static_cast<std::size_t>(i)];
        EXPECT_TRUE(t.image->get_visible()) << i;
        EXPECT_TRUE(t.check->get_active()) << i;
        EXPECT_EQ(PlacedIn(*t.image, w.Grid).x, 10 + (i % spalten) * 110) << i;
        EXPECT_EQ(PlacedIn(*t.image, w.Grid).y, 10 + (i / spalten) * 105) << i;
    }
    EXPECT_EQ(dynamic_cast<Gtk::Label*>(w.Tiles[39].check->get_child())->get_text(), "pc40");
    rig.console().log().SetWindow(nullptr);
}

TEST(GridSteps, CollapsingWhileBuildingStopsTheSteps) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    test::RigOptions o;
    o.programm = {"GetScreenAbfragen=1"};
    ConsoleRig rig(o);
    ASSERT_NO_FATAL_FAILURE(rig.AddPCs(40));
    rig.Show();
    THauptfenster& w = rig.window();
    w.BT_untenClick();
    ASSERT_LT(w.Tiles.size(), 40u);
    rig.room().CLB_Clear();  // a new PC list throws the grid away
    EXPECT_TRUE(w.Tiles.empty());
    RunFor(300);
    EXPECT_TRUE(w.Tiles.empty()) << "no step after the grid was thrown away";
}

// The tick under a tile is a button that toggles with a click and with the
// space key, and tells the room.
TEST(GridSteps, TheTickTogglesByClickAndKey) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    test::RigOptions o;
    o.programm = {"GetScreenAbfragen=1"};
    ConsoleRig rig(o);
    ASSERT_NO_FATAL_FAILURE(rig.AddPCs(2));
    rig.Show();
    THauptfenster& w = rig.window();
    w.BT_untenClick();
    ASSERT_EQ(w.Tiles.size(), 2u);
    TileCheck& check = *w.Tiles[1].check;
    EXPECT_TRUE(check.get_can_focus());
    check.clicked();
    EXPECT_FALSE(rig.room().Haken(1));
    check.activate();  // what the space key does: pressed, released a moment later
    EXPECT_TRUE(RunUntil([&] { return rig.room().Haken(1); }, 2000));
    EXPECT_EQ(check.get_accessible()->get_role(), Atk::ROLE_CHECK_BOX);
}

}  // namespace
}  // namespace kora
