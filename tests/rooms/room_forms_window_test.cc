// SPDX-License-Identifier: GPL-3.0-or-later
// The room editor and the import dialog as real windows: the controls show
// the editor's state, and the teacher's edits, clicks and focus changes
// reach it. Under Xvfb; with KORA_SCREENSHOT_DIR set the windows are saved
// there as room_editor.png and import.png.
#include "rooms/gtk/room_forms.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/temp_dir.h"
#include "tests/gtk/gtk_test_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/loop_probe.h"
#include "tests/support/scripted_dialogs.h"

namespace kora {
namespace {

using test::RunFor;
using test::ScriptedDialogs;

constexpr const char* kDatei =
    "[Programm]\nRaumanzahl=2\n"
    "[Raum1]\nRaumname=R101 Informatik\nLehrerIP=*\nPC-Anzahl=6\n"
    "SchuelerIP1=127.0.1.1,00:16:3e:00:01:01,r101-pc01\n"
    "SchuelerIP2=127.0.1.2,00:16:3e:00:01:02,r101-pc02\n"
    "SchuelerIP3=127.0.1.3,00:16:3e:00:01:03,r101-pc03\n"
    "SchuelerIP4=127.0.1.4,,r101-pc04\n"
    "SchuelerIP5=127.0.1.5,00:16:3e:00:01:05,\n"
    "SchuelerIP6=127.0.1.20,00:16:3e:00:01:20,lehrer\n"
    "[Raum2]\nRaumname=R102\nLehrerIP=127.0.2.20\nPC-Anzahl=1\nSchuelerIP1=127.0.2.1,,r102-pc01\n";

// Members are built in declaration order, so the editor already exists when the body writes the
// file and loads the table it refers to; Oeffnen is called only after RaeumeLaden has filled that
// table.
struct FormRig {
    FormRig() {
        pfad = dir.Write("kora_offline.cfg", kDatei);
        std::string notiz;
        RaeumeLaden(pfad, "127.0.1.20", tabelle, notiz);
        editor.Oeffnen();
    }
    std::vector<std::string> Zeilen(TRaumKonfiguration& form) {
        std::vector<std::string> out;
        for (const auto& row : form.gridModell->children())
            out.push_back(std::to_string(int(row[form.spalten.nr])) + " " + Glib::ustring(row[form.spalten.ip]) +
                          " " + Glib::ustring(row[form.spalten.mac]) + " " + Glib::ustring(row[form.spalten.name]));
        return out;
    }
    test::TempDir dir;
    std::string pfad;
    Raumtabelle tabelle;
    ScriptedDialogs dialogs;
    // Gets the same path that the constructor writes to and later reads back as pfad.
    RaumEditor editor{tabelle, dialogs, dir / "kora_offline.cfg"};
};

TEST(RoomForms, EditorWindowShowsAndEditsTheRooms) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    FormRig rig;
    TRaumKonfiguration form(rig.editor, rig.dialogs);
    form.Zeigen();
    // Runs the event loop for a while so the shown window is realised before its controls are
    // read.
    RunFor(100);
    EXPECT_EQ(form.get_title(), "Konfiguration der Räume");
    EXPECT_EQ(form.Raumbox.get_active_text(), "Raum 1");
    EXPECT_EQ(form.ED_Raumname.get_text(), "R101 Informatik");
    EXPECT_EQ(form.Ed_LehrerIP.get_text(), "*");
    auto zeilen = rig.Zeilen(form);
    ASSERT_EQ(zeilen.size(), 6u);  // the own PC is back in the list
    // The own PC that loading took out of the star room comes back at its original position 6,
    // with its MAC and name.
    EXPECT_EQ(zeilen[5], "6 127.0.1.20 00:16:3e:00:01:20 lehrer");
    // Nothing has changed yet, so saving is disabled.
    EXPECT_FALSE(form.BT_Speichern.get_sensitive());

    // The screenshot is taken only when the variable is set.
    if (const char* dir = std::getenv("KORA_SCREENSHOT_DIR")) {
        EXPECT_TRUE(test::SaveWindowPng(form, std::string(dir) + "/room_editor.png"));
    }

