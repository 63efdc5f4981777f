// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as the teacher sees it: tool bar places, the room view
// (list and grid), the picture inside a tile, selection, menus, the debug
// window, and a whole start against the simulated classroom.
#include "app/gtk/main_window.h"

#include <gdkmm/pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm/cellrenderertoggle.h>
#include <glibmm/convert.h>
#include <gtkmm/filechooserdialog.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/gtk/debug_window.h"
#include "roomview/pc_menu.h"
#include "tests/gtk/console_rig.h"
#include "tests/gtk/gtk_test_support.h"
#include "tests/roomview/hostile_jpegs.h"
#include "tests/roomview/jpeg_dateien.h"
#include "tests/support/event_loop.h"
#include "tests/support/korasim_runner.h"
#include "tests/support/link_probe.h"
#include "tests/support/temp_dir.h"

namespace kora {
namespace {

using test::ConsoleRig;
using test::EnsureGtk;
using test::Placed;
using test::PlacedIn;
using test::RigOptions;

// Builds rig options that carry only the given settings lines, each written as "Key=Value"; every
// other option keeps the default that RigOptions gives it.
RigOptions Programm(std::vector<std::string> lines) {
    RigOptions o;
    o.programm = std::move(lines);
    return o;
}
using test::RunFor;
using test::RunUntil;

// ------------------------------------------------------------- tool bar

// The debug window's lines as the console's log writes them.
struct LogLines : LogWindowSink {
    // Collects every line that the console's log hands to its window, in the order the lines
    // arrive, so a test can search them afterwards.
    void AppendLine(const std::string& text) override { lines.push_back(text); }
    // Whether one line holds every part.
    bool Has(std::initializer_list<std::string> parts) const {
        // Checks one line at a time. A line matches only if each part occurs somewhere in that
        // same line, in any order. Parts spread over two lines never match, and an empty log
        // always gives false.
        for (const auto& l : lines) {
            bool all = true;
            for (const auto& p : parts) all = all && l.find(p) != std::string::npos;
            if (all) return true;
        }
        return false;
    }
    std::vector<std::string> lines;
};

// One layout case. It holds the settings lines, the functions the layout should show in reading
// order, the rectangle of each one's normal button, the expected widths of the window and of the
// button area, and the glyph side.
struct ToolbarCase {
    const char* name;
    std::vector<std::string> programm;
    std::vector<int> reihenfolge;     // shown functions in reading order
    std::vector<Placed> places;       // of their normal buttons, inside Panel1
    int fensterBreite;
    int fensterBreiteButtons;
    int glyph;                        // side of the glyph images
};

// Turns twelve place numbers into the twelve "<Key>=<place>" settings lines. pos must hold at
// least twelve entries. Entry f goes to function f+1 in the key order below, so entry 5 places the
// WLAN button, which is function 6.
std::vector<std::string> Places(const std::vector<int>& pos) {
    static const char* keys[] = {"InternetButton", "IntranetButton", "URLFilterButton", "ScreenLockButton",
                                 "DruckerButton", "WLANButton", "AusteilenButton", "EinsammelnButton",
                                 "NachrichtButton", "PowerButton", "BefehlButton", "PCListButton"};
    std::vector<std::string> lines;
    for (std::size_t f = 0; f < 12; ++f) lines.push_back(std::string(keys[f]) + "=" + std::to_string(pos[f]));
    return lines;
}

// Returns a copy of a with b's lines appended, so a case can add settings such as Spalten after
// its place lines.
std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Starts a rig for each case with that case's layout settings. It then checks the window against
// the table: the order of the functions, the button rectangles inside Panel1, the glyph size, the
// window and button-area widths, the tab order and the height of Panel1.
TEST(MainWindowToolbar, ButtonsSitWhereTheLayoutPutsThem) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    // At the default scale each button is 84 wide, with 10 pixels between buttons and at the edge.
    // The fourth column starts at 10 + 3 × 94 = 292, and four columns need 10 + 4 × 94 = 386. The
    // third case puts function 10 first, 12 second and 9 third, giving the order {10, 12, 9} and a
    // button area of 292, while the window stays at 386. With every place 0, function 1 is still
    // shown alone. At Skalierung 10 the window is 3 + 6 × 35 = 213 wide and the second row starts
    // at 2 + 35 = 37.
    const std::vector<ToolbarCase> cases = {
        {"all places 0", Places({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), {1}, {{10, 8, 84, 84}}, 574, 104, 72},
        {"Spalten 4, six functions",
         With(Places({1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0}), {"Spalten=4"}),
         {1, 2, 3, 4, 5, 6},
         {{10, 8, 84, 84}, {104, 8, 84, 84}, {198, 8, 84, 84}, {292, 8, 84, 84}, {10, 102, 84, 84},
          {104, 102, 84, 84}},
         386, 386, 72},
        {"Spalten 4, three functions",
         With(Places({0, 0, 0, 0, 0, 0, 0, 0, 3, 1, 0, 2}), {"Spalten=4"}),
         {10, 12, 9},
         {{10, 8, 84, 84}, {104, 8, 84, 84}, {198, 8, 84, 84}},
         386, 292, 72},
        // 10 counts as 30: buttons 30 × 74 / 100 + 10 = 32, gaps 3, top 2.
        {"Skalierung 10",
         {"Skalierung=10"},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         {{3, 2, 32, 32}, {38, 2, 32, 32}, {73, 2, 32, 32}, {108, 2, 32, 32}, {143, 2, 32, 32},
          {178, 2, 32, 32}, {3, 37, 32, 32}, {38, 37, 32, 32}, {73, 37, 32, 32}, {108, 37, 32, 32},
          {143, 37, 32, 32}, {178, 37, 32, 32}},
         213, 213, 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh rig, so no layout from an earlier case carries over into the
        // next.
        ConsoleRig rig(Programm(c.programm));
        rig.Show();
        THauptfenster& w = rig.window();
        EXPECT_EQ(w.Geometry().Reihenfolge, c.reihenfolge);
        EXPECT_EQ(w.Geometry().FensterBreiteButtons, c.fensterBreiteButtons);
        EXPECT_EQ(w.get_allocated_width(), c.fensterBreite);
        // The window height is not listed per case. It must equal what the window itself computes
        // in FensterHoehe.
        EXPECT_EQ(w.get_allocated_height(), w.FensterHoehe());

        // Builds the expected tab order: each shown function's normal button, then its alternate
        // if it has one. Function 6, the WLAN button, also adds bt_wlan_green.
        std::vector<ButtonId> tabs;
        for (std::size_t k = 0; k < c.reihenfolge.size(); ++k) {
            const int f = c.reihenfolge[k];
            ToolBtn& b = w.Button(ToolButton(f));
            EXPECT_TRUE(b.is_visible()) << "function " << f;
            // Every placed button starts disabled. The buttons are enabled later, from the switch
            // model.
            EXPECT_FALSE(b.get_sensitive()) << "buttons start disabled";
            EXPECT_EQ(PlacedIn(b, w.Panel1), c.places[k]) << "function " << f;
            // The button's child must be an image with a pixbuf. Its width is the case's glyph
            // side: 72 at the default scale and 21 at Skalierung 10.
            auto* image = dynamic_cast<Gtk::Image*>(b.get_child());
            ASSERT_NE(image, nullptr);
            ASSERT_TRUE(image->get_pixbuf()) << "glyph of function " << f;
            EXPECT_EQ(image->get_pixbuf()->get_width(), c.glyph);
            tabs.push_back(ToolButton(f));
            // Alternates take part in the tab order but stay hidden until the switch model shows
            // them.
            if (auto alt = ToolButtonAlt(f)) {
                EXPECT_FALSE(w.Button(*alt).get_visible()) << "alternate of function " << f;
                tabs.push_back(*alt);
            }
            if (f == 6) tabs.push_back(ButtonId::bt_wlan_green);
        }
        EXPECT_EQ(w.TabOrder(), tabs);
        // Checks functions 1 to 12. Any function missing from the reading order must have its
        // normal button hidden.
        for (int f = 1; f <= 12; ++f)
            if (std::find(c.reihenfolge.begin(), c.reihenfolge.end(), f) == c.reihenfolge.end()) {
                EXPECT_FALSE(w.Button(ToolButton(f)).get_visible()) << "unplaced function " << f;
            }
        // Panel1 is allocated exactly the height that the geometry computed for it.
        EXPECT_EQ(w.Panel1.get_allocated_height(), w.Geometry().Panel1Hoehe);
    }
}

// Room names in the status line are shown as plain text. Markup stays off, so "<b>R101</b>"
// appears with its tags as written.
TEST(MainWindowToolbar, StatusLineAndHintsArePlainText) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    ConsoleRig rig(Programm({}));
    rig.Show();
    THauptfenster& w = rig.window();
    // Until a room is known, the status line shows the start-up text.
    EXPECT_EQ(w.StatusText(), "  Initialisiere ... Bitte Warten");
    rig.room().Raumname = "<b>R101</b>";
    rig.room().RaumBekannt = true;
    // Rebuilds the tool bar state from the room that was just set, so the status line picks up the
    // known room name.
    w.AktualisiereToolbar("");
    EXPECT_FALSE(w.ST_Status.get_use_markup());
    EXPECT_EQ(w.StatusText(), "   in <b>R101</b>");
    // A button's tooltip is exactly the text that ButtonHint gives for its id.
    EXPECT_EQ(w.Button(ButtonId::BT_I_green).get_tooltip_text(), ButtonHint(ButtonId::BT_I_green));
}

// Calls on the switch model are reflected by the buttons at once. The test never calls a separate
// update between a model change and its check.
TEST(MainWindowToolbar, ButtonsRenderTheSwitchModel) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    // The intranet has no place in this tool bar.
    ConsoleRig rig(Programm({"IntranetButton=0"}));
    rig.Show();
    THauptfenster& w = rig.window();
    SwitchState& m = rig.room().switches;
    auto shows = [&](ButtonId id) { return w.Button(id).get_visible(); };
    auto enabled = [&](ButtonId id) { return w.Button(id).get_sensitive(); };

