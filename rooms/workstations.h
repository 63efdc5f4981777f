// SPDX-License-Identifier: GPL-3.0-or-later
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
//
// The import reads the file on the main loop in steps of
// kWorkstationsSchritt bytes (WorkstationsDateiLeser), so that even a file
// at the bound never keeps the loop from turning for long.
#include <glibmm/main.h>

#include <cstddef>
#include <functional>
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
// Bytes read and parsed per step of the main loop.
inline constexpr std::size_t kWorkstationsSchritt = 64 * 1024;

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

// Parses a workstations text handed in pieces of any size; a line may
// span pieces. What is kept of an unfinished line stays below
// kMaxWorkstationsZeile + 1 bytes.
class WorkstationsParser {
public:
    void Teil(std::string_view stueck);
    // The end of the text (a last line without line end counts).
    WorkstationsErgebnis Ende();

private:
    void Anhaengen(std::string_view teil);
    void ZeileFertig();
    WorkstationsErgebnis e_;
    std::string zeile_;
    bool zuLang_ = false;
};

// Reads the text of a workstations file.
WorkstationsErgebnis WorkstationsLesen(std::string_view text);

// Reads a workstations file. On failure (missing, unreadable, larger than
// kMaxWorkstationsBytes) returns false and *fehler holds a German message
// for the teacher.
bool WorkstationsDateiLesen(const std::string& pfad, WorkstationsErgebnis& ergebnis, std::string* fehler);

// Reads a workstations file in steps on the main loop: each step reads and
// parses at most kWorkstationsSchritt bytes. Only regular files are read,
// and never more than kMaxWorkstationsBytes. fertig is called once at the
// end (from a step, or at once when the file cannot be opened) with the
// same results and messages as WorkstationsDateiLesen; never after
// Abbrechen or the reader's end.
class WorkstationsDateiLeser {
public:
    using Fertig = std::function<void(bool ok, WorkstationsErgebnis ergebnis, std::string fehler)>;
    WorkstationsDateiLeser() = default;
    ~WorkstationsDateiLeser();
    WorkstationsDateiLeser(const WorkstationsDateiLeser&) = delete;
    WorkstationsDateiLeser& operator=(const WorkstationsDateiLeser&) = delete;

    void Starten(const std::string& pfad, Fertig fertig,
                 Glib::RefPtr<Glib::MainContext> context = Glib::MainContext::get_default());
    void Abbrechen();
    bool Laeuft() const { return fd_ >= 0; }

private:
    bool Schritt();
    void Beenden(bool ok, const std::string& fehler);

    int fd_ = -1;
    std::string pfad_;
    std::size_t gelesen_ = 0;
    WorkstationsParser parser_;
    Fertig fertig_;
    sigc::connection schritt_;
};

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
