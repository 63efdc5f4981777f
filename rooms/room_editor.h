// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The room editor's logic (form TRaumKonfiguration, "Konfiguration der
// Räume") without widgets. It edits a working copy of the room table; the
// table itself changes only when a save wrote the rooms file. The form
// mirrors the state kept here (room box entries, the two edits, the grid
// rows, the changed marker) and calls the handlers named after its events;
// after each call it shows the state again.
//
// Messages and questions go through the DialogPort. The save always ends in
// a written file or a message: when the rooms file does not exist yet it is
// created; when its folder (the program folder) is not writable, the editor
// says so and offers the personal copy (ersatzPfad) instead.
#include <array>
#include <string>
#include <vector>

#include "base/dialog_port.h"
#include "rooms/rooms_file.h"
#include "rooms/workstations.h"

namespace kora {

// One grid row: IP, MAC, name (columns 1-3; column 0 is the row number).
using GridZeile = std::array<std::string, 3>;

class RaumEditor {
public:
    // pfad: the rooms file in use; ersatzPfad: where it is written when
    // pfad cannot be (empty: nowhere else).
    RaumEditor(Raumtabelle& tabelle, DialogPort& dialogs, std::string pfad, std::string ersatzPfad = {});

    // ---- Opening and closing (menu "Räume") --------------------------
    // Fills the working copy from the table (rooms without a name get
    // "Raum <i>", the own-PC rule is undone in the table) and the room box.
    void Oeffnen();
    // After the editor closed: recognises the current room against all own
    // addresses and applies the own-PC rule again. Returns the matching
    // own address (the new MeineIP) or empty.
    std::string Geschlossen(const std::vector<std::string>& eigeneIPs);

    // ---- Form events ---------------------------------------------------
    void FormShow();
    void RaumboxChange(int index);
    void ED_RaumnameChange(const std::string& text);
    void Ed_LehrerIPChange(const std::string& text);
    void PC_gridEnter();
    void PC_gridExit();
    void BT_ZeileClick();
    void BT_neuClick();
    void BT_LoeschClick();
    // The rooms a confirmed import handed over (rooms without devices are
    // skipped).
    void Importieren(const std::vector<ImportRaum>& raeume);
    // Validates and writes. Returns whether the file was written.
    bool BT_SpeichernClick();
    // "Beenden": asks to save when changed, saves on Yes. The form closes
    // afterwards whatever the save did.
    void BeendenClick();

    // The grid as the form shows it; the form writes the teacher's cell
    // edits here before PC_gridExit.
    std::vector<GridZeile>& Grid() { return grid_; }
    void SetZelle(int zeile, int spalte, const std::string& text);  // zeile 1-based, spalte 1..3

    // ---- State the form shows ------------------------------------------
    const std::vector<std::string>& RaumboxEintraege() const { return raumbox_; }
    int RaumboxIndex() const { return raumboxIndex_; }
    const std::string& RaumnameText() const { return raumnameText_; }
    const std::string& LehrerIPText() const { return lehrerIPText_; }
    bool Geaendert() const { return geaendert_; }
    int AngezeigterRaum() const { return angezeigt_; }
    int Raumanzahl() const { return static_cast<int>(kopie_.size()); }
    const std::vector<Raum>& Arbeitskopie() const { return kopie_; }
    const std::string& Pfad() const { return pfad_; }

    static constexpr const char* kCaption = "Konfiguration der Räume";
    static constexpr const char* kHinweise =
        "Hinweise:\r- IP muss angegeben werden\r- MAC kann freigelassen werden\r- Name kann freigelassen "
        "werden\r\rZum Löschen die IP löschen.";

private:
    Raum* Angezeigt();
    const Raum* InTabelle(int raum) const;
    void RaumAnzeigen();
    void Anhaengen(Raum raum);
    bool Pruefen();
    bool Schreiben();
    bool SchreibenNach(const std::string& ziel, IniFile& datei, std::string& fehler);

    Raumtabelle& tabelle_;
    DialogPort& dialogs_;
    std::string pfad_;
    std::string ersatzPfad_;

    std::vector<Raum> kopie_;
    int angezeigt_ = 1;  // 1-based
    std::vector<std::string> raumbox_;
    int raumboxIndex_ = -1;
    std::string raumnameText_;
    std::string lehrerIPText_ = "0.0.0.0";
    std::vector<GridZeile> grid_;
    bool geaendert_ = false;
};

}  // namespace kora