    // With the red side shown and both sides enabled, only the red internet button is visible, and
    // it can be pressed.
    m.Show(ToolFunction::Internet, Side::Red);
    m.EnableBoth(ToolFunction::Internet, true);
    EXPECT_FALSE(shows(ButtonId::BT_I_green));
    EXPECT_TRUE(shows(ButtonId::BT_I_red));
    EXPECT_TRUE(enabled(ButtonId::BT_I_red));
    // While the switch is waiting, the visible button is disabled even though both sides were
    // enabled. Clearing the wait makes it pressable again.
    m.SetWaiting(ToolFunction::Internet, true);
    EXPECT_FALSE(enabled(ButtonId::BT_I_red)) << "a waiting switch cannot be pressed";
    m.SetWaiting(ToolFunction::Internet, false);
    m.Show(ToolFunction::Internet, Side::Green);
    EXPECT_TRUE(shows(ButtonId::BT_I_green));
    EXPECT_TRUE(enabled(ButtonId::BT_I_green));
    EXPECT_FALSE(shows(ButtonId::BT_I_red));

    // Resets the buttons from a room status string. Its URL filter field is off, so the free
    // filter button shows and the active one hides. The intranet buttons stay hidden because the
    // layout gave that function no place.
    m.ResetRaumButtons("R101,on,off,off,45");
    EXPECT_TRUE(shows(ButtonId::BT_U_frei));
    EXPECT_FALSE(shows(ButtonId::BT_U_aktiv));
    EXPECT_FALSE(shows(ButtonId::BT_IR_red)) << "an unplaced function stays hidden";
    EXPECT_FALSE(shows(ButtonId::BT_IR_green));

    // With WLAN on and the green side enabled, only the green WLAN button shows. The blue and red
    // ones stay hidden.
    m.SetWlan(WlanState::On);
    m.Enable(ToolFunction::WLAN, Side::Green, true);
    EXPECT_TRUE(shows(ButtonId::bt_wlan_green));
    EXPECT_TRUE(enabled(ButtonId::bt_wlan_green));
    EXPECT_FALSE(shows(ButtonId::bt_wlan_blau));
    EXPECT_FALSE(shows(ButtonId::bt_wlan_red));

    // Showing the red printer side hides the green printer button.
    m.Show(ToolFunction::Drucker, Side::Red);
    EXPECT_TRUE(shows(ButtonId::BT_D_red));
    EXPECT_FALSE(shows(ButtonId::BT_D_Green));
}

// ------------------------------------------------------------ room view

TEST(MainWindowGrid, ThousandPixelsWideHoldsFourTilesOfTwoHundred) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    // GetScreenAbfragen=1 makes the room view a grid of picture tiles instead of a list.
    ConsoleRig rig(Programm({"GetScreenAbfragen=1"}));
    ASSERT_NO_FATAL_FAILURE(rig.AddPCs(5));
    rig.Show();
    THauptfenster& w = rig.window();
    // Records the height of the collapsed window, with the tool bar only. Expanding must grow it,
    // and collapsing must bring it back to exactly this value.
    const int collapsed = w.get_allocated_height();
    // Expands the room view, which builds one tile per PC, so five tiles here.
    w.BT_untenClick();
    ASSERT_EQ(w.Tiles.size(), 5u);
    w.resize(1000, 700);
    // Waits until the scroll box has taken the new width and the room has recomputed its column
    // count. Tiles step by 210 (200 wide plus 10 between) from a left edge of 10. So 10 + 4 × 210
    // = 850 fits into 1000, while a fifth column would need 1060.
    ASSERT_TRUE(RunUntil([&] { return w.ScrollBox.get_allocated_width() == 1000 && rig.room().GridSpalten == 4; }))
        << "scroll box " << w.ScrollBox.get_allocated_width();
    RunFor(100);
    // The fifth tile wraps to the second row. Its top is 10 + 130 + 20 + 10 = 170, below the first
    // row's picture and tick box.
    const std::vector<std::pair<int, int>> expected = {{10, 10}, {220, 10}, {430, 10}, {640, 10}, {10, 170}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        auto& t = w.Tiles[i];
        EXPECT_EQ(PlacedIn(*t.image, w.Grid), (Placed{expected[i].first, expected[i].second, 200, 130})) << i;
        // The tick box sits under its picture: same left edge, 130 lower, full tile width and 20
        // high.
        EXPECT_EQ(PlacedIn(*t.check, w.Grid), (Placed{expected[i].first, expected[i].second + 130, 200, 20})) << i;
        EXPECT_TRUE(t.image->is_visible());
    }
    EXPECT_FALSE(w.ST_ausgeblendet.get_visible());
    EXPECT_GT(w.get_allocated_height(), collapsed);

    // Hidden mode with nothing ticked: only the note is left.
    w.BT_Keine.clicked();
    w.BT_EinAusBlenden.clicked();
    RunFor(100);
    // While tiles are hidden, the button's label switches to the show-all text.
    EXPECT_EQ(w.BT_EinAusBlenden.get_label(), "Alle einblenden");
    for (auto& t : w.Tiles) EXPECT_FALSE(t.image->get_visible());
    EXPECT_TRUE(w.ST_ausgeblendet.is_visible());

    // Collapsed: back to the tool bar's height.
    w.BT_untenClick();
    // Collapsing again waits for the window to shrink back to the recorded height. The scroll box
    // is then hidden.
    ASSERT_TRUE(RunUntil([&] { return w.get_allocated_height() == collapsed; }));
    EXPECT_FALSE(w.ScrollBox.get_visible());
}

