// SPDX-License-Identifier: GPL-3.0-or-later
// Where "Hilfe" and F1 look for the teachers' guide, which file wins, and
// the message when it cannot be opened.
#include "app/guide.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace kora {
namespace {

using test::TempDir;

TEST(Guide, TheInstalledGuideComesBeforeTheSourceTree) {
    // <prefix>/lib/korask/korask and <prefix>/share/doc/korask/lehrer.md,
    // the prefix anywhere: the guide is found relative to the program.
    TempDir prefix;
    TempDir source;
    const std::string quelle = source.Write("docs/lehrer.md", "# Anleitung\n");
    prefix.Write("lib/korask/korask", "");
    const GuideSearch s{prefix / "lib/korask/", "../../share/doc/korask/lehrer.md", quelle};
    const auto kandidaten = GuideCandidates(s);
    ASSERT_EQ(kandidaten.size(), 2u);
    EXPECT_EQ(kandidaten[0], prefix / "share/doc/korask/lehrer.md");
    EXPECT_EQ(kandidaten[1], quelle);
    // Not installed: the source tree's guide.
    EXPECT_EQ(FindGuide(kandidaten), quelle);
    // Installed: that one.
    prefix.Write("share/doc/korask/lehrer.md", "# Anleitung\n");
    EXPECT_EQ(FindGuide(kandidaten), prefix / "share/doc/korask/lehrer.md");
    // A folder of that name is no guide; nothing found is "".
    EXPECT_EQ(FindGuide({source / "docs"}), "");
    EXPECT_EQ(FindGuide({}), "");
}

TEST(Guide, ThisProgramLooksInItsInstalledPlaceAndFindsTheSourceTreesGuide) {
    // The test runs from the build folder: the compiled-in places are the
    // package's (relative to the program) and this source tree's guide.
    const auto kandidaten = GuideCandidates(GuideSearchOfThisProgram());
    ASSERT_EQ(kandidaten.size(), 2u);
    EXPECT_NE(kandidaten[0].find("share/doc/korask/lehrer.md"), std::string::npos) << kandidaten[0];
    EXPECT_EQ(FindGuide(kandidaten),
              std::filesystem::path(KORA_SOURCE_DIR "/docs/lehrer.md").lexically_normal().string());
}

TEST(Guide, TheFailureNamesTheReasonAndEveryPlaceLooked) {
    const std::string text = GuideFailureText({"/usr/share/doc/korask/lehrer.md", "/src/docs/lehrer.md"},
                                              "Kein Programm zum Anzeigen gefunden.");
    EXPECT_EQ(text,
              "Die Anleitung für Lehrkräfte konnte nicht geöffnet werden.\r\r"
              "Kein Programm zum Anzeigen gefunden.\r\r"
              "Gesucht in:\r/usr/share/doc/korask/lehrer.md\r/src/docs/lehrer.md");
}

}  // namespace
}  // namespace kora
