// SPDX-License-Identifier: GPL-3.0-or-later
#include "rooms/room_editor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_dir.h"
#include "tests/support/scripted_dialogs.h"

namespace kora {
namespace {

using test::ReadFile;
using test::ScriptedDialogs;
using test::TempDir;

constexpr const char* kZweiRaeume =
    "[Programm]\nRaumanzahl=2\nUnbekannt=bleibt\n"
    "[Raum1]\nRaumname=R101\nLehrerIP=*\nPC-Anzahl=3\n"
    "SchuelerIP1=10.0.0.1,11:11:11:11:11:11,pc1\n"
    "SchuelerIP2=10.0.0.2,22:22:22:22:22:22,lehrer\n"
    "SchuelerIP3=10.0.0.3,,pc3\n"
    "[Raum2]\nRaumname=R102\nLehrerIP=10.0.1.1\nPC-Anzahl=1\nSchuelerIP1=10.0.1.2,,a\n"
    "[Sonstiges]\nSchluessel=Wert\n";

// Fixture: writes the rooms file (none when text is empty), loads it into the table as seen from
// meineIP, then opens the editor on that table.
struct EditorRig {
    // The default address matches PC 2 of room 1, so loading applies the own-PC rule; the first
    // test shows that rule sets the teacher IP to this address and drops that PC.
    explicit EditorRig(const std::string& text = kZweiRaeume, const std::string& meineIP = "10.0.0.2") {
        if (!text.empty()) pfad = dir.Write("kora_offline.cfg", text);
        std::string notiz;
        RaeumeLaden(pfad, meineIP, tabelle, notiz);
        editor.Oeffnen();
        editor.FormShow();
    }
    // The rooms file as read back by a console at meineIP.
    Raumtabelle Gelesen(const std::string& meineIP = "") const {
        // Loaded from disk on each call, apart from the table the editor holds, so tests see
        // exactly what a save wrote.
        IniFile datei;
        datei.Load(pfad);
        return RaeumeLesen(datei, meineIP);
    }
    // Entering, replacing and leaving the grid in this order makes the exit commit the rows, with
    // its cleanup and messages.
    void GridSetzen(const std::vector<GridZeile>& zeilen) {
        editor.PC_gridEnter();
        editor.Grid() = zeilen;
        editor.PC_gridExit();
    }

