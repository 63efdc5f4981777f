#include "roomview/vorschaubild.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>
#include <fstream>

namespace kora {

namespace {

// What the size-prepared handler decided, before any pixel is decoded.
struct Vorbereitung {
    int kachelBreite = 0;
    int kachelHoehe = 0;
    Vorschaubild* ergebnis = nullptr;
    bool abgelehnt = false;
    bool leer = false;  // the rectangle has no area: nothing to decode
};

void GroesseBekannt(GdkPixbufLoader* loader, int breite, int hoehe, gpointer data) {
    auto& v = *static_cast<Vorbereitung*>(data);
    v.ergebnis->bildBreite = breite;
    v.ergebnis->bildHoehe = hoehe;
    const bool zuGross = breite > kMaxBildSeite || hoehe > kMaxBildSeite ||
                         static_cast<std::int64_t>(breite) * hoehe > kMaxBildPixel;
    std::optional<Rechteck> r;
    if (!zuGross) r = BildRechteckFuer(v.kachelBreite, v.kachelHoehe, breite, hoehe);
    if (!r) {
        v.abgelehnt = zuGross || breite < 1 || hoehe < 1;
        v.leer = !v.abgelehnt;
    } else {
        v.ergebnis->rechteck = *r;
        v.leer = r->width < 1 || r->height < 1;
    }
    // A size of 0 makes the decoder stop here, with nothing allocated.
    if (v.abgelehnt || v.leer)
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    else
        gdk_pixbuf_loader_set_size(loader, r->width, r->height);
}

}  // namespace

Vorschaubild VorschaubildLaden(const std::string& datei, int kachelBreite, int kachelHoehe) {
    Vorschaubild ergebnis;
    std::ifstream in(datei, std::ios::binary);
    if (!in) {
        ergebnis.fehler = "Datei nicht lesbar";
        return ergebnis;
    }
    GError* fehler = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("jpeg", &fehler);
    if (loader == nullptr) {
        ergebnis.fehler = fehler ? fehler->message : "kein JPEG-Decoder";
        g_clear_error(&fehler);
        return ergebnis;
    }
    Vorbereitung v{kachelBreite, kachelHoehe, &ergebnis};
    g_signal_connect(loader, "size-prepared", G_CALLBACK(GroesseBekannt), &v);

    std::array<char, 65536> puffer{};
    bool geschrieben = true;
    while (geschrieben && in) {
        in.read(puffer.data(), static_cast<std::streamsize>(puffer.size()));
        const auto n = static_cast<gsize>(in.gcount());
        if (n == 0) break;
        geschrieben = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(puffer.data()), n, &fehler);
    }
    // The loader must be closed in every case; after a failed write its
    // error is the one that counts.
    GError* schliessFehler = nullptr;
    const bool geschlossen = gdk_pixbuf_loader_close(loader, geschrieben ? &schliessFehler : nullptr);
    if (!fehler) fehler = schliessFehler;
    else g_clear_error(&schliessFehler);

    if (v.leer) {
        ergebnis.ok = true;  // an empty rectangle: the tile is only cleared
    } else if (v.abgelehnt) {
        ergebnis.fehler = "Bild zu groß oder ohne Fläche (" + std::to_string(ergebnis.bildBreite) + " x " +
                          std::to_string(ergebnis.bildHoehe) + ")";
    } else if (!geschrieben || !geschlossen) {
        ergebnis.fehler = fehler ? fehler->message : "JPEG nicht lesbar";
    } else if (GdkPixbuf* bild = gdk_pixbuf_loader_get_pixbuf(loader)) {
        const Rechteck& r = ergebnis.rechteck;
        if (gdk_pixbuf_get_width(bild) == r.width && gdk_pixbuf_get_height(bild) == r.height) {
            g_object_ref(bild);
        } else {
            // The loader scales to the size asked for; should one not, the
            // picture is brought to it here.
            bild = gdk_pixbuf_scale_simple(bild, r.width, r.height, GDK_INTERP_BILINEAR);
        }
        if (bild) {
            ergebnis.bild.reset(bild, [](GdkPixbuf* p) { g_object_unref(p); });
            ergebnis.ok = true;
        } else {
            ergebnis.fehler = "kein Speicher für das Bild";
        }
    } else {
        ergebnis.fehler = "JPEG ohne Bild";
    }
    g_clear_error(&fehler);
    g_object_unref(loader);
    return ergebnis;
}

}  // namespace kora