TEST(MainWindowGrid, PictureIsDrawnIntoTheRectangleOfTheTile) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    ConsoleRig rig(Programm({"GetScreenAbfragen=1"}));
    ASSERT_NO_FATAL_FAILURE(rig.AddPCs(1));
    rig.Show();
    THauptfenster& w = rig.window();
    w.BT_untenClick();
    ASSERT_EQ(w.Tiles.size(), 1u);
    // The tile is 200 × 130. The picture area inside it excludes a one-pixel frame.
    TileImage& tile = *w.Tiles[0].image;
    ASSERT_EQ(tile.Width(), 200);
    ASSERT_EQ(tile.Height(), 130);

    // A pure blue 1024 × 768 JPEG: 198/1024 > 128/768, so the height
    // limits: 170 × 128 at left 14, top 1.
    auto pic = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 1024, 768);
    // Pixbuf::fill takes 0xRRGGBBAA, so 0x0000ffff is pure blue. The pixbuf has no alpha channel,
    // so the last byte is ignored.
    pic->fill(0x0000ffff);
    const std::string file = rig.dir() / "pc.jpg";
    pic->save(file, "jpeg");
    // The last argument is false: the PC is not locked. A later call passes true for a locked PC.
    w.ZeigeBild(0, file, false);
    // Decoded off the main loop; the picture is painted when it is ready.
    ASSERT_TRUE(RunUntil([&] { return w.Decoder.Leerlauf(); }));

    // Bitmap is the tile's cairo image surface. flush writes any pending drawing into get_data
    // before the test reads pixels.
    auto bitmap = tile.Bitmap();
    bitmap->flush();
    // Reads one pixel as a native 32-bit ARGB word and masks off alpha, leaving 0xRRGGBB. The low
    // byte is therefore blue.
    auto pixel = [&](int x, int y) {
        const unsigned char* row = bitmap->get_data() + y * bitmap->get_stride();
        uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        return v & 0xFFFFFF;
    };
    // JPEG coding shifts colours slightly, so "blue" means a high blue byte with low red and
    // green, not one exact value.
    auto blue = [&](int x, int y) {
        uint32_t v = pixel(x, y);
        return (v & 0xFF) > 0xC0 && ((v >> 8) & 0xFF) < 0x40 && ((v >> 16) & 0xFF) < 0x40;
    };
    // Row 65 is the middle of the 130-row tile.
    const int mid = 65;
    // Blue runs from column 14 to 183, which is 170 columns, with silver on each side. Rows 1 to
    // 128 are blue, and rows 0 and 129 belong to the black frame.
    EXPECT_EQ(pixel(13, mid), kFarbeSilber);
    EXPECT_TRUE(blue(14, mid));
    EXPECT_TRUE(blue(183, mid));
    EXPECT_EQ(pixel(184, mid), kFarbeSilber);
    EXPECT_EQ(pixel(100, 0), 0u) << "black frame";
    EXPECT_TRUE(blue(100, 1));
    EXPECT_TRUE(blue(100, 128));
    EXPECT_EQ(pixel(100, 129), 0u) << "black frame";

    // A locked PC without picture: the red mark in the middle of a silver tile.
    w.ZeigeBild(0, "", true);
    bitmap->flush();
    // Starts an empty bounding box for the red-mark pixels. maxX stays -1 if no such pixel is
    // found.
    int minX = 200, maxX = -1, minY = 130, maxY = -1;
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 200; ++x)
            if (pixel(x, y) == kFarbeGesperrt) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0) << "no red mark";
    // The mark's centre must lie near the tile centre (100, 65), within 8 pixels across and 6
    // down. A corner pixel stays silver.
    EXPECT_NEAR((minX + maxX) / 2.0, 100, 8);
    EXPECT_NEAR((minY + maxY) / 2.0, 65, 6);
    EXPECT_EQ(pixel(5, 5), kFarbeSilber);

    // A file that is no picture leaves the tile as it was.
    struct Zeilen : LogWindowSink {
        void AppendLine(const std::string& text) override { zeilen.push_back(text); }
        std::vector<std::string> zeilen;
    } log;
    // Routes the log to the local sink and enables that window output, so decode failures can be
    // counted.
    rig.console().log().SetWindow(&log);
    rig.console().log().SetWindowEnabled(true);
    const std::string junk = rig.dir().Write("junk.jpg", "no picture");
    // Takes a snapshot of all 130 rows, stride padding included, to compare against after each
    // failing file.
    const std::vector<unsigned char> before(bitmap->get_data(), bitmap->get_data() + bitmap->get_stride() * 130);
    w.ZeigeBild(0, junk, false);
    ASSERT_TRUE(RunUntil([&] { return w.Decoder.Leerlauf(); }));
    bitmap->flush();
    EXPECT_EQ(std::vector<unsigned char>(bitmap->get_data(), bitmap->get_data() + bitmap->get_stride() * 130), before);
    // So do a file cut in its header, one that declares 60000 x 60000
    // pixels, a damaged arithmetic-coded one and a small progressive one
    // declaring 16384 x 2441 pixels: none is decoded.
    const std::string klein = test::Jpeg(320, 240);
    for (const std::string& inhalt : {klein.substr(0, 100), test::Deklariert(klein, 60000, 60000),
                                      test::ArithmetischBeschaedigt(), test::ProgressivRiesig()}) {
        // Each hostile content overwrites the same file name. Waiting until the decoder is idle
        // ensures the failure was handled before the comparison.
        w.ZeigeBild(0, rig.dir().Write("hostile.jpg", inhalt), false);
        ASSERT_TRUE(RunUntil([&] { return w.Decoder.Leerlauf(); }));
        bitmap->flush();
        EXPECT_EQ(std::vector<unsigned char>(bitmap->get_data(), bitmap->get_data() + bitmap->get_stride() * 130),
                  before);
    }
    // Five failures of the same PC, one log line.
    int fehler = 0;
    // rfind at position 0 is a prefix test, so only lines that begin with the error text count.
    // Five failing files for PC 0, the junk file and the four hostile ones, must yield a single
    // error line.
    for (const auto& z : log.zeilen) fehler += z.rfind("FEHLER: Darstellen von JPEG-Bild", 0) == 0;
    EXPECT_EQ(fehler, 1);
    // Detaches the local sink before it goes out of scope.
    rig.console().log().SetWindow(nullptr);
}

// A picture still being decoded when the PC reports that it has none is
// not painted over the no-picture tile afterwards.
TEST(MainWindowGrid, ANoPictureTileIsNotOverwrittenByAnOlderPicture) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    ConsoleRig rig(Programm({"GetScreenAbfragen=1"}));
    ASSERT_NO_FATAL_FAILURE(rig.AddPCs(1));
    rig.Show();
    THauptfenster& w = rig.window();
    w.BT_untenClick();
    ASSERT_EQ(w.Tiles.size(), 1u);
    const std::string file = rig.dir().Write("blau.jpg", test::Jpeg(1024, 768, 0x0000ffff));
    // Queues the decode of the blue picture, then reports at once, while that decode is pending,
    // that the PC has no picture.
    w.ZeigeBild(0, file, false);
    w.ZeigeBild(0, "", false);
    ASSERT_TRUE(RunUntil([&] { return w.Decoder.Leerlauf(); }));
    // Extra time after the decoder is idle lets any late paint land before the pixel is checked.
    test::RunFor(50);
    auto bitmap = w.Tiles[0].image->Bitmap();
    bitmap->flush();
    // Reads the middle pixel (100, 65). Its first three bytes are taken as blue, green and red and
    // recombined into 0xRRGGBB to compare with silver.
    const unsigned char* m = bitmap->get_data() + 65 * bitmap->get_stride() + 4 * 100;
    EXPECT_EQ((uint32_t{m[2]} << 16) | (uint32_t{m[1]} << 8) | m[0], kFarbeSilber);
}

// name labels the test; screens selects the grid (true) or the list (false).
struct SelectionCase {
    const char* name;
    bool screens;
};
// Lets gtest print a case by its name instead of by its bytes.
void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }


class MainWindowSelection : public ::testing::TestWithParam<SelectionCase> {};

// The same selection steps run against both views. Only how a tick is read or set differs between
// them.
TEST_P(MainWindowSelection, ButtonsAndTicksChooseThePCs) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    const bool screens = GetParam().screens;
    // The settings line switches between grid and list for this run.
    ConsoleRig rig(Programm({std::string("GetScreenAbfragen=") + (screens ? "1" : "0")}));
    ASSERT_NO_FATAL_FAILURE(rig.AddPCs(3));
    RoomState& room = rig.room();
    // PC 1 has a server user with a domain, and PC 2 answered as a client with a user. PC 0 has no
    // user, so "Angemeldet" later selects PCs 1 and 2 only.
    room.SetBenutzerServer(1, "SCHULE\\anna");
    room.ClientAntwort(2, "ben", "reg", ":0");
    rig.Show();
    THauptfenster& w = rig.window();
    const std::vector<std::string> all = {"127.0.9.1", "127.0.9.2", "127.0.9.3"};
    // Before the room view is built, every PC counts as selected.
    EXPECT_EQ(w.getSelectedIPs(), all) << "no view built: every PC";

    w.BT_untenClick();
    RunFor(50);
    // In the grid, a PC's tick is its tile's check button. In the list, it is the checkbox column.
    auto ticked = [&](int i) {
        return screens ? w.Tiles[static_cast<std::size_t>(i)].check->get_active() : w.CLB_PC_Checked(i);
    };
    auto tick = [&](int i) {
        if (screens) {
            w.Tiles[static_cast<std::size_t>(i)].check->clicked();
        } else {
            // In the list the click is imitated by emitting "toggled" on the toggle renderer, with
            // the row index as the tree path string, as a click in that column would.
            auto* toggle = dynamic_cast<Gtk::CellRendererToggle*>(w.CLB_PC.get_column(0)->get_cells()[0]);
            g_signal_emit_by_name(toggle->gobj(), "toggled", std::to_string(i).c_str());
        }
    };
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(ticked(i)) << "all start ticked";

    // Unticking everything leaves no PC selected, and the selected address list is empty.
    w.BT_Keine.clicked();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(ticked(i));
    EXPECT_TRUE(w.getSelectedIPs().empty());

    // Angemeldet ticks only the PCs with a user: rows 1 and 2, not row 0.
    w.BT_Angemeldet.clicked();
    EXPECT_FALSE(ticked(0));
    EXPECT_TRUE(ticked(1));
    EXPECT_TRUE(ticked(2));
    EXPECT_EQ(w.getSelectedIPs(), (std::vector<std::string>{"127.0.9.2", "127.0.9.3"}));
    // Only the server user counts, with the part up to the backslash removed: "SCHULE\anna" gives
    // "anna". The user known only from a client answer is not returned.
    EXPECT_EQ(w.GetSelectedUser(), "anna") << "server users only, without domain";

    w.BT_alle.clicked();
    EXPECT_EQ(w.getSelectedIPs(), all);

    // Unticking row 1 by hand removes its address and keeps the others in row order.
    tick(1);  // the teacher unticks the second PC
    EXPECT_EQ(w.getSelectedIPs(), (std::vector<std::string>{"127.0.9.1", "127.0.9.3"}));
    // Collapsing the view keeps the ticks.
    w.BT_untenClick();  // collapsed: the ticks stay
    EXPECT_EQ(w.getSelectedIPs(), (std::vector<std::string>{"127.0.9.1", "127.0.9.3"}));
}

