#pragma once
// Decoding a thumbnail from a pupil PC: the JPEG file is decoded straight
// to the size of the rectangle it is drawn into (BildRechteckFuer, computed
// from the picture's own size as the file declares it), never to its full
// size first. The file is outside input: only the JPEG decoder reads it,
// and a picture larger than kMaxBildSeite on a side or kMaxBildPixel in
// all is refused before anything is allocated for it.
#include "roomview/grid.h"

#include <cstdint>
#include <memory>
#include <string>

typedef struct _GdkPixbuf GdkPixbuf;

namespace kora {

// An 8K screen (7680 x 4320) or three 4K screens side by side fit.
inline constexpr int kMaxBildSeite = 16384;
inline constexpr std::int64_t kMaxBildPixel = 40000000;

struct Vorschaubild {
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
};

// Decodes the JPEG file for an image control of kachelBreite x kachelHoehe.
Vorschaubild VorschaubildLaden(const std::string& datei, int kachelBreite, int kachelHoehe);

}  // namespace kora