    // The room box shows the other room.
    form.Raumbox.set_active(1);
    // The box index counts from 0 while AngezeigterRaum counts from 1, so index 1 is room 2.
    EXPECT_EQ(rig.editor.AngezeigterRaum(), 2);
    EXPECT_EQ(rig.Zeilen(form), std::vector<std::string>{"1 127.0.2.1  r102-pc01"});
    EXPECT_EQ(form.Ed_LehrerIP.get_text(), "127.0.2.20");

    // Typing a name marks the configuration changed.
    form.ED_Raumname.set_text("R102 Physik");
    // Arbeitskopie counts from 0, so [1] is room 2; typing alone updates it, with no button
    // pressed.
    EXPECT_EQ(rig.editor.Arbeitskopie()[1].name, "R102 Physik");
    EXPECT_TRUE(form.BT_Speichern.get_sensitive());

    // A cell typed in the grid is committed when the focus leaves it.
    form.PC_grid.grab_focus();
    EXPECT_TRUE(form.ImGrid());
    // Column 3 is the name column; passing true opens the cell editor on row 0 instead of only
    // moving the cursor.
    form.PC_grid.set_cursor(Gtk::TreePath("0"), *form.PC_grid.get_column(3), true);
    RunFor(50);
    // The cell editor is an Entry that holds the focus; the assert stops the test before a null
    // pointer is used.
    auto* zelle = dynamic_cast<Gtk::Entry*>(form.get_focus());
    ASSERT_NE(zelle, nullptr);
    zelle->set_text("pc mit blank");
    EXPECT_TRUE(form.ImGrid());
    form.ED_Raumname.grab_focus();
    RunFor(50);
    // Moving the focus to the name field leaves the grid, and that is what commits the cell: the
    // blanks in the typed name come back as underscores.
    EXPECT_FALSE(form.ImGrid());
    EXPECT_EQ(rig.Zeilen(form), std::vector<std::string>{"1 127.0.2.1  pc_mit_blank"});

    // New line, new room, save.
    form.BT_Zeile.clicked();
    RunFor(50);
    EXPECT_EQ(rig.Zeilen(form).size(), 2u);
    // A new room takes the next number as both box text and name, and gets one default line with a
    // zero MAC and an empty name.
    form.BT_neu.clicked();
    EXPECT_EQ(form.Raumbox.get_active_text(), "Raum 3");
    EXPECT_EQ(form.ED_Raumname.get_text(), "Raum 3");
    EXPECT_EQ(rig.Zeilen(form), std::vector<std::string>{"1 10.16.0.0 00:00:00:00:00:00 "});
    // Saving writes the file, clears the changed state and reports the path after two \r.
    form.BT_Speichern.clicked();
    EXPECT_FALSE(form.BT_Speichern.get_sensitive());
    EXPECT_EQ(rig.dialogs.Messages().back(), "Konfigurationsdatei wurde neu geschrieben:\r\r" + rig.pfad);
    Raumtabelle gelesen;
    std::string notiz;
    // An empty own address matches no room, so the file is read back as written, without the
    // own-PC rule.
    RaeumeLaden(rig.pfad, "", gelesen, notiz);
    ASSERT_EQ(gelesen.Anzahl(), 3);
    EXPECT_EQ(gelesen.raeume[1].name, "R102 Physik");
    EXPECT_EQ(gelesen.raeume[1].pcs[0].name, "pc_mit_blank");

