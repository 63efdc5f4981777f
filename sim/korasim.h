// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The simulated classroom as a program: reads the command line and the
// scenario, opens the server service and the pupil-PC services on loopback,
// announces readiness and runs the main loop until SIGTERM or SIGINT.
#include <string>
#include <vector>

namespace kora::sim {

struct Options {
    std::string scenario;
    std::string journal;
    std::string serverAddr = "127.0.0.1";
    int serverPort = 9731;
    int pcPort = 9731;
    std::string pcNet;
    std::string readyFile;
    int wolPort = -1;     // -1: no Wake-on-LAN receiver; 0: the kernel's choice
    std::string workDir;  // overrides the scenario's work_dir
    // The TLS port of the console service (0: the kernel's choice); served
    // only when a certificate and its key are given.
    int sslPort = 9732;
    std::string sslCert;
    std::string sslKey;
};

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 2;     // bad command line or scenario
inline constexpr int kExitInUse = 3;     // an address/port is taken
inline constexpr int kExitFailure = 1;   // anything else

// Returns false with a message for a bad command line.
bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error);
int Run(const Options& options);

}  // namespace kora::sim