// Runs both views. The name generator puts "List" and "Grid" into the test names.
INSTANTIATE_TEST_SUITE_P(Views, MainWindowSelection,
                         ::testing::Values(SelectionCase{"List", false}, SelectionCase{"Grid", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// In list mode there are no tiles: clearing the picture of a PC that did not
// answer is no failure and writes no error. A tile missing from a shown
// grid is one.
TEST(MainWindowList, ClearingAPictureWithoutTilesLogsNoError) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    // Runs once in list mode and once in grid mode, each with a fresh rig and log sink.
    for (bool screens : {false, true}) {
        // debug=1 lets the log lines reach the window sink installed below.
        ConsoleRig rig(Programm({"debug=1", std::string("GetScreenAbfragen=") + (screens ? "1" : "0")}));
        LogLines lines;
        rig.console().log().SetWindow(&lines);
        ASSERT_NO_FATAL_FAILURE(rig.AddPCs(2));
        rig.Show();
        THauptfenster& w = rig.window();
        w.BT_untenClick();
        ASSERT_EQ(rig.room().ScreensSichtbar(), screens);
        // Row 1 exists, so clearing its picture writes no line about it in either mode.
        w.LoescheBild(1, kFarbeSilber, false);
        EXPECT_FALSE(lines.Has({"Screen Löschen"})) << screens;
        // Row 7 lies beyond the two PCs. Only with a shown grid is this logged as an error.
        w.LoescheBild(7, kFarbeSilber, false);
        EXPECT_EQ(lines.Has({"FEHLER: Screen Löschen ... not asigned"}), screens);
    }
}

// The selection row's last button reads "Ausblenden" from the start: all
// tiles are shown.
TEST(MainWindowGrid, HideButtonStartsWithAllShown) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    ConsoleRig rig(Programm({}));
    // The label is checked before Show, right after the window was built.
    EXPECT_EQ(rig.window().BT_EinAusBlenden.get_label(), "Ausblenden");
}

// The window's colour comes from Hintergrundfarbe (red in the lowest byte);
// the default number leaves the theme's colour.
TEST(MainWindowLook, BackgroundColourFromTheSettings) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    // Reads the background colour the theme resolves for the widget. gtk_style_context_get returns
    // a new GdkRGBA that must be freed. -1 in every channel marks that none came back.
    auto background = [](Gtk::Widget& w) {
        GdkRGBA* rgba = nullptr;
        gtk_style_context_get(w.get_style_context()->gobj(), GTK_STATE_FLAG_NORMAL, "background-color", &rgba,
                              nullptr);
        std::array<int, 3> c{-1, -1, -1};
        if (rgba) {
            // The channels are doubles from 0 to 1. Multiplying by 255 and adding 0.5 rounds each
            // to the nearest byte.
            c = {static_cast<int>(rgba->red * 255 + 0.5), static_cast<int>(rgba->green * 255 + 0.5),
                 static_cast<int>(rgba->blue * 255 + 0.5)};
            gdk_rgba_free(rgba);
        }
        return c;
    };
    struct Case {
        const char* nummer;
        std::array<int, 3> rgb;
    };
    // With red in the lowest byte, 255 is pure red. The two larger numbers are paired with the RGB
    // triples the test expects for them.
    for (const Case& c : {Case{"255", {255, 0, 0}}, Case{"15780518", {0xA6, 0xCA, 0xF0}},
                          Case{"12639424", {0xC0, 0xDC, 0xC0}}}) {
        ConsoleRig rig(Programm({std::string("Hintergrundfarbe=") + c.nummer}));
        EXPECT_EQ(background(rig.window()), c.rgb) << c.nummer;
    }
    ConsoleRig standard(Programm({}));
    // Without the setting, the colour must not be a forced white.
    EXPECT_NE(background(standard.window()), (std::array<int, 3>{255, 255, 255}))
        << "the toolkit's default colour, not a fixed white";
    // A changed setting is applied at once.
    Settings neu = standard.console().settings();
    neu.Hintergrundfarbe = 255;
    standard.console().ReplaceSettings(neu);
    EXPECT_EQ(background(standard.window()), (std::array<int, 3>{255, 0, 0}));
}

TEST(MainWindowList, ItemsShowLabelsInTheirColour) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    ConsoleRig rig(Programm({}));
    ASSERT_NO_FATAL_FAILURE(rig.AddPCs(2));
    rig.Show();
    THauptfenster& w = rig.window();
    // Records the collapsed height, to measure how much the list view adds.
    const int collapsed = w.get_allocated_height();
    w.BT_untenClick();
    ASSERT_EQ(w.CLB_PC_Count(), 2);
    // A PC without a user is labelled with its name only.
    EXPECT_EQ(w.CLB_PC_Item(0), "pc01");
    // A user from a pupil PC is plain text, whatever it holds.
    rig.room().SetBenutzerServer(1, "<i>eve</i>\x1b");
    rig.room().CLB_PC_setKennung(1);
    EXPECT_EQ(w.CLB_PC_Item(1), "pc02 (<i>eve</i> )");
    // CLB_PC_HasUser tells whether a row's label carries a user. Row 0 shows only its name.
    EXPECT_FALSE(w.CLB_PC_HasUser(0, w.CLB_PC_Item(0)));
    EXPECT_TRUE(w.CLB_PC_HasUser(1, w.CLB_PC_Item(1)));
    // Expanded by the list's height: two rows of 19 pixels and 4.
    ASSERT_TRUE(RunUntil([&] { return w.get_allocated_height() == collapsed + 36 + 2 * 19 + 4; }))
        << w.get_allocated_height() << " after " << collapsed;
    // Once expanded, the collapse button is shown and the expand button is hidden.
    EXPECT_TRUE(w.Button(ButtonId::BT_oben).get_visible());
    EXPECT_FALSE(w.Button(ButtonId::BT_unten).get_visible());
}

