// SPDX-License-Identifier: GPL-3.0-or-later
// Thumbnails from the pupil PCs' JPEG files: decoded at the drawn
// rectangle's size, and files that are broken or declare huge pictures
// give no picture without taking memory for one.
#include "roomview/thumbnail.h"

#include "tests/support/temp_dir.h"
#include "tests/roomview/hostile_jpegs.h"
#include "tests/roomview/jpeg_dateien.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>

namespace kora {
namespace {

using test::Deklariert;
using test::Jpeg;

long PeakRssKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

struct Fall {
    const char* name;
    std::string inhalt;
    bool ok;
    std::optional<Rechteck> rechteck;  // expected when ok
    bool mitBild = true;               // a picture (else only the cleared tile)
};

TEST(DecodedThumbnail, DecodesToTheDrawnRectangleOrRefuses) {
    const std::string klein = Jpeg(320, 240);
    const Fall faelle[] = {
        // 198/1024 > 128/768: the height limits, 170 x 128 at left 14.
        {"1024x768", Jpeg(1024, 768), true, Rechteck{14, 1, 170, 128}},
        {"320x240", klein, true, Rechteck{14, 1, 170, 128}},
        {"1920x1080", Jpeg(1920, 1080), true, Rechteck{1, 1, 198, 111}},
        // Declared sizes up to the bounds are decoded (the missing data
        // comes out grey); beyond them nothing is decoded.
        {"8K declared", Deklariert(klein, 7680, 4320), true, Rechteck{1, 1, 198, 111}},
        {"40 MP declared", Deklariert(klein, 8000, 5000), true, Rechteck{1, 1, 198, 123}},
        {"40 MP + 1 row", Deklariert(klein, 8000, 5001), false, std::nullopt},
        {"side above 16384", Deklariert(klein, 16385, 100), false, std::nullopt},
        {"60000x60000", Deklariert(klein, 60000, 60000), false, std::nullopt},
        {"width 0", Deklariert(klein, 0, 240), false, std::nullopt},
        // Far wider than high: the rectangle has no height, the tile is
        // only cleared.
        {"16000x10", Deklariert(klein, 16000, 10), true, Rechteck{1, 1, 198, 0}, false},
        // Cut in the data: decoded as far as it goes.
        {"cut in the data", klein.substr(0, klein.size() * 2 / 3), true, Rechteck{14, 1, 170, 128}},
        {"cut in the header", klein.substr(0, 100), false, std::nullopt},
        {"empty", "", false, std::nullopt},
        {"text", "no picture at all", false, std::nullopt},
        {"PNG", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200, '\0'), false, std::nullopt},
    };
    test::TempDir dir;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const std::string datei = dir.Write("bild.jpg", f.inhalt);
        const DecodedThumbnail v = LoadThumbnail(datei, 200, 130);
        ASSERT_EQ(v.ok, f.ok) << v.fehler;
        if (!f.ok) {
            EXPECT_FALSE(v.fehler.empty());
            EXPECT_FALSE(v.bild);
            continue;
        }
        EXPECT_EQ(v.rechteck.left, f.rechteck->left);
        EXPECT_EQ(v.rechteck.top, f.rechteck->top);
        EXPECT_EQ(v.rechteck.width, f.rechteck->width);
        EXPECT_EQ(v.rechteck.height, f.rechteck->height);
        ASSERT_EQ(static_cast<bool>(v.bild), f.mitBild);
        if (f.mitBild) {
            EXPECT_EQ(gdk_pixbuf_get_width(v.bild.get()), f.rechteck->width);
            EXPECT_EQ(gdk_pixbuf_get_height(v.bild.get()), f.rechteck->height);
        }
    }
    EXPECT_FALSE(LoadThumbnail(dir / "missing.jpg", 200, 130).ok);
}

TEST(DecodedThumbnail, HugeDeclaredPicturesTakeNoMemory) {
    test::TempDir dir;
    const std::string datei = dir.Write("gross.jpg", Deklariert(Jpeg(320, 240), 60000, 60000));
    const long vorher = PeakRssKiB();
    for (int i = 0; i < 3; ++i) {
        const DecodedThumbnail v = LoadThumbnail(datei, 200, 130);
        EXPECT_FALSE(v.ok);
        EXPECT_EQ(v.bildBreite, 60000);
        EXPECT_EQ(v.bildHoehe, 60000);
    }
    // Decoded even at an eighth of its size, the picture would take 160 MiB.
    EXPECT_LT(PeakRssKiB() - vorher, 32 * 1024);
}

TEST(DecodedThumbnail, ThePictureIsTheFilesPicture) {
    test::TempDir dir;
    const std::string datei = dir.Write("rot.jpg", Jpeg(640, 480, 0xff0000ff));
    const DecodedThumbnail v = LoadThumbnail(datei, 200, 130);
    ASSERT_TRUE(v.ok) << v.fehler;
    ASSERT_TRUE(v.bild);
    const guchar* mitte = gdk_pixbuf_get_pixels(v.bild.get()) + (v.rechteck.height / 2) * gdk_pixbuf_get_rowstride(v.bild.get()) +
                          (v.rechteck.width / 2) * gdk_pixbuf_get_n_channels(v.bild.get());
    EXPECT_GT(mitte[0], 0xE0);
    EXPECT_LT(mitte[1], 0x30);
    EXPECT_LT(mitte[2], 0x30);
}

