// SPDX-License-Identifier: GPL-3.0-or-later
#include "roomview/screenshot_save.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace kora {
namespace fs = std::filesystem;

namespace {

std::string PeerImNamen(const std::string& peer) {
    std::string out;
    for (char c : peer) {
        if (out.size() >= 64) break;
        const auto u = static_cast<unsigned char>(c);
        out += (std::isalnum(u) || c == '.' || c == ':' || c == '-' || c == '_') ? c : '_';
    }
    return out;
}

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
    for (;;) {
        const ssize_t n = ::read(in, puffer, sizeof puffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ec.assign(errno, std::generic_category());
            break;
        }
        for (ssize_t geschrieben = 0; geschrieben < n;) {
            const ssize_t w = ::write(out, puffer + geschrieben, static_cast<std::size_t>(n - geschrieben));
            if (w < 0) {
                if (errno == EINTR) continue;
                ec.assign(errno, std::generic_category());
                break;
            }
            geschrieben += w;
        }
        if (ec) break;
    }
    ::close(in);
    if (::close(out) != 0 && !ec) ec.assign(errno, std::generic_category());
}

}  // namespace

std::string ScreenshotOrdner(const std::string& user) {
    const std::string basis = "/home/" + user + "/media/" + user;
    std::error_code ec;
    if (fs::is_directory(basis + " (H:)", ec)) return basis + " (H:)";
    return basis;
}

std::string ScreenshotVorschlag(const std::string& ordner, const std::string& peer) {
    const std::string p = PeerImNamen(peer);
    auto name = [&](int n) { return "Screen_" + std::to_string(n) + "_" + p + ".jpg"; };
    int n = 1;
    while (n < 98 && Existiert(fs::path(ordner) / name(n))) ++n;
    return name(n);
}

SpeicherDialog ScreenshotDialog(std::int64_t groesse, const std::string& peer, const std::string& user) {
    SpeicherDialog d;
    d.titel = "Screenshot abspeichern (" + std::to_string(groesse / 1024) + " kB)";
    d.ordner = ScreenshotOrdner(user);
    d.vorschlag = ScreenshotVorschlag(d.ordner, peer);
    d.filter = {{"JPG-Format (*.jpg)", {"*.jpg", "*.JPG"}}, {"Alle Dateien (*.*)", {"*"}}};
    return d;
}

bool SpeichereScreenshot(RoomState& room, const std::string& datei, std::int64_t groesse,
                         const std::string& peer, const std::string& user, DialogPort& dialogs,
                         const DateiWaehler& waehlen) {
    room.kanal.SendeStatus_client = "Save-Screenshot";
    StatusZuruecksetzen zuruecksetzen(room);

    SpeicherDialog dialog = ScreenshotDialog(groesse, peer, user);
    std::optional<std::string> ziel = waehlen(dialog);
    if (!ziel || ziel->empty()) return false;

    bool ueberschreiben = false;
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
        if (antwort != DialogButton::No) return false;
        // Offer the dialog again at the chosen place.
        const fs::path gewaehlt(*ziel);
        dialog.ordner = gewaehlt.parent_path().string();
        dialog.vorschlag = gewaehlt.filename().string();
        ziel = waehlen(dialog);
        if (!ziel || ziel->empty()) return false;
    }

    std::error_code ec;
    KopiereDatei(datei, *ziel, ec);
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
