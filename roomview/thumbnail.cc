// SPDX-License-Identifier: GPL-3.0-or-later
#include "roomview/thumbnail.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <unistd.h>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

namespace kora {

namespace {

// More warnings than this (corrupt data, extraneous bytes) end the decode.
constexpr int kMaxWarnungen = 1000;
constexpr std::size_t kLesePuffer = 65536;

// libjpeg reports errors through error_exit, which must not return: it
// jumps back to the decode, which gives up. The budget checks end the same
// way.
struct Fehlerausgang {
    jpeg_error_mgr pub;
    std::jmp_buf sprung;
    char text[JMSG_LENGTH_MAX];
    bool budget;
    int warnungen;
};

[[noreturn]] void Abbrechen(j_common_ptr c, const char* grund, bool budget) {
    auto* f = reinterpret_cast<Fehlerausgang*>(c->err);
    std::snprintf(f->text, sizeof f->text, "%s", grund);
    f->budget = budget;
    std::longjmp(f->sprung, 1);
}

[[noreturn]] void JpegFehler(j_common_ptr c) {
    auto* f = reinterpret_cast<Fehlerausgang*>(c->err);
    char text[JMSG_LENGTH_MAX];
    (*c->err->format_message)(c, text);
    static constexpr char kVorsatz[] = "JPEG nicht lesbar: ";
    const std::size_t v = sizeof kVorsatz - 1;
    const std::size_t n = std::min(std::strlen(text), sizeof f->text - v - 1);
    std::memcpy(f->text, kVorsatz, v);
    std::memcpy(f->text + v, text, n);
    f->text[v + n] = '\0';
    f->budget = false;
    std::longjmp(f->sprung, 1);
}

void JpegMeldung(j_common_ptr c, int stufe) {
    if (stufe >= 0) return;  // trace messages
    auto* f = reinterpret_cast<Fehlerausgang*>(c->err);
    ++c->err->num_warnings;
    if (++f->warnungen > kMaxWarnungen) Abbrechen(c, "zu viele Fehler in den Bilddaten", true);
}

// The CPU time the calling thread has used. The budget counts the
// decoder's own work, so that a loaded machine (which may keep the thread
// waiting for a CPU) does not end good decodes; a decode that waits
// without working is the watchdog's (ThumbnailDecoder).
gint64 ThreadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<gint64>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// Called by libjpeg once per row of blocks and once per scan: the budget
// of time and scans, and the call-off from outside.
struct Fortschritt {
    jpeg_progress_mgr pub;
    gint64 frist;  // CPU time of the decoding thread, microseconds
    int maxScans;
    const std::atomic<bool>* abbruch;
};

void FortschrittPruefen(j_common_ptr c) {
    auto* p = reinterpret_cast<Fortschritt*>(c->progress);
    if (c->is_decompressor) {
        auto* d = reinterpret_cast<j_decompress_ptr>(c);
        if (d->input_scan_number > p->maxScans) Abbrechen(c, "zu viele Scans (progressives JPEG)", true);
    }
    if (ThreadCpuUs() > p->frist) Abbrechen(c, "Zeitbudget überschritten", true);
    if (p->abbruch && p->abbruch->load(std::memory_order_relaxed)) Abbrechen(c, "abgebrochen", true);
}

// A source that reads an open file descriptor.
struct FdQuelle {
    jpeg_source_mgr pub;
    int fd;
    JOCTET puffer[kLesePuffer];
};

void QuelleStart(j_decompress_ptr) {}
void QuelleEnde(j_decompress_ptr) {}

boolean QuelleFuellen(j_decompress_ptr d) {
    auto* q = reinterpret_cast<FdQuelle*>(d->src);
    ssize_t n;
    do {
        n = ::read(q->fd, q->puffer, sizeof q->puffer);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        // The end of the file: a fake end-of-image marker, as libjpeg's own
        // sources do; the decoder then fills what is missing.
        WARNMS(d, JWRN_JPEG_EOF);
        q->puffer[0] = 0xFF;
        q->puffer[1] = JPEG_EOI;
        n = 2;
    }
    q->pub.next_input_byte = q->puffer;
    q->pub.bytes_in_buffer = static_cast<std::size_t>(n);
    return TRUE;
}

void QuelleUeberspringen(j_decompress_ptr d, long anzahl) {
    if (anzahl <= 0) return;
    auto* q = reinterpret_cast<FdQuelle*>(d->src);
    while (anzahl > static_cast<long>(q->pub.bytes_in_buffer)) {
        anzahl -= static_cast<long>(q->pub.bytes_in_buffer);
        QuelleFuellen(d);
    }
    q->pub.next_input_byte += anzahl;
    q->pub.bytes_in_buffer -= static_cast<std::size_t>(anzahl);
}

// Everything a decode touches that must outlive a jump out of libjpeg.
struct Lauf {
    jpeg_decompress_struct cinfo;
    Fehlerausgang fehler;
    Fortschritt fortschritt;
    FdQuelle fdQuelle;
    bool erstellt = false;
    GdkPixbuf* voll = nullptr;     // the picture at the IDCT's scaled size
    unsigned char* zeile = nullptr;  // one CMYK row
};

// The smallest n/8 whose output still covers the rectangle (8/8 when the
// picture is smaller than the rectangle: it is then enlarged afterwards).
int Skalierung(int breite, int hoehe, const Rechteck& r) {
    for (int n = 1; n < 8; ++n) {
        const std::int64_t b = (static_cast<std::int64_t>(breite) * n + 7) / 8;
        const std::int64_t h = (static_cast<std::int64_t>(hoehe) * n + 7) / 8;
        if (b >= r.width && h >= r.height) return n;
    }
    return 8;
}

// What the decode will allocate, from the header alone: the picture at the
// scaled size and at the rectangle's, the row buffers, and for a picture of
// several scans (progressive) the coefficients of the whole picture.
std::size_t Kosten(j_decompress_ptr d, const Rechteck& r) {
    std::size_t k = static_cast<std::size_t>(d->output_width) * d->output_height * 3 +
                    static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height) * 3;
    const bool mehrereScans = jpeg_has_multiple_scans(d);
    for (int c = 0; c < d->num_components; ++c) {
        const jpeg_component_info& comp = d->comp_info[c];
        const std::size_t breite = comp.width_in_blocks + static_cast<std::size_t>(comp.h_samp_factor);
        const std::size_t hoehe = comp.height_in_blocks + static_cast<std::size_t>(comp.v_samp_factor);
        // Rows of samples for the IDCT output and the upsampling.
        k += breite * DCTSIZE * static_cast<std::size_t>(d->max_v_samp_factor) * DCTSIZE * 3;
        if (mehrereScans) k += breite * hoehe * DCTSIZE2 * sizeof(JCOEF);
    }
    return k;
}

// The decode proper. Only plain data lives in this frame: libjpeg may jump
// back to the setjmp at any point.
bool Dekodieren(Lauf& l, const std::function<void(Lauf&)>* quelle, int kachelBreite, int kachelHoehe,
                const DecodeBudget& budget, const std::atomic<bool>* abbruch, DecodedThumbnail& ergebnis) {
    l.cinfo.err = jpeg_std_error(&l.fehler.pub);
    l.fehler.pub.error_exit = JpegFehler;
    l.fehler.pub.emit_message = JpegMeldung;
    l.fehler.budget = false;
    l.fehler.warnungen = 0;
    l.fehler.text[0] = '\0';
    l.fortschritt.pub.progress_monitor = FortschrittPruefen;
    l.fortschritt.frist = ThreadCpuUs() + static_cast<gint64>(budget.zeitMs) * 1000;
    l.fortschritt.maxScans = budget.maxScans;
    l.fortschritt.abbruch = abbruch;
    if (setjmp(l.fehler.sprung)) {
        ergebnis.fehler = l.fehler.text;
        ergebnis.budgetUeberschritten = l.fehler.budget;
        return false;
    }
    jpeg_create_decompress(&l.cinfo);
    l.erstellt = true;
    l.cinfo.progress = &l.fortschritt.pub;
    l.cinfo.mem->max_memory_to_use = static_cast<long>(budget.speicherBytes);
    (*quelle)(l);
    jpeg_read_header(&l.cinfo, TRUE);

    const int breite = static_cast<int>(std::min<JDIMENSION>(l.cinfo.image_width, 1u << 30));
    const int hoehe = static_cast<int>(std::min<JDIMENSION>(l.cinfo.image_height, 1u << 30));
    ergebnis.bildBreite = breite;
    ergebnis.bildHoehe = hoehe;
    if (breite < 1 || hoehe < 1 || breite > kMaxBildSeite || hoehe > kMaxBildSeite ||
        static_cast<std::int64_t>(breite) * hoehe > kMaxBildPixel) {
        ergebnis.fehler =
            "Bild zu groß oder ohne Fläche (" + std::to_string(breite) + " x " + std::to_string(hoehe) + ")";
        return false;
    }
    if (l.cinfo.arith_code) {
        // Rare in practice and far slower on damaged data than Huffman.
        ergebnis.fehler = "arithmetisch kodiertes JPEG wird nicht dekodiert";
        return false;
    }
    const std::optional<Rechteck> r = BildRechteckFuer(kachelBreite, kachelHoehe, breite, hoehe);
    if (!r) {
        ergebnis.fehler = "keine Kachelfläche";
        return false;
    }
    ergebnis.rechteck = *r;
    if (r->width < 1 || r->height < 1) return true;  // nothing to draw: the tile is only cleared

    l.cinfo.scale_num = static_cast<unsigned>(Skalierung(breite, hoehe, *r));
    l.cinfo.scale_denom = 8;
    const bool cmyk = l.cinfo.jpeg_color_space == JCS_CMYK || l.cinfo.jpeg_color_space == JCS_YCCK;
    l.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_calc_output_dimensions(&l.cinfo);
    const std::size_t kosten = Kosten(&l.cinfo, *r);
    if (kosten > budget.speicherBytes) {
        ergebnis.fehler = "Bild zu aufwendig (" + std::to_string(breite) + " x " + std::to_string(hoehe) +
                          (l.cinfo.progressive_mode ? ", progressiv" : "") + ", " +
                          std::to_string(kosten >> 20) + " MiB)";
        ergebnis.budgetUeberschritten = true;
        return false;
    }

    jpeg_start_decompress(&l.cinfo);
    const int ob = static_cast<int>(l.cinfo.output_width);
    const int oh = static_cast<int>(l.cinfo.output_height);
    l.voll = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, ob, oh);
    if (!l.voll) {
        ergebnis.fehler = "kein Speicher für das Bild";
        return false;
    }
    guchar* pixel = gdk_pixbuf_get_pixels(l.voll);
    const std::size_t stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(l.voll));
    if (cmyk) l.zeile = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(ob) * 4));
    // Adobe's CMYK JPEGs store the inks inverted.
    const bool invertiert = l.cinfo.saw_Adobe_marker;
    while (l.cinfo.output_scanline < l.cinfo.output_height) {
        guchar* ziel = pixel + stride * l.cinfo.output_scanline;
        JSAMPROW zeile = cmyk ? l.zeile : ziel;
        if (jpeg_read_scanlines(&l.cinfo, &zeile, 1) != 1) break;
        if (cmyk) {
            for (int x = 0; x < ob; ++x) {
                const unsigned char* q = l.zeile + 4 * x;
                unsigned c = q[0], m = q[1], y = q[2], k = q[3];
                if (!invertiert) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
                ziel[3 * x] = static_cast<guchar>(c * k / 255);
                ziel[3 * x + 1] = static_cast<guchar>(m * k / 255);
                ziel[3 * x + 2] = static_cast<guchar>(y * k / 255);
            }
        }
    }
    // The rest of the file (jpeg_finish_decompress would read on to its
    // end) is of no interest.
    return true;
}