TEST(MainWindowMenus, PerPCEntriesCallTheActionHandler) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    // ScreenMenuePowerVisible adds the power entries to each tile's popup. verbose makes
    // connection attempts appear in the log.
    ConsoleRig rig(Programm({"GetScreenAbfragen=1", "ScreenMenuePowerVisible=1", "verbose=1"}));
    ASSERT_NO_FATAL_FAILURE(rig.AddPCs(3));
    rig.Show();
    THauptfenster& w = rig.window();
    // The entries reach the console's remote view and lock switches, which
    // send to the row's PC (127.0.9.3 for row 2) or ask the server.
    LogLines log;
    rig.console().log().SetWindow(&log);
    rig.console().log().SetWindowEnabled(true);
    w.BT_untenClick();
    ASSERT_EQ(w.Tiles.size(), 3u);
    // The popup of the third tile belongs to row 2, that is, to 127.0.9.3.
    auto& popup = w.Tiles[2].popupItems;
    ASSERT_EQ(popup.size(), 5u);  // Sperren, Freigeben, Logout, Reboot, Power Off
    EXPECT_EQ(popup[0]->get_label(), "Sperren");
    // Sperren acts without asking.
    popup[0]->activate();
    // Power Off asks first. The Yes answer is queued before the entry is activated, so the fake
    // dialog returns it.
    rig.dialogs.askAnswers.push_back(DialogButton::Yes);
    popup[4]->activate();
    ASSERT_FALSE(rig.dialogs.shown.empty());
    EXPECT_EQ(rig.dialogs.shown.back().caption, "PC Power off") << "Power Off asks first";
    EXPECT_TRUE(log.Has({"Verbindungsaufbau (SPEU) - 127.0.9.3:"})) << "Sperren of row 2";
    EXPECT_TRUE(log.Has({"(POFF)"})) << "Power Off of row 2";
    // None of the steps above triggered a logout.
    EXPECT_FALSE(log.Has({"(LOUT)"}));

    // A hand-built menu: a PC entry whose Logout child is tagged with row 0 and the logout action,
    // and an own-PC entry whose Sperren child carries tag 3.
    PcMenuEntry pc{"anna", 0, true, true, PcMenuEntry::Handler::None, {}};
    pc.children.push_back(
        {"Logout", 0, true, true, PcMenuEntry::Handler::IT_PCClick, {}, -1, PCMenuTag{0, PCAktion::Logout}});
    PcMenuEntry own{"Eigener PC", 0, true, true, PcMenuEntry::Handler::None, {}};
    own.children.push_back({"Sperren", 3, true, true, PcMenuEntry::Handler::IT_PCEigClick, {}});
    // SetPcMenu replaces the PC menu with exactly these two top entries.
    w.SetPcMenu({pc, own});
    auto items = w.PCMenu().get_children();
    ASSERT_EQ(items.size(), 2u);
    auto* anna = dynamic_cast<Gtk::MenuItem*>(items[0]);
    EXPECT_EQ(anna->get_label(), "anna");
    rig.dialogs.askAnswers.push_back(DialogButton::Yes);  // Logout asks first
    dynamic_cast<Gtk::MenuItem*>(anna->get_submenu()->get_children()[0])->activate();
    // Activates the first child of the own-PC entry. It asks nothing, so no answer is queued.
    dynamic_cast<Gtk::MenuItem*>(dynamic_cast<Gtk::MenuItem*>(items[1])->get_submenu()->get_children()[0])->activate();
    EXPECT_TRUE(log.Has({"(LOUT)"})) << "Logout of row 0";
    // As the expectation shows, tag 3 under the own-PC entry sends IRON to the server at
    // 127.0.9.100.
    EXPECT_TRUE(log.Has({"Sende_Server_Befehl: ", "\"IRON\"", "127.0.9.100"})) << "own PC, tag 3: intranet on";

    // A row's entry follows its label: the user once one logs in, the PC
    // name again when nobody is, as plain text.
    PcMenuEntry row1{rig.room().PCNamen()[1], 1, true, true, PcMenuEntry::Handler::None, {}};
    row1.row = 1;
    row1.children.push_back(
        {"Logout", 0, true, true, PcMenuEntry::Handler::IT_PCClick, {}, -1, PCMenuTag{1, PCAktion::Logout}});
    w.SetPcMenu({row1});
    auto* entry = dynamic_cast<Gtk::MenuItem*>(w.PCMenu().get_children()[0]);
    // Setting a user and refreshing the row's label renames the entry at once. The markup in the
    // name is shown literally.
    rig.room().SetBenutzerServer(1, "<b>ben</b>");
    rig.room().CLB_PC_setKennung(1);
    EXPECT_EQ(entry->get_label(), "<b>ben</b>");
    // Clearing the user brings back the PC name.
    rig.room().SetBenutzerServer(1, "");
    rig.room().CLB_PC_setKennung(1);
    EXPECT_EQ(entry->get_label(), rig.room().PCNamen()[1]);
}

TEST(MainWindowScreenshot, SaveDialogCopiesTheReceivedFile) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    ConsoleRig rig(Programm({}));
    rig.Show();
    THauptfenster& w = rig.window();
    // A received file of 3000 bytes. Its content is checked in the saved copy.
    const std::string received = rig.dir().Write("sc123", std::string(3000, 'x'));
    const std::string folder = rig.dir() / "shots";
    std::filesystem::create_directories(folder);
    std::string title, proposed, status;
    // Runs when the save dialog opens. It records the title, the proposed name and the channel's
    // send status at that moment, switches to the test folder and accepts.
    test::WhenDialogAppears([&](Gtk::Window& win) {
        auto& d = dynamic_cast<Gtk::FileChooserDialog&>(win);
        title = d.get_title();
        proposed = d.get_current_name();
        status = rig.room().kanal.SendeStatus_client;
        d.set_current_folder(folder);
        // Gives the chooser time to switch to the folder before the accept response.
        RunFor(200);
        d.response(Gtk::RESPONSE_ACCEPT);
    });
    // The checks right after show that this call returns only once the dialog is answered and the
    // file is copied.
    w.SpeichereScreenshot(received, 3000, "127.0.9.4");
    // 3000 bytes are shown as 2 kB: 3000 / 1024 ≈ 2.9, rounded down.
    EXPECT_EQ(title, "Screenshot abspeichern (2 kB)");
    // A PC outside the room's table is named by its address, then the time.
    EXPECT_EQ(proposed.rfind("127.0.9.4_20", 0), 0u) << proposed;
    // Only the length of the sample name is used: the address, an underscore, a fixed-width time
    // stamp and ".jpg".
    EXPECT_EQ(proposed.size(), std::string("127.0.9.4_2026-03-04_05-06-07.jpg").size()) << proposed;
    // While the dialog is open, the channel's send status names the save. Afterwards it is empty
    // again.
    EXPECT_EQ(status, "Save-Screenshot");
    EXPECT_EQ(test::ReadFile(folder + "/" + proposed), std::string(3000, 'x'));
    EXPECT_EQ(rig.room().kanal.SendeStatus_client, "");
}

// ---------------------------------------------------------------- menus

struct MenuCase {
    const char* name;
    bool offline;
    bool admin;
};
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }


