// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/roomview/hostile_jpegs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace kora::test {

std::string JpegKodiert(int w, int h, const JpegArt& art) {
    // libjpeg's standard error manager; jpeg_mem_dest allocates the output buffer, which is copied
    // into the string and then freed with free after the compressor is destroyed.
    jpeg_compress_struct c{};
    jpeg_error_mgr fehler{};
    c.err = jpeg_std_error(&fehler);
    jpeg_create_compress(&c);
    unsigned char* puffer = nullptr;
    unsigned long laenge = 0;
    jpeg_mem_dest(&c, &puffer, &laenge);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = art.grau ? 1 : 3;
    c.in_color_space = art.grau ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    // TRUE forces baseline-compatible quantisation tables.
    jpeg_set_quality(&c, art.qualitaet, TRUE);
    // Without JFIF the file has no APP0 segment after SOI, which changes where the later markers
    // lie.
    c.write_JFIF_header = art.jfif ? TRUE : FALSE;
    if (art.arithmetisch) c.arith_code = TRUE;
    if (art.progressiv) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // One scanline of w samples per component, rewritten for each row before it is written.
    std::vector<unsigned char> zeile(static_cast<std::size_t>(w) * static_cast<std::size_t>(c.input_components));
    while (c.next_scanline < c.image_height) {
        const int y = static_cast<int>(c.next_scanline);
        for (int x = 0; x < w; ++x) {
            if (art.grau) {
                zeile[static_cast<std::size_t>(x)] = static_cast<unsigned char>((x * 7 + y * 3) & 0xFF);
            } else {
                unsigned char* p = &zeile[static_cast<std::size_t>(3 * x)];
                // Red runs across the width and green down the height; the divisor is kept at 1 or
                // more so a width or height of 1 does not divide by zero.
                p[0] = static_cast<unsigned char>(x * 255 / (w > 1 ? w - 1 : 1));
                p[1] = static_cast<unsigned char>(y * 255 / (h > 1 ? h - 1 : 1));
                p[2] = static_cast<unsigned char>((x ^ y) & 0xFF);
            }
        }
        JSAMPROW r = zeile.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::string out(reinterpret_cast<const char*>(puffer), laenge);
    jpeg_destroy_compress(&c);
    std::free(puffer);
    return out;
}

namespace {

// Offset of the first marker `m` (0xFF m) in the marker segments, or npos.
std::size_t Marker(const std::string& jpeg, bool (*passt)(unsigned char)) {
    // The walk starts after SOI and jumps from segment to segment by its big-endian length, which
    // counts its own two bytes; i + 3 < size keeps the length readable, and since scan data is not
    // a segment, only markers before the first SOS are reached.
    for (std::size_t i = 2; i + 3 < jpeg.size();) {
        const auto m = static_cast<unsigned char>(jpeg[i + 1]);
        if (passt(m)) return i;
        const std::size_t laenge =
            (static_cast<std::size_t>(static_cast<unsigned char>(jpeg[i + 2])) << 8) | static_cast<unsigned char>(jpeg[i + 3]);
        i += 2 + laenge;
    }
    return std::string::npos;
}

// SOF markers are 0xC0..0xCF without DHT (0xC4), the reserved JPG code (0xC8) and DAC (0xCC).
bool IstSof(unsigned char m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }
bool IstSos(unsigned char m) { return m == 0xDA; }
bool IstDac(unsigned char m) { return m == 0xCC; }

}  // namespace

std::string MitGroesse(std::string jpeg, int w, int h) {
    // The SOF segment holds length (2), precision (1), then height and width (2 each, big-endian),
    // hence offsets 5 to 8; without a frame header there is nothing to patch, so it throws.
    const std::size_t i = Marker(jpeg, IstSof);
    if (i == std::string::npos) throw std::runtime_error("no frame header");
    jpeg[i + 5] = static_cast<char>(h >> 8), jpeg[i + 6] = static_cast<char>(h & 0xFF);
    jpeg[i + 7] = static_cast<char>(w >> 8), jpeg[i + 8] = static_cast<char>(w & 0xFF);
    return jpeg;
}

std::string ArithmetischBeschaedigt() {
    JpegArt art;
    art.arithmetisch = true;
    art.grau = true;
    art.jfif = false;
    // A 64 x 64 grey picture, arithmetic-coded and without JFIF, that claims 16384 x 2441 pixels.
    std::string j = MitGroesse(JpegKodiert(64, 64, art), 16384, 2441);
    // Without its conditioning table (the defaults apply): 94 bytes of
    // header before the scan's data.
    const std::size_t dac = Marker(j, IstDac);
    // The DAC segment is cut out when present, so the decoder must fall back to default
    // conditioning.
    if (dac != std::string::npos)
        j.erase(dac, 2 + ((static_cast<std::size_t>(static_cast<unsigned char>(j[dac + 2])) << 8) |
                          static_cast<unsigned char>(j[dac + 3])));
    const std::size_t sos = Marker(j, IstSos);
    if (sos == std::string::npos) throw std::runtime_error("no scan");
    // The scan data starts after the SOS segment, at its marker offset plus 2 plus its length.
    const std::size_t daten = sos + 2 + ((static_cast<std::size_t>(static_cast<unsigned char>(j[sos + 2])) << 8) |
                                         static_cast<unsigned char>(j[sos + 3]));
    // The scan's first bytes, damaged, then nothing.
    std::string out = j.substr(0, std::max<std::size_t>(95, daten + 1));
    for (std::size_t k = daten; k < out.size(); ++k) out[k] = static_cast<char>(out[k] ^ 0x5A);
    return out;
}

std::string ProgressivRiesig() {
    JpegArt art;
    art.progressiv = true;
    art.qualitaet = 50;
    // A 40 x 40 progressive picture at quality 50 that claims 16384 x 2441 pixels; the file stays
    // small while the declared size is large.
    return MitGroesse(JpegKodiert(40, 40, art), 16384, 2441);
}

}  // namespace kora::test
