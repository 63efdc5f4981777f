#pragma once
// The settings the lock switches and the remote view read, named like their
// keys in kora_sk.cfg ([Programm] unless noted). The application fills them
// once at start.
#include <string>

namespace kora {

struct ActionSettings {
    // Lock switches.
    bool InternetSperreClients = false;  // internet switch goes to the PCs (LMN7)
    bool ServerProxy = false;            // PC commands go through the server
    int SocketTimeout_SE = 500;          // ms the lock buttons stay disabled after a press
    bool CheckNewLogin = true;           // new users get the room's internet state
    bool mitUhr = true;                  // [KoraDienst] screen lock with a clock
    bool OfflineMode = false;

    // Remote view.
    std::string VNCClient = "vncviewer";  // "remmina" or any other value for vncviewer
    int VNCPort = 4711;
    bool PassVomServer = true;           // the VNC password comes from the server
    std::string VNCPassPfad;             // password file when PassVomServer is off
    std::string ScreenShotSize = "800x600";
    std::string Programmverzeichnis;     // folder of the program (startremmina.sh), with trailing "/"
    std::string HomeVerzeichnis;         // value of HOME; empty: taken from the environment
};

}  // namespace kora
