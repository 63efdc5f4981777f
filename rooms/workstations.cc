// SPDX-License-Identifier: GPL-3.0-or-later
#include "rooms/workstations.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/text_util.h"

namespace kora {

namespace {

// A line is readable only with at most kMaxWorkstationsZeile bytes, no NUL byte and valid UTF-8
// over its full length. The length is passed explicitly to g_utf8_validate.
bool Lesbar(std::string_view zeile) {
    if (zeile.size() > kMaxWorkstationsZeile) return false;
    if (zeile.find('\0') != std::string_view::npos) return false;
    return g_utf8_validate(zeile.data(), static_cast<gssize>(zeile.size()), nullptr) != 0;
}

// One trimmed, readable, non-comment line.
void ZeileLesen(std::string_view zeile, WorkstationsErgebnis& e) {
    // A line without ";" names no room and is dropped. With one, the trimmed text before it
    // registers the room even if no device follows.
    size_t semikolon = zeile.find(';');
    if (semikolon == std::string_view::npos) return;
    std::string_view raumName = Trim(zeile.substr(0, semikolon));
    auto it = std::find_if(e.raeume.begin(), e.raeume.end(),
                           [&](const ImportRaum& r) { return r.name == raumName; });
    if (it == e.raeume.end()) {
        // From the 31st distinct name on, new rooms are refused and flagged. Lines for rooms
        // already taken still add devices.
        if (static_cast<int>(e.raeume.size()) >= kMaxImportRaeume) {
            e.raumLimitErreicht = true;
            return;
        }
        e.raeume.push_back(ImportRaum{std::string(raumName), {}});
        // push_back may move the vector's storage, so the iterator is taken anew.
        it = e.raeume.end() - 1;
    }
    // A full room drops further devices without setting any flag.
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
    // Only the room name is trimmed; host name, MAC and IP are stored as they stand between the
    // semicolons.
    it->geraete.push_back(ImportGeraet{std::string(ip), std::string(felder[3]), std::string(felder[1])});
}

}  // namespace

// Lines end at "\r" or "\n"; the empty line between the two of "\r\n" is
// skipped like every empty line.
void WorkstationsParser::Teil(std::string_view stueck) {
    // Text after the last line end stays in zeile_ until the next piece or Ende. So a "\r" that
    // ends one piece and a "\n" that starts the next still give one line and one empty line.
    while (!stueck.empty()) {
        // One pass over the text: each byte is looked at once.
        auto ende = std::find_if(stueck.begin(), stueck.end(), [](char c) { return c == '\r' || c == '\n'; });
        if (ende == stueck.end()) {
            Anhaengen(stueck);
            return;
        }
        const size_t n = static_cast<size_t>(ende - stueck.begin());
        Anhaengen(stueck.substr(0, n));
        ZeileFertig();
        stueck.remove_prefix(n + 1);
    }
}

void WorkstationsParser::Anhaengen(std::string_view teil) {
    // Once a line is too long, the rest of it is dropped piece by piece until its line end.
    if (zuLang_ || teil.empty()) return;
    // Example: 1000 bytes kept plus a piece of 30 give 1030, so the line is marked and emptied.
    // Exactly kMaxWorkstationsZeile bytes are still kept.
    if (zeile_.size() + teil.size() > kMaxWorkstationsZeile) {
        // Too long to be a line of the file: nothing of it is kept.
        zuLang_ = true;
        zeile_.clear();
        return;
    }
    zeile_.append(teil);
}

void WorkstationsParser::ZeileFertig() {
    // An overlong line counts once, however many pieces it spanned. Empty lines pass Lesbar and
    // are then skipped uncounted.
    if (zuLang_ || !Lesbar(zeile_)) {
        ++e_.unlesbareZeilen;
    } else {
        std::string_view zeile = Trim(zeile_);
        if (!zeile.empty() && zeile.front() != '#') ZeileLesen(zeile, e_);
    }
    zeile_.clear();
    zuLang_ = false;
}

WorkstationsErgebnis WorkstationsParser::Ende() {
    // A last line without a line end is finished here; a too-long one is counted although its text
    // was cleared.
    if (zuLang_ || !zeile_.empty()) ZeileFertig();
    WorkstationsErgebnis e = std::move(e_);
    // The parser starts empty again and can read another text.
    e_ = WorkstationsErgebnis{};
    return e;
}

WorkstationsErgebnis WorkstationsLesen(std::string_view text) {
    WorkstationsParser parser;
    parser.Teil(text);
    return parser.Ende();
}

namespace {

std::string ZuGross(const std::string& pfad) {
    // The bound is shown in whole MiB: 4 for 4 × 1024 × 1024 bytes.
    return "Die Datei ist zu groß für eine workstations-Datei (mehr als " +
           std::to_string(kMaxWorkstationsBytes / (1024 * 1024)) + " MiB):\r" + pfad;
}

std::string NichtLesbar(const std::string& pfad, const std::string& grund) {
    return "Die Datei kann nicht gelesen werden:\r" + pfad + "\r" + grund;
}

}  // namespace

WorkstationsDateiLeser::~WorkstationsDateiLeser() { Abbrechen(); }

void WorkstationsDateiLeser::Abbrechen() {
    // The idle step is removed before the descriptor is closed, so Schritt never reads a closed
    // fd_.
    schritt_.disconnect();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    fertig_ = nullptr;
}

void WorkstationsDateiLeser::Starten(const std::string& pfad, Fertig fertig,
                                     Glib::RefPtr<Glib::MainContext> context) {
    // A read still running is cancelled without its callback.
    Abbrechen();
    pfad_ = pfad;
    gelesen_ = 0;
    parser_ = WorkstationsParser{};
    fertig_ = std::move(fertig);
    // Non-blocking: a FIFO must not hang the open; it is refused below.
    fd_ = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // Each failure here calls fertig synchronously, before Starten returns.
    if (fd_ < 0) return Beenden(false, NichtLesbar(pfad, std::strerror(errno)));
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return Beenden(false, NichtLesbar(pfad, std::strerror(errno)));
    // Directories are reported as EISDIR. Every other non-regular type opened above, FIFOs
    // included, is reported as EINVAL.
    if (S_ISDIR(st.st_mode)) return Beenden(false, NichtLesbar(pfad, std::strerror(EISDIR)));
    if (!S_ISREG(st.st_mode)) return Beenden(false, NichtLesbar(pfad, std::strerror(EINVAL)));
    if (static_cast<unsigned long long>(st.st_size) > kMaxWorkstationsBytes) return Beenden(false, ZuGross(pfad));
    // The source calls Schritt on the given context once per loop turn until it returns false.
    auto idle = Glib::IdleSource::create();
    schritt_ = idle->connect([this] { return Schritt(); });
    idle->attach(context);
}

bool WorkstationsDateiLeser::Schritt() {
    std::string puffer(kWorkstationsSchritt, '\0');
    ssize_t n;
    do {
        n = ::read(fd_, puffer.data(), puffer.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        Beenden(false, NichtLesbar(pfad_, std::strerror(errno)));
        return false;
    }
    if (n == 0) {
        // End of file: Beenden finishes the parser's last line and hands over the result.
        Beenden(true, {});
        return false;
    }
    gelesen_ += static_cast<size_t>(n);
    // The file grew after it was looked at.
    if (gelesen_ > kMaxWorkstationsBytes) {
        Beenden(false, ZuGross(pfad_));
        return false;
    }
    parser_.Teil(std::string_view(puffer.data(), static_cast<size_t>(n)));
    return true;
}

void WorkstationsDateiLeser::Beenden(bool ok, const std::string& fehler) {
    // All state is closed before fertig runs, so the reader is idle inside fertig, and fertig may
    // start a new read.
    Fertig fertig = std::move(fertig_);
    WorkstationsErgebnis e = ok ? parser_.Ende() : WorkstationsErgebnis{};
    // The step's source ends by its return value; only the connection goes.
    schritt_.disconnect();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    fertig_ = nullptr;
    if (fertig) fertig(ok, std::move(e), fehler);
}

bool WorkstationsDateiLesen(const std::string& pfad, WorkstationsErgebnis& ergebnis, std::string* fehler) {
    // Emptied first, so the result is empty on every failure.
    ergebnis = WorkstationsErgebnis{};
    struct stat st {};
    // Only a regular file whose stat size already exceeds the bound gets the size message here.
    // Stat errors and other file types fall through to ReadSmallFile, whose reason forms the
    // message.
    if (stat(pfad.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<unsigned long long>(st.st_size) > kMaxWorkstationsBytes) {
        if (fehler) *fehler = ZuGross(pfad);
        return false;
    }
    std::string text, grund;
    if (!ReadSmallFile(pfad, kMaxWorkstationsBytes, text, &grund)) {
        if (fehler) *fehler = NichtLesbar(pfad, grund);
        return false;
    }
    ergebnis = WorkstationsLesen(text);
    return true;
}

std::string UnlesbareZeilenHinweis(std::size_t anzahl) {
    // Singular and plural follow anzahl: 1 gives "1 Zeile der Datei wurde … ist", and 3 gives "3
    // Zeilen der Datei wurden … sind".
    return "Hinweis:\r\r" + std::to_string(anzahl) +
           (anzahl == 1 ? " Zeile der Datei wurde" : " Zeilen der Datei wurden") +
           " übersprungen, weil sie keine lesbare Textzeile " + (anzahl == 1 ? "ist" : "sind") + " (länger als " +
           std::to_string(kMaxWorkstationsZeile) + " Zeichen, Nullbytes oder kein UTF-8).";
}

std::string ImportRaumText(const ImportRaum& raum) {
    // Example: room "R101" with 12 devices gives "R101 (12 Geräte)"; the word stays plural for any
    // count.
    return raum.name + " (" + std::to_string(raum.geraete.size()) + " Geräte)";
}

}  // namespace kora
