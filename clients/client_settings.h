#pragma once
// The settings the pupil-PC channel and the poller read, named like their
// keys in kora_sk.cfg ([Programm] unless noted). The application fills them
// once at start.
#include <cstdint>

namespace kora {

struct ClientSettings {
    int ClientPort = 9731;          // [KoraDienst] Port
    int SocketTimeout_CL = 500;     // socket time-out in ms
    int TCPTimeout_CL = 1000;       // reply time-out in ms; below 1 taken as 1000
    int Netzwerk_delayTime = 100;   // pause in ms between connection steps
    int VerbindungsaufbauTimeout = 2000;  // connect time-out of a single screenshot in ms
    int verbose = 0;

    bool GetinfoAbfragen = false;   // poll the PCs (forced on by GetScreenAbfragen)
    bool GetScreenAbfragen = false; // poll with thumbnails (GSCR) instead of GINF
    bool NurEingeblendeteScreens = false;
    bool LoginsAbfragen = true;     // poll the server's login list
    int GetInfoLoop = 2600;         // ms between two info ticks
    int LoginLoop = 20000;          // ms between two login ticks

    // Largest screenshot a PC may announce (DATEI). A screenshot of a 4K
    // desktop as JPEG stays well below; anything larger is refused as
    // "no picture" so that a PC cannot fill the disk or stall the channel.
    std::int64_t MaxDateiGroesse = 32 * 1024 * 1024;

    int TCPTimeout() const { return TCPTimeout_CL < 1 ? 1000 : TCPTimeout_CL; }
};

}  // namespace kora
