// SPDX-License-Identifier: GPL-3.0-or-later
// The layout editor window reached from "Konfiguration" → "Raum Layout":
// a tile dragged with the mouse snaps, "Speichern" writes the layout file,
// and the next grid of the main window places its thumbnails there;
// "Layout Löschen" gives the room its automatic grid back.
#include "roomview/gtk/layout_window.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/gtk/main_window.h"
#include "base/gtk/work_area.h"
#include "tests/gtk/console_rig.h"
#include "tests/gtk/gtk_test_support.h"
#include "sim/desktop.h"
#include "tests/support/event_loop.h"

namespace kora {
namespace {

using test::ConsoleRig;
using test::EnsureGtk;
using test::Placed;
using test::PlacedIn;
using test::RigOptions;
using test::RunFor;
using test::RunUntil;

RigOptions Grid() {
    RigOptions o;
    o.programm = {"GetScreenAbfragen=1", "ThumbnailWidth=160", "ThumbnailHeight=120"};
    return o;
}

// A mouse event on tile k at the given position of the drawing area, sent
// through the tile's own event dispatch.
void Maus(TLayoutForm& form, int k, GdkEventType type, int areaX, int areaY) {
    Gtk::EventBox& panel = *form.Tiles[static_cast<std::size_t>(k)].panel;
    int ox = 0, oy = 0;
    form.Panel1.get_window()->get_origin(ox, oy);
    GdkEvent* ev = gdk_event_new(type);
    GdkWindow* window = panel.get_window()->gobj();
    int wx = 0, wy = 0;
    gdk_window_get_origin(window, &wx, &wy);
    if (type == GDK_MOTION_NOTIFY) {
        ev->motion.window = GDK_WINDOW(g_object_ref(window));
        ev->motion.x_root = ox + areaX;
        ev->motion.y_root = oy + areaY;
        ev->motion.x = ox + areaX - wx;
        ev->motion.y = oy + areaY - wy;
        ev->motion.state = GDK_BUTTON1_MASK;
    } else {
        ev->button.window = GDK_WINDOW(g_object_ref(window));
        ev->button.button = 1;
        ev->button.x_root = ox + areaX;
        ev->button.y_root = oy + areaY;
        ev->button.x = ox + areaX - wx;
        ev->button.y = oy + areaY - wy;
    }
    gdk_event_set_device(ev, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(GTK_WIDGET(panel.gobj()), ev);
    gdk_event_free(ev);
}

// Drags tile k, grabbed 5/5 inside, so that its left top corner goes to x/y.
void Ziehe(TLayoutForm& form, LayoutEditor& editor, int k, int x, int y) {
    const LayoutTile start = editor.Tiles()[static_cast<std::size_t>(k)];
    Maus(form, k, GDK_BUTTON_PRESS, start.left + 5, start.top + 5);
    // In steps, as the mouse moves; the tile follows.
    for (int s = 1; s <= 4; ++s) {
        Maus(form, k, GDK_MOTION_NOTIFY, start.left + 5 + (x - start.left) * s / 4,
             start.top + 5 + (y - start.top) * s / 4);
        RunFor(20);
    }
    Maus(form, k, GDK_BUTTON_RELEASE, x + 5, y + 5);
}

// Room "R 7" (quoted in Raumnamen) with pc01..pc03; the window shown.
void Room(ConsoleRig& rig) {
    rig.room().Raumname = "R 7";
    ASSERT_NO_FATAL_FAILURE(rig.AddPCs(3));
    rig.Show();
}

TEST(LayoutWindow, DraggedTileSnapsAndTheGridTakesTheSavedPlaces) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    ConsoleRig rig(Grid());
    ASSERT_NO_FATAL_FAILURE(Room(rig));
    THauptfenster& w = rig.window();
    const std::string geteilt = rig.console().LayoutDateiPfad();
    const std::string persoenlich = rig.dir() / "home/.kora/layout.ini";
    ASSERT_EQ(geteilt, rig.dir() / "prog/layout.ini");
    std::filesystem::create_directories(rig.dir() / "home");
    rig.dialogs.askAnswers = {DialogButton::Yes};  // the personal copy

    Placed gezogen{};
    bool gelaufen = false;
    w.LayoutFormLauf = [&](TLayoutForm& form) {
        gelaufen = true;
        ASSERT_TRUE(RunUntil([&] { return form.get_mapped() && form.Panel1.get_allocated_width() > 1; }));
        RunFor(100);
        EXPECT_EQ(form.get_title(), "Layout der Räume konfigurieren");
        EXPECT_EQ(form.StaticText1.get_text(), "Raum: R 7\n3 PCs");
        ASSERT_EQ(form.Tiles.size(), 4u);  // three PCs and the own PC, hidden: it is not in the room
        EXPECT_FALSE(form.CB_myPC.get_sensitive());
        EXPECT_EQ(form.ED_Breite.get_text(), "160");
        LayoutEditor& editor = rig.console().layoutEditor();
        EXPECT_EQ(PlacedIn(*form.Tiles[1].panel, form.Flaeche), (Placed{180, 10, 160, 120}));

        // 173/143 snaps to 170/140.
        Ziehe(form, editor, 1, 173, 143);
        EXPECT_FALSE(editor.Ziehen());
        EXPECT_EQ(editor.Tiles()[1].left, 170);
        EXPECT_EQ(editor.Tiles()[1].top, 140);
        ASSERT_TRUE(RunUntil([&] { return PlacedIn(*form.Tiles[1].panel, form.Flaeche).y == 140; }));
        gezogen = PlacedIn(*form.Tiles[1].panel, form.Flaeche);
        form.BT_Speichern.clicked();
        form.BT_Beenden.clicked();
    };
    w.Item(MenuId::IT_Layout).activate();
    ASSERT_TRUE(gelaufen);
    EXPECT_EQ(gezogen, (Placed{170, 140, 160, 120}));

    // The shared file was copied to the personal one, which is now in use.
    ASSERT_EQ(rig.dialogs.shown.at(0).caption, "Layout-Datei");
    EXPECT_EQ(rig.console().LayoutDateiPfad(), persoenlich);
    EXPECT_EQ(rig.dialogs.Messages().back(), "Layout für Raum R 7 wurde gespeichert.\r\r" + persoenlich);
    EXPECT_FALSE(std::filesystem::exists(geteilt));

    // The main window's next grid reads the saved layout.
    EXPECT_FALSE(rig.room().AnsichtAufgebaut());
    w.BT_untenClick();
    ASSERT_EQ(w.Tiles.size(), 3u);
    EXPECT_TRUE(rig.room().LayoutAktiv());
    ASSERT_TRUE(RunUntil([&] { return PlacedIn(*w.Tiles[1].image, w.Grid).y == 140; }));
    EXPECT_EQ(PlacedIn(*w.Tiles[1].image, w.Grid), (Placed{170, 140, 160, 100}));
    EXPECT_EQ(PlacedIn(*w.Tiles[0].image, w.Grid), (Placed{10, 10, 160, 100}));

    // Opened again, "Layout Löschen": the room is back to the automatic grid.
    rig.dialogs.askAnswers = {DialogButton::Ok};
    w.LayoutFormLauf = [&](TLayoutForm& form) {
        EXPECT_EQ(rig.console().layoutEditor().Tiles()[1].left, 170);  // from the file
        form.BT_Loeschen.clicked();
        form.BT_Beenden.clicked();
    };
    w.IT_LayoutClick();
    EXPECT_FALSE(rig.room().AnsichtAufgebaut()) << "the grid is built anew at the next expand";
    EXPECT_EQ(rig.dialogs.Messages().back(), "Layout für Raum R 7 wurde entfernt.");
    w.BT_untenClick();
    ASSERT_EQ(w.Tiles.size(), 3u);
    EXPECT_FALSE(rig.room().LayoutAktiv());
}

TEST(LayoutWindow, TileSizeFieldsAreLimitedAndResizeTheTiles) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    ConsoleRig rig(Grid());
    ASSERT_NO_FATAL_FAILURE(Room(rig));
    std::filesystem::create_directories(rig.dir() / "home/.kora");
    rig.dialogs.askAnswers = {DialogButton::Yes};
    TLayoutForm form(rig.console().layoutEditor(), &rig.window());
    ASSERT_TRUE(form.Oeffnen(rig.console().LayoutEingabe(700, 800)));
    ASSERT_TRUE(RunUntil([&] { return form.get_mapped(); }));
    form.ED_Breite.set_text("20");
    form.Ed_Hoehe.set_text("5000");
    form.ED_Breite.activate();
    EXPECT_EQ(form.ED_Breite.get_text(), "40");
    EXPECT_EQ(form.Ed_Hoehe.get_text(), "1000");
    int w = 0, h = 0;
    form.Tiles[0].panel->get_size_request(w, h);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 1000);
    // Letters never reach the field.
    form.ED_Breite.set_text("");
    int pos = 0;
    form.ED_Breite.insert_text("a1", 2, pos);
    EXPECT_EQ(form.ED_Breite.get_text(), "");

