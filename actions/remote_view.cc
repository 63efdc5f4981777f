// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/remote_view.h"
#include "actions/power.h"

#include "base/temp_files.h"
#include "serverlink/server_link.h"

#include "base/file_writer.h"

#include "clients/client_channel.h"
#include "protocol/codes.h"
#include "protocol/scramble.h"
#include "roomview/room_state.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kora {

// Owner-only mode and link replacement are what make it fit for the VNC password and the remmina
// file.
bool SchreibeGeheimeDatei(const std::string& path, const std::string& bytes, std::string& fehler) {
    FileWriteOptions owner;
    owner.forceMode = 0600;
    owner.replaceLink = true;
    return WriteFileAtomically(path, bytes, &fehler, owner);
}

bool StarteLosgeloest(const std::vector<std::string>& argv, std::string& fehler) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    GError* err = nullptr;
    // Without DO_NOT_REAP_CHILD GLib lets an intermediate process exit at
    // once, so the viewer lives on its own and is never waited for.
    bool ok = g_spawn_async(nullptr, args.data(), nullptr,
                            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL), nullptr,
                            nullptr, nullptr, &err);
    if (!ok) {
        // Without a GError the reason stays empty.
        fehler = err ? err->message : "";
        g_clear_error(&err);
    }
    return ok;
}

// Starte defaults to the real detached start; vncPasswort_ is a reference, so the string passed in
// must outlive this object.
RemoteView::RemoteView(const Settings& settings, AppPaths paths, RoomState& room, ClientChannel& channel,
                       const std::string& vncPasswort, DialogPort& dialogs, LogPort& log)
    : Starte(StarteLosgeloest),
      settings_(settings),
      paths_(std::move(paths)),
      room_(room),
      channel_(channel),
      vncPasswort_(vncPasswort),
      dialogs_(dialogs),
      log_(log) {}

RemoteView::~RemoteView() { Aufraeumen(); }

// Removes only the file SchreibePasswortDatei recorded; clearing the path makes a second call
// (OnClose, then the destructor) do nothing.
void RemoteView::Aufraeumen() {
    if (!passwortDatei_.empty()) {
        RemoveTempFile(passwortDatei_);
        passwortDatei_.clear();
    }
}

// The configured folder wins over HOME, and a "/" is added when missing, e.g. "/home/lehrer" gives
// "/home/lehrer/"; with both empty the result is "/".
std::string RemoteView::Home() const {
    std::string home = paths_.homeDir;
    if (home.empty()) {
        const char* h = std::getenv("HOME");
        home = h ? h : "";
    }
    if (home.empty() || home.back() != '/') home += '/';
    return home;
}

std::string RemoteView::RemminaDatei(const std::string& pcName, const std::string& ip, int port, bool viewOnly) {
    // One value per line: a name must not be able to start a line (and with
    // it a key of its own) in the connection file.
    std::string name = pcName;
    // Control characters, newline included, become blanks, e.g. "PC\n7" becomes "PC 7".
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    std::string t;
    t += "[remmina]\n";
    t += "name=Client-" + name + "\n";
    t += "password=\n";
    t += std::string("viewonly=") + (viewOnly ? "1" : "0") + "\n";
    t += "quality=1\n";
    t += "protocol=VNC\n";
    t += "server=" + ip + ":" + std::to_string(port) + "\n";
    t += "window_maximize=1\n";
    return t;
}

// passwortDatei_ is set only after a successful write, so cleanup never removes a file this object
// did not write; on failure the viewer still starts and asks for the password itself.
bool RemoteView::SchreibePasswortDatei(const std::string& pfad) {
    std::string fehler;
    if (!SchreibeGeheimeDatei(pfad, vncPasswort_, fehler)) {
        log_.Log("FEHLER: Datei nicht geschrieben: " + pfad + " (" + fehler + ")");
        dialogs_.ShowMessage("FEHLER: Die Passwortdatei des VNC Viewers konnte nicht geschrieben werden:\r" + pfad +
                             "\r(" + fehler + ")\r\rDer Viewer fragt nach dem Passwort.");
        return false;
    }
    passwortDatei_ = pfad;
    NoteTempFile(pfad);  // also gone after SIGTERM or SIGINT
    return true;
}