    // Delete room, then "Beenden" asks about the change.
    rig.dialogs.askAnswers = {DialogButton::Yes, DialogButton::No};
    form.BT_Loesch.clicked();
    // Deleting the shown room 3 leaves two entries and shows room 1 again.
    EXPECT_EQ(form.Raumbox.get_model()->children().size(), 2u);
    EXPECT_EQ(form.Raumbox.get_active_text(), "Raum 1");
    int antwort = 0;
    form.signal_response().connect([&](int r) { antwort = r; });
    form.Beenden.clicked();
    EXPECT_EQ(antwort, Gtk::RESPONSE_CLOSE);
    EXPECT_EQ(rig.dialogs.shown.back().caption, "Konfiguration geändert");
}

TEST(RoomForms, ImportButtonAppendsTheChosenRooms) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    FormRig rig;
    int aufgerufen = 0;
    // The last argument stands in for the file dialog and hands back one room with a single PC
    // that has no MAC.
    TRaumKonfiguration form(rig.editor, rig.dialogs, nullptr,
                            [&](Gtk::Window&) -> std::optional<std::vector<ImportRaum>> {
                                ++aufgerufen;
                                return std::vector<ImportRaum>{{"r201", {{"10.2.0.1", "", "r201-pc01"}}}};
                            });
    form.Zeigen();
    form.BT_workstations.clicked();
    EXPECT_EQ(aufgerufen, 1);
    // The imported room is appended as room 3 with the star teacher entry, and the configuration
    // counts as changed.
    EXPECT_EQ(form.Raumbox.get_active_text(), "Raum 3");
    EXPECT_EQ(form.ED_Raumname.get_text(), "r201");
    EXPECT_EQ(form.Ed_LehrerIP.get_text(), "*");
    EXPECT_EQ(rig.Zeilen(form), std::vector<std::string>{"1 10.2.0.1  r201-pc01"});
    EXPECT_TRUE(form.BT_Speichern.get_sensitive());
}

TEST(RoomForms, ImportDialogListsTheRoomsAndHandsOverTheTicked) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    test::TempDir dir;
    std::string ws;
    // Builds rooms r101 to r118, where room r has (r % 4) + 1 PCs, e.g. r101 has 2 and r102 has 3;
    // the fields are separated by ';' as room, name, group, MAC, IP and further fields.
    for (int r = 1; r <= 18; ++r)
        for (int p = 1; p <= (r % 4) + 1; ++p)
            ws += "r" + std::to_string(100 + r) + ";r" + std::to_string(100 + r) + "-pc0" + std::to_string(p) +
                  ";pcs;00:16:3e:00:" + std::to_string(10 + r) + ":0" + std::to_string(p) + ";10.1." +
                  std::to_string(r) + "." + std::to_string(p) + ";;;;;1;1;1;1;1\n";
    std::string pfad = dir.Write("workstations", ws);
    ScriptedDialogs dialogs;
    ImportAuswahl auswahl(dialogs);
    TImportForm form(auswahl, nullptr, [&](Gtk::Window&) { return std::optional<std::string>(pfad); });
    auswahl.FormShow();
    // The file is read before ZeigeRaeume builds one check box per room.
    ASSERT_TRUE(auswahl.DateiGewaehlt(pfad));
    form.ZeigeRaeume();
    RunFor(100);
    EXPECT_EQ(form.get_title(), "Importieren von Räumen aus der Workstations-Datei");
    ASSERT_EQ(form.checkBoxen.size(), 18u);
    EXPECT_EQ(form.checkBoxen[0]->get_label(), "r101 (2 Geräte)");
    form.checkBoxen[0]->set_active(true);
    form.checkBoxen[16]->set_active(true);
    RunFor(100);
    if (const char* d = std::getenv("KORA_SCREENSHOT_DIR")) {
        EXPECT_TRUE(test::SaveWindowPng(form, std::string(d) + "/import.png"));
    }
    // Ticking box 16 reaches the selection right away.
    EXPECT_TRUE(auswahl.Haken(16));

    int antwort = 0;
    form.signal_response().connect([&](int r) { antwort = r; });
    // The single Yes answers the question asked when importing.
    dialogs.askAnswers = {DialogButton::Yes};
    form.BT_importieren.clicked();
    EXPECT_EQ(antwort, Gtk::RESPONSE_OK);
    EXPECT_TRUE(auswahl.Bestaetigt());
    // After the import the check boxes are gone, while the selection keeps the ticked rooms: r101
    // and r117 keep their 2 devices each, and the unticked r102 keeps none.
    EXPECT_TRUE(form.checkBoxen.empty());
    EXPECT_EQ(auswahl.Raeume()[0].geraete.size(), 2u);
    EXPECT_EQ(auswahl.Raeume()[1].geraete.size(), 0u);
    EXPECT_EQ(auswahl.Raeume()[16].geraete.size(), 2u);
}

