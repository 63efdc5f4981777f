// SPDX-License-Identifier: GPL-3.0-or-later
#include "rooms/rooms_file.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace kora {
namespace {

// A rooms file with n rooms "R<i>" (teacher 10.0.<i>.1) of pcs PCs each
// (10.0.<i>.<j+1>).
std::string Datei(int raumanzahlKey, int raeume, int pcAnzahlKey, int pcs) {
    // The count keys are passed apart from the real numbers of sections and lines, so a test can
    // make them disagree.
    std::string t = "[Programm]\nRaumanzahl=" + std::to_string(raumanzahlKey) + "\n";
    for (int i = 1; i <= raeume; ++i) {
        t += "[Raum" + std::to_string(i) + "]\nRaumname=R" + std::to_string(i) + "\nLehrerIP=10.0." +
             std::to_string(i) + ".1\nPC-Anzahl=" + std::to_string(pcAnzahlKey) + "\n";
        for (int j = 1; j <= pcs; ++j)
            t += "SchuelerIP" + std::to_string(j) + "=10.0." + std::to_string(i) + "." + std::to_string(j + 1) +
                 ",,pc" + std::to_string(j) + "\n";
    }
    return t;
}

TEST(RoomsFile, CountsAreCutToTheLimits) {
    struct Case {
        int raumanzahl, raeume, pcAnzahl, pcs;
        int erwarteteRaeume, erwartetePCs;
    };
    const Case cases[] = {
        {12, 12, 3, 3, 10, 3},   // 12 rooms load 10
        {2, 2, 50, 50, 2, 40},   // 50 PCs load 40
        {3, 5, 2, 5, 3, 2},      // sections and keys beyond the counts are ignored
        {-1, 2, 2, 2, 0, 0},     // a negative count is none
        {2, 2, -4, 2, 2, 0},
    };
    for (const auto& c : cases) {
        Raumtabelle t = RaeumeLesen(IniFile(Datei(c.raumanzahl, c.raeume, c.pcAnzahl, c.pcs)), "1.2.3.4");
        ASSERT_EQ(t.Anzahl(), c.erwarteteRaeume) << c.raumanzahl;
        for (const auto& r : t.raeume) EXPECT_EQ(static_cast<int>(r.pcs.size()), c.erwartetePCs) << c.pcAnzahl;
        EXPECT_EQ(t.AktRaum, -1);
    }
    // A count that is not a number loads no rooms, even when room sections exist.
    IniFile keineZahl("[Programm]\nRaumanzahl=zwei\n[Raum1]\nRaumname=A\n");
    EXPECT_EQ(RaeumeLesen(keineZahl, "").Anzahl(), 0);
}

TEST(RoomsFile, PCValuesAreSplitAsACommaList) {
    struct Case {
        const char* wert;
        RaumPC pc;
    };
    const Case cases[] = {
        {"10.0.0.5", {"10.0.0.5", "", ""}},  // IP only
        {"10.0.0.5,,", {"10.0.0.5", "", ""}},
        {"10.0.0.5,AA:BB:CC:DD:EE:FF,pc1", {"10.0.0.5", "AA:BB:CC:DD:EE:FF", "pc1"}},
        {"10.0.0.5,,pc1", {"10.0.0.5", "", "pc1"}},
        {" 10.0.0.5 , aa-bb , pc 1", {"10.0.0.5", "aa-bb", "pc"}},  // blanks separate items
        {"10.0.0.5,\"aa bb\",\"pc,1\",mehr", {"10.0.0.5", "aa bb", "pc,1"}},
        {"", {"", "", ""}},
    };
    // Quoted items keep their commas and blanks, and items after the third are dropped.
    for (const auto& c : cases) EXPECT_EQ(PCWertTeilen(c.wert), c.pc) << c.wert;
    // Building always writes both commas, even when the MAC and the name are empty.
    EXPECT_EQ(PCWertBilden({"10.0.0.5", "", ""}), "10.0.0.5,,");
}

// The name keeps its blanks, while the trimmed teacher address matches the own address, so room 1
// (counted from 1) is recognised; the unknown key is ignored.
TEST(RoomsFile, NameIsTakenAsWrittenTeacherIPTrimmed) {
    IniFile datei("[Programm]\nRaumanzahl=1\n[Raum1]\nRaumname= R 1 \nLehrerIP= 10.0.0.9 \nPC-Anzahl=1\n"
                  "SchuelerIP1=10.0.0.2,,a\nAnders=x\n");
    Raumtabelle t = RaeumeLesen(datei, "10.0.0.9");
    ASSERT_EQ(t.Anzahl(), 1);
    EXPECT_EQ(t.raeume[0].name, " R 1 ");
    EXPECT_EQ(t.raeume[0].lehrerIP, "10.0.0.9");
    EXPECT_EQ(t.AktRaum, 1);
    ASSERT_NE(t.Aktuell(), nullptr);
    EXPECT_EQ(t.Aktuell()->pcs.size(), 1u);
}

TEST(RoomsFile, OwnPCRuleTakesTheOwnPCOutOfAStarRoom) {
    IniFile datei(
        "[Programm]\nRaumanzahl=1\n[Raum1]\nRaumname=R1\nLehrerIP=*\nPC-Anzahl=3\n"
        "SchuelerIP1=10.0.0.1,11:11:11:11:11:11,pc1\n"
        "SchuelerIP2=10.0.0.2,22:22:22:22:22:22,lehrer\n"
        "SchuelerIP3=10.0.0.3,,pc3\n");
    // The own address is the second PC of a star room: it becomes the teacher's IP, MAC and name,
    // eigenerPC holds its position counted from 1, and it leaves the PC list.
    Raumtabelle t = RaeumeLesen(datei, "10.0.0.2");
    ASSERT_EQ(t.AktRaum, 1);
    const Raum& r = t.raeume[0];
    EXPECT_EQ(r.lehrerIP, "10.0.0.2");
    EXPECT_EQ(r.lehrerMAC, "22:22:22:22:22:22");
    EXPECT_EQ(r.lehrerName, "lehrer");
    EXPECT_EQ(r.eigenerPC, 2);
    EXPECT_EQ(r.pcs, (std::vector<RaumPC>{{"10.0.0.1", "11:11:11:11:11:11", "pc1"}, {"10.0.0.3", "", "pc3"}}));

    Raum zurueck = r;
    // Undoing sets the star back, puts the PC in again at position 2 and resets eigenerPC to 0.
    EigenenPCZuruecklegen(zurueck);
    EXPECT_EQ(zurueck.lehrerIP, "*");
    EXPECT_EQ(zurueck.eigenerPC, 0);
    ASSERT_EQ(zurueck.pcs.size(), 3u);
    EXPECT_EQ(zurueck.pcs[1], (RaumPC{"10.0.0.2", "22:22:22:22:22:22", "lehrer"}));
}

TEST(RoomsFile, RecognitionTheLastMatchWins) {
    struct Case {
        const char* meineIP;
        int aktRaum;
        int eigenerPC;  // in the recognised room
    };
    // Room 1: teacher 10.0.0.9. Room 2: "*" with 10.0.0.9 and 10.0.0.5 twice.
    // Room 3: teacher 10.0.0.5.
    IniFile datei(
        "[Programm]\nRaumanzahl=3\n"
        "[Raum1]\nLehrerIP=10.0.0.9\nPC-Anzahl=1\nSchuelerIP1=10.0.1.1\n"
        "[Raum2]\nLehrerIP=*\nPC-Anzahl=4\nSchuelerIP1=10.0.0.7\nSchuelerIP2=10.0.0.9\n"
        "SchuelerIP3=10.0.0.7,,zweiter\nSchuelerIP4=10.0.2.4\n"
        "[Raum3]\nLehrerIP=10.0.0.5\nPC-Anzahl=0\n"
        "[Raum4]\nLehrerIP=10.0.0.7\n");  // beyond Raumanzahl: never matches
    const Case cases[] = {
        {"10.0.0.9", 2, 2},  // room 2 after room 1
        {"10.0.0.7", 2, 3},  // the last matching PC of the room
        {"10.0.0.5", 3, 0},
        {"10.9.9.9", -1, 0},
        {"", -1, 0},         // no own address: an empty entry does not match
    };
    for (const auto& c : cases) {
        Raumtabelle t = RaeumeLesen(datei, c.meineIP);
        EXPECT_EQ(t.AktRaum, c.aktRaum) << c.meineIP;
        if (c.aktRaum > 0) {
            EXPECT_EQ(t.raeume[static_cast<size_t>(c.aktRaum - 1)].eigenerPC, c.eigenerPC);
        }
    }
    // A room without a teacher entry does not match an empty own address.
    IniFile leer("[Programm]\nRaumanzahl=1\n[Raum1]\nPC-Anzahl=1\n");
    EXPECT_EQ(RaeumeLesen(leer, "").AktRaum, -1);
}

TEST(RoomsFile, RecognitionAfterTheEditorUsesAllOwnAddresses) {
    Raumtabelle t = RaeumeLesen(IniFile("[Programm]\nRaumanzahl=2\n"
                                        "[Raum1]\nLehrerIP=*\nPC-Anzahl=2\nSchuelerIP1=10.0.0.1\nSchuelerIP2=10.0.0.2,,l\n"
                                        "[Raum2]\nLehrerIP=10.0.5.5\n"),
                                "");
    EXPECT_EQ(t.AktRaum, -1);
    EXPECT_EQ(RaumErkennen(t, {"127.0.0.1", "10.0.0.2"}), "10.0.0.2");
    EXPECT_EQ(t.AktRaum, 1);
    EXPECT_EQ(t.raeume[0].lehrerName, "l");
    EXPECT_EQ(t.raeume[0].pcs.size(), 1u);
    // Again with another address: the rule is undone first, then applied anew.
    EXPECT_EQ(RaumErkennen(t, {"10.0.0.1", "10.0.5.5"}), "10.0.5.5");
    EXPECT_EQ(t.AktRaum, 2);
    EXPECT_EQ(t.raeume[0].lehrerIP, "10.0.0.1");
    EXPECT_EQ(t.raeume[0].pcs, (std::vector<RaumPC>{{"10.0.0.2", "", "l"}}));
    // No match returns an empty string and restores the star and both PCs of room 1.
    EXPECT_EQ(RaumErkennen(t, {"10.1.1.1"}), "");
    EXPECT_EQ(t.AktRaum, -1);
    EXPECT_EQ(t.raeume[0].lehrerIP, "*");
    EXPECT_EQ(t.raeume[0].pcs.size(), 2u);
}

TEST(RoomsFile, LoadingAtStartNotesThePath) {
    test::TempDir dir;
    Raumtabelle t;
    std::string notiz;
    // A missing file returns false, leaves the table empty and adds nothing to the note.
    EXPECT_FALSE(RaeumeLaden(dir / "kora_offline.cfg", "10.0.0.9", t, notiz));
    EXPECT_EQ(t.Anzahl(), 0);
    EXPECT_EQ(t.AktRaum, -1);
    EXPECT_EQ(notiz, "");

    std::string pfad = dir.Write("kora_offline.cfg", Datei(1, 1, 2, 2));
    notiz = "vorher\n";
    // On success a line with the path is appended to whatever the note already held.
    EXPECT_TRUE(RaeumeLaden(pfad, "10.0.1.1", t, notiz));
    EXPECT_EQ(t.AktRaum, 1);
    EXPECT_EQ(notiz, "vorher\nRaum-Konfiguration geladen: " + pfad + "\n");
}

TEST(RoomsFile, ThePersonalCopyIsUsedWhenItExists) {
    test::TempDir dir;
    // Without a personal copy the path in the program directory is used; a copy under home/.kora
    // wins as soon as it exists, even when it is empty.
    EXPECT_EQ(RaumDateiPfad(dir.Dir() + "prog/", dir / "home"), dir.Dir() + "prog/kora_offline.cfg");
    dir.Write("home/.kora/kora_offline.cfg", "");
    EXPECT_EQ(RaumDateiPfad(dir.Dir() + "prog/", dir / "home"), dir / "home/.kora/kora_offline.cfg");
    EXPECT_EQ(RaumDateiErsatzPfad(dir / "home"), dir / "home/.kora/kora_offline.cfg");
}

TEST(RoomsFile, WritingKeepsOtherSectionsAndErasesSurplusRooms) {
    IniFile datei(
        "# Raeume\n[Programm]\nRaumanzahl=3\nEigen=1\n"
        "[Raum1]\nRaumname=Alt\nExtra=weg\nLehrerIP=*\n"
        "[Fremd]\nx=y\n"
        "[Raum2]\nRaumname=B\n[Raum3]\nRaumname=C\n");
    Raum r;
    r.name = "Neu";
    r.lehrerIP = "10.0.0.1";
    r.pcs = {{"10.0.0.2", "", ""}, {"10.0.0.3", "aa", "pc3"}};
    // One room is written over a file that listed three: Raumanzahl drops to 1 and the sections
    // Raum2 and Raum3 are removed, while the comment, the other Programm keys and the section
    // Fremd remain.
    RaeumeSchreiben(datei, {r}, 3);
    EXPECT_EQ(datei.Get("Programm", "Raumanzahl"), "1");
    EXPECT_EQ(datei.Get("Programm", "Eigen"), "1");
    EXPECT_EQ(datei.Get("Fremd", "x"), "y");
    EXPECT_EQ(datei.Get("Raum1", "Raumname"), "Neu");
    EXPECT_FALSE(datei.Get("Raum1", "Extra"));  // a room section is written anew
    EXPECT_EQ(datei.Get("Raum1", "PC-Anzahl"), "2");
    EXPECT_EQ(datei.Get("Raum1", "SchuelerIP1"), "10.0.0.2,,");
    EXPECT_EQ(datei.Get("Raum1", "SchuelerIP2"), "10.0.0.3,aa,pc3");
    EXPECT_FALSE(datei.HasSection("Raum2"));
    EXPECT_FALSE(datei.HasSection("Raum3"));
    EXPECT_NE(datei.Text().find("# Raeume"), std::string::npos);

    // Reading the written text back gives the same PCs, empty MAC and name included.
    Raumtabelle wieder = RaeumeLesen(IniFile(datei.Text()), "");
    ASSERT_EQ(wieder.Anzahl(), 1);
    EXPECT_EQ(wieder.raeume[0].pcs, r.pcs);
}

}  // namespace
}  // namespace kora
