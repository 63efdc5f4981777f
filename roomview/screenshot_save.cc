// SPDX-License-Identifier: GPL-3.0-or-later
#include "roomview/screenshot_save.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace kora {
namespace fs = std::filesystem;

namespace {

// Turns a screenshot received from a pupil PC into a saved file. ScreenshotHerkunftVon finds the
// sender's PC name and user by its address, and ScreenshotVorschlag builds a free file name from
// them and the time. ScreenshotDialog wraps that name with a title, folder and filters for the
// file chooser that is handed in. SpeichereScreenshot runs the whole path: it marks the room's
// SendeStatus_client while it works, asks for a target, repeats the overwrite question as needed
// and copies the bytes with KopiereDatei. The modification time is carried over only to a new
// target.
bool Existiert(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// Clears SendeStatus_client on every way out.
class StatusZuruecksetzen {
public:
    explicit StatusZuruecksetzen(RoomState& room) : room_(room) {}
    ~StatusZuruecksetzen() { room_.kanal.SendeStatus_client.clear(); }
    StatusZuruecksetzen(const StatusZuruecksetzen&) = delete;
    StatusZuruecksetzen& operator=(const StatusZuruecksetzen&) = delete;

private:
    RoomState& room_;
};

// Copies the received file's bytes. A new file gets the mode every new file
// of the user gets (the process's umask applied to read and write for all),
// not the owner-only mode of the received temporary file; an overwritten
// file keeps its own mode.
void KopiereDatei(const std::string& von, const std::string& nach, std::error_code& ec) {
    // ec is cleared first so that an error from an earlier call never survives a successful copy.
    ec.clear();
    const int in = ::open(von.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        ec.assign(errno, std::generic_category());
        return;
    }
    const int out = ::open(nach.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        ec.assign(errno, std::generic_category());
        ::close(in);
        return;
    }
    char puffer[64 * 1024];
    // Copies in 64 KiB blocks until read returns 0 at end of file; a read interrupted by a signal
    // (EINTR) is retried, and any other read error ends the copy with ec set.
    for (;;) {
        const ssize_t n = ::read(in, puffer, sizeof puffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ec.assign(errno, std::generic_category());
            break;
        }
        // write may take fewer bytes than asked, so each block is written in a loop from the
        // offset geschrieben until all n bytes are out; e.g. n 65536 with a first write of 40000
        // writes the remaining 25536 next.
        for (ssize_t geschrieben = 0; geschrieben < n;) {
            const ssize_t w = ::write(out, puffer + geschrieben, static_cast<std::size_t>(n - geschrieben));
            if (w < 0) {
                if (errno == EINTR) continue;
                ec.assign(errno, std::generic_category());
                break;
            }
            geschrieben += w;
        }
        // A write error only leaves the inner loop; this check carries it out of the read loop.
        if (ec) break;
    }
    ::close(in);
    // Closing the output can report a write error that showed up late; it is recorded only when no
    // earlier error is set, so ec keeps the first failure.
    if (::close(out) != 0 && !ec) ec.assign(errno, std::generic_category());
}

}  // namespace

std::string ScreenshotOrdner(const std::string& user) {
    const std::string basis = "/home/" + user + "/media/" + user;
    std::error_code ec;
    // For user u the candidate is "/home/u/media/u (H:)"; an error from is_directory counts as not
    // a directory, and the plain folder is then returned without being checked.
    if (fs::is_directory(basis + " (H:)", ec)) return basis + " (H:)";
    return basis;
}

std::string DateinamenTeil(const std::string& text, std::size_t maxZeichen) {
    // Klartext: valid UTF-8, control characters as blanks, invisible
    // format characters gone, bounded.
    const std::string klar = Klartext(text, maxZeichen);
    std::string out;
    // Works byte by byte on the cleaned text: separators vanish, blanks become '_', and a dot is
    // dropped only while nothing has been kept yet, so "..a b/c" gives "a_bc" while "_.x" keeps
    // its dot.
    for (char c : klar) {
        if (c == '/' || c == '\\') continue;
        if (c == ' ') c = '_';
        if (c == '.' && out.empty()) continue;
        out += c;
    }
    return out;
}

ScreenshotHerkunft ScreenshotHerkunftVon(const RoomState& room, const std::string& peer) {
    ScreenshotHerkunft h;
    h.pcName = peer;
    // Rows are matched by address in table order and the first match wins. The server-known user
    // is preferred; the client-reported one is used only when the server has none. With no match,
    // pcName stays the address and benutzer stays empty.
    for (int i = 0; i < room.Anzahl(); ++i) {
        const auto n = static_cast<std::size_t>(i);
        if (room.PCIPs()[n] != peer) continue;
        h.pcName = room.PCNamen()[n];
        h.benutzer = !room.BenutzerServer()[n].empty() ? room.BenutzerServer()[n] : room.BenutzerClient()[n];
        break;
    }
    return h;
}

std::string ScreenshotVorschlag(const std::string& ordner, const ScreenshotHerkunft& herkunft, std::time_t zeit) {
    std::string stamm = DateinamenTeil(herkunft.pcName);
    // An empty result, e.g. a name made only of slashes and dots, falls back to "Screenshot".
    if (stamm.empty()) stamm = "Screenshot";
    // A trailing "*" marks an unregistered user; it has no place in a name.
    std::string benutzer = herkunft.benutzer;
    while (!benutzer.empty() && benutzer.back() == '*') benutzer.pop_back();
    benutzer = DateinamenTeil(benutzer);
    if (!benutzer.empty()) stamm += "_" + benutzer;
    std::tm tm{};
    // The stamp is in local time; its 19 characters fit the 32-byte buffer.
    localtime_r(&zeit, &tm);
    char uhr[32];
    std::strftime(uhr, sizeof uhr, "%Y-%m-%d_%H-%M-%S", &tm);
    stamm += std::string("_") + uhr;
    // Number 1 means no suffix: "X.jpg", then "X_2.jpg", "X_3.jpg" and so on.
    auto name = [&](int n) { return stamm + (n == 1 ? std::string() : "_" + std::to_string(n)) + ".jpg"; };
    int n = 1;
    while (n < 98 && Existiert(fs::path(ordner) / name(n))) ++n;
    return name(n);
}

SpeicherDialog ScreenshotDialog(std::int64_t groesse, const ScreenshotHerkunft& herkunft, const std::string& user,
                                std::time_t zeit) {
    SpeicherDialog d;
    // The size shows in whole units of 1024 bytes, rounded down: 150000 bytes give 146 kB.
    d.titel = "Screenshot abspeichern (" + std::to_string(groesse / 1024) + " kB)";
    d.ordner = ScreenshotOrdner(user);
    // The proposal is checked against the folder just chosen, so its free number refers to the
    // folder the dialog opens in.
    d.vorschlag = ScreenshotVorschlag(d.ordner, herkunft, zeit);
    d.filter = {{"JPG-Format (*.jpg)", {"*.jpg", "*.JPG"}}, {"Alle Dateien (*.*)", {"*"}}};
    return d;
}

bool SpeichereScreenshot(RoomState& room, const std::string& datei, std::int64_t groesse,
                         const std::string& peer, const std::string& user, DialogPort& dialogs,
                         const DateiWaehler& waehlen) {
    // The status is set before the guard is made, and the guard's destructor clears it on every
    // return below, the early ones included.
    room.kanal.SendeStatus_client = "Save-Screenshot";
    StatusZuruecksetzen zuruecksetzen(room);

    SpeicherDialog dialog = ScreenshotDialog(groesse, ScreenshotHerkunftVon(room, peer), user, std::time(nullptr));
    std::optional<std::string> ziel = waehlen(dialog);
    // A cancelled chooser (no value) and an empty path both end without saving.
    if (!ziel || ziel->empty()) return false;

    bool ueberschreiben = false;
    // Each round checks the current target again, so a new name that does not exist yet leaves the
    // loop with ueberschreiben still false.
    while (Existiert(*ziel)) {
        const DialogButton antwort = dialogs.Ask(
            "Screenshot abspeichern",
            "Achtung: Die Datei existiert schon!\r\rMöchten Sie die Datei überschreiben?",
            {{DialogButton::Yes, {}}, {DialogButton::No, {}}, {DialogButton::Cancel, {}}},
            DialogButton::No);
        if (antwort == DialogButton::Yes) {
            ueberschreiben = true;
            break;
        }
        // Cancel, or any answer other than Yes and No, ends without saving.
        if (antwort != DialogButton::No) return false;
        // Offer the dialog again at the chosen place.
        const fs::path gewaehlt(*ziel);
        dialog.ordner = gewaehlt.parent_path().string();
        dialog.vorschlag = gewaehlt.filename().string();
        ziel = waehlen(dialog);
        if (!ziel || ziel->empty()) return false;
    }

    std::error_code ec;
    // Any copy error, a failed open of either file included, shows the message with the target
    // path and returns false.
    KopiereDatei(datei, *ziel, ec);
    // Only a new file gets the source's modification time; a failure to read or set that time is
    // dropped.
    if (!ec && !ueberschreiben) {
        const auto zeit = fs::last_write_time(datei, ec);
        if (!ec) fs::last_write_time(*ziel, zeit, ec);
        ec.clear();  // the copy itself succeeded
    }
    if (ec) {
        dialogs.ShowMessage("FEHLER: Screenshot konnte nicht gespeichert werden!\r" + *ziel);
        return false;
    }
    return true;
}

}  // namespace kora
