// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: the thumbnail decoder on arbitrary bytes, as a pupil PC
// could send them. Every input must end within the decoder's time budget
// (CPU time of the decoding thread, as the budget counts it, with a margin
// for the sanitizers), allocate within its memory budget
// (run with -malloc_limit_mb=96 -rss_limit_mb=1024 to have libFuzzer
// check the latter), and a picture, when there is one, has exactly the
// drawn rectangle's size.
#include "roomview/thumbnail.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

gint64 ThreadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<gint64>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

[[noreturn]] void Fehler(const char* text) {
    std::fprintf(stderr, "thumbnail_fuzz: %s\n", text);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const kora::DecodeBudget budget{};
    // Two tile sizes: the default thumbnail and a large layout tile.
    static const int kacheln[][2] = {{200, 130}, {640, 480}};
    for (const auto& k : kacheln) {
        const gint64 start = ThreadCpuUs();
        const kora::DecodedThumbnail v = kora::LoadThumbnailFromMemory(data, size, k[0], k[1], budget);
        const gint64 ms = (ThreadCpuUs() - start) / 1000;
        if (ms > static_cast<gint64>(budget.zeitMs) * 5 + 500) Fehler("decode beyond its time budget");
        if (v.ok && v.bild) {
            if (gdk_pixbuf_get_width(v.bild.get()) != v.rechteck.width ||
                gdk_pixbuf_get_height(v.bild.get()) != v.rechteck.height)
                Fehler("picture not of the rectangle's size");
        }
        if (!v.ok && v.bild) Fehler("picture despite failure");
        if (v.bildBreite > kora::kMaxBildSeite && v.ok) Fehler("oversized picture decoded");
    }
    return 0;
}