    // The modal run ends when the window frame closes the editor.
    Glib::signal_timeout().connect_once([&] { form.close(); }, 100);
    form.Ausfuehren();
    EXPECT_FALSE(form.get_visible());
}

// The pictures of docs/screenshots: a room laid out like its desks (three
// rows of four, an aisle, the teacher's desk in front) in the grid and in
// the editor. Written only when KORA_SCREENSHOT_DIR names a folder.
// Twelve PCs in a window lower than their rows: no tile is stacked on
// another, and scrolling brings every one of them fully into view.
TEST(LayoutWindow, EveryTileIsReachableWhenTheRowsDoNotFit) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    ConsoleRig rig(Grid());
    rig.room().Raumname = "R12";
    ASSERT_NO_FATAL_FAILURE(rig.AddPCs(12));
    rig.Show();
    THauptfenster& w = rig.window();
    std::filesystem::create_directories(rig.dir() / "home");
    rig.dialogs.askAnswers = {DialogButton::Yes};
    TLayoutForm form(rig.console().layoutEditor(), &w);
    // 700 wide: four columns of 170, three rows of 130 in 300 pixels.
    ASSERT_TRUE(form.Oeffnen(rig.console().LayoutEingabe(700, 300)));
    ASSERT_TRUE(RunUntil([&] { return form.get_mapped() && form.Panel1.get_allocated_height() > 1; }));
    RunFor(200);
    const LayoutEditor& editor = rig.console().layoutEditor();
    ASSERT_EQ(form.Tiles.size(), 13u);
    std::vector<Placed> plaetze;
    for (int k = 0; k < 12; ++k) plaetze.push_back(PlacedIn(*form.Tiles[static_cast<std::size_t>(k)].panel, form.Flaeche));
    for (std::size_t a = 0; a < plaetze.size(); ++a)
        for (std::size_t b = a + 1; b < plaetze.size(); ++b) {
            const bool getrennt = plaetze[a].x + plaetze[a].width <= plaetze[b].x ||
                                  plaetze[b].x + plaetze[b].width <= plaetze[a].x ||
                                  plaetze[a].y + plaetze[a].height <= plaetze[b].y ||
                                  plaetze[b].y + plaetze[b].height <= plaetze[a].y;
            EXPECT_TRUE(getrennt) << "tiles " << a << " and " << b << " overlap";
        }
    EXPECT_LT(form.Panel1.get_allocated_height(), plaetze.back().y + plaetze.back().height)
        << "the last row lies below the window";
    auto v = form.Scroller.get_vadjustment();
    for (std::size_t k = 0; k < plaetze.size(); ++k) {
        v->set_value(plaetze[k].y);
        RunFor(30);
        const double oben = plaetze[k].y - v->get_value();
        EXPECT_GE(oben, 0) << k;
        EXPECT_LE(oben + plaetze[k].height, v->get_page_size()) << k;
    }
    EXPECT_EQ(editor.Tiles()[11].top, 2 * 130 + 10) << "the last row where the grid puts it";
    // The window and its control column lie inside the work area.
    int x = 0, y = 0;
    form.get_position(x, y);
    const Gdk::Rectangle area = WorkAreaAt(x, y);
    EXPECT_LE(x + form.get_width(), area.get_x() + area.get_width());
    EXPECT_LE(y + form.get_height(), area.get_y() + area.get_height());
    form.hide();
}

