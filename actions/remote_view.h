// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The per-PC action menu ("PC" menu and thumbnail popup): watch or take over
// a pupil's screen in a VNC viewer, or send one command to that PC alone.
// Entry tag = PC row + 100 x action:
//   0 "Zeigen" (view only), 1 "Verbinden", 2 "Sperren", 3 "Freigeben",
//   4 "Logout", 5 "Reboot", 6 "Power Off", 7 "Screen Shot".
// Viewers are started detached from an argument vector, never a shell.
// Logout, reboot and power-off ask first, naming the PC and its user.
#include "actions/action.h"
#include "base/dialog_port.h"
#include "base/log_port.h"
#include "roomview/pc_menu.h"
#include "settings/settings.h"

#include <functional>
#include <string>
#include <vector>

namespace kora {

class ClientChannel;
class RoomState;

class RemoteView : public RoomAction {
public:
    // Built from the context every action is given (the program's way).
    explicit RemoteView(ActionContext& c);
    void Register(ActionRegistry& r) override;
    // vncPasswort: the VNC password as the server link received and decoded
    // it. paths.programDir: the program folder (startremmina.sh), with a
    // trailing "/"; paths.homeDir: the folder for the viewer's password and
    // connection files, empty: the HOME variable's.
    RemoteView(const Settings& settings, AppPaths paths, RoomState& room, ClientChannel& channel,
               const std::string& vncPasswort, DialogPort& dialogs, LogPort& log);
    // Removes the password file written for vncviewer.
    ~RemoteView();
    RemoteView(const RemoteView&) = delete;
    RemoteView& operator=(const RemoteView&) = delete;

    // A per-PC entry of the "PC" menu or a thumbnail popup.
    void IT_PCClick(PCMenuTag tag);

    // Deletes the password file written for vncviewer (program end).
    void Aufraeumen();

    // The remmina connection file of a row: eight lines, each ending "\n".
    static std::string RemminaDatei(const std::string& pcName, const std::string& ip, int port, bool viewOnly);
    // The message when the viewer did not start: which viewer, which
    // package to install; fehler is the system's reason.
    static std::string ViewerFehlt(bool remmina, const std::string& fehler);
    // Home folder with a trailing "/".
    std::string Home() const;
    const std::string& PasswortDatei() const { return passwortDatei_; }

    // Starts a program detached; replaced by tests that must not spawn.
    // When it fails the teacher is told which viewer is missing.
    std::function<bool(const std::vector<std::string>& argv, std::string& fehler)> Starte;

private:
    void Viewer(int i, bool viewOnly);
    bool SchreibePasswortDatei(const std::string& pfad);
    // Logout, reboot or power-off of row i: true when the teacher said "Ja".
    bool Bestaetigt(int i, PCAktion aktion);

    const Settings& settings_;
    const AppPaths paths_;
    RoomState& room_;
    ClientChannel& channel_;
    const std::string& vncPasswort_;
    DialogPort& dialogs_;
    LogPort& log_;
    std::string passwortDatei_;  // written by us; removed at the end
};

// Writes bytes to path with access for the owner only (0600), replacing the
// file atomically; a link planted at path is replaced, never followed.
bool SchreibeGeheimeDatei(const std::string& path, const std::string& bytes, std::string& fehler);

// Starts argv[0] (searched on PATH) detached from the console.
bool StarteLosgeloest(const std::vector<std::string>& argv, std::string& fehler);

}  // namespace kora
