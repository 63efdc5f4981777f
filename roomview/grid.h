// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Geometry of the room view below the tool bar: the list height, the
// automatic thumbnail grid, stored layouts, the picture rectangle inside a
// thumbnail, the locked mark and the selection button row. Pure arithmetic;
// the GTK window applies the results.
#include "roomview/room_state.h"

#include <optional>
#include <string>
#include <vector>

namespace kora {

// Heights and widths of the main window the room view builds on.
struct FensterMasse {
    int FensterHoehe = 0;          // tool-bar-only window height
    int FensterBreiteButtons = 0;  // width covering the shown buttons
    int desktopHoehe = 0;          // height of the whole desktop
    int statusHoehe = 0;           // status line ST_Status (0 when hidden)
    int panel1Hoehe = 0;           // tool bar
    int panel2Hoehe = 36;          // selection button row
    std::string osRelease;         // "20.04" lays the list out 20 pixels a row
};

inline constexpr int kPanel2Hoehe = 36;
inline constexpr int kScrollBoxStartHoehe = 238;
inline constexpr const char* kAusgeblendetText = "Alle Screens sind ausgeblendet!";

// The expanded PC list.
struct ListenGeometrie {
    int itemHoehe = 17;
    int zeilenAbstand = 19;
    int listenHoehe = 0;
    int fensterHoehe = 0;  // also the window's minimum and maximum height
};
ListenGeometrie ListeBemessen(int zeilen, const FensterMasse& masse);

struct TilePlace {
    bool sichtbar = false;
    int left = 0;
    int top = 0;
    int checkLeft = 0;  // the check box sits directly below the image
    int checkTop = 0;
};

struct GridErgebnis {
    bool neuBerechnet = false;  // false: nothing changed, nothing to apply
    int spalten = 0;
    std::vector<TilePlace> kacheln;  // rows first, then the own-PC tile
    bool hinweisAusgeblendet = false;  // show kAusgeblendetText
    int benoetigteHoehe = 0;
    int verfuegbareHoehe = 0;
    int fensterMinHoehe = 0;
    int fensterMaxHoehe = 0;
    int scrollBereich = 0;  // vertical range of the scroll box
    int scrollSeite = 0;    // vertical page
    // Stored layouts fix the window: height and width exactly these.
    bool fest = false;
    int fensterHoehe = 0;
    int fensterBreite = 0;
};

// Columns of the automatic grid for a scroll box of the given width.
int GridSpaltenFuer(int scrollBoxBreite, int thumbBreite);

struct GridEingabe {
    int scrollBoxBreite = 0;
    int thumbBreite = 200;
    int thumbHoehe = 150;
    std::vector<bool> gezeigt;  // per tile
    int letzteSpalten = 0;      // columns of the last layout; 0 forces one
    FensterMasse masse;
};
GridErgebnis AutoGrid(const GridEingabe& eingabe);

struct LayoutEingabe {
    int thumbHoehe = 150;
    std::vector<bool> gezeigt;  // per tile, the own-PC tile last
    std::vector<int> x;         // tile positions, the own-PC tile last
    std::vector<int> y;
    int layoutBreite = 0;
    int layoutHoehe = 0;
    FensterMasse masse;
};
GridErgebnis LayoutGrid(const LayoutEingabe& eingabe);

// The grid layout for the room's current state (ScrollBoxResize): tiles
// shown by the hidden mode and the ticks, automatic grid or stored layout.
// Updates GridSpalten.
GridErgebnis ScrollBoxResize(RoomState& room, int scrollBoxBreite, const FensterMasse& masse);

struct Rechteck {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Where a picture of bildBreite × bildHoehe is drawn inside an image
// control of kachelBreite × kachelHoehe (one pixel frame, aspect kept).
// Empty when the picture or the control has no area.
std::optional<Rechteck> BildRechteckFuer(int kachelBreite, int kachelHoehe, int bildBreite,
                                         int bildHoehe);

struct Punkt {
    int x = 0;
    int y = 0;
};
// Top-left corner of the centred " GESPERRT " mark.
Punkt GesperrtPosition(int kachelBreite, int kachelHoehe, int textBreite, int textHoehe);

// The selection button row "Alle", "Keine", "Angemeldet", "Ein / Aus".
struct Panel2Anordnung {
    int breite = 20;  // every button
    int top = 5;
    int leftAlle = 10;
    int leftKeine = 0;
    int leftAngemeldet = 0;
    int leftEinAus = 0;
    bool angemeldetSichtbar = true;
    bool einAusSichtbar = true;
};
Panel2Anordnung Panel2Resize(int panel2Breite, bool offline);

}  // namespace kora