    // Members are built in declaration order: pfad uses dir, and editor takes tabelle, dialogs and
    // pfad, so these must stay above it.
    TempDir dir;
    std::string pfad = dir / "kora_offline.cfg";
    Raumtabelle tabelle;
    ScriptedDialogs dialogs;
    RaumEditor editor{tabelle, dialogs, pfad};
};

TEST(RoomEditor, OwnPCIsBackInItsPlaceWhileEditingAndWrittenThere) {
    EditorRig rig;
    // Opening undid the own-PC rule in the table itself.
    EXPECT_EQ(rig.tabelle.raeume[0].lehrerIP, "*");
    EXPECT_EQ(rig.tabelle.raeume[0].pcs.size(), 3u);
    EXPECT_EQ(rig.editor.RaumboxEintraege(), (std::vector<std::string>{"Raum 1", "Raum 2"}));
    // The box index counts from 0 while AktRaum counts from 1.
    EXPECT_EQ(rig.editor.RaumboxIndex(), 0);  // AktRaum 1
    EXPECT_EQ(rig.editor.LehrerIPText(), "*");
    ASSERT_EQ(rig.editor.Grid().size(), 3u);
    // Row 1 is the own PC, back in the grid although loading had removed it.
    EXPECT_EQ(rig.editor.Grid()[1], (GridZeile{"10.0.0.2", "22:22:22:22:22:22", "lehrer"}));
    EXPECT_FALSE(rig.editor.Geaendert());

    rig.editor.ED_RaumnameChange("R101a");
    ASSERT_TRUE(rig.editor.BT_SpeichernClick());
    std::string text = ReadFile(rig.pfad);
    // The save writes "*" and the own PC, not the values the rule set on load.
    EXPECT_NE(text.find("LehrerIP=*"), std::string::npos);
    EXPECT_NE(text.find("SchuelerIP2=10.0.0.2,22:22:22:22:22:22,lehrer"), std::string::npos);
    // A key the editor does not know and a foreign section both survive the save.
    EXPECT_NE(text.find("Unbekannt=bleibt"), std::string::npos);
    EXPECT_NE(text.find("Schluessel=Wert"), std::string::npos);

    // Closing applies the rule again for the own addresses.
    EXPECT_EQ(rig.editor.Geschlossen({"127.0.0.1", "10.0.0.2"}), "10.0.0.2");
    EXPECT_EQ(rig.tabelle.AktRaum, 1);
    EXPECT_EQ(rig.tabelle.raeume[0].name, "R101a");
    EXPECT_EQ(rig.tabelle.raeume[0].lehrerIP, "10.0.0.2");
    EXPECT_EQ(rig.tabelle.raeume[0].pcs.size(), 2u);
}

TEST(RoomEditor, ChangedMarkerFollowsTheEdits) {
    struct Case {
        const char* was;
        bool geaendert;
    };
    // Writing a field's current value leaves the marker off; a different value sets it, and
    // entering the grid alone sets it too.
    const Case cases[] = {{"name gleich", false}, {"name anders", true}, {"ip gleich", false},
                          {"ip anders", true},   {"grid betreten", true}};
    for (const auto& c : cases) {
        EditorRig rig;
        // Room 2 is shown, whose name is R102 and whose teacher IP is 10.0.1.1.
        rig.editor.RaumboxChange(1);
        std::string was = c.was;
        if (was == "name gleich") rig.editor.ED_RaumnameChange("R102");
        if (was == "name anders") rig.editor.ED_RaumnameChange("R103");
        if (was == "ip gleich") rig.editor.Ed_LehrerIPChange("10.0.1.1");
        if (was == "ip anders") rig.editor.Ed_LehrerIPChange("10.0.1.9");
        if (was == "grid betreten") rig.editor.PC_gridEnter();
        EXPECT_EQ(rig.editor.Geaendert(), c.geaendert) << c.was;
    }
}

TEST(RoomEditor, GridCommitDropsEmptyIPsReplacesBlanksAndKeepsInvalidIPs) {
    EditorRig rig;
    // Commit rules shown here: IP and MAC are trimmed, a row without IP is dropped, an invalid IP
    // is kept and reported once, and in the name outer blanks go while each inner blank, tab or
    // comma becomes one underscore, so "  mit  blanks\tund,komma " becomes
    // "mit__blanks_und_komma".
    rig.GridSetzen({{" 10.0.0.1 ", "", "pc 1"},
                    {"", "22:22:22:22:22:22", "weg"},  // IP deleted: the PC goes
                    {"10.0.0.300", "", "x"},           // stays, but reported
                    {"10.0.0.4", " aa ", "  mit  blanks\tund,komma "}});
    EXPECT_EQ(rig.dialogs.Messages(), (std::vector<std::string>{"Liste enthält ungültige IPs!"}));
    EXPECT_EQ(rig.editor.Grid(), (std::vector<GridZeile>{{"10.0.0.1", "", "pc_1"},
                                                         {"10.0.0.300", "", "x"},
                                                         {"10.0.0.4", "aa", "mit__blanks_und_komma"}}));
    EXPECT_TRUE(rig.editor.Geaendert());

    // Written with underscores and read back unchanged.
    rig.dialogs.askAnswers = {DialogButton::Yes, DialogButton::Yes};  // keep the MAC "aa" and the invalid IP
    ASSERT_TRUE(rig.editor.BT_SpeichernClick());
    // Read back from the file: a comma in a name would split the ip,mac,name value, which the
    // underscore avoids.
    auto t = rig.Gelesen();
    EXPECT_EQ(t.raeume[0].pcs[0].name, "pc_1");
    // Index 2 because the dropped row leaves three PCs.
    EXPECT_EQ(t.raeume[0].pcs[2].name, "mit__blanks_und_komma");
}

TEST(RoomEditor, TheFortyFirstRowIsNotTaken) {
    EditorRig rig;
    std::vector<GridZeile> zeilen;
    // 41 rows against a limit of 40.
    for (int j = 1; j <= 41; ++j) zeilen.push_back({"10.0.3." + std::to_string(j), "", ""});
    rig.GridSetzen(zeilen);
    EXPECT_EQ(rig.dialogs.Messages(),
              (std::vector<std::string>{"Die maximale Anzahl der PC ist erreicht (40 Stück).\rEs kann kein weiterer "
                                        "PC mehr angelegt werden."}));
    ASSERT_EQ(rig.editor.Grid().size(), 40u);
    EXPECT_EQ(rig.editor.Grid().back()[0], "10.0.3.40");

    // A new line is an empty row that a commit drops again.
    rig.dialogs.shown.clear();
    // Room 2 has one PC; a new line adds an empty row, and leaving the grid drops it again without
    // a message, since a row without IP simply goes.
    rig.editor.RaumboxChange(1);
    rig.editor.BT_ZeileClick();
    EXPECT_EQ(rig.editor.Grid().size(), 2u);
    rig.editor.PC_gridExit();
    EXPECT_EQ(rig.editor.Grid().size(), 1u);
    EXPECT_TRUE(rig.dialogs.shown.empty());
}

TEST(RoomEditor, SaveValidatesMACs) {
    struct Case {
        const char* mac;
        bool frage;
    };
    // Accepted forms: six pairs with colons, dashes or no separator, in upper or lower case. Five
    // or seven pairs or a non-hex digit lead to the question.
    const Case cases[] = {
        {"aa:bb:cc:dd:ee:ff", false}, {"AA-BB-CC-DD-EE-FF", false}, {"aabbccddeeff", false},
        {"", false},  // an empty MAC is not checked
        {"aa:bb:cc:dd:ee", true},     // five pairs, four separators
        {"aa:bb:cc:dd:ee:ff:00", true}, {"aa:bb:cc:dd:ee:gg", true},
    };
    for (const auto& c : cases) {
        EditorRig rig;
        rig.GridSetzen({{"10.0.0.1", c.mac, ""}});
        // No stops the save: false is returned, the file is unchanged and the marker stays set.
        rig.dialogs.askAnswers = {DialogButton::No};
        bool gespeichert = rig.editor.BT_SpeichernClick();
        EXPECT_EQ(gespeichert, !c.frage) << c.mac;
        if (c.frage) {
            ASSERT_EQ(rig.dialogs.shown.size(), 1u);
            EXPECT_EQ(rig.dialogs.shown[0].caption, "Fehler in den MAC-Adressen!");
            EXPECT_EQ(rig.dialogs.shown[0].text,
                      std::string("Die MAC-Adressen im Raum 1 enthalten ungültige Werte.\r\r10.0.0.1 --- ") + c.mac +
                          "\r\rDadurch wird Wake-On-Lan nicht korrekt funktionieren.\r\rWollen Sie die Daten "
                          "trotzdem speichern?");
            EXPECT_EQ(ReadFile(rig.pfad), kZweiRaeume);  // No: nothing written
            EXPECT_TRUE(rig.editor.Geaendert());
        }
    }
}

TEST(RoomEditor, SaveValidatesTeacherIPsAndPupilIPs) {
    struct Case {
        const char* lehrerIP;
        std::vector<GridZeile> grid;
        const char* meldung;  // empty: saved
    };
    // Teacher IP: "*" and a valid address with blanks pass; an invalid, empty or pupil-duplicate
    // one aborts with a message and no question.
    const Case cases[] = {
        {"*", {{"10.0.0.1", "", ""}}, ""},  // "*" passes
        {" 10.0.0.9 ", {{"10.0.0.1", "", ""}}, ""},
        {"10.0.0.256", {{"10.0.0.1", "", ""}},
         "Fehler!\r\rDie Lehrer-IP \"10.0.0.256\" im Raum 1 ist ungültig.\rDas Speichern wird abgebrochen."},
        {"", {{"10.0.0.1", "", ""}}, "Fehler!\r\rDie Lehrer-IP \"\" im Raum 1 ist ungültig.\rDas Speichern wird abgebrochen."},
        {"10.0.0.1", {{"10.0.0.1", "", ""}},
         "Fehler!\r\rDie Lehrer-IP \"10.0.0.1\" im Raum 1 ist auch als Schüler-IP vorhanden.\rDas Speichern wird "
         "abgebrochen."},
    };
    for (const auto& c : cases) {
        EditorRig rig;
        rig.editor.Ed_LehrerIPChange(c.lehrerIP);
        rig.GridSetzen(c.grid);
        bool gespeichert = rig.editor.BT_SpeichernClick();
        std::string meldung = c.meldung;
        EXPECT_EQ(gespeichert, meldung.empty()) << c.lehrerIP;
        if (meldung.empty()) {
            EXPECT_EQ(rig.Gelesen().raeume[0].lehrerIP, std::string(c.lehrerIP) == "*" ? "*" : "10.0.0.9");
            EXPECT_FALSE(rig.editor.Geaendert());
        } else {
            EXPECT_EQ(rig.dialogs.Messages(), std::vector<std::string>{meldung});
            EXPECT_EQ(ReadFile(rig.pfad), kZweiRaeume);
        }
    }

    EditorRig rig;
    rig.GridSetzen({{"10.0.0.1", "", ""}, {"10.0.0.x", "", ""}});
    // Clears the commit's report of the invalid IP so that only the save's question is counted.
    rig.dialogs.shown.clear();
    rig.dialogs.askAnswers = {DialogButton::No};
    // An invalid pupil IP only asks: No aborts, Yes saves and reports the written path.
    EXPECT_FALSE(rig.editor.BT_SpeichernClick());
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_EQ(rig.dialogs.shown[0].caption, "Fehler in den IP-Adressen!");
    EXPECT_EQ(rig.dialogs.shown[0].text,
              "Die IP-Adressen im Raum 1 enthalten ungültige Werte.\r\r10.0.0.x\r\rWollen Sie die Daten trotzdem "
              "speichern?");
    rig.dialogs.askAnswers = {DialogButton::Yes};
    EXPECT_TRUE(rig.editor.BT_SpeichernClick());
    EXPECT_EQ(rig.dialogs.Messages().back(), "Konfigurationsdatei wurde neu geschrieben:\r\r" + rig.pfad);
}

TEST(RoomEditor, SavingFewerRoomsErasesTheSurplusSections) {
    EditorRig rig;
    // Index 0 selects room 1.
    rig.editor.RaumboxChange(0);
    rig.dialogs.askAnswers = {DialogButton::Yes};
    // Yes deletes the shown room; the count of 3 includes the own PC restored on opening.
    rig.editor.BT_LoeschClick();
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_EQ(rig.dialogs.shown[0].caption, "Raum Löschen");
    EXPECT_EQ(rig.dialogs.shown[0].text,
              "Möchten Sie den angezeigten Raum\rR101\rmit allen Schüler PC (3 Stück) löschen?");
    EXPECT_EQ(rig.editor.Raumanzahl(), 1);
    EXPECT_EQ(rig.editor.RaumboxEintraege(), std::vector<std::string>{"Raum 1"});
    EXPECT_EQ(rig.editor.RaumnameText(), "R102");  // room 2 moved forward and is shown
    EXPECT_TRUE(rig.editor.Geaendert());

    ASSERT_TRUE(rig.editor.BT_SpeichernClick());
    IniFile datei;
    datei.Load(rig.pfad);
    // The count is rewritten, room 2's content is now in [Raum1], the stale [Raum2] section is
    // erased and other sections are kept.
    EXPECT_EQ(datei.Get("Programm", "Raumanzahl"), "1");
    EXPECT_EQ(datei.Get("Raum1", "Raumname"), "R102");
    EXPECT_FALSE(datei.HasSection("Raum2"));
    EXPECT_EQ(datei.Get("Sonstiges", "Schluessel"), "Wert");
    // The table takes over the saved rooms.
    EXPECT_EQ(rig.tabelle.Anzahl(), 1);

    // No keeps the room.
    rig.dialogs.askAnswers = {DialogButton::No};
    rig.editor.BT_LoeschClick();
    EXPECT_EQ(rig.editor.Raumanzahl(), 1);
}

TEST(RoomEditor, NewRoomAndItsLimit) {
    EditorRig rig;
    // A new room is appended and shown with default values, which marks the editor changed.
    rig.editor.BT_neuClick();
    EXPECT_EQ(rig.editor.Raumanzahl(), 3);
    EXPECT_EQ(rig.editor.RaumboxIndex(), 2);
    EXPECT_EQ(rig.editor.RaumboxEintraege().back(), "Raum 3");
    EXPECT_EQ(rig.editor.LehrerIPText(), "10.0.0.0");
    EXPECT_EQ(rig.editor.RaumnameText(), "Raum 3");
    EXPECT_EQ(rig.editor.Grid(), (std::vector<GridZeile>{{"10.16.0.0", "00:00:00:00:00:00", ""}}));
    EXPECT_TRUE(rig.editor.Geaendert());
    // Rooms 4 to 10 are added without any message; the next click stays at 10 and reports the
    // limit.
    for (int i = 4; i <= 10; ++i) rig.editor.BT_neuClick();
    EXPECT_TRUE(rig.dialogs.shown.empty());
    rig.editor.BT_neuClick();
    EXPECT_EQ(rig.editor.Raumanzahl(), 10);
    EXPECT_EQ(rig.dialogs.Messages(),
              (std::vector<std::string>{"Die maximale Anzahl der Räume ist erreicht.\rEs kann kein weiterer Raum "
                                        "mehr angelegt werden."}));
}

TEST(RoomEditor, WithoutRoomsTheEditsDoNothingUntilANewRoom) {
    // With zero rooms the index is -1, and every edit, new line, delete and grid action is ignored
    // without marking or messages until a new room exists.
    EditorRig rig("[Programm]\nRaumanzahl=0\n");
    EXPECT_EQ(rig.editor.Raumanzahl(), 0);
    EXPECT_EQ(rig.editor.RaumboxIndex(), -1);
    rig.editor.ED_RaumnameChange("X");
    rig.editor.Ed_LehrerIPChange("10.0.0.1");
    rig.editor.PC_gridEnter();
    rig.editor.BT_ZeileClick();
    rig.editor.PC_gridExit();
    rig.editor.BT_LoeschClick();
    EXPECT_EQ(rig.editor.Raumanzahl(), 0);
    EXPECT_FALSE(rig.editor.Geaendert());
    EXPECT_TRUE(rig.dialogs.shown.empty());
    rig.editor.BT_neuClick();
    rig.editor.ED_RaumnameChange("X");
    EXPECT_EQ(rig.editor.Arbeitskopie()[0].name, "X");
}

TEST(RoomEditor, ImportAppendsRoomsWithDevicesOnly) {
    EditorRig rig;
    std::vector<ImportRaum> importiert = {
        {"leer", {}},
        {"r201", {{"10.2.0.1", "aa", "r201-pc01"}, {"10.2.0.2", "", "r201-pc02"}}},
    };
    // 2 rooms plus r201 plus 9 more would make 12; the limit of 10 lets x0 to x6 in and stops at
    // x7 with one message. The empty "leer" room is skipped.
    for (int i = 0; i < 9; ++i) importiert.push_back({"x" + std::to_string(i), {{"10.3.0.1", "", ""}}});
    rig.editor.Importieren(importiert);
    EXPECT_EQ(rig.editor.Raumanzahl(), 10);
    const Raum& r = rig.editor.Arbeitskopie()[2];
    EXPECT_EQ(r.name, "r201");
    // Imported rooms get "*" as teacher IP.
    EXPECT_EQ(r.lehrerIP, "*");
    EXPECT_EQ(r.pcs, (std::vector<RaumPC>{{"10.2.0.1", "aa", "r201-pc01"}, {"10.2.0.2", "", "r201-pc02"}}));
    EXPECT_EQ(rig.dialogs.Messages().size(), 1u);  // the eleventh room stops the import
    // The last added room, index 9, is shown.
    EXPECT_EQ(rig.editor.RaumboxIndex(), 9);
    EXPECT_TRUE(rig.editor.Geaendert());
}

TEST(RoomEditor, CloseAsksOnlyWhenChangedAndSavesOnYes) {
    {
        EditorRig rig;
        // Unchanged: closing asks nothing.
        rig.editor.BeendenClick();
        EXPECT_TRUE(rig.dialogs.shown.empty());
    }
    {
        EditorRig rig;
        rig.editor.ED_RaumnameChange("Neu");
        rig.dialogs.askAnswers = {DialogButton::Yes};
        rig.editor.BeendenClick();
        ASSERT_FALSE(rig.dialogs.shown.empty());
        EXPECT_EQ(rig.dialogs.shown[0].caption, "Konfiguration geändert");
        EXPECT_EQ(rig.dialogs.shown[0].text, "Die Konfiguration wurde geändert.\r\rWollen Sie die Änderungen speichern?");
        // Yes saves before closing.
        EXPECT_EQ(rig.Gelesen().raeume[0].name, "Neu");
    }
    {
        EditorRig rig;
        rig.editor.ED_RaumnameChange("Neu");
        rig.dialogs.askAnswers = {DialogButton::No};
        rig.editor.BeendenClick();
        EXPECT_EQ(ReadFile(rig.pfad), kZweiRaeume);
        // Closed without saving: the table is the file's again.
        rig.editor.Geschlossen({"10.0.0.2"});
        EXPECT_EQ(rig.tabelle.raeume[0].name, "R101");
        EXPECT_EQ(rig.tabelle.raeume[0].pcs.size(), 2u);
    }
}

TEST(RoomEditor, SaveWithoutRoomsFileCreatesIt) {
    // No file exists yet; the first save creates it and reports its path.
    EditorRig rig("");
    ASSERT_FALSE(test::Exists(rig.pfad));
    rig.editor.BT_neuClick();
    ASSERT_TRUE(rig.editor.BT_SpeichernClick());
    EXPECT_FALSE(rig.editor.Geaendert());
    auto t = rig.Gelesen();
    ASSERT_EQ(t.Anzahl(), 1);
    EXPECT_EQ(t.raeume[0].name, "Raum 1");
    EXPECT_EQ(rig.dialogs.Messages().back(), "Konfigurationsdatei wurde neu geschrieben:\r\r" + rig.pfad);
}

TEST(RoomEditor, UnwritableFolderIsReportedAndThePersonalCopyOffered) {
    struct Case {
        DialogButton antwort;
        bool geschrieben;
    };
    for (const Case c : {Case{DialogButton::Yes, true}, Case{DialogButton::No, false}}) {
        TempDir dir;
        // A folder that cannot be created (a file stands in its way) fails
        // for every user, root included.
        dir.Write("prog", "keine Mappe");
        const std::string pfad = dir / "prog/kora_offline.cfg";
        const std::string ersatz = dir / "home/.kora/kora_offline.cfg";
        std::filesystem::create_directories(dir / "home");
        Raumtabelle tabelle;
        ScriptedDialogs dialogs;
        // The fourth argument is the personal path offered when the main path cannot be written.
        RaumEditor editor(tabelle, dialogs, pfad, ersatz);
        editor.Oeffnen();
        editor.FormShow();
        editor.BT_neuClick();
        dialogs.askAnswers = {c.antwort};
        // Yes writes the personal copy and switches the editor to it; No returns false and keeps
        // the marker.
        EXPECT_EQ(editor.BT_SpeichernClick(), c.geschrieben);
        ASSERT_FALSE(dialogs.shown.empty());
        EXPECT_EQ(dialogs.shown[0].kind, "ask");
        EXPECT_EQ(dialogs.shown[0].text.rfind("Die Raum-Datei kann nicht geschrieben werden:\r" + pfad + "\r", 0), 0u);
        EXPECT_NE(dialogs.shown[0].text.find("\r\rSoll sie stattdessen in Ihrem Home-Verzeichnis gespeichert "
                                             "werden?\r" + ersatz),
                  std::string::npos);
        EXPECT_EQ(editor.Geaendert(), !c.geschrieben);
        EXPECT_EQ(test::Exists(ersatz), c.geschrieben);
        if (c.geschrieben) {
            EXPECT_EQ(editor.Pfad(), ersatz);
            EXPECT_EQ(dialogs.Messages().back(), "Konfigurationsdatei wurde neu geschrieben:\r\r" + ersatz);
            EXPECT_EQ(tabelle.Anzahl(), 1);
        } else {
            EXPECT_EQ(tabelle.Anzahl(), 0);  // the table changes only with a written file
        }
    }

    // Without a personal copy to offer: a message, nothing claimed.
    TempDir dir;
    dir.Write("prog", "keine Mappe");
    Raumtabelle tabelle;
    ScriptedDialogs dialogs;
    // Without a fourth argument there is no alternative: a message instead of a question, false
    // returned, marker kept.
    RaumEditor editor(tabelle, dialogs, dir / "prog/kora_offline.cfg");
    editor.Oeffnen();
    editor.BT_neuClick();
    EXPECT_FALSE(editor.BT_SpeichernClick());
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_NE(dialogs.Messages()[0].find("Die Räume wurden nicht gespeichert."), std::string::npos);
    EXPECT_TRUE(editor.Geaendert());
}

// The save writes a temporary file beside the rooms file and renames it:
// a reader (here a second name of the old file) never sees a half-written
// file, no temporary file is left, and the file keeps its access mode; a new
// file is readable by everyone (the teachers' consoles read it).
TEST(RoomEditor, SaveReplacesTheFileAtOnceAndKeepsItsMode) {
    EditorRig rig;
    const std::string alt = ReadFile(rig.pfad);
    // 0640 differs from the 0644 a new file gets, so keeping it is visible.
    ASSERT_EQ(::chmod(rig.pfad.c_str(), 0640), 0);
    const std::string zweiterName = rig.dir / "zweiter-name";
    // A hard link is a second name for the same file; a save written in place would change what it
    // reads.
    ASSERT_EQ(::link(rig.pfad.c_str(), zweiterName.c_str()), 0);
    rig.editor.ED_RaumnameChange("R101 neu");
    ASSERT_TRUE(rig.editor.BT_SpeichernClick());
    EXPECT_EQ(ReadFile(zweiterName), alt) << "the old file was written over in place";
    EXPECT_NE(ReadFile(rig.pfad).find("Raumname=R101 neu\n"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(rig.pfad.c_str(), &st), 0);
    // Masking with 07777 keeps the permission bits and drops the file type.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Only the file and its second name remain, so no temporary file was left behind.
    for (const auto& eintrag : std::filesystem::directory_iterator(rig.dir.Path()))
        EXPECT_TRUE(eintrag.path().filename() == "kora_offline.cfg" || eintrag.path().filename() == "zweiter-name")
            << eintrag.path();

    EditorRig neu("");
    neu.editor.BT_neuClick();
    ASSERT_TRUE(neu.editor.BT_SpeichernClick());
    ASSERT_EQ(::stat(neu.pfad.c_str(), &st), 0);
    // A new file gets 0644: readable by all, writable by the owner.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

}  // namespace
}  // namespace kora