class MainWindowMenue : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MainWindowMenue, AktualisiereMenueShowsTheMenusOfTheMode) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    // offline selects the offline mode. admin selects either a server admin or AdminUsers=*.
    const MenuCase c = GetParam();
    RigOptions o;
    o.programm = {"MenueVisible=1"};
    if (c.offline) o.programm.push_back("OfflineMode=1");
    // AdminUsers=* only applies in the offline admin case. The online admin comes from the server
    // user name set below.
    if (c.offline && c.admin) o.programm.push_back("AdminUsers=*");
    ConsoleRig rig(o);
    rig.Show();
    THauptfenster& w = rig.window();
    using M = MenuId;
    const int before = w.get_allocated_height();
    if (c.offline) {
        // In offline mode there is no room: the lock and release buttons stay disabled, while
        // BT_CBPC stays usable.
        w.FormShow();  // the offline show runs the menu update
        EXPECT_EQ(w.StatusText(), "  Kein Raum erkannt!");
        EXPECT_FALSE(w.BT_Sperren.get_sensitive());
        EXPECT_FALSE(w.BT_freigeben.get_sensitive());
        EXPECT_TRUE(w.BT_CBPC.get_sensitive());
        EXPECT_EQ(rig.room().Anzahl(), 0);
    } else {
        // Online, the user name the server link reports decides admin or not. A known room lets
        // the menu update enable the room entries.
        ServerLinkProbe::Creds(*rig.console().server()).Benutzer = c.admin ? "global-admin" : "lehrer1";
        rig.room().Raumname = "R101";
        rig.room().RaumBekannt = true;
        w.AktualisiereMenue();
    }
    RunFor(100);
    // IT_Getscreen is hidden in every mode.
    EXPECT_FALSE(w.Item(M::IT_Getscreen).get_visible()) << "a developers' entry, never shown";

    // Open the menus so that their items are really on screen.
    auto openShows = [&](M menu, M item) {
        auto* sub = w.Item(menu).get_submenu();
        // Another window test on the same display may hold the pointer for
        // a moment: a menu that could not grab it is opened again.
        for (int attempt = 0; attempt < 20 && !sub->get_mapped(); ++attempt) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            sub->popup(0, GDK_CURRENT_TIME);  // as if opened by a click
#pragma GCC diagnostic pop
            RunUntil([&] { return sub->get_mapped(); }, 250);
        }
        EXPECT_TRUE(sub->get_mapped()) << MenuName(menu) << " does not open";
        bool shown = w.Item(item).is_visible();
        // Closing the submenu and running briefly lets the next call start with no menu open.
        sub->popdown();
        RunFor(20);
        return shown;
    };
    const bool konfig = w.Item(M::Menu_Konfig).is_visible();
    // The Konfig menu shows only for administrators, online and offline alike.
    EXPECT_EQ(konfig, c.admin);
    EXPECT_TRUE(w.Item(M::Menu_Raum).is_visible());
    EXPECT_EQ(openShows(M::Menu_Raum, M::IT_Beenden), true);
    if (konfig) {
        EXPECT_TRUE(openShows(M::Menu_Konfig, M::IT_KDPass));
        EXPECT_TRUE(w.Item(M::IT_KDPass).get_sensitive());
        EXPECT_TRUE(openShows(M::Menu_Konfig, M::IT_Layout));
        EXPECT_TRUE(w.Item(M::IT_VNCPass).get_visible());
        EXPECT_TRUE(w.Item(M::IT_Prog_Konfig).get_sensitive());
        // The rooms entry in Konfig is visible only in offline mode.
        EXPECT_EQ(openShows(M::Menu_Konfig, M::IT_Raeume), c.offline);
    } else {
        EXPECT_FALSE(w.Item(M::IT_KDPass).get_visible());
        EXPECT_FALSE(w.Item(M::IT_VNCPass).get_visible());
        EXPECT_FALSE(w.Item(M::IT_Layout).get_visible());
    }
    if (c.offline) {
        EXPECT_FALSE(openShows(M::Menu_Raum, M::IT_Zweitraum));
        EXPECT_FALSE(openShows(M::Menu_Raum, M::IT_freigeben));
        EXPECT_FALSE(w.Item(M::IT_WLAN).get_visible());
        EXPECT_FALSE(w.Item(M::IT_Raumwechseln).get_sensitive());
        // Offline, the actions on PCs stay enabled even without a room.
        for (M id : {M::IT_nachricht, M::IT_logout, M::IT_Reboot, M::IT_Poweroff, M::IT_WOL})
            EXPECT_TRUE(w.Item(id).get_sensitive()) << MenuName(id);
        // Offline, the window has a fixed width.
        EXPECT_EQ(w.get_allocated_width(), 150 + 57 + 25);
    } else {
        EXPECT_FALSE(w.Item(M::IT_Raeume).get_visible());
        EXPECT_TRUE(w.Item(M::IT_Raumwechseln).get_sensitive());
        EXPECT_TRUE(w.Item(M::IT_Prog_Konfig).get_sensitive());
        for (M id : {M::IT_Zweitraum, M::IT_freigeben, M::IT_logout, M::IT_Reboot, M::IT_Poweroff, M::IT_nachricht})
            EXPECT_TRUE(w.Item(id).get_sensitive()) << MenuName(id);
        EXPECT_TRUE(openShows(M::Menu_Raum, M::IT_logout));
        // Online with MenueVisible=1, the menu bar was already part of the height taken before the
        // update.
        EXPECT_EQ(w.get_allocated_height(), before) << "the menu bar was counted already";
    }
}

// Runs all four combinations of offline and admin.
INSTANTIATE_TEST_SUITE_P(Modes, MainWindowMenue,
                         ::testing::Values(MenuCase{"Online", false, false}, MenuCase{"OnlineAdmin", false, true},
                                           MenuCase{"Offline", true, false}, MenuCase{"OfflineAdmin", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MainWindowMenue, AdministratorMenuBarMakesTheWindowGrowOnce) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    ConsoleRig rig(Programm({}));  // no menu shown at start: no menu bar
    rig.Show();
    THauptfenster& w = rig.window();
    EXPECT_FALSE(w.MenuBar.get_visible());
    const int before = w.get_allocated_height();
    // With this administrator name, the update shows the menu bar and its Konfig menu.
    ServerLinkProbe::Creds(*rig.console().server()).Benutzer = "pgmadmin";
    rig.room().RaumBekannt = true;
    w.AktualisiereMenue();
    // The window grows by 23 pixels, the menu bar's height here.
    ASSERT_TRUE(RunUntil([&] { return w.get_allocated_height() == before + 23; }))
        << w.get_allocated_height() << " after " << before;
    EXPECT_TRUE(w.Item(MenuId::Menu_Konfig).is_visible());
    // A second update must not add the bar's height a second time.
    w.AktualisiereMenue();
    RunFor(100);
    EXPECT_EQ(w.get_allocated_height(), before + 23);
}

// Offline the window is as high as the second screen button's top, 33
// pixels and the status line (and the menu bar when it is shown).
TEST(MainWindowOffline, WindowHasTheComputedHeight) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    // Runs all four combinations of status line and menu bar, each with a fresh rig.
    for (const char* status : {"1", "0"}) {
        for (const char* menue : {"0", "1"}) {
            SCOPED_TRACE(std::string("status line ") + status + ", menu " + menue);
            ConsoleRig rig(Programm({"OfflineMode=1", std::string("StatusBarVisible=") + status,
                                     std::string("MenueVisible=") + menue}));
            rig.Show();
            THauptfenster& w = rig.window();
            w.FormShow();
            RunFor(200);
            // The top of the second screen button, BT_freigeben, inside Panel1 must be 40.
            const int top = PlacedIn(w.BT_freigeben, w.Panel1).y;
            // A hidden status line or menu bar adds 0.
            const int statusHoehe = w.ST_Status.get_visible() ? w.ST_Status.get_allocated_height() : 0;
            const int menuHoehe = w.MenuBar.get_visible() ? w.MenuBar.get_allocated_height() : 0;
            EXPECT_EQ(top, 40);
            // Waits for the height top + 33 + status + menu; with both rows hidden that is 40 + 33
            // = 73.
            ASSERT_TRUE(RunUntil([&] { return w.get_allocated_height() == top + 33 + statusHoehe + menuHoehe; }))
                << w.get_allocated_height() << " for " << top << " + 33 + " << statusHoehe << " + " << menuHoehe;
        }
    }
}

// WakeOnLANVisible shows or hides the entry "Raum WakeOnLan" (IT_WOL); the
// menu updates of a known room enable it but leave that choice alone.
TEST(MainWindowMenue, WakeOnLANVisibleShowsOrHidesTheWakeEntry) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    for (const bool visible : {false, true}) {
        SCOPED_TRACE(visible ? "WakeOnLANVisible=1" : "WakeOnLANVisible=0");
        ConsoleRig rig(Programm({"MenueVisible=1", std::string("WakeOnLANVisible=") + (visible ? "1" : "0")}));
        // The start must succeed, or the menu checks below would test nothing.
        ASSERT_EQ(rig.startResult, KoraConsole::StartResult::Ok);
        rig.Show();
        THauptfenster& w = rig.window();
        // Visibility follows the setting from the start, before any menu update.
        EXPECT_EQ(w.Item(MenuId::IT_WOL).get_visible(), visible);
        rig.room().RaumBekannt = true;
        // An update with a known room enables the entry but keeps its visibility as set.
        w.AktualisiereMenue();
        RunFor(20);
        EXPECT_TRUE(w.Item(MenuId::IT_WOL).get_sensitive());
        EXPECT_EQ(w.Item(MenuId::IT_WOL).get_visible(), visible);
    }
}

// ----------------------------------------------------------------- help

