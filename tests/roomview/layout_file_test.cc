// SPDX-License-Identifier: GPL-3.0-or-later
#include "roomview/layout_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"
#include "tests/support/scripted_dialogs.h"

namespace kora {
namespace {

using test::ScriptedDialogs;
using test::TempDir;

// The room's three PCs, shared by all tests; the own PC "lehrer" is not among them.
const std::vector<std::string> kPCs = {"pc01", "pc02", "pc03"};

// A room is found only when Raumanzahl equals the number of Raumnamen and the name matches
// exactly; a found entry with Width=0 is marked inconsistent. A room that is not found counts the
// own PC as in the layout at x 0.
TEST(LayoutFile, RoomsWithAndWithoutEntry) {
    struct Case {
        const char* text;
        const char* raum;
        bool gefunden;
        bool inkonsistent;
    };
    const Case cases[] = {
        {"[Layout]\nRaumanzahl=1\nRaumnamen=R1\n[R1]\nPC-Anzahl=0\nWidth=5\nHeight=5\nThumbnailWidth=5\n"
         "ThumbnailHeight=5\n",
         "R1", true, false},
        {"[Layout]\nRaumanzahl=2\nRaumnamen=R1,R2,R3\n[R1]\nWidth=5\n", "R1", false, false},  // count mismatch
        {"[Layout]\nRaumanzahl=1\nRaumnamen=r1\n[R1]\nWidth=5\n", "R1", false, false},        // names are exact
        {"[Layout]\nRaumanzahl=1\nRaumnamen=\"Raum 1\"\n[Raum 1]\nWidth=0\nHeight=5\nThumbnailWidth=5\n"
         "ThumbnailHeight=5\n",
         "Raum 1", true, true},
        {"", "R1", false, false},
    };
    for (const auto& c : cases) {
        LayoutDaten d = LayoutLesen(IniFile(c.text), c.raum, kPCs, "lehrer");
        EXPECT_EQ(d.gefunden, c.gefunden) << c.text;
        EXPECT_EQ(d.inkonsistent, c.inkonsistent) << c.text;
        if (!d.gefunden) {
            EXPECT_TRUE(d.eigenerImLayout);
            EXPECT_EQ(d.eigenerX, 0);
        }
    }
}

// LeseLayout applies the R1 entry to the room: Client1 has only two parts and raises one warning
// naming the file, Client3 names a PC not in the room and is ignored, the own PC's entry fills
// EigenerPCX/Y, and the tile and area sizes come from the section.
TEST(LayoutFile, ClientsPlacePCsAndWarnAboutBrokenEntries) {
    TempDir dir;
    std::string pfad = dir.Write("layout.ini",
                                 "[Layout]\nRaumanzahl=1\nRaumnamen=R1\n"
                                 "[R1]\nPC-Anzahl=5\nWidth=800\nHeight=400\nThumbnailWidth=120\nThumbnailHeight=90\n"
                                 "Client0=PC01,10,20\n"
                                 "Client1=pc02,30\n"       // two parts: inconsistent
                                 "Client2=lehrer,500,300\n"
                                 "Client3=alt,1,1\n"       // no longer in the room
                                 "Client4=pc01,x,40\n");   // the later entry wins; a non-number is 0
    Settings cfg;
    cfg.GetScreenAbfragen = true;
    RoomState room(cfg);
    room.Raumname = "R1";
    room.EigenerPCName = "lehrer";
    for (int i = 0; i < 3; ++i) room.AddPC(kPCs[static_cast<size_t>(i)], "127.0.0." + std::to_string(i + 1), "");
    ScriptedDialogs dialogs;
    ASSERT_TRUE(LeseLayout(room, pfad, dialogs));
    EXPECT_EQ(room.LayoutX, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(room.LayoutY, (std::vector<int>{40, 0, 0}));  // pc02 and pc03 without entry: 0/0
    EXPECT_EQ(room.EigenerPCX, 500);
    EXPECT_EQ(room.EigenerPCY, 300);
    EXPECT_TRUE(room.EigenerPCImLayout);
    EXPECT_EQ(room.ThumbBreite, 120);
    EXPECT_EQ(room.ThumbHoehe, 90);
    EXPECT_EQ(room.LayoutBreite, 800);
    EXPECT_EQ(dialogs.Messages(),
              std::vector<std::string>{"WARNUNG:\r\rLayout-Datei enthält inkonsistente Daten!\r\r" + pfad});

    // Wired as the room view's reader, the grid uses the layout.
    room.LeseLayout = [&](RoomState& r) { return LeseLayout(r, pfad, dialogs); };
    room.BT_untenClick("");
    EXPECT_TRUE(room.LayoutAktiv());
    room.CLB_Clear();
    room.Raumname = "R2";
    room.BT_untenClick("");
    EXPECT_FALSE(room.LayoutAktiv());
}

// The personal file under home/.kora is used once it exists; otherwise the path is layout.ini in
// the program folder, which is passed with its trailing slash.
TEST(LayoutFile, PathPrefersThePersonalFile) {
    TempDir dir;
    EXPECT_EQ(LayoutDateiPfad(dir.Dir() + "prog/", dir / "home"), dir.Dir() + "prog/layout.ini");
    dir.Write("home/.kora/layout.ini", "");
    EXPECT_EQ(LayoutDateiPfad(dir.Dir() + "prog/", dir / "home"), dir / "home/.kora/layout.ini");
}

// The editor gets datei before the constructor body sets it; the last test shows the editor
// rewrites the caller's string, so it refers to that string and sees the later assignment. The
// layout comes from an empty IniFile, so R1 has no entry.
struct EditorRig {
    EditorRig() {
        datei = dir / "home/.kora/layout.ini";
        e.raum = "R1";
        e.pcNamen = kPCs;
        e.eigenerPCName = "lehrer";
        e.FensterBreite = 700;
        e.verfuegbareHoehe = 800;
        e.layout = LayoutLesen(IniFile(), "R1", kPCs, "lehrer");  // a room without entry
    }
    TempDir dir;
    std::string datei;
    ScriptedDialogs dialogs;
    LayoutEditorEingabe e;
    LayoutEditor editor{dialogs, datei, dir / "home/.kora/layout.ini"};
};

// Without a layout the editor places the three PCs and the own PC like the automatic grid: 690 /
// 210 gives 3 columns at 10, 220 and 430. The static text counts the own PC, and unticking it
// drops the count and hides the last tile.
TEST(LayoutEditor, WithoutLayoutTheTilesStandLikeTheAutomaticGrid) {
    EditorRig rig;
    ASSERT_TRUE(rig.editor.FormShow(rig.e));
    EXPECT_TRUE(rig.dialogs.shown.empty());  // the personal file is in use already
    // 700 - 10 = 690 wide: three columns of 210.
    const auto& k = rig.editor.Tiles();
    ASSERT_EQ(k.size(), 4u);
    EXPECT_EQ(k[0].left, 10);
    EXPECT_EQ(k[1].left, 220);
    EXPECT_EQ(k[2].left, 430);
    EXPECT_EQ(k[2].top, 10);
    EXPECT_EQ(rig.editor.FensterBreite(), 700 + 146);
    EXPECT_EQ(rig.editor.FlaecheBreite(), 700);
    EXPECT_EQ(rig.editor.FensterHoehe(), 150 + 20 + 20);
    EXPECT_TRUE(rig.editor.MyPCAktiv());
    EXPECT_TRUE(rig.editor.EigenerPCKachel());  // a room without layout shows the own tile
    EXPECT_EQ(rig.editor.StaticText(), "Raum: R1\r4 PCs");
    rig.editor.CB_myPCClick(false);
    EXPECT_EQ(rig.editor.StaticText(), "Raum: R1\r3 PCs");
    EXPECT_FALSE(rig.editor.Tiles().back().sichtbar);
}

// While dragging, the tile follows the mouse exactly; on release, alignment rounds to the nearest
// ten, with 105 going up to 110. The new left is the old left plus the mouse x minus the x where
// the tile was grabbed: 10 + (ziel - 5) - 5 = ziel.
TEST(LayoutEditor, DraggedTileSnapsToTenPixels) {
    struct Case {
        int ziel;
        bool ausrichten;
        int erwartet;
    };
    const Case cases[] = {{103, true, 100}, {105, true, 110}, {104, true, 100}, {103, false, 103}};
    for (const auto& c : cases) {
        EditorRig rig;
        rig.e.verfuegbareHoehe = 2000;
        // Seven PCs make three rows, so the area is tall enough for the tile to move down to 110.
        rig.e.pcNamen = {"a", "b", "c", "d", "e", "f", "g"};  // three rows: room to move down
        ASSERT_TRUE(rig.editor.FormShow(rig.e));
        rig.editor.CB_ausrichten(c.ausrichten);
        // Grab tile 0 (at 10/10) at 5/5 and move the mouse.
        rig.editor.MausDown(0, 5, 5);
        rig.editor.MausMove(0, 5 + c.ziel - 10, 5 + c.ziel - 10);
        EXPECT_EQ(rig.editor.Tiles()[0].left, c.ziel);
        rig.editor.MausUp(0);
        EXPECT_EQ(rig.editor.Tiles()[0].left, c.erwartet);
        EXPECT_EQ(rig.editor.Tiles()[0].top, c.erwartet);
        EXPECT_FALSE(rig.editor.Ziehen());
    }
}

TEST(LayoutEditor, TilesStayInsideTheAreaAndMoveOnlyWhileDragged) {
    EditorRig rig;
    ASSERT_TRUE(rig.editor.FormShow(rig.e));
    // Without a pressed left button the mouse does not move the tile.
    rig.editor.MausMove(0, 50, 50);  // no button pressed
    EXPECT_EQ(rig.editor.Tiles()[0].left, 10);
    rig.editor.MausDown(0, 5, 5, false);  // not the left button
    EXPECT_FALSE(rig.editor.Ziehen());
    rig.editor.MausDown(0, 5, 5);
    // 10 + (-5 - 5) = 0 touches the left edge; the right edge is refused at 500 + 200 = 700, the
    // area width, and 499 is accepted.
    rig.editor.MausMove(0, -5, 5);  // left 0 touches the edge: refused
    EXPECT_EQ(rig.editor.Tiles()[0].left, 10);
    rig.editor.MausMove(0, 5 + 700 - 200 - 10, 5);  // right edge: refused
    EXPECT_EQ(rig.editor.Tiles()[0].left, 10);
    rig.editor.MausMove(0, 5 + 700 - 200 - 11, 5);
    EXPECT_EQ(rig.editor.Tiles()[0].left, 499);
}

TEST(LayoutEditor, TileSizeIsLimited) {
    struct Case {
        const char* breite;
        const char* hoehe;
        int b, h;
    };
    // The size is held between 40 and 1000, and text that is not a number keeps 200 x 150.
    const Case cases[] = {{"20", "5000", 40, 1000}, {"abc", "", 200, 150}, {"300", "220", 300, 220}};
    for (const auto& c : cases) {
        EditorRig rig;
        ASSERT_TRUE(rig.editor.FormShow(rig.e));
        rig.editor.GroesseUebernehmen(c.breite, c.hoehe);
        EXPECT_EQ(rig.editor.ThumbBreite(), c.b) << c.breite;
        EXPECT_EQ(rig.editor.ThumbHoehe(), c.h) << c.hoehe;
    }
}

// Saving rewrites the whole R1 section but leaves other sections alone; the own PC is stored as
// the fourth client, so PC-Anzahl is 4.
TEST(LayoutEditor, SavedLayoutReloadsToTheSamePlaces) {
    EditorRig rig;
    rig.dir.Write("home/.kora/layout.ini",
                  "; eigene Notiz\n[Layout]\nRaumanzahl=1\nRaumnamen=R1\n"
                  "[R1]\nPC-Anzahl=9\nClient8=alt,1,1\nFremd=weg\n[Anderes]\nk=v\n");
    rig.e.layout.gefunden = false;  // as LeseLayout gives a room without entry
    rig.e.layout.eigenerImLayout = true;
    ASSERT_TRUE(rig.editor.FormShow(rig.e));
    // The taller area makes room to drag tile 1 down.
    rig.editor.FlaecheGeaendert(700, 600);  // the window was made taller
    rig.editor.CB_ausrichten(true);
    rig.editor.MausDown(1, 0, 0);
    // Tile 1 was at 220/10: 220 + 33 = 253 snaps to 250, and 10 + 147 = 157 snaps to 160.
    rig.editor.MausMove(1, 33, 147);
    rig.editor.MausUp(1);
    rig.editor.GroesseUebernehmen("180", "140");
    ASSERT_TRUE(rig.editor.BT_SpeichernClick());
    EXPECT_EQ(rig.dialogs.Messages().back(), "Layout für Raum R1 wurde gespeichert.\r\r" + rig.datei);

    IniFile datei;
    datei.Load(rig.datei);
    EXPECT_FALSE(datei.Get("R1", "Client8"));  // the whole section was replaced
    EXPECT_FALSE(datei.Get("R1", "Fremd"));
    EXPECT_EQ(datei.Get("Anderes", "k"), "v");
    EXPECT_EQ(datei.Get("Layout", "Raumanzahl"), "1");
    EXPECT_EQ(datei.Get("R1", "PC-Anzahl"), "4");
    EXPECT_EQ(datei.Get("R1", "Client3"), "lehrer,0,0");

    LayoutDaten d = LayoutLesen(datei, "R1", kPCs, "lehrer");
    ASSERT_TRUE(d.gefunden);
    EXPECT_FALSE(d.inkonsistent);
    const auto& k = rig.editor.Tiles();
    for (size_t i = 0; i < kPCs.size(); ++i) {
        EXPECT_EQ(d.x[i], k[i].left) << i;
        EXPECT_EQ(d.y[i], k[i].top) << i;
    }
    EXPECT_EQ(d.x[1], 250);
    EXPECT_EQ(d.y[1], 160);
    EXPECT_EQ(d.thumbBreite, 180);
    EXPECT_EQ(d.thumbHoehe, 140);
    // The saved width is the editor's area width, so a reopened editor gets the same area.
    EXPECT_EQ(d.breite, rig.editor.FlaecheBreite());

    // Opened again with what was read, the tiles stand where they were.
    EditorRig wieder;
    wieder.datei = rig.datei;
    wieder.e.layout = d;
    // A second editor given what was read back must place every tile where the first one left it.
    LayoutEditor zweiter(wieder.dialogs, wieder.datei, rig.datei);
    ASSERT_TRUE(zweiter.FormShow(wieder.e));
    for (size_t i = 0; i < kPCs.size(); ++i) EXPECT_EQ(zweiter.Tiles()[i].left, k[i].left);
    EXPECT_EQ(zweiter.FlaecheBreite(), d.breite);
}

// Cancel leaves the file and returns false. Ok removes every occurrence of R1 from Raumnamen (here
// twice), sets Raumanzahl to what is left and drops the R1 section.
TEST(LayoutEditor, DeleteRemovesTheRoomEverywhere) {
    EditorRig rig;
    rig.dir.Write("home/.kora/layout.ini",
                  "[Layout]\nRaumanzahl=3\nRaumnamen=R1,R2,R1\n[R1]\nPC-Anzahl=0\n[R2]\nPC-Anzahl=0\n");
    ASSERT_TRUE(rig.editor.FormShow(rig.e));
    rig.dialogs.askAnswers = {DialogButton::Cancel};
    EXPECT_FALSE(rig.editor.BT_LoeschenClick());
    rig.dialogs.askAnswers = {DialogButton::Ok};
    EXPECT_TRUE(rig.editor.BT_LoeschenClick());
    EXPECT_EQ(rig.dialogs.shown[0].caption, "Layout Löschen");
    EXPECT_EQ(rig.dialogs.shown[0].text, "Wollen Sie das Layout für Raum R1 entfernen?");
    EXPECT_EQ(rig.dialogs.Messages().back(), "Layout für Raum R1 wurde entfernt.");
    IniFile datei;
    datei.Load(rig.datei);
    EXPECT_EQ(datei.Get("Layout", "Raumanzahl"), "1");
    EXPECT_EQ(datei.Get("Layout", "Raumnamen"), "R2");
    EXPECT_FALSE(datei.HasSection("R1"));
    EXPECT_TRUE(datei.HasSection("R2"));
}

// A personal layout file that is a link (to a file the school shares) stays
// a link: saving and deleting write the shared file, its mode kept; a
// failed save is said and never reported as done.
TEST(LayoutEditor, ALinkedLayoutFileStaysALinkAndItsTargetIsWritten) {
    EditorRig rig;
    const std::string ziel = rig.dir.Write("server/layout.ini", "[Layout]\nRaumanzahl=1\nRaumnamen=R9\n");
    std::filesystem::permissions(ziel, std::filesystem::perms(0664));
    std::filesystem::create_directories(rig.dir / "home/.kora");
    // The relative target is resolved from home/.kora, so the link points at server/layout.ini;
    // saving must write the target, keep its mode 0664 and leave the link a link.
    std::filesystem::create_symlink("../../server/layout.ini", rig.datei);
    ASSERT_TRUE(rig.editor.FormShow(rig.e));
    ASSERT_TRUE(rig.editor.BT_SpeichernClick());
    EXPECT_TRUE(std::filesystem::is_symlink(rig.datei));
    EXPECT_EQ(LayoutRaumnamen([&] { IniFile d; d.Load(ziel); return d; }()),
              (std::vector<std::string>{"R9", "R1"}));
    EXPECT_EQ(std::filesystem::status(ziel).permissions(), std::filesystem::perms(0664));

    rig.dialogs.askAnswers = {DialogButton::Ok};
    ASSERT_TRUE(rig.editor.BT_LoeschenClick());
    EXPECT_TRUE(std::filesystem::is_symlink(rig.datei));
    EXPECT_EQ(LayoutRaumnamen([&] { IniFile d; d.Load(ziel); return d; }()), (std::vector<std::string>{"R9"}));

    std::filesystem::remove(ziel);
    // With a directory in place of the target the save fails with a message, and the loop checks
    // that no other file was left in the server folder.
    std::filesystem::create_directories(ziel);  // cannot be replaced
    EXPECT_FALSE(rig.editor.BT_SpeichernClick());
    EXPECT_TRUE(rig.dialogs.Messages().back().starts_with("Fehler bei Speichern:")) << rig.dialogs.Messages().back();
    for (const auto& e : std::filesystem::directory_iterator(rig.dir / "server"))
        EXPECT_EQ(e.path().filename(), "layout.ini");
}

// When the file in use is the shared one, the editor asks first: Cancel refuses to open and leaves
// the caller's path unchanged. Yes copies the shared file to the personal path, creating
// home/.kora, points the caller's path there, and later saves only go to the copy.
TEST(LayoutEditor, SharedFileIsCopiedToThePersonalOneFirst) {
    TempDir dir;
    std::string geteilt = dir.Write("prog/layout.ini", "[Layout]\nRaumanzahl=1\nRaumnamen=R9\n");
    std::string persoenlich = dir / "home/.kora/layout.ini";
    std::filesystem::create_directories(dir / "home");
    LayoutEditorEingabe e;
    e.raum = "R1";
    {
        std::string inGebrauch = geteilt;
        ScriptedDialogs dialogs;
        dialogs.askAnswers = {DialogButton::Cancel};
        LayoutEditor editor(dialogs, inGebrauch, persoenlich);
        EXPECT_FALSE(editor.FormShow(e));
        EXPECT_EQ(inGebrauch, geteilt);
        EXPECT_EQ(dialogs.shown[0].caption, "Layout-Datei");
    }
    std::string inGebrauch = geteilt;
    ScriptedDialogs dialogs;
    dialogs.askAnswers = {DialogButton::Yes};
    LayoutEditor editor(dialogs, inGebrauch, persoenlich);
    ASSERT_TRUE(editor.FormShow(e));
    EXPECT_EQ(inGebrauch, persoenlich);
    EXPECT_EQ(test::ReadFile(persoenlich), test::ReadFile(geteilt));
    ASSERT_TRUE(editor.BT_SpeichernClick());
    EXPECT_EQ(test::ReadFile(geteilt), "[Layout]\nRaumanzahl=1\nRaumnamen=R9\n");  // the shared file stays
    EXPECT_EQ(LayoutRaumnamen([&] { IniFile d; d.Load(persoenlich); return d; }()),
              (std::vector<std::string>{"R9", "R1"}));
}

}  // namespace
}  // namespace kora
