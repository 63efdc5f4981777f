// SPDX-License-Identifier: GPL-3.0-or-later
// The tool bar with and without its pictures: without them every button
// names its function in text, and the start-up notes say where the
// pictures were looked for.
#include <gtest/gtest.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <cstdlib>

#include "app/glyphs.h"
#include "app/gtk/glyph_store.h"
#include "app/gtk/main_window.h"
#include "tests/gtk/console_rig.h"
#include "tests/gtk/gtk_test_support.h"
#include "tests/support/event_loop.h"

namespace kora {
namespace {

using test::ConsoleRig;
using test::EnsureGtk;
using test::RigOptions;
using test::TempDir;

// KORA_GLYPH_DIR for the time of one test.
class GlyphDirVariable {
public:
    explicit GlyphDirVariable(const std::string& dir) { ::setenv("KORA_GLYPH_DIR", dir.c_str(), 1); }
    ~GlyphDirVariable() { ::unsetenv("KORA_GLYPH_DIR"); }
};

TEST(MainWindowGlyphs, WithoutPicturesTheButtonsShowTheirCaptions) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    TempDir empty;
    GlyphDirVariable var(empty.Path());
    for (const char* scaling : {"Skalierung=100", "Skalierung=50"}) {
        SCOPED_TRACE(scaling);
        RigOptions o;
        o.programm = {scaling};
        ConsoleRig rig(o);
        rig.Show();
        THauptfenster& w = rig.window();
        for (std::size_t k = 0; k < kAnzahlButtons; ++k) {
            const auto id = static_cast<ButtonId>(k);
            auto* label = dynamic_cast<Gtk::Label*>(w.Button(id).get_child());
            ASSERT_NE(label, nullptr) << ButtonName(id);
            EXPECT_EQ(label->get_text(), ButtonCaption(id));
        }
        // Tool-bar places do not move because of the text.
        const auto& g = w.Geometry();
        EXPECT_EQ(w.get_allocated_width(), g.FensterBreite);
        EXPECT_EQ(rig.console().StartLogText.find("FEHLER: Keine Symbolbilder gefunden, die Knöpfe zeigen Text. "
                                                  "Gesucht in: " + empty.Path() + "\n") != std::string::npos,
                  true)
            << rig.console().StartLogText;
    }
}

TEST(MainWindowGlyphs, TheNoteNamesTheFolderInUse) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    TempDir glyphs;
    for (std::size_t k = 0; k < kAnzahlButtons; ++k)
        glyphs.Write(std::string(GlyphName(static_cast<ButtonId>(k))) + ".svg",
                     "<svg xmlns='http://www.w3.org/2000/svg' width='72' height='72'>"
                     "<rect width='72' height='72' fill='#00ff00'/></svg>");
    GlyphDirVariable var(glyphs.Path());
    ConsoleRig rig(RigOptions{});
    rig.Show();
    EXPECT_NE(rig.console().StartLogText.find("Symbolbilder: " + glyphs.Path() + "\n"), std::string::npos);
    auto* image = dynamic_cast<Gtk::Image*>(rig.window().Button(ButtonId::BT_I_green).get_child());
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->get_pixbuf());
    // The picture from that folder: plain green.
    const guint8* px = image->get_pixbuf()->get_pixels();
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 255);
    EXPECT_EQ(px[2], 0);
}

}  // namespace
// The pictures are drawn ahead one per idle turn, not in the call, and
// kept: the window's buttons then get the kept picture, and a button
// scaled to another size gets its own.
TEST(MainWindowGlyphs, PicturesAreDrawnAheadInIdleTurnsAndKept) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    TempDir glyphs;
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='72' height='72'>"
                            "<rect width='72' height='72' fill='#0000ff'/></svg>";
    for (std::size_t k = 0; k < kAnzahlButtons; ++k)
        glyphs.Write(std::string(GlyphName(static_cast<ButtonId>(k))) + ".svg", svg);
    GlyphDirVariable var(glyphs.Path());
    const std::size_t before = GlyphBilderGehalten();
    GlyphenVorbereiten();
    EXPECT_EQ(GlyphBilderGehalten(), before) << "drawn in idle turns, not in the call";
    ASSERT_TRUE(test::RunUntil([&] { return GlyphBilderGehalten() == before + kAnzahlButtons; }, 5000));
    auto kept = GlyphBild(glyphs.Path(), GlyphName(ButtonId::BT_Power), 72);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->get_width(), 72);

    ConsoleRig rig(RigOptions{});
    auto* image = dynamic_cast<Gtk::Image*>(rig.window().Button(ButtonId::BT_Power).get_child());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->get_pixbuf(), kept) << "the window took the kept picture";
    EXPECT_EQ(GlyphBilderGehalten(), before + kAnzahlButtons);
    rig.window().Button(ButtonId::BT_Power).SetGlyphSize(36);
    EXPECT_EQ(image->get_pixbuf()->get_width(), 36);
    EXPECT_FALSE(GlyphBild(glyphs.Path(), "fehlt", 72));
}

}  // namespace kora