// i must be a valid row; IT_PCClick checks it before calling.
void RemoteView::Viewer(int i, bool viewOnly) {
    const std::string ip = room_.PCIPs()[i];
    const std::string server = ip + ":" + std::to_string(settings_.VNCPort);
    std::vector<std::string> argv;
    std::string zeile;  // the program line as it is logged

    if (settings_.VNCClient == "remmina") {
        const std::string datei = Home() + ".korask.remmina";
        std::string fehler;
        const std::string name = room_.PCNamen()[i];
        // A failed connection file is reported, but the script is still started.
        if (!SchreibeGeheimeDatei(datei, RemminaDatei(name, ip, settings_.VNCPort, viewOnly), fehler)) {
            log_.Log("FEHLER: Datei nicht geschrieben: " + datei + " (" + fehler + ")");
            dialogs_.ShowMessage("FEHLER: Die Verbindungsdatei für Remmina konnte nicht geschrieben werden:\r" +
                                 datei + "\r(" + fehler + ")");
        }
        const std::string skript = paths_.programDir + "startremmina.sh";
        zeile = "\"" + skript + "\" ";
        // The logged line holds only the quoted script path, not the password argument.
        argv = {skript, TauschePaare(vncPasswort_)};
    } else {
        const std::string schalter = viewOnly ? " -viewonly" : "";
        // With PassVomServer the password from the server is written to the home folder first;
        // otherwise the configured file is used as it is.
        std::string datei = settings_.PassVomServer ? Home() + ".x11vnc.tmp" : settings_.VNCPassDatei;
        if (settings_.PassVomServer) SchreibePasswortDatei(datei);
        std::string option;
        argv = {"vncviewer"};
        if (viewOnly) argv.push_back("-viewonly");
        // -passwd is given only when the file exists; otherwise the miss is logged and vncviewer
        // asks for the password.
        if (!datei.empty() && g_file_test(datei.c_str(), G_FILE_TEST_EXISTS)) {
            option = " -passwd \"" + datei + "\" ";
            argv.push_back("-passwd");
            argv.push_back(datei);
        } else {
            log_.Log("FEHLER: Datei nicht gefunden: " + datei);
        }
        argv.push_back(server);
        zeile = "vncviewer " + schalter + " " + option + server;
    }

    log_.Log("Starte VNC Viewer: \r" + zeile + "\r" + "\r" + "server=" + server);
    std::string fehler;
    // With no Starte set nothing is started and nothing is reported.
    if (!Starte || Starte(argv, fehler)) return;
    log_.Log("FEHLER: VNC Viewer nicht gestartet: " + fehler);
    dialogs_.ShowMessage(ViewerFehlt(settings_.VNCClient == "remmina", fehler), "VNC Viewer");
}

std::string RemoteView::ViewerFehlt(bool remmina, const std::string& fehler) {
    std::string t;
    if (remmina)
        t = "Der VNC Viewer \"Remmina\" konnte nicht gestartet werden (startremmina.sh).\r"
            "Bitte installieren Sie das Paket \"remmina\":\r    sudo apt install remmina";
    else
        t = "Der VNC Viewer \"vncviewer\" ist nicht installiert oder konnte nicht gestartet werden.\r"
            "Bitte installieren Sie das Paket \"tigervnc-viewer\":\r    sudo apt install tigervnc-viewer";
    // The system's reason is added last, in parentheses, passed through Klartext with 200.
    if (!fehler.empty()) t += "\r\r(" + Klartext(fehler, 200) + ")";
    return t;
}

// Maps the menu action onto Power's index so the caption and the one-PC question are shared; here
// No is preselected.
bool RemoteView::Bestaetigt(int i, PCAktion aktion) {
    const int art = aktion == PCAktion::Logout   ? Power::Logout
                    : aktion == PCAktion::Reboot ? Power::Reboot
                                                 : Power::Poweroff;
    // Address and label are copied before the modal question, because the PC list may change while
    // it is open.
    const std::string ip = room_.PCIPs()[static_cast<std::size_t>(i)];
    const std::string kennung = room_.KennungFuer(i).lang;
    const auto antwort = dialogs_.Ask(Power::Tabelle(art).titel, Power::FrageEinPC(art, kennung),
                                      {{DialogButton::Yes, ""}, {DialogButton::No, ""}}, DialogButton::No);
    if (antwort != DialogButton::Yes) return false;
    // The table may have changed while the question was open.
    if (i < room_.Anzahl() && room_.PCIPs()[static_cast<std::size_t>(i)] == ip) return true;
    dialogs_.ShowMessage("Abbruch:\rDie PC-Liste hat sich geändert, " + kennung + " ist nicht mehr an dieser Stelle.");
    return false;
}

void RemoteView::IT_PCClick(PCMenuTag tag) {
    const int i = tag.row;
    // The tag may come from a menu built before the PC list changed.
    if (i < 0 || i >= room_.Anzahl()) return;  // the row is gone (new PC list)
    std::string code;
    std::string daten;
    switch (tag.aktion) {
        case PCAktion::Zeigen: Viewer(i, true); return;
        case PCAktion::Verbinden: Viewer(i, false); return;
        // mitUhr picks between the lock codes SPEU and SPER.
        case PCAktion::Sperren: code = settings_.mitUhr ? cmd::SPEU : cmd::SPER; break;
        case PCAktion::Freigeben: code = cmd::FREI; break;
        case PCAktion::Logout: code = cmd::LOUT; break;
        case PCAktion::Reboot: code = cmd::REBO; break;
        case PCAktion::PowerOff: code = cmd::POFF; break;
        case PCAktion::ScreenShot:
            code = cmd::SHOT;
            daten = settings_.ScreenShotSize;
            break;
        default: return;
    }
    // Only logout, reboot and power-off ask first; viewing, locking, unlocking and screenshots go
    // out at once.
    if ((tag.aktion == PCAktion::Logout || tag.aktion == PCAktion::Reboot || tag.aktion == PCAktion::PowerOff) &&
        !Bestaetigt(i, tag.aktion))
        return;
    // Its tile says "ausgeschaltet" once it stops answering.
    if (tag.aktion == PCAktion::PowerOff) room_.PCAusschalten(i);
    // The command goes to this one PC's address only.
    channel_.Sende_Client_Befehl({room_.PCIPs()[i]}, code, daten);
}

// An empty home folder makes Home fall back to HOME.
RemoteView::RemoteView(ActionContext& c)
    : RemoteView(c.settings, AppPaths{c.programDir, std::string()}, c.room, c.channel, c.link.VNCPasswort(), c.dialogs,
                 c.log) {}

void RemoteView::Register(ActionRegistry& r) {
    r.PcEntry([this](PCMenuTag tag) { IT_PCClick(tag); });
    // Closing the window removes the password file as well, not only the destructor.
    r.OnClose([this] { Aufraeumen(); });
}

}  // namespace kora
