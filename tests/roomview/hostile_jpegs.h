// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// JPEG files made with libjpeg for the decoder's tests: pictures of any
// coding (progressive, arithmetic, grey), and the hostile files a pupil PC
// could send.
#include <string>

namespace kora::test {

struct JpegArt {
    bool progressiv = false;
    bool arithmetisch = false;
    bool grau = false;
    bool jfif = true;
    int qualitaet = 75;
};

// A w x h picture with a colour gradient (its data is not trivial).
std::string JpegKodiert(int w, int h, const JpegArt& art = {});

// The JPEG with the picture size in its frame header replaced (any SOF).
std::string MitGroesse(std::string jpeg, int w, int h);

// A damaged arithmetic-coded grey JPEG of 95 bytes declaring 16384 x 2441
// pixels: its header and the first bytes of its scan, then the end.
std::string ArithmetischBeschaedigt();

// A progressive JPEG of about 1 KB declaring 16384 x 2441 pixels: decoded,
// its coefficients alone would take about 120 MB.
std::string ProgressivRiesig();

}  // namespace kora::test
