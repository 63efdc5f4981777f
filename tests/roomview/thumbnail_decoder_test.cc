// SPDX-License-Identifier: GPL-3.0-or-later
// The thumbnail decoder off the main loop: results come back as events of
// the loop, one decode per tile, the newest waiting picture wins, dropped
// tiles get nothing, and a decode that never returns is given up without
// holding up the loop or the other tiles.
#include "roomview/thumbnail_decoder.h"

#include "tests/support/temp_dir.h"
#include "tests/roomview/hostile_jpegs.h"
#include "tests/roomview/jpeg_dateien.h"
#include "tests/support/event_loop.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace kora {
namespace {

using test::Jpeg;
using test::RunUntil;

// The colour in the middle of a result, as 0xRRGGBB (0 when no picture).
uint32_t Mitte(const DecodedThumbnail& v) {
    if (!v.bild) return 0;
    const guchar* p = gdk_pixbuf_get_pixels(v.bild.get()) +
                      (v.rechteck.height / 2) * gdk_pixbuf_get_rowstride(v.bild.get()) +
                      (v.rechteck.width / 2) * gdk_pixbuf_get_n_channels(v.bild.get());
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

bool Rot(uint32_t c) { return (c >> 16) > 0xE0 && ((c >> 8) & 0xFF) < 0x30 && (c & 0xFF) < 0x30; }
bool Gruen(uint32_t c) { return (c >> 16) < 0x30 && ((c >> 8) & 0xFF) > 0xE0 && (c & 0xFF) < 0x30; }
bool Blau(uint32_t c) { return (c >> 16) < 0x30 && ((c >> 8) & 0xFF) < 0x30 && (c & 0xFF) > 0xE0; }

struct Ergebnis {
    int kachel;
    bool ok;
    uint32_t mitte;
    bool melden;
    bool budget;
};

class ThumbnailDecoderTest : public ::testing::Test {
protected:
    ThumbnailDecoder::Fertig Merken(int kachel) {
        return [this, kachel](const DecodedThumbnail& v) {
            ergebnisse.push_back({kachel, v.ok, Mitte(v), v.melden, v.budgetUeberschritten});
        };
    }
    test::TempDir dir;
    std::vector<Ergebnis> ergebnisse;
};

TEST_F(ThumbnailDecoderTest, TheResultArrivesFromTheLoopAndTheFileMayGoAtOnce) {
    ThumbnailDecoder d;
    const std::string datei = dir.Write("rot.jpg", Jpeg(640, 480, 0xff0000ff));
    d.Anfordern(3, datei, 200, 130, Merken(3));
    ::unlink(datei.c_str());  // the channel removes the file right after handing it over
    EXPECT_TRUE(ergebnisse.empty()) << "never decoded inside the call";
    EXPECT_FALSE(d.Leerlauf());
    ASSERT_TRUE(RunUntil([&] { return !ergebnisse.empty(); }));
    ASSERT_EQ(ergebnisse.size(), 1u);
    EXPECT_EQ(ergebnisse[0].kachel, 3);
    EXPECT_TRUE(ergebnisse[0].ok);
    EXPECT_TRUE(Rot(ergebnisse[0].mitte));
    EXPECT_TRUE(d.Leerlauf());
}

// Bytes in memory (a thumbnail as the PC sent it) decode like a file;
// none are reported at once, without a decode.
TEST_F(ThumbnailDecoderTest, BytesInMemoryDecodeLikeAFile) {
    ThumbnailDecoder d;
    d.Anfordern(2, std::make_shared<const std::string>(Jpeg(640, 480, 0x00ff00ff)), 200, 130, Merken(2));
    EXPECT_TRUE(ergebnisse.empty()) << "never decoded inside the call";
    ASSERT_TRUE(RunUntil([&] { return !ergebnisse.empty(); }));
    ASSERT_EQ(ergebnisse.size(), 1u);
    EXPECT_TRUE(ergebnisse[0].ok);
    EXPECT_TRUE(Gruen(ergebnisse[0].mitte));
    for (auto leer : {std::shared_ptr<const std::string>(), std::make_shared<const std::string>()}) {
        ergebnisse.clear();
        d.Anfordern(4, leer, 200, 130, Merken(4));
        ASSERT_EQ(ergebnisse.size(), 1u);
        EXPECT_FALSE(ergebnisse[0].ok);
    }
    EXPECT_TRUE(d.Leerlauf());
}

TEST_F(ThumbnailDecoderTest, ANewerPictureReplacesTheWaitingOne) {
    ThumbnailDecoder d(DecodeBudget{}, 1);
    d.Anfordern(0, dir.Write("a.jpg", Jpeg(640, 480, 0xff0000ff)), 200, 130, Merken(0));
    d.Anfordern(0, dir.Write("b.jpg", Jpeg(640, 480, 0x00ff00ff)), 200, 130, Merken(0));
    d.Anfordern(0, dir.Write("c.jpg", Jpeg(640, 480, 0x0000ffff)), 200, 130, Merken(0));
    ASSERT_TRUE(RunUntil([&] { return d.Leerlauf(); }));
    // The first was running; the second waited and was replaced by the third.
    ASSERT_EQ(ergebnisse.size(), 2u);
    EXPECT_TRUE(Rot(ergebnisse[0].mitte));
    EXPECT_TRUE(Blau(ergebnisse[1].mitte));
}

TEST_F(ThumbnailDecoderTest, DroppedTilesGetNothing) {
    ThumbnailDecoder d(DecodeBudget{}, 1);
    d.Anfordern(0, dir.Write("a.jpg", Jpeg(640, 480, 0xff0000ff)), 200, 130, Merken(0));
    d.Anfordern(1, dir.Write("b.jpg", Jpeg(640, 480, 0x00ff00ff)), 200, 130, Merken(1));
    d.Anfordern(2, dir.Write("c.jpg", Jpeg(640, 480, 0x0000ffff)), 200, 130, Merken(2));
    d.Verwerfen(0);  // running
    d.Verwerfen(1);  // waiting
    ASSERT_TRUE(RunUntil([&] { return d.Leerlauf(); }));
    ASSERT_EQ(ergebnisse.size(), 1u);
    EXPECT_EQ(ergebnisse[0].kachel, 2);
    // A request after the drop is delivered again.
    d.Anfordern(0, dir / "a.jpg", 200, 130, Merken(0));
    d.AllesVerwerfen();
    d.Anfordern(1, dir / "b.jpg", 200, 130, Merken(1));
    ASSERT_TRUE(RunUntil([&] { return d.Leerlauf(); }));
    ASSERT_EQ(ergebnisse.size(), 2u);
    EXPECT_EQ(ergebnisse[1].kachel, 1);
    EXPECT_TRUE(Gruen(ergebnisse[1].mitte));
}

// Failures are reported to the tile each time, but marked for the log only
// the first time since the tile's last picture.
TEST_F(ThumbnailDecoderTest, OnlyTheFirstFailureSinceAPictureIsMarkedForTheLog) {
    ThumbnailDecoder d;
    const std::string gut = dir.Write("gut.jpg", Jpeg(320, 240));
    const std::string arith = dir.Write("arith.jpg", test::ArithmetischBeschaedigt());
    const std::string riesig = dir.Write("riesig.jpg", test::ProgressivRiesig());
    for (const std::string& datei : {arith, riesig, arith, gut, riesig, dir / "fehlt.jpg"}) {
        d.Anfordern(5, datei, 200, 130, Merken(5));
        ASSERT_TRUE(RunUntil([&] { return d.Leerlauf(); }));
    }
    ASSERT_EQ(ergebnisse.size(), 6u);
    const bool ok[] = {false, false, false, true, false, false};
    const bool melden[] = {true, false, false, false, true, false};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(ergebnisse[i].ok, ok[i]) << i;
        EXPECT_EQ(ergebnisse[i].melden, melden[i]) << i;
    }
}

// A decode that does not return (here: its file is a FIFO no one writes
// to, so the worker waits in read) is given up by the watchdog: its tile
// hears of it once, other tiles go on, its next picture waits until the
// thread has returned, and that thread's own result is dropped.
TEST_F(ThumbnailDecoderTest, ADecodeThatNeverReturnsIsGivenUp) {
    DecodeBudget budget;
    budget.zeitMs = 50;
    ThumbnailDecoder d(budget, 1);
    const std::string fifo = dir / "fifo.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A writer that writes nothing yet: the worker's read waits.
    const int w = ::open(fifo.c_str(), O_RDWR);
    ASSERT_GE(w, 0);
    d.Anfordern(0, fifo, 200, 130, Merken(0));
    ASSERT_TRUE(RunUntil([&] { return !ergebnisse.empty(); }));
    ASSERT_EQ(ergebnisse.size(), 1u);
    EXPECT_FALSE(ergebnisse[0].ok);
    EXPECT_TRUE(ergebnisse[0].budget);
    EXPECT_TRUE(ergebnisse[0].melden);
    EXPECT_EQ(d.Aufgegeben(), 1);

    // The one worker slot is free again for the other tiles.
    d.Anfordern(1, dir.Write("gruen.jpg", Jpeg(320, 240, 0x00ff00ff)), 200, 130, Merken(1));
    d.Anfordern(0, dir.Write("blau.jpg", Jpeg(320, 240, 0x0000ffff)), 200, 130, Merken(0));
    ASSERT_TRUE(RunUntil([&] { return ergebnisse.size() == 2; }));
    EXPECT_EQ(ergebnisse[1].kachel, 1);
    EXPECT_TRUE(Gruen(ergebnisse[1].mitte));
    test::RunFor(100);
    EXPECT_EQ(ergebnisse.size(), 2u) << "tile 0 waits for its thread";
    EXPECT_FALSE(d.Leerlauf());

    // The thread returns once the writer writes and goes; then tile 0's
    // waiting picture is decoded.
    const std::string rot = Jpeg(320, 240, 0xff0000ff);
    ASSERT_EQ(::write(w, rot.data(), rot.size()), static_cast<ssize_t>(rot.size()));
    ::close(w);
    ASSERT_TRUE(RunUntil([&] { return d.Leerlauf(); }));
    ASSERT_EQ(ergebnisse.size(), 3u);
    EXPECT_EQ(ergebnisse[2].kachel, 0);
    EXPECT_TRUE(Blau(ergebnisse[2].mitte));
    EXPECT_EQ(d.Aufgegeben(), 0);
}

}  // namespace
}  // namespace kora
