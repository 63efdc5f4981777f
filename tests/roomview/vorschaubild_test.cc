// Thumbnails from the pupil PCs' JPEG files: decoded at the drawn
// rectangle's size, and files that are broken or declare huge pictures
// give no picture without taking memory for one.
#include "roomview/vorschaubild.h"

#include "tests/app/temp_dir.h"
#include "tests/roomview/jpeg_dateien.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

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

TEST(Vorschaubild, DecodesToTheDrawnRectangleOrRefuses) {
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
        const Vorschaubild v = VorschaubildLaden(datei, 200, 130);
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
    EXPECT_FALSE(VorschaubildLaden(dir / "missing.jpg", 200, 130).ok);
}

TEST(Vorschaubild, HugeDeclaredPicturesTakeNoMemory) {
    test::TempDir dir;
    const std::string datei = dir.Write("gross.jpg", Deklariert(Jpeg(320, 240), 60000, 60000));
    const long vorher = PeakRssKiB();
    for (int i = 0; i < 3; ++i) {
        const Vorschaubild v = VorschaubildLaden(datei, 200, 130);
        EXPECT_FALSE(v.ok);
        EXPECT_EQ(v.bildBreite, 60000);
        EXPECT_EQ(v.bildHoehe, 60000);
    }
    // Decoded even at an eighth of its size, the picture would take 160 MiB.
    EXPECT_LT(PeakRssKiB() - vorher, 32 * 1024);
}

TEST(Vorschaubild, ThePictureIsTheFilesPicture) {
    test::TempDir dir;
    const std::string datei = dir.Write("rot.jpg", Jpeg(640, 480, 0xff0000ff));
    const Vorschaubild v = VorschaubildLaden(datei, 200, 130);
    ASSERT_TRUE(v.ok) << v.fehler;
    ASSERT_TRUE(v.bild);
    const guchar* mitte = gdk_pixbuf_get_pixels(v.bild.get()) + (v.rechteck.height / 2) * gdk_pixbuf_get_rowstride(v.bild.get()) +
                          (v.rechteck.width / 2) * gdk_pixbuf_get_n_channels(v.bild.get());
    EXPECT_GT(mitte[0], 0xE0);
    EXPECT_LT(mitte[1], 0x30);
    EXPECT_LT(mitte[2], 0x30);
}

}  // namespace
}  // namespace kora