DecodedThumbnail Laden(const std::function<void(Lauf&)>& quelle, int kachelBreite, int kachelHoehe,
                   const DecodeBudget& budget, const std::atomic<bool>* abbruch) {
    DecodedThumbnail ergebnis;
    auto l = std::make_unique<Lauf>();
    const bool ok = Dekodieren(*l, &quelle, kachelBreite, kachelHoehe, budget, abbruch, ergebnis);
    if (l->erstellt) jpeg_destroy_decompress(&l->cinfo);
    std::free(l->zeile);
    if (ok) {
        ergebnis.ok = true;
        if (l->voll) {
            const Rechteck& r = ergebnis.rechteck;
            GdkPixbuf* bild = l->voll;
            if (gdk_pixbuf_get_width(bild) == r.width && gdk_pixbuf_get_height(bild) == r.height)
                g_object_ref(bild);
            else
                bild = gdk_pixbuf_scale_simple(bild, r.width, r.height, GDK_INTERP_BILINEAR);
            if (bild) {
                ergebnis.bild.reset(bild, [](GdkPixbuf* p) { g_object_unref(p); });
            } else {
                ergebnis.ok = false;
                ergebnis.fehler = "kein Speicher für das Bild";
            }
        }
    }
    if (l->voll) g_object_unref(l->voll);
    return ergebnis;
}

}  // namespace