// The dialog as the editor runs it: the chosen file is read in steps while
// the dialog is shown, so a large hostile file (thousands of lines, a line
// of a megabyte, binary garbage) keeps the window responsive; the teacher
// is told about the skipped lines, ticks a room and imports it. Closing the
// dialog while it reads stops the reading.
TEST(RoomForms, ImportDialogReadsALargeHostileFileWithoutFreezing) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    test::TempDir dir;
    // A first line of one megabyte, then 20000 lines spread over r101 to r103 by i % 3, then
    // 500000 bytes of binary data.
    std::string ws = std::string(1024 * 1024, 'x') + "\n";
    for (int i = 0; i < 20000; ++i)
        ws += "r" + std::to_string(101 + i % 3) + ";pc" + std::to_string(i) + ";;aa:bb:cc:dd:ee:ff;10.1." +
              std::to_string(i % 3) + "." + std::to_string(1 + i % 200) + ";\n";
    for (unsigned i = 0; i < 500000; ++i) ws += static_cast<char>((i * 7919u) % 256u);
    const std::string pfad = dir.Write("workstations", ws);

    ScriptedDialogs dialogs;
    ImportAuswahl auswahl(dialogs);
    TImportForm form(auswahl, nullptr, [&](Gtk::Window&) { return std::optional<std::string>(pfad); });
    bool lesend = false;
    std::size_t boxen = 0;
    // Polls every 5 ms: while the dialog is hidden it waits; while no boxes exist it notes whether
    // reading is still running; once the boxes exist it ticks r102, imports and returns false to
    // stop the timer.
    Glib::signal_timeout().connect(
        [&] {
            if (!form.get_visible()) return true;
            if (form.checkBoxen.empty()) {
                lesend = lesend || auswahl.LiestNoch();
                return true;
            }
            boxen = form.checkBoxen.size();
            form.checkBoxen[1]->set_active(true);
            dialogs.askAnswers = {DialogButton::Yes};
            form.BT_importieren.clicked();
            return false;
        },
        5);
    // The probe records the longest gap between loop turns during Ausfuehren, which must stay
    // below BoundMs.
    test::LoopProbe probe;
    test::LoopProbe::LoopEntered();
    // Ausfuehren runs the dialog until it closes and returns true when rooms were imported.
    EXPECT_TRUE(form.Ausfuehren());
    EXPECT_TRUE(lesend) << "the dialog was shown while the file was still being read";
    EXPECT_LT(probe.LongestStallMs(), test::LoopProbe::BoundMs());
    EXPECT_EQ(boxen, 3u);
    ASSERT_EQ(auswahl.Raeume().size(), 3u);
    EXPECT_EQ(auswahl.Raeume()[0].geraete.size(), 0u);
    EXPECT_EQ(auswahl.Raeume()[1].name, "r102");
    // Thousands of lines name r102, yet it arrives with 40 devices.
    EXPECT_EQ(auswahl.Raeume()[1].geraete.size(), 40u);
    ASSERT_GE(dialogs.Messages().size(), 2u);
    EXPECT_EQ(dialogs.Messages()[0], kImportHinweis);
    EXPECT_TRUE(dialogs.Messages()[1].starts_with("Hinweis:\r\r")) << dialogs.Messages()[1];

    // "Abbrechen" while reading: nothing is imported and the reading stops.
    ScriptedDialogs dialogs2;
    ImportAuswahl auswahl2(dialogs2);
    TImportForm form2(auswahl2, nullptr, [&](Gtk::Window&) { return std::optional<std::string>(pfad); });
    // Clicks Abbrechen as soon as the dialog is visible, which is while the file is still being
    // read.
    Glib::signal_timeout().connect(
        [&] {
            if (!form2.get_visible()) return true;
            form2.BT_Abbrechen.clicked();
            return false;
        },
        1);
    EXPECT_FALSE(form2.Ausfuehren());
    EXPECT_FALSE(auswahl2.LiestNoch());
    EXPECT_EQ(auswahl2.Raumanzahl(), 0);
    // Extra loop time gives any leftover read step a chance to post a message, which must not
    // happen.
    test::RunFor(100);
    EXPECT_EQ(dialogs2.Messages(), std::vector<std::string>{kImportHinweis}) << "no message after the cancel";
}

}  // namespace
}  // namespace kora
