#pragma once
// The school server's workstations file, as far as the room import reads
// it: one device per line, fields separated by ";": room; host name;
// (unused); MAC; IPv4; further fields. Lines are trimmed; empty lines and
// lines starting with "#" are skipped. A line with a ";" registers its
// room; a device needs at least five ";" and a valid IPv4 address in field
// 5. At most 30 rooms and 40 devices per room are taken.
//
// The file is chosen by the teacher and comes from elsewhere, so it is
// outside input: it is read up to kMaxWorkstationsBytes, and a line that is
// longer than kMaxWorkstationsZeile, holds a NUL byte or is not UTF-8 text
// is skipped and counted, never stored. Memory therefore stays bounded by
// 30 × 40 devices of at most one line each.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kora {

inline constexpr int kMaxImportRaeume = 30;
inline constexpr int kMaxImportGeraete = 40;
// A workstations file of a large school (5000 devices) has about 500 KiB;
// the bound keeps the reading of the file, which runs on the main loop,
// short.
inline constexpr std::size_t kMaxWorkstationsBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxWorkstationsZeile = 1024;

struct ImportGeraet {
    std::string ip;
    std::string mac;
    std::string name;
};

struct ImportRaum {
    std::string name;
    std::vector<ImportGeraet> geraete;  // at most kMaxImportGeraete
};

struct WorkstationsErgebnis {
    std::vector<ImportRaum> raeume;  // at most kMaxImportRaeume, in order of appearance
    bool raumLimitErreicht = false;  // a 31st room was met (and ignored)
    std::size_t unlesbareZeilen = 0; // too long, NUL bytes or not UTF-8
};

// Reads the text of a workstations file.
WorkstationsErgebnis WorkstationsLesen(std::string_view text);

// Reads a workstations file. On failure (missing, unreadable, larger than
// kMaxWorkstationsBytes) returns false and *fehler holds a German message
// for the teacher.
bool WorkstationsDateiLesen(const std::string& pfad, WorkstationsErgebnis& ergebnis, std::string* fehler);

// The messages of the import.
inline constexpr const char* kImportHinweis =
    "Für den Import benötigen Sie die workstations-Datei vom Server, aus der die Räume und IPs der "
    "Computer herausgefiltert werden.";
inline constexpr const char* kImportRaumLimit =
    "Die maximale Raumanzahl ist erreicht.\rBitte Workstations-Datei manuell einschränken.";
inline constexpr const char* kImportNichtsGefunden =
    "Problem!\r\rEs konnten keine auswertbaren Daten gefunden werden.";
inline constexpr const char* kImportKeineAuswahl = "Problem!\r\rKeine Räume ausgewählt";
// The note about skipped lines (unlesbareZeilen > 0).
std::string UnlesbareZeilenHinweis(std::size_t anzahl);
// The caption of a room's check box: name + " (" + devices + " Geräte)".
std::string ImportRaumText(const ImportRaum& raum);

}  // namespace kora