// F1 anywhere in the window and "Hilfe" → "Anleitung für Lehrkräfte" hand
// the teachers' guide to the desktop's opener (here the source tree's guide:
// the program runs from the build folder); when the opener fails, a German
// message names the reason and the places looked.
TEST(MainWindowHelp, F1AndTheHelpMenuOpenTheTeachersGuide) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    ConsoleRig rig(Programm({"MenueVisible=1"}));
    rig.Show();
    THauptfenster& w = rig.window();
    // Key events need a realised, viewable GdkWindow. The test waits for one for up to five
    // seconds.
    ASSERT_TRUE(RunUntil([&] { return w.get_window() && w.get_window()->is_viewable(); }, 5000));
    std::vector<std::string> geoeffnet;
    std::string antwort;  // what the opener answers: "" = opened
    // Replaces the opener with a recorder that answers at once with antwort. An empty answer means
    // opened; any other text is the opener's error.
    w.UriOeffnen = [&](const std::string& uri, THauptfenster::UriFertig done) {
        geoeffnet.push_back(uri);
        done(antwort);
    };
    // The expected URI is the file URI of the guide in the source tree, with the path normalised.
    const std::string anleitung =
        Glib::filename_to_uri(std::filesystem::path(KORA_SOURCE_DIR "/docs/lehrer.md").lexically_normal().string());
    // Builds a key-press event by hand and delivers it to the window. The event holds a reference
    // to the GdkWindow, which gdk_event_free releases, hence the g_object_ref. The default seat's
    // keyboard is set as the device.
    auto druecke = [&](guint taste, GdkModifierType state) {
        GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
        ev->key.window = GDK_WINDOW(g_object_ref(w.get_window()->gobj()));
        ev->key.keyval = taste;
        ev->key.state = state;
        ev->key.time = GDK_CURRENT_TIME;
        gdk_event_set_device(ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
        gtk_widget_event(GTK_WIDGET(w.gobj()), ev);
        gdk_event_free(ev);
    };

    druecke(GDK_KEY_F1, GdkModifierType(0));
    EXPECT_EQ(geoeffnet, std::vector<std::string>{anleitung});
    // F2, and F1 with Ctrl held, must open nothing.
    druecke(GDK_KEY_F2, GdkModifierType(0));
    druecke(GDK_KEY_F1, GDK_CONTROL_MASK);
    EXPECT_EQ(geoeffnet.size(), 1u);  // only F1 alone

    // The menu bar shows (MenueVisible) and "Hilfe" at its end.
    EXPECT_TRUE(w.MenuBar.get_visible());
    EXPECT_TRUE(w.Menu_Hilfe.get_visible());
    // The help menu is the last child of the menu bar.
    EXPECT_EQ(w.MenuBar.get_children().back(), &w.Menu_Hilfe);
    w.IT_Hilfe.activate();
    EXPECT_EQ(geoeffnet, (std::vector<std::string>{anleitung, anleitung}));
    // A successful open shows no message.
    EXPECT_TRUE(rig.dialogs.Messages().empty());

    // When the opener fails, one message starts with the fixed German sentence and two CRs,
    // followed by the opener's text. It also lists a place where the guide was looked for.
    antwort = "Kein Programm zum Anzeigen gefunden.";
    druecke(GDK_KEY_F1, GdkModifierType(0));
    ASSERT_EQ(rig.dialogs.Messages().size(), 1u);
    const std::string text = rig.dialogs.Messages().back();
    EXPECT_EQ(text.rfind("Die Anleitung für Lehrkräfte konnte nicht geöffnet werden.\r\r"
                         "Kein Programm zum Anzeigen gefunden.", 0), 0u) << text;
    EXPECT_NE(text.find("share/doc/korask/lehrer.md"), std::string::npos) << text;
}

// The window's own opener hands the guide to the desktop's default program
// for it, found the freedesktop way: here a recording stand-in registered
// through XDG_DATA_HOME and XDG_CONFIG_HOME, which writes down what it was
// given (started from an argument vector, no shell in between).
TEST(MainWindowHelp, TheDesktopsDefaultViewerGetsTheGuide) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    test::TempDir xdg;
    const std::string protokoll = xdg / "geoeffnet.txt";
    // The script appends each argument it receives, one per line, to protokoll.
    const std::string viewer = xdg.Script("bin/viewer", "printf '%s\\n' \"$@\" >> '" + protokoll + "'\n");
    // A desktop entry with Exec "%u", so the viewer receives one URI or path.
    xdg.Write("data/applications/korask-test-viewer.desktop",
              "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + viewer +
                  " %u\nMimeType=text/markdown;text/plain;\nNoDisplay=true\n");
    // Makes the test viewer the default for Markdown and plain text.
    xdg.Write("config/mimeapps.list",
              "[Default Applications]\ntext/markdown=korask-test-viewer.desktop\n"
              "text/plain=korask-test-viewer.desktop\n");
    // Points the user XDG folders into the temporary folder and the system folders at one that
    // does not exist, so only the test viewer can be found. The bus address names a socket that
    // does not exist.
    setenv("XDG_DATA_HOME", (xdg / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (xdg / "config").c_str(), 1);
    setenv("XDG_DATA_DIRS", (xdg / "none").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (xdg / "none").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (xdg / "no-bus")).c_str(), 1);

    ConsoleRig rig(Programm({}));
    rig.Show();
    THauptfenster& w = rig.window();
    // The viewer writes a file, which wakes no main loop: a tick does.
    sigc::connection tick = Glib::signal_timeout().connect([] { return true; }, 20);
    w.IT_Hilfe.activate();
    ASSERT_TRUE(RunUntil([&] { return !test::ReadFile(protokoll).empty(); }, 10000))
        << (rig.dialogs.Messages().empty() ? std::string() : rig.dialogs.Messages().back());
    const std::string anleitung = std::filesystem::path(KORA_SOURCE_DIR "/docs/lehrer.md").lexically_normal().string();
    const std::string got = test::ReadFile(protokoll);
    // "%u" may be passed as a plain path or as a file URI, so both are accepted.
    EXPECT_TRUE(got == anleitung + "\n" || got == Glib::filename_to_uri(anleitung) + "\n") << got;
    EXPECT_TRUE(rig.dialogs.Messages().empty());
    // Stops the tick before the rig is torn down.
    tick.disconnect();
}

// --------------------------------------------------------- debug window

TEST(DebugWindow, ReceivesTheLogWhileDebugIsOn) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    // With debug on, the log reaches the window; with it off, it does not.
    for (bool debug : {true, false}) {
        ConsoleRig rig(Programm({std::string("debug=") + (debug ? "1" : "0")}));
        TDebugform form;
        // The log writes to the form, and the window receives the form for its debug menu entry.
        rig.console().log().SetWindow(&form);
        rig.window().SetDebugform(&form);
        rig.console().log().Log("erste Zeile\rzweite");
        rig.console().log().Log("dritte");
        // A CR inside a record is escaped like every control character.
        EXPECT_EQ(form.Text(), debug ? "erste Zeile\\x0Dzweite\ndritte" : "") << debug;
        // The debug menu is visible only with debug on.
        EXPECT_EQ(rig.window().Item(MenuId::Menu_debug).get_visible(), debug);
        // The menu's action shows the form whatever the debug setting.
        rig.window().IT_debugWindowClick();
        RunFor(50);
        EXPECT_TRUE(form.get_visible());
        // MenuItem1Click empties the form's text.
        form.MenuItem1Click();
        EXPECT_EQ(form.Text(), "");
        EXPECT_EQ(form.get_title(), "KoraSK Debug-Logging");
    }
}

TEST(DebugWindow, KeepsTheNewestLinesOnly) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    TDebugform form;
    // Appends 500 more lines than the limit allows.
    const int n = TDebugform::kMaxZeilen + 500;
    for (int i = 1; i <= n; ++i) form.AppendLine("Zeile " + std::to_string(i));
    const std::string text = form.Text();
    // Counts lines as newlines plus one, because the text has no trailing newline.
    const auto zeilen = std::count(text.begin(), text.end(), '\n') + 1;
    EXPECT_LE(zeilen, TDebugform::kMaxZeilen);
    // At least 80% of the limit must remain, so trimming may drop more than the excess at once,
    // but not too much.
    EXPECT_GE(zeilen, TDebugform::kMaxZeilen * 8 / 10);
    // The newest line is the last one.
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), "Zeile " + std::to_string(n));
    // "Zeile 1\n" matches only the first line; "Zeile 10" and the like have another digit before
    // the newline.
    EXPECT_EQ(text.find("Zeile 1\n"), std::string::npos);
}

// ----------------------------------------------- start against korasim

struct StartCase {
    // screens selects the grid or the list. resetOnEnd sets ResetRoomOnEnd.
    const char* name;
    bool screens;
    bool resetOnEnd;
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }


class MainWindowStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(MainWindowStart, ShowsRoomR101WithItsPCs) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    const StartCase c = GetParam();
    // The default classroom; the answer to the first login poll (sent as
    // the view opens) comes late, so that the view first shows the names.
    auto scenario = nlohmann::json::parse(test::ReadFile(std::string(KORA_SOURCE_DIR) + "/sim/scenarios/default.json"));
    scenario["faults"] = nlohmann::json::array(
        {{{"peer", "server"}, {"code", "GLIN"}, {"kind", "delay"}, {"ms", 1500}, {"times", 1}}});
    // Starts the simulator with the modified scenario as JSON text.
    test::KorasimRunner sim(scenario.dump());
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    std::vector<std::string> names;
    // Collects the pupil PCs of R101, leaving out the teacher PC, in the simulator's order.
    for (const auto& pc : sim.Pcs())
        if (pc.room == "R101" && !pc.teacher) names.push_back(pc.name);
    ASSERT_EQ(names.size(), 12u);

    RigOptions o;
    // Gives the console the address of R101's teacher PC as its own address.
    o.eigeneIP = sim.PcIp("r101-lehrer");
    // Points the console at the simulated server and sets the view mode and ResetRoomOnEnd from
    // the case.
    o.programm = {"ServerIP=" + sim.ServerAddress(),
                  "Port=" + std::to_string(sim.ServerPort()),
                  "UseAuth=2",
                  "MenueVisible=1",
                  "debug=1",
                  "StartWithScreens=1",
                  std::string("GetScreenAbfragen=") + (c.screens ? "1" : "0"),
                  std::string("ResetRoomOnEnd=") + (c.resetOnEnd ? "1" : "0")};
    // The port on which the simulated PCs listen.
    o.koraDienst = {"Port=" + std::to_string(sim.PcPort())};
    ConsoleRig rig(o);
    ASSERT_EQ(rig.startResult, KoraConsole::StartResult::Ok);
    THauptfenster& w = rig.window();
    rig.Show();
    // FormShow starts the room discovery.
    w.FormShow();

    auto viewCount = [&] { return c.screens ? static_cast<int>(w.Tiles.size()) : w.CLB_PC_Count(); };
    // Waits up to 15 s until the status names the teacher and the room and the view shows all 12
    // PCs.
    ASSERT_TRUE(RunUntil([&] { return w.StatusText() == "  lehrer1 in R101" && viewCount() == 12; }, 15000))
        << "status \"" << w.StatusText() << "\", " << viewCount() << " PCs shown";
    RunFor(200);
    // No login dialog was needed.
    EXPECT_EQ(rig.login.calls, 0);
    EXPECT_EQ(rig.room().Raumname, "R101");

    // The room status "R101,on,on,off,45": internet and intranet released,
    // URL filter off; the PC list function shows the collapse button.
    EXPECT_TRUE(w.Button(ButtonId::BT_I_green).is_visible());
    EXPECT_TRUE(w.Button(ButtonId::BT_I_green).get_sensitive());
    EXPECT_FALSE(w.Button(ButtonId::BT_U_aktiv).get_visible());
    EXPECT_TRUE(w.Button(ButtonId::BT_U_frei).is_visible());
    EXPECT_TRUE(w.Button(ButtonId::BT_oben).is_visible());
    EXPECT_TRUE(w.Panel2Box.is_visible());
    // The login poll timer runs as configured.
    EXPECT_TRUE(rig.console().timers()->Timer_LoginsAbfragen.Enabled()) << "login poll on as configured";

    // The labels are the bare PC names in order, because the first GLIN answer is still delayed.
    for (int i = 0; i < 12; ++i) {
        const std::string label = c.screens
            ? std::string(dynamic_cast<Gtk::Label*>(w.Tiles[static_cast<std::size_t>(i)].check->get_child())->get_text())
            : w.CLB_PC_Item(i);
        EXPECT_EQ(label, names[static_cast<std::size_t>(i)]) << i;
    }
    if (c.screens) {
        EXPECT_TRUE(w.ScrollBox.is_visible());
        for (auto& t : w.Tiles) EXPECT_TRUE(t.image->is_visible());
    } else {
        EXPECT_TRUE(w.CLB_PC.is_visible());
    }

    // One login poll labels the PCs with their users.
    rig.console().server()->EinzelBefehl("GLIN");
    ASSERT_TRUE(RunUntil([&] { return rig.room().Angemeldet(0); }, 5000));
    RunFor(100);
    // The label then reads "name (user)" in either view.
    if (!c.screens) EXPECT_EQ(w.CLB_PC_Item(0), "r101-pc01 (anna)");
    else
        EXPECT_EQ(dynamic_cast<Gtk::Label*>(w.Tiles[0].check->get_child())->get_text(), "r101-pc01 (anna)");

    // The About box names the room and its PCs.
    w.IT_InfoClick();
    ASSERT_FALSE(rig.dialogs.Messages().empty());
    EXPECT_NE(rig.dialogs.Messages().back().find("Raum: R101 (mit 12 Geräten)"), std::string::npos);
    EXPECT_NE(rig.dialogs.Messages().back().find("----- Konfig ------"), std::string::npos);

    // Closing: with ResetRoomOnEnd the room is reset first and the window
    // closes on the server's answer; DISC is the last word either way.
    bool closed = false;
    // OnClosed records that the window closed.
    w.OnClosed = [&] { closed = true; };
    // With reset, FormCloseQuery returns false: the window waits for the server's answer and then
    // closes itself. Without reset it returns true, and the test calls FormClose.
    EXPECT_EQ(w.FormCloseQuery(), !c.resetOnEnd);
    if (!c.resetOnEnd) w.FormClose({});
    ASSERT_TRUE(RunUntil([&] { return closed; }, 5000));
    // The live room's closing steps ran: both polling timers stopped.
    EXPECT_FALSE(rig.console().timers()->Timer_LoginsAbfragen.Enabled());
    EXPECT_FALSE(rig.console().timers()->Timer_GetinfoAbfragen.Enabled());
    EXPECT_FALSE(w.get_visible());
    // Waits until the simulator's journal shows the DISC request.
    auto disc = sim.WaitForJournal(
        [](const nlohmann::json& j) { return j.value("kind", "") == "request" && j.value("code", "") == "DISC"; });
    EXPECT_TRUE(disc.has_value()) << "DISC";
    auto srst = sim.JournalLines(
        [](const nlohmann::json& j) { return j.value("kind", "") == "request" && j.value("code", "") == "SRST"; });
    // SRST is sent exactly once with reset, and not at all without it.
    EXPECT_EQ(srst.size(), c.resetOnEnd ? 1u : 0u);
}

// The title bar's close button takes the same way as "Beenden": with
// ResetRoomOnEnd, a room and a teacher the room is reset first and the
// window stays until the server answers.
TEST(MainWindowClose, TheTitleBarCloseResetsTheRoomFirst) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    test::KorasimRunner sim(test::KorasimRunner::File("sim/scenarios/default.json"));
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    ConsoleRig rig(Programm({"ServerIP=" + sim.ServerAddress(), "Port=" + std::to_string(sim.ServerPort()),
                             "ResetRoomOnEnd=1"}));
    rig.Show();
    THauptfenster& w = rig.window();
    // Sets the room and the teacher directly, so the conditions for the reset are met without a
    // full start.
    rig.room().Raumname = "R101";
    ServerLinkProbe::Creds(*rig.console().server()).Benutzer = "lehrer1";
    // A delete event like the one the window manager sends for the title bar's close button. The
    // event holds a reference to the GdkWindow, which gdk_event_free releases.
    GdkEvent* ev = gdk_event_new(GDK_DELETE);
    ev->any.window = GDK_WINDOW(g_object_ref(w.get_window()->gobj()));
    gtk_widget_event(GTK_WIDGET(w.gobj()), ev);
    gdk_event_free(ev);
    // The reset request must name the room R101.
    auto srst = sim.WaitForJournal(
        [](const nlohmann::json& j) { return j.value("kind", "") == "request" && j.value("code", "") == "SRST"; });
    ASSERT_TRUE(srst.has_value()) << "the room is reset";
    EXPECT_EQ((*srst)["members"]["RAUM"], "R101");
    EXPECT_TRUE(w.get_visible()) << "the window waits for the answer";
}

// FixedPosition: the position timer puts the window where xpos and ypos
// say (negative: from the right or lower edge); without it the window is
// left where it is.
TEST(MainWindowPlace, FixedPositionPlacesTheWindowByItsTimer) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    for (bool fixed : {true, false}) {
        SCOPED_TRACE(fixed);
        // xpos -40 counts from the right edge, ypos 50 from the top.
        ConsoleRig rig(Programm({std::string("FixedPosition=") + (fixed ? "1" : "0"), "xpos=-40", "ypos=50"}));
        rig.Show();
        THauptfenster& w = rig.window();
        // The position timer runs only with FixedPosition on.
        EXPECT_EQ(w.TimerPosition.Enabled(), fixed);
        if (!fixed) continue;
        // The expected place comes from PlatziereFenster, given the screen size and the window
        // size.
        const auto soll = kora::PlatziereFenster(-40, 50, w.get_screen()->get_width(), w.get_screen()->get_height(),
                                                 w.get_width(), w.get_height());
        int x = 0, y = 0;
        // Polls for up to four seconds, because the timer places the window later and get_position
        // reports it only once applied.
        ASSERT_TRUE(RunUntil([&] {
            w.get_position(x, y);
            return x == soll.left && y == soll.top;
        }, 4000)) << x << "," << y << " instead of " << soll.left << "," << soll.top;
    }
}

// Covers the list view with room reset and the grid view without it.
INSTANTIATE_TEST_SUITE_P(Views, MainWindowStart,
                         ::testing::Values(StartCase{"ListWithRoomReset", false, true},
                                           StartCase{"Grid", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kora
