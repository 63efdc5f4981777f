// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Decoding a thumbnail from a pupil PC: the JPEG file is decoded straight
// to the size of the rectangle it is drawn into (BildRechteckFuer, computed
// from the picture's own size as the file declares it), never to its full
// size first. The file is outside input: only the JPEG decoder
// (libjpeg-turbo) reads it, and every decode keeps to a budget:
//   - a picture larger than kMaxBildSeite on a side or kMaxBildPixel in
//     all, an arithmetic-coded one, and one whose declared size would need
//     more memory than the budget allows (a progressive picture keeps all
//     its coefficients) are refused before anything is allocated for them;
//   - the IDCT scales by n/8 to the smallest size that still covers the
//     rectangle, so a large picture is never decoded at full size;
//   - a progress monitor ends the decode when it works longer than the
//     time budget (CPU time of the decoding thread), reads more scans than
//     allowed, or is called off.
// These functions do not touch the main loop; ThumbnailDecoder
// (roomview/thumbnail_decoder.h) runs them on worker threads.
#include "roomview/grid.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

typedef struct _GdkPixbuf GdkPixbuf;

namespace kora {

// An 8K screen (7680 x 4320) or three 4K screens side by side fit.
inline constexpr int kMaxBildSeite = 16384;
inline constexpr std::int64_t kMaxBildPixel = 40000000;

struct DecodeBudget {
    // CPU time of one decode (of the decoding thread).
    int zeitMs = 200;
    // What the decoder may allocate: coefficient buffers, rows, the picture.
    std::size_t speicherBytes = std::size_t{64} << 20;
    // Scans of a progressive picture (a usual one has about ten).
    int maxScans = 64;
};

struct DecodedThumbnail {
    bool ok = false;
    // Where the picture goes in the image control.
    Rechteck rechteck;
    // The picture at the rectangle's size; null when the rectangle has no
    // area (a picture far wider than high, for example).
    std::shared_ptr<GdkPixbuf> bild;
    // The picture's size as its file declares it (0 when not read).
    int bildBreite = 0;
    int bildHoehe = 0;
    // Why the file gave no picture (when not ok).
    std::string fehler;
    // The decode broke a budget (time, memory, scans) or was called off.
    bool budgetUeberschritten = false;
    // Set by ThumbnailDecoder: the first failure of this tile since its last
    // picture (the one worth a log line).
    bool melden = false;
};

// Decodes the JPEG file for an image control of kachelBreite x kachelHoehe.
DecodedThumbnail LoadThumbnail(const std::string& datei, int kachelBreite, int kachelHoehe);
DecodedThumbnail LoadThumbnail(const std::string& datei, int kachelBreite, int kachelHoehe,
                               const DecodeBudget& budget, const std::atomic<bool>* abbruch = nullptr);
// The same from an open file (read from its current position; not closed).
DecodedThumbnail LoadThumbnailFromFd(int fd, int kachelBreite, int kachelHoehe, const DecodeBudget& budget,
                                 const std::atomic<bool>* abbruch = nullptr);
// The same from bytes in memory.
DecodedThumbnail LoadThumbnailFromMemory(const unsigned char* daten, std::size_t laenge, int kachelBreite,
                                       int kachelHoehe, const DecodeBudget& budget,
                                       const std::atomic<bool>* abbruch = nullptr);

}  // namespace kora
