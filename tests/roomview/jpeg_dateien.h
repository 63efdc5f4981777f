// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// JPEG files for tests: a picture of one colour, and the same file with
// another picture size written into its frame header (a file that
// declares a size its data does not have).
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <string>

namespace kora::test {

// A JPEG of w x h in one colour.
inline std::string Jpeg(int w, int h, guint32 rgba = 0x2060a0ff) {
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
    gdk_pixbuf_fill(p, rgba);
    gchar* buffer = nullptr;
    gsize size = 0;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(p, &buffer, &size, "jpeg", nullptr, nullptr));
    std::string out(buffer, size);
    g_free(buffer);
    g_object_unref(p);
    return out;
}

// The JPEG with the picture size in its frame header replaced: the file
// declares w x h but carries the data of the small picture.
inline std::string Deklariert(std::string jpeg, int w, int h) {
    for (std::size_t i = 2; i + 9 < jpeg.size();) {
        const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
        const std::size_t laenge = (static_cast<unsigned char>(jpeg[i + 2]) << 8) | static_cast<unsigned char>(jpeg[i + 3]);
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            jpeg[i + 5] = static_cast<char>(h >> 8), jpeg[i + 6] = static_cast<char>(h & 0xFF);
            jpeg[i + 7] = static_cast<char>(w >> 8), jpeg[i + 8] = static_cast<char>(w & 0xFF);
            return jpeg;
        }
        i += 2 + laenge;
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

}  // namespace kora::test
