#pragma once
// The settings the server link reads, named like their keys in kora_sk.cfg
// (section [Programm] unless noted). The application fills them from its
// settings once at start; the server link changes only UseServerKey (after a
// key request that got no answer) for the rest of the run.
#include <string>

namespace kora {

struct ServerLinkConfig {
    // Connection.
    std::string ServerIP;        // address of the school server (derived at start when empty)
    int Port = 9731;             // server port
    int TCPTimeout_SE = 3000;    // reply time-out in ms; below 1 taken as 3000

    // Log-on.
    int UseAuth = 1;             // 1 = name and password in the dialog, 2 = by the client PC, 0 = none
    bool UseToken = true;
    bool UseServerKey = true;
    bool PassVomServer = true;   // service and VNC passwords come from the server
    std::string VNCClient = "vncviewer";  // "remmina" asks for GVTP, anything else for GVPP
    bool ResetRoomOnStart = false;
    std::string AdminUsers = "pgmadmin,global-admin";  // "*" or a comma list
    bool OfflineMode = false;

    // Replies (the PC-menu switches are those of the room view's settings).
    bool CheckNewLogin = true;   // new-login check as read at start

    // Service and VNC passwords.
    std::string VNCTextWinPfad = "K:\\koradienst\\x11vnc.text";
    bool KDUseAuth = true;       // [KoraDienst] UseAuth
    std::string KDPasswort;      // from the service password file when PassVomServer is off

    // Trace.
    bool debug = false;
    int verbose = 0;

    // Host value (not a key): the operating-system user name (USER).
    std::string BenutzerName;
};

}  // namespace kora