// The hostile files found by fuzzing: a damaged arithmetic-coded file
// (it kept the decoder of the previous version busy for over a minute) and
// a small progressive file that declares 16384 x 2441 pixels (123 MB
// before). Both are refused from their header, taking no memory.
TEST(DecodedThumbnail, HostileFilesAreRefusedFromTheirHeader) {
    const std::string arith = test::ArithmetischBeschaedigt();
    const std::string riesig = test::ProgressivRiesig();
    EXPECT_EQ(arith.size(), 95u);
    EXPECT_LT(riesig.size(), 1500u);
    test::TempDir dir;
    const long vorher = PeakRssKiB();
    {
        const DecodedThumbnail v = LoadThumbnail(dir.Write("arith.jpg", arith), 200, 130);
        EXPECT_FALSE(v.ok);
        EXPECT_FALSE(v.bild);
        EXPECT_NE(v.fehler.find("arithmetisch"), std::string::npos) << v.fehler;
    }
    {
        const DecodedThumbnail v = LoadThumbnail(dir.Write("riesig.jpg", riesig), 200, 130);
        EXPECT_FALSE(v.ok);
        EXPECT_FALSE(v.bild);
        EXPECT_TRUE(v.budgetUeberschritten);
        EXPECT_EQ(v.bildBreite, 16384);
        EXPECT_EQ(v.bildHoehe, 2441);
        EXPECT_NE(v.fehler.find("aufwendig"), std::string::npos) << v.fehler;
    }
    EXPECT_LT(PeakRssKiB() - vorher, 16 * 1024);
    // The same progressive picture at its real size is decoded.
    test::JpegArt art;
    art.progressiv = true;
    const DecodedThumbnail klein = LoadThumbnail(dir.Write("p.jpg", test::JpegKodiert(400, 300, art)), 200, 130);
    EXPECT_TRUE(klein.ok) << klein.fehler;
}

TEST(DecodedThumbnail, CodingsOfRealPicturesAreDecoded) {
    struct Art {
        const char* name;
        test::JpegArt art;
    };
    test::JpegArt grau;
    grau.grau = true;
    test::JpegArt progressiv;
    progressiv.progressiv = true;
    test::JpegArt grauProgressiv = progressiv;
    grauProgressiv.grau = true;
    const Art arten[] = {{"baseline", {}}, {"grey", grau}, {"progressive", progressiv}, {"grey progressive", grauProgressiv}};
    for (const auto& a : arten) {
        SCOPED_TRACE(a.name);
        // Larger and smaller than the tile: scaled down by the IDCT, or up.
        for (auto [w, h] : {std::pair{1920, 1080}, std::pair{100, 60}}) {
            const std::string jpeg = test::JpegKodiert(w, h, a.art);
            const DecodedThumbnail v = LoadThumbnailFromMemory(reinterpret_cast<const unsigned char*>(jpeg.data()),
                                                             jpeg.size(), 200, 130, DecodeBudget{});
            ASSERT_TRUE(v.ok) << v.fehler;
            ASSERT_TRUE(v.bild);
            const auto r = BildRechteckFuer(200, 130, w, h);
            EXPECT_EQ(gdk_pixbuf_get_width(v.bild.get()), r->width);
            EXPECT_EQ(gdk_pixbuf_get_height(v.bild.get()), r->height);
        }
    }
}

// Each part of the budget ends a decode that goes beyond it.
TEST(DecodedThumbnail, TheBudgetEndsTheDecode) {
    test::JpegArt progressiv;
    progressiv.progressiv = true;
    const std::string jpeg = test::JpegKodiert(1024, 768, progressiv);
    auto laden = [&](const DecodeBudget& b, const std::atomic<bool>* abbruch) {
        return LoadThumbnailFromMemory(reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), 200, 130, b,
                                         abbruch);
    };
    struct Fall {
        const char* name;
        DecodeBudget budget;
        bool abbrechen;
        const char* grund;
    };
    DecodeBudget zeit;
    zeit.zeitMs = -1;  // already over when the decode starts
    DecodeBudget scans;
    scans.maxScans = 3;  // the file has ten
    DecodeBudget speicher;
    speicher.speicherBytes = 1 << 20;  // 1024 x 768 progressive needs about 2.4 MB
    const Fall faelle[] = {
        {"time", zeit, false, "Zeitbudget"},
        {"scans", scans, false, "Scans"},
        {"memory", speicher, false, "aufwendig"},
        {"called off", DecodeBudget{}, true, "abgebrochen"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        std::atomic<bool> abbruch{f.abbrechen};
        const DecodedThumbnail v = laden(f.budget, &abbruch);
        EXPECT_FALSE(v.ok);
        EXPECT_FALSE(v.bild);
        EXPECT_TRUE(v.budgetUeberschritten);
        EXPECT_NE(v.fehler.find(f.grund), std::string::npos) << v.fehler;
    }
    const DecodedThumbnail v = laden(DecodeBudget{}, nullptr);
    EXPECT_TRUE(v.ok) << v.fehler;
}

TEST(DecodedThumbnail, ReadsFromAnOpenDescriptorAfterTheNameIsGone) {
    test::TempDir dir;
    const std::string datei = dir.Write("rot.jpg", Jpeg(640, 480, 0xff0000ff));
    const int fd = ::open(datei.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ::unlink(datei.c_str());
    const DecodedThumbnail v = LoadThumbnailFromFd(fd, 200, 130, DecodeBudget{});
    ::close(fd);
    EXPECT_TRUE(v.ok) << v.fehler;
}

}  // namespace
}  // namespace kora
