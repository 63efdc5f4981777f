// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ini_file.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

using kora::IniFile;

// Section and key names match in any case, and a line starting with ";" is no entry. The value is
// everything after the first "=", blanks kept, and of two equal keys the first counts. A missing
// key gives an empty optional.
TEST(IniFile, ReadsValuesAsWrittenWithNamesInAnyCase) {
    IniFile ini(
        "; comment=1\n"
        "[Programm]\n"
        "DebugLogWindowsPfad=H:\\.kora\\kora_sk.log\n"
        "  Name = Raum 101 \n"
        "Liste=a=b\n"
        "Port=1\n"
        "Port=2\n"
        "[KoraDienst]\n"
        "Port=7\n");
    EXPECT_EQ(ini.Get("Programm", "DebugLogWindowsPfad"), "H:\\.kora\\kora_sk.log");
    EXPECT_EQ(ini.Get("programm", "NAME"), " Raum 101 ");
    EXPECT_EQ(ini.Get("Programm", "Liste"), "a=b");
    EXPECT_EQ(ini.Get("Programm", "Port"), "1");  // the first of two counts
    EXPECT_EQ(ini.Get("KoraDienst", "Port"), "7");
    EXPECT_FALSE(ini.Get("Programm", "comment"));
    EXPECT_FALSE(ini.Get("Programm", "fehlt"));
}

TEST(IniFile, SetAndRemoveKeepEverythingElse) {
    const std::string text =
        "# Kopf\n"
        "[Programm]\n"
        "xpos=1\n"
        "Eigener=Wert\n"
        "\n"
        "[Fremd]\n"
        "a=b\n";
    IniFile ini(text);
    // Set keeps the existing key's spelling and line. A new key goes after the section's last
    // entry, before its blank line, and a missing section is added at the end after a blank line.
    ini.Set("Programm", "XPOS", "5");       // replaces in place
    ini.Set("Programm", "Spalten", "3");    // after the section's last key
    ini.Set("KoraDienst", "mitUhr", "0");   // a new section at the end
    ini.Remove("Fremd", "a");
    ini.Set("Fremd", "c", "d");
    EXPECT_EQ(ini.Text(),
              "# Kopf\n"
              "[Programm]\n"
              "xpos=5\n"
              "Eigener=Wert\n"
              "Spalten=3\n"
              "\n"
              "[Fremd]\n"
              "c=d\n"
              "\n"
              "[KoraDienst]\n"
              "mitUhr=0\n");
}

TEST(IniFile, KeepsLineEndsAndByteOrderMarkAndDropsLineBreaksInValues) {
    // The byte order mark and the \r\n line ends are kept, and line breaks inside a value are
    // dropped rather than split into lines.
    IniFile ini("\xEF\xBB\xBF[Programm]\r\nName=A\r\n");
    ini.Set("Programm", "Name", "B\r\nC");
    EXPECT_EQ(ini.Text(), "\xEF\xBB\xBF[Programm]\r\nName=BC\r\n");
    EXPECT_EQ(ini.Get("Programm", "Name"), "BC");
}

TEST(IniFile, SaveAndLoadRoundTripAndMissingFile) {
    kora::test::TempDir dir;
    IniFile ini("[Programm]\nWOLPfad=C:\\wol\\wol.exe\n");
    std::string error;
    ASSERT_TRUE(ini.Save(dir / "a.cfg", &error)) << error;
    IniFile back;
    ASSERT_TRUE(back.Load(dir / "a.cfg"));
    EXPECT_EQ(back.Get("Programm", "WOLPfad"), "C:\\wol\\wol.exe");

    // A failed Load reports an error and leaves the text empty; Save does not create missing
    // folders.
    EXPECT_FALSE(back.Load(dir / "fehlt.cfg", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(back.Text(), "");
    EXPECT_FALSE(ini.Save(dir / "fehlt/x/a.cfg", &error));
}

TEST(IniFile, RemoveSectionTakesItsLinesAndLeavesTheOthers) {
    IniFile ini(
        "top=1\n"
        "[Raum1]\n"
        "Raumname=A\n"
        "; Notiz\n"
        "\n"
        "[Fremd]\n"
        "x=y\n"
        "[raum1]\n"
        "Alt=z\n");
    // Every section whose heading matches in any case is removed with its comments and blank
    // lines, up to the next heading. Passing "" leaves the lines before the first heading alone.
    ini.RemoveSection("RAUM1");
    ini.RemoveSection("");  // the lines before the first heading stay
    EXPECT_EQ(ini.Text(), "top=1\n[Fremd]\nx=y\n");
    EXPECT_FALSE(ini.HasSection("Raum1"));
    // A section made again by Set starts empty, so the old Alt key does not return.
    ini.Set("Raum1", "Raumname", "B");
    EXPECT_EQ(ini.Get("Raum1", "Raumname"), "B");
    EXPECT_FALSE(ini.Get("Raum1", "Alt"));
}
