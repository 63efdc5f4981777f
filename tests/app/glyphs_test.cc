// SPDX-License-Identifier: GPL-3.0-or-later
// Where the tool-bar glyphs are looked for, which folder wins, what the
// start-up note says, and the captions shown without pictures.
#include "app/glyphs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/support/temp_dir.h"

namespace kora {
namespace {

using test::TempDir;

// Each case gives the four inputs in GlyphSuche order and the folders expected in order. A
// non-empty first input is the only candidate. Otherwise the candidates are the second input plus
// "glyphs", then the third resolved against the second, then the fourth. Trailing slashes are
// dropped, empty inputs add nothing and a repeat is left out, so "/src/app/gtk/" with
// "/src/app/gtk/glyphs/" yields one folder.
TEST(GlyphOrdner, CandidatesInTheirOrder) {
    struct Case {
        const char* name;
        GlyphSuche suche;
        std::vector<std::string> expected;
    };
    // "/usr/lib/korask/" with "../../share/korask/glyphs" normalizes to
    // "/usr/share/korask/glyphs", and "/usr/local/bin/" with "../share/korask/glyphs" gives
    // "/usr/local/share/korask/glyphs".
    const std::vector<Case> cases = {
        {"installed console", {"", "/usr/lib/korask/", "../../share/korask/glyphs", "/src/app/gtk/glyphs"},
         {"/usr/lib/korask/glyphs", "/usr/share/korask/glyphs", "/src/app/gtk/glyphs"}},
        {"moved prefix", {"", "/opt/schule/lib/korask", "../../share/korask/glyphs", ""},
         {"/opt/schule/lib/korask/glyphs", "/opt/schule/share/korask/glyphs"}},
        {"program in bin/", {"", "/usr/local/bin/", "../share/korask/glyphs", ""},
         {"/usr/local/bin/glyphs", "/usr/local/share/korask/glyphs"}},
        {"the variable names the only folder",
         {"/tmp/bilder/", "/usr/lib/korask/", "../../share/korask/glyphs", "/src/app/gtk/glyphs"},
         {"/tmp/bilder"}},
        {"source tree equal to the folder beside the program",
         {"", "/src/app/gtk/", "", "/src/app/gtk/glyphs/"},
         {"/src/app/gtk/glyphs"}},
        {"nothing known", {"", "", "", ""}, {}},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE adds the case name to every failure reported inside this iteration.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GlyphOrdnerKandidaten(c.suche), c.expected);
    }
}

TEST(GlyphOrdner, FirstFolderHoldingTheGlyphsWins) {
    TempDir dir;
    dir.Write("leer/andere.svg", "<svg/>");          // no internet picture: does not count
    dir.Write("installiert/internet_on.svg", "<svg/>");
    dir.Write("quellen/internet_on.svg", "<svg/>");
    // "fehlt" is never created, so a missing candidate is skipped just like "leer", which lacks
    // internet_on.svg.
    const std::string fehlt = dir / "fehlt";
    // "installiert" and "quellen" both qualify and the earlier one in the list is returned; an
    // empty string means no candidate qualified.
    EXPECT_EQ(FindeGlyphOrdner({fehlt, dir / "leer", dir / "installiert", dir / "quellen"}), dir / "installiert");
    EXPECT_EQ(FindeGlyphOrdner({fehlt, dir / "leer"}), "");
    EXPECT_EQ(FindeGlyphOrdner({}), "");
}

TEST(GlyphOrdner, ProgramInItsPrefixFindsTheInstalledFolder) {
    // <prefix>/lib/korask/korask and <prefix>/share/korask/glyphs, the prefix
    // anywhere: the folder is found relative to the program.
    TempDir prefix;
    prefix.Write("lib/korask/korask", "");
    prefix.Write("share/korask/glyphs/internet_on.svg", "<svg/>");
    GlyphSuche s{"", prefix / "lib/korask/", "../../share/korask/glyphs", ""};
    // With no glyphs beside the program, the first candidate holding internet_on.svg is the
    // relative path resolved against lib/korask/.
    EXPECT_EQ(FindeGlyphOrdner(GlyphOrdnerKandidaten(s)), prefix / "share/korask/glyphs");
    // Glyphs beside the program come first (a program folder on the server).
    prefix.Write("lib/korask/glyphs/internet_on.svg", "<svg/>");
    EXPECT_EQ(FindeGlyphOrdner(GlyphOrdnerKandidaten(s)), prefix / "lib/korask/glyphs");
}

TEST(GlyphOrdner, NoteNamesTheFolderOrEveryPlaceTried) {
    EXPECT_EQ(GlyphNotiz("/usr/share/korask/glyphs", {"/a", "/usr/share/korask/glyphs"}),
              "Symbolbilder: /usr/share/korask/glyphs\n");
    // Without a folder the note begins with FEHLER and lists each tried path separated by a blank,
    // or "(nirgends)" for an empty list.
    EXPECT_EQ(GlyphNotiz("", {"/a/glyphs", "/b/glyphs"}),
              "FEHLER: Keine Symbolbilder gefunden, die Knöpfe zeigen Text. Gesucht in: /a/glyphs /b/glyphs\n");
    EXPECT_EQ(GlyphNotiz("", {}),
              "FEHLER: Keine Symbolbilder gefunden, die Knöpfe zeigen Text. Gesucht in: (nirgends)\n");
}

TEST(GlyphOrdner, EveryButtonHasItsOwnCaption) {
    std::set<std::string> seen;
    // The cast visits each id value below kAnzahlButtons; ButtonName only labels a failure.
    for (std::size_t k = 0; k < kAnzahlButtons; ++k) {
        const std::string caption = ButtonCaption(static_cast<ButtonId>(k));
        EXPECT_FALSE(caption.empty()) << ButtonName(static_cast<ButtonId>(k));
        // insert reports false in second when the caption is already in the set, so two buttons
        // sharing a caption fail here.
        EXPECT_TRUE(seen.insert(caption).second) << "twice: " << caption;
    }
    // The two states of a function read differently, as their pictures do.
    EXPECT_EQ(std::string(ButtonCaption(ButtonId::BT_I_green)), "Internet\nfrei");
    EXPECT_EQ(std::string(ButtonCaption(ButtonId::BT_I_red)), "Internet\ngesperrt");
}

}  // namespace
}  // namespace kora
