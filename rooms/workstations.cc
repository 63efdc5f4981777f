#include "rooms/workstations.h"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>

#include "base/text_util.h"

namespace kora {

namespace {

bool Lesbar(std::string_view zeile) {
    if (zeile.size() > kMaxWorkstationsZeile) return false;
    if (zeile.find('\0') != std::string_view::npos) return false;
    return g_utf8_validate(zeile.data(), static_cast<gssize>(zeile.size()), nullptr) != 0;
}

// One trimmed, readable, non-comment line.
void ZeileLesen(std::string_view zeile, WorkstationsErgebnis& e) {
    size_t semikolon = zeile.find(';');
    if (semikolon == std::string_view::npos) return;
    std::string_view raumName = Trim(zeile.substr(0, semikolon));
    auto it = std::find_if(e.raeume.begin(), e.raeume.end(),
                           [&](const ImportRaum& r) { return r.name == raumName; });
    if (it == e.raeume.end()) {
        if (static_cast<int>(e.raeume.size()) >= kMaxImportRaeume) {
            e.raumLimitErreicht = true;
            return;
        }
        e.raeume.push_back(ImportRaum{std::string(raumName), {}});
        it = e.raeume.end() - 1;
    }
    if (static_cast<int>(it->geraete.size()) >= kMaxImportGeraete) return;
    // Fields 2 .. 5 follow the first ";"; the fifth ";" ends field 5.
    std::string_view felder[5];
    size_t start = 0;
    int n = 0;
    for (size_t p = semikolon; p != std::string_view::npos && n < 5; p = zeile.find(';', p + 1)) {
        felder[n] = zeile.substr(start, p - start);
        start = p + 1;
        ++n;
    }
    if (n < 5) return;
    std::string_view ip = felder[4];
    if (!IPv4Gueltig(ip)) return;
    it->geraete.push_back(ImportGeraet{std::string(ip), std::string(felder[3]), std::string(felder[1])});
}

}  // namespace

WorkstationsErgebnis WorkstationsLesen(std::string_view text) {
    WorkstationsErgebnis e;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t ende = text.find_first_of("\r\n", pos);
        if (ende == std::string_view::npos) ende = text.size();
        std::string_view roh = text.substr(pos, ende - pos);
        pos = ende;
        if (pos < text.size() && text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
        if (pos < text.size()) ++pos;
        if (!Lesbar(roh)) {
            ++e.unlesbareZeilen;
            continue;
        }
        std::string_view zeile = Trim(roh);
        if (zeile.empty() || zeile.front() == '#') continue;
        ZeileLesen(zeile, e);
    }
    return e;
}

bool WorkstationsDateiLesen(const std::string& pfad, WorkstationsErgebnis& ergebnis, std::string* fehler) {
    ergebnis = WorkstationsErgebnis{};
    struct stat st {};
    if (stat(pfad.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<unsigned long long>(st.st_size) > kMaxWorkstationsBytes) {
        if (fehler)
            *fehler = "Die Datei ist zu groß für eine workstations-Datei (mehr als " +
                      std::to_string(kMaxWorkstationsBytes / (1024 * 1024)) + " MiB):\r" + pfad;
        return false;
    }
    std::string text, grund;
    if (!ReadSmallFile(pfad, kMaxWorkstationsBytes, text, &grund)) {
        if (fehler) *fehler = "Die Datei kann nicht gelesen werden:\r" + pfad + "\r" + grund;
        return false;
    }
    ergebnis = WorkstationsLesen(text);
    return true;
}

std::string UnlesbareZeilenHinweis(std::size_t anzahl) {
    return "Hinweis:\r\r" + std::to_string(anzahl) +
           (anzahl == 1 ? " Zeile der Datei wurde" : " Zeilen der Datei wurden") +
           " übersprungen, weil sie keine lesbare Textzeile " + (anzahl == 1 ? "ist" : "sind") + " (länger als " +
           std::to_string(kMaxWorkstationsZeile) + " Zeichen, Nullbytes oder kein UTF-8).";
}

std::string ImportRaumText(const ImportRaum& raum) {
    return raum.name + " (" + std::to_string(raum.geraete.size()) + " Geräte)";
}

}  // namespace kora
