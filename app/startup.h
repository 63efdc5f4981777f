#pragma once
// Start-up rules of the console that need neither a window nor a socket:
// where the server is, whether another console already runs, which layout
// file is in force, and the time-outs of the network components.
#include <string>
#include <vector>

namespace kora {

// The server address used when none is configured and none can be derived
// from the own address. It is the school server's address in the classic
// school-network plan (10.16.0.0/12 with the server at .1.1 of its /16),
// the same plan the derivation below follows.
inline constexpr const char* kDefaultServerIP = "10.16.1.1";

// The server address for a console whose configured ServerIP is empty:
//   10.b.c.d with b >= 16      -> "10." + (b div 16 * 16) + ".1.1"
//   172.16.c.d                 -> "10." + (c div 16 * 16) + ".1.1"
//   anything else              -> kDefaultServerIP
// A configured value (non-empty after trimming) is returned unchanged.
std::string ServerAdresse(const std::string& configuredServerIP, const std::string& meineIP);

// The lines of pgrep's output that name a process ID (blank lines dropped).
std::vector<std::string> ProzessZeilen(const std::string& pgrepOutput);

// The warning shown to a second instance, built from pgrep's output.
std::string ZweiteInstanzText(const std::string& pgrepOutput);

// Reply and socket time-outs after the rules applied at start: a reply
// time-out below 1 ms takes its default (3000 for the server, 1000 for the
// pupil PCs). A polling interval below 1 ms would make its timer spin, so
// it takes its default too (20000 for the logins, 2600 for the PC info).
struct Timeouts {
    int receiveServerMs;  // Timer_ReceiveTimeout
    int socketServerMs;   // LTCP_Server
    int receiveClientMs;  // Timer_GetinfoTimeout
    int socketClientMs;   // LTCP_Client
    int loginLoopMs;      // Timer_LoginsAbfragen
    int getInfoLoopMs;    // Timer_GetinfoAbfragen
};
Timeouts BerechneTimeouts(int tcpTimeoutSE, int socketTimeoutSE, int tcpTimeoutCL, int socketTimeoutCL,
                          int loginLoop, int getInfoLoop);

}  // namespace kora
