// SPDX-License-Identifier: GPL-3.0-or-later
#include "roomview/grid.h"

#include <algorithm>
#include <cstdint>

namespace kora {

ListenGeometrie ListeBemessen(int zeilen, const FensterMasse& masse) {
    ListenGeometrie g;
    // Rows are 20 pixels apart for "20.04" and 19 for any other release string.
    g.zeilenAbstand = masse.osRelease == "20.04" ? 20 : 19;
    const int grenze =
        masse.desktopHoehe - masse.statusHoehe - masse.panel1Hoehe - masse.panel2Hoehe - 100;
    // Example: 10 rows at 19 give 194, and with grenze 150 the list is 150. It is never below 23,
    // even for zero or negative rows or a tiny desktop.
    g.listenHoehe = std::max(std::min(std::max(zeilen, 0) * g.zeilenAbstand + 4, grenze), 23);
    g.fensterHoehe = masse.panel2Hoehe + masse.FensterHoehe + g.listenHoehe;
    return g;
}

int GridSpaltenFuer(int scrollBoxBreite, int thumbBreite) {
    // Each column takes a thumbnail plus a 10-pixel gap, after a 10-pixel margin. Example: width
    // 850 and thumbnails of 200 give 840 / 210 = 4 columns. At least one column is returned.
    const int teiler = thumbBreite + 10;
    if (teiler <= 0) return 1;
    return std::max((scrollBoxBreite - 10) / teiler, 1);
}

namespace {

int VerfuegbareHoehe(const FensterMasse& m) {
    return std::max(m.desktopHoehe - m.statusHoehe - m.panel1Hoehe - m.panel2Hoehe - 60, 80);
}

void CheckBoxPlatz(TilePlace& k, int thumbHoehe) {
    k.checkLeft = k.left;
    k.checkTop = k.top + thumbHoehe - 20;
}

}  // namespace

GridErgebnis AutoGrid(const GridEingabe& e) {
    GridErgebnis r;
    r.spalten = GridSpaltenFuer(e.scrollBoxBreite, e.thumbBreite);
    // The same column count as last time returns with neuBerechnet false and no tiles.
    // letzteSpalten 0 never matches, since at least one column is computed.
    if (r.spalten == e.letzteSpalten) return r;
    r.neuBerechnet = true;

    int c = 0;
    int zeile = 0;
    int letzteTop = 10;  // nothing shown: room for the first row only
    bool einerGezeigt = false;
    r.kacheln.resize(e.gezeigt.size());
    for (std::size_t i = 0; i < e.gezeigt.size(); ++i) {
        TilePlace& k = r.kacheln[i];
        // A hidden tile keeps its slot in kacheln with sichtbar false but takes no grid cell, so
        // the shown tiles close up.
        if (!e.gezeigt[i]) continue;
        k.sichtbar = true;
        k.left = c * (e.thumbBreite + 10) + 10;
        // Example: with three columns and 200 × 150 thumbnails, the fourth shown tile lands at
        // left 10, top 170.
        k.top = zeile * (e.thumbHoehe + 10) + 10;
        CheckBoxPlatz(k, e.thumbHoehe);
        letzteTop = k.top;
        einerGezeigt = true;
        if (++c == r.spalten) {
            c = 0;
            ++zeile;
        }
    }
    r.hinweisAusgeblendet = !einerGezeigt;

    // With nothing shown, this is 10 + thumbHoehe + 20: room for one row.
    r.benoetigteHoehe = letzteTop + e.thumbHoehe + 20;
    r.verfuegbareHoehe = VerfuegbareHoehe(e.masse);
    r.fensterMinHoehe = e.masse.FensterHoehe + e.thumbHoehe + 40;
    // When the tiles are too tall, the scroll box spans the needed height with one available
    // height per page. Otherwise the box is 25 pixels taller than needed, and range equals page,
    // so it does not scroll.
    if (r.verfuegbareHoehe < r.benoetigteHoehe) {
        r.fensterMaxHoehe = e.masse.FensterHoehe + r.verfuegbareHoehe - 10;
        r.scrollBereich = r.benoetigteHoehe;
        r.scrollSeite = r.verfuegbareHoehe;
    } else {
        r.verfuegbareHoehe = r.benoetigteHoehe + 25;
        r.fensterMaxHoehe = e.masse.FensterHoehe + r.verfuegbareHoehe - 10;
        r.scrollBereich = r.verfuegbareHoehe;
        r.scrollSeite = r.verfuegbareHoehe;
    }
    // A window whose minimum exceeds its maximum cannot be sized.
    r.fensterMinHoehe = std::min(r.fensterMinHoehe, r.fensterMaxHoehe);
    return r;
}

GridErgebnis LayoutGrid(const LayoutEingabe& e) {
    GridErgebnis r;
    r.neuBerechnet = true;
    r.fest = true;
    bool einerGezeigt = false;
    r.kacheln.resize(e.gezeigt.size());
    for (std::size_t i = 0; i < e.gezeigt.size(); ++i) {
        TilePlace& k = r.kacheln[i];
        if (!e.gezeigt[i]) continue;
        k.sichtbar = true;
        k.left = i < e.x.size() ? e.x[i] : 0;
        k.top = i < e.y.size() ? e.y[i] : 0;
        CheckBoxPlatz(k, e.thumbHoehe);
        einerGezeigt = true;
    }
    r.hinweisAusgeblendet = !einerGezeigt;

    // The window is fixed: minimum and maximum height are both the tool bar window plus the layout
    // height plus 30.
    const int hoehe = e.layoutHoehe + 30;
    r.benoetigteHoehe = hoehe;
    r.verfuegbareHoehe = hoehe;
    r.scrollBereich = hoehe;
    r.scrollSeite = hoehe;
    r.fensterHoehe = e.masse.FensterHoehe + hoehe;
    r.fensterMinHoehe = r.fensterHoehe;
    r.fensterMaxHoehe = r.fensterHoehe;
    r.fensterBreite = std::max(e.layoutBreite, e.masse.FensterBreiteButtons);
    return r;
}

GridErgebnis ScrollBoxResize(RoomState& room, int scrollBoxBreite, const FensterMasse& masse) {
    const int kacheln = room.AnzahlThumbnails() + room.EigenerPCTile();
    // Hidden screens or no tiles give an empty result whose neuBerechnet is false.
    if (!room.ScreensSichtbar() || kacheln <= 0) return {};

    std::vector<bool> gezeigt(static_cast<std::size_t>(kacheln));
    for (int i = 0; i < kacheln; ++i) {
        // The own-PC tile has no tick: the hidden mode hides it.
        gezeigt[static_cast<std::size_t>(i)] = !room.NurAngehakteZeigen() || room.Haken(i);
    }

    if (room.LayoutAktiv()) {
        LayoutEingabe e;
        e.thumbHoehe = room.ThumbHoehe;
        e.gezeigt = std::move(gezeigt);
        // Thumbnail positions are padded with 0 up to AnzahlThumbnails. The own-PC position
        // appended after them then matches its tile index.
        for (int i = 0; i < room.AnzahlThumbnails(); ++i) {
            const auto k = static_cast<std::size_t>(i);
            e.x.push_back(k < room.LayoutX.size() ? room.LayoutX[k] : 0);
            e.y.push_back(k < room.LayoutY.size() ? room.LayoutY[k] : 0);
        }
        if (room.EigenerPCTile() > 0) {
            e.x.push_back(room.EigenerPCX);
            e.y.push_back(room.EigenerPCY);
        }
        e.layoutBreite = room.LayoutBreite;
        e.layoutHoehe = room.LayoutHoehe;
        e.masse = masse;
        return LayoutGrid(e);
    }

    GridEingabe e;
    e.scrollBoxBreite = scrollBoxBreite;
    e.thumbBreite = room.ThumbBreite;
    e.thumbHoehe = room.ThumbHoehe;
    e.gezeigt = std::move(gezeigt);
    e.letzteSpalten = room.GridSpalten;
    e.masse = masse;
    GridErgebnis r = AutoGrid(e);
    // GridSpalten changes only on a recomputation, which keeps AutoGrid's early return working on
    // the next resize.
    if (r.neuBerechnet) room.GridSpalten = r.spalten;
    return r;
}

std::optional<Rechteck> BildRechteckFuer(int kachelBreite, int kachelHoehe, int bildBreite,
                                         int bildHoehe) {
    // 64-bit, so the cross products below cannot overflow int.
    const std::int64_t w = kachelBreite - 2;
    const std::int64_t h = kachelHoehe - 2;
    if (w < 1 || h < 1 || bildBreite < 1 || bildHoehe < 1) return std::nullopt;
    // sx = w / bildBreite, sy = h / bildHoehe; compared and applied in
    // integers so that equal ratios never lose a pixel to rounding.
    Rechteck r;
    r.top = 1;
    // Example: a 202 × 152 tile gives w 200, h 150. A 1920 × 1080 picture has 200·1080 < 150·1920,
    // so it becomes 200 × 112 at 1,1. A 1024 × 1024 picture is limited by the height: 150 × 150 at
    // left 25.
    if (w * bildHoehe < h * bildBreite) {  // sx < sy: the width limits
        r.width = static_cast<int>(w);
        r.height = static_cast<int>(w * bildHoehe / bildBreite);  // Trunc(h * sx / sy)
        r.left = 1;
    } else {  // the height limits
        r.width = static_cast<int>(h * bildBreite / bildHoehe);  // Trunc(w * sy / sx)
        r.height = static_cast<int>(h);
        // Only this case centres horizontally; top stays 1 in both cases.
        r.left = static_cast<int>((w - r.width) / 2);
    }
    return r;
}

Punkt GesperrtPosition(int kachelBreite, int kachelHoehe, int textBreite, int textHoehe) {
    // Integer division; a text larger than the tile gives negative coordinates.
    return {(kachelBreite - textBreite) / 2, (kachelHoehe - textHoehe) / 2};
}

Panel2Anordnung Panel2Resize(int panel2Breite, bool offline) {
    Panel2Anordnung a;
    // Four equal buttons with 10-pixel gaps. Example: a width of 450 gives 440 / 4 - 10 = 100,
    // with lefts 10, 120, 230 and 340. Buttons are never narrower than 20.
    a.breite = std::max((panel2Breite - 10) / 4 - 10, 20);
    a.leftAlle = 10;
    a.leftKeine = a.breite + 20;
    a.leftAngemeldet = 2 * a.breite + 30;
    a.leftEinAus = 3 * a.breite + 40;
    // Offline, only Alle and Keine are shown.
    a.angemeldetSichtbar = !offline;
    a.einAusSichtbar = !offline;
    return a;
}

}  // namespace kora