DecodedThumbnail LoadThumbnailFromFd(int fd, int kachelBreite, int kachelHoehe, const DecodeBudget& budget,
                                 const std::atomic<bool>* abbruch) {
    return Laden(
        [fd](Lauf& l) {
            FdQuelle* q = &l.fdQuelle;
            q->fd = fd;
            q->pub.init_source = QuelleStart;
            q->pub.fill_input_buffer = QuelleFuellen;
            q->pub.skip_input_data = QuelleUeberspringen;
            q->pub.resync_to_restart = jpeg_resync_to_restart;
            q->pub.term_source = QuelleEnde;
            q->pub.bytes_in_buffer = 0;
            q->pub.next_input_byte = nullptr;
            l.cinfo.src = &q->pub;
        },
        kachelBreite, kachelHoehe, budget, abbruch);
}

DecodedThumbnail LoadThumbnailFromMemory(const unsigned char* daten, std::size_t laenge, int kachelBreite,
                                       int kachelHoehe, const DecodeBudget& budget,
                                       const std::atomic<bool>* abbruch) {
    return Laden([&](Lauf& l) { jpeg_mem_src(&l.cinfo, daten, static_cast<unsigned long>(laenge)); },
        kachelBreite, kachelHoehe, budget, abbruch);
}

DecodedThumbnail LoadThumbnail(const std::string& datei, int kachelBreite, int kachelHoehe,
                               const DecodeBudget& budget, const std::atomic<bool>* abbruch) {
    const int fd = ::open(datei.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        DecodedThumbnail v;
        v.fehler = "Datei nicht lesbar";
        return v;
    }
    DecodedThumbnail v = LoadThumbnailFromFd(fd, kachelBreite, kachelHoehe, budget, abbruch);
    ::close(fd);
    return v;
}

DecodedThumbnail LoadThumbnail(const std::string& datei, int kachelBreite, int kachelHoehe) {
    return LoadThumbnail(datei, kachelBreite, kachelHoehe, DecodeBudget{});
}

}  // namespace kora
