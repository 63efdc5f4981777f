// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Thumbnail layouts: the layout file layout.ini and the layout editor's
// logic (form TLayoutForm, "Layout der Räume konfigurieren") without
// widgets.
//
// File layout:
//   [Layout]   Raumanzahl=<n>   Raumnamen=<comma text of n room names>
//   [<room>]   PC-Anzahl=<m>  Width=<w>  Height=<h>
//              ThumbnailWidth=<tw>  ThumbnailHeight=<th>
//              Client0=<name>,<left>,<top> ... Client<m-1>=...
// A room listed in Raumnamen has a layout: its thumbnails are placed at the
// stored positions instead of the automatic grid. The teacher's own PC,
// when placed, is one of the Client entries under its name.
//
// The file may be copied around between machines, so what it says is
// bounded on reading: at most kMaxLayoutClients entries are looked at and
// positions and sizes are kept inside kMaxLayoutKoordinate.
#include <string>
#include <vector>

#include "settings/ini_file.h"
#include "base/dialog_port.h"
#include "roomview/room_state.h"

namespace kora {

inline constexpr const char* kLayoutDateiName = "layout.ini";
inline constexpr int kMaxLayoutClients = kMaxPCZeilen + 1;
inline constexpr int kMaxLayoutKoordinate = 16384;
inline constexpr int kMinTile = 40;
inline constexpr int kMaxTile = 1000;
// The editor window around its drawing area.
inline constexpr int kLayoutRandRechts = 146;  // 10 left + 136 right
inline constexpr int kLayoutRandUnten = 20;    // 10 above + 10 below

// The layout file in use at start: home + "/.kora/layout.ini" when that
// file exists, else programmVerzeichnis (ending in "/") + "layout.ini".
std::string LayoutDateiPfad(const std::string& programmVerzeichnis, const std::string& home);
// The personal layout file home + "/.kora/layout.ini".
std::string PersoenlicheLayoutDatei(const std::string& home);

// The room names of [Layout]; a Raumanzahl that does not match the number
// of names gives none.
std::vector<std::string> LayoutRaumnamen(const IniFile& datei);

struct LayoutDaten {
    bool gefunden = false;
    bool inkonsistent = false;
    int breite = 0;  // Width
    int hoehe = 0;   // Height
    int thumbBreite = 0;
    int thumbHoehe = 0;
    std::vector<int> x;  // per PC row
    std::vector<int> y;
    int eigenerX = 0;
    int eigenerY = 0;
    bool eigenerImLayout = false;
};

// LeseLayout on a document: the room's entry for the given PC names.
LayoutDaten LayoutLesen(const IniFile& datei, const std::string& raumname, const std::vector<std::string>& pcNamen,
                        const std::string& eigenerPCName);

// LeseLayout on the file at pfad (a missing file has no layouts); warns
// about inconsistent data of the room's entry through dialogs.
LayoutDaten LayoutDateiLesen(const std::string& pfad, const std::string& raumname,
                             const std::vector<std::string>& pcNamen, const std::string& eigenerPCName,
                             DialogPort& dialogs);

// LeseLayout for the room view: reads the file at pfad, stores the result
// in the room state (LayoutX/Y, EigenerPC*, LayoutBreite/Hoehe, ThumbBreite/
// Hoehe) and warns about inconsistent data. Returns whether the room has a
// layout. A size below 1 in the file keeps the configured size.
bool LeseLayout(RoomState& room, const std::string& pfad, DialogPort& dialogs);

// One tile of the editor.
struct LayoutTile {
    std::string name;
    int left = 0;
    int top = 0;
    bool sichtbar = true;
};

// What the editor is handed when it opens (IT_LayoutClick).
struct LayoutEditorEingabe {
    std::string raum;
    std::vector<std::string> pcNamen;
    std::string eigenerPCName;
    int FensterBreite = 980;    // main window width
    int verfuegbareHoehe = 600; // desktop height minus the main window's bars, minus 60
    int ThumbnailWidth = 200;   // configured tile size
    int ThumbnailHeight = 150;
    // The room's entry as LeseLayout read it; without one breite is
    // FensterBreite.
    LayoutDaten layout;
};

class LayoutEditor {
public:
    // layoutDatei: the file in use (switched to the personal copy on show);
    // persoenlich: the personal copy's path.
    LayoutEditor(DialogPort& dialogs, std::string& layoutDatei, std::string persoenlich);

    // FormShow: makes sure the personal copy is in use (asks, copies the
    // shared file), then builds the tiles. Returns false when the editor
    // is to close at once (Cancel, or the copy failed).
    bool FormShow(const LayoutEditorEingabe& eingabe);
    // BaueLayout, also "Zurücksetzen".
    void BaueLayout();
    void BT_ResetClick() { BaueLayout(); }

    // Dragging tile k; x/y are the mouse position inside the tile.
    void MausDown(int k, int x, int y, bool linkeTaste = true);
    void MausMove(int k, int x, int y);
    void MausUp(int k);
    bool Ziehen() const { return ziehen_; }

    void CB_ausrichten(bool an) { ausrichten_ = an; }
    bool Ausrichten() const { return ausrichten_; }
    void CB_myPCClick(bool an);
    // Enter in a size field or leaving it.
    void GroesseUebernehmen(const std::string& breiteText, const std::string& hoeheText);
    // The drawing area changed its size (the window was resized).
    void FlaecheGeaendert(int breite, int hoehe);

    bool BT_SpeichernClick();
    bool BT_LoeschenClick();

    // ---- State the form shows --------------------------------------
    const std::vector<LayoutTile>& Tiles() const { return kacheln_; }  // PCs, then the own PC
    int AnzahlKacheln() const { return anzahlKacheln_; }
    bool EigenerPCKachel() const { return eigenerPCKachel_; }
    bool MyPCAktiv() const { return myPCAktiv_; }
    int ThumbBreite() const { return thumbBreite_; }
    int ThumbHoehe() const { return thumbHoehe_; }
    int FensterBreite() const { return fensterBreite_; }
    int FensterHoehe() const { return fensterHoehe_; }
    int FlaecheBreite() const { return flaecheBreite_; }
    int FlaecheHoehe() const { return flaecheHoehe_; }
    // The size the drawing area's content needs: the area, or more where
    // tiles lie beyond it (reached by scrolling).
    int InhaltBreite() const;
    int InhaltHoehe() const;
    std::string StaticText() const;

    static constexpr const char* kCaption = "Layout der Räume konfigurieren";

private:
    void FensterSetzen(int breite, int hoehe);
    LayoutTile* Tile(int k);

    DialogPort& dialogs_;
    std::string& layoutDatei_;
    std::string persoenlich_;
    LayoutEditorEingabe e_;

    std::vector<LayoutTile> kacheln_;
    int anzahlKacheln_ = 0;
    bool eigenerPCKachel_ = false;
    bool myPCAktiv_ = false;
    int thumbBreite_ = 200;
    int thumbHoehe_ = 150;
    int fensterBreite_ = 0;
    int fensterHoehe_ = 0;
    int flaecheBreite_ = 0;
    int flaecheHoehe_ = 0;
    bool ausrichten_ = true;
    bool ziehen_ = false;
    int startX_ = 0;
    int startY_ = 0;
    int grenzeBreite_ = 0;  // where a dragged tile may go
    int grenzeHoehe_ = 0;
};

}  // namespace kora