TEST(LayoutWindow, Screenshots) {
    const char* ziel = std::getenv("KORA_SCREENSHOT_DIR");
    if (!ziel || !*ziel) GTEST_SKIP() << "KORA_SCREENSHOT_DIR not set";
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    ConsoleRig rig(Grid());
    rig.room().Raumname = "R101";
    for (int i = 1; i <= 12; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "r101-pc%02d", i);
        ASSERT_TRUE(rig.room().AddPC(name, "127.0.9." + std::to_string(i), ""));
    }
    rig.room().EigenerPCName = "r101-lehrer";
    std::string text = "[Layout]\nRaumanzahl=1\nRaumnamen=R101\n[R101]\nPC-Anzahl=13\nWidth=760\nHeight=560\n"
                       "ThumbnailWidth=160\nThumbnailHeight=120\n";
    const int xs[] = {10, 180, 420, 590};
    for (int k = 0; k < 12; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "r101-pc%02d", k + 1);
        text += "Client" + std::to_string(k) + "=" + name + "," + std::to_string(xs[k % 4]) + "," +
                std::to_string(160 + (k / 4) * 130) + "\n";
    }
    text += "Client12=r101-lehrer,300,10\n";
    rig.dir().Write("prog/layout.ini", text);
    rig.Show();
    THauptfenster& w = rig.window();
    w.BT_untenClick();
    ASSERT_TRUE(rig.room().LayoutAktiv());
    const char* benutzer[] = {"anna", "ben", "", "dana", "emil", "fritz", "", "hanna", "ida", "jan", "kim", "lea"};
    for (int i = 0; i < 12; ++i) {
        sim::DesktopView view;
        view.pcName = rig.room().PCNamen()[static_cast<std::size_t>(i)];
        view.user = benutzer[i];
        view.clock = "10:15";
        view.index = i;
        const std::string file = rig.dir() / ("pc" + std::to_string(i) + ".jpg");
        std::ofstream(file, std::ios::binary) << sim::RenderDesktopJpeg(view, sim::Size{320, 180});
        w.ZeigeBild(i, file, false);
    }
    ASSERT_TRUE(RunUntil([&] { return w.Tiles.size() == 13 && w.Decoder.Leerlauf(); }, 10000));
    w.ST_Status.set_text("  lehrer1 in R101");
    RunFor(500);
    EXPECT_TRUE(test::SaveWindowPng(w, std::string(ziel) + "/layout.png"));

    std::filesystem::create_directories(rig.dir() / "home");
    rig.dialogs.askAnswers = {DialogButton::Yes};
    TLayoutForm form(rig.console().layoutEditor(), &w);
    ASSERT_TRUE(form.Oeffnen(rig.console().LayoutEingabe(w.Geometry().FensterBreite, 800)));
    ASSERT_TRUE(RunUntil([&] { return form.get_mapped(); }));
    RunFor(500);
    EXPECT_TRUE(test::SaveWindowPng(form, std::string(ziel) + "/layout_editor.png"));
    form.hide();
}

}  // namespace
}  // namespace kora
