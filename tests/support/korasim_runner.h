// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Starts the simulated classroom (korasim) for a test: writes the scenario,
// runs the program on a PC address block of its own (127.A.B.x) with ports
// of the kernel's choice, waits for its ready line, and stops it with
// SIGTERM when the runner goes. The journal it writes can be read at any
// time, or waited on while the main loop runs.
//
//   kora::test::KorasimRunner sim(R"({ "rooms": [ ... ] })");
//   ASSERT_TRUE(sim.Ready()) << sim.Error();
//   settings.ServerIP = sim.ServerAddress(); ... sim.ServerPort(), sim.PcPort()
//   auto line = sim.WaitForJournal([](const nlohmann::json& j) {
//       return j["kind"] == "state" && j["what"] == "internet"; });
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kora::test {

struct KorasimPc {
    std::string name;
    std::string ip;
    std::string mac;
    std::string room;
    bool teacher = false;
};

class KorasimRunner {
public:
    struct Options {
        std::string scenarioJson;  // the scenario as text, or
        std::string scenarioFile;  // the path of a scenario file
        std::string pcNet;         // "127.A.B"; empty: a block chosen for this runner
        std::uint16_t serverPort = 0;  // 0: the kernel's choice
        std::uint16_t pcPort = 0;      // 0: the kernel's choice
        std::uint16_t wolPort = 0;     // the Wake-on-LAN receiver's; 0: the kernel's choice
        std::string workDir;           // the server's home folders; empty: "work" in Directory()
        unsigned readyTimeoutMs = 15000;
        // Certificate and key (PEM) for the TLS port; empty: no TLS port.
        std::string sslCert;
        std::string sslKey;
    };

    explicit KorasimRunner(const std::string& scenarioJson);
    explicit KorasimRunner(Options options);
    // Options for the scenario file at path (relative paths from the source tree).
    static Options File(const std::string& path);
    ~KorasimRunner();
    KorasimRunner(const KorasimRunner&) = delete;
    KorasimRunner& operator=(const KorasimRunner&) = delete;

    bool Ready() const { return ready_; }
    const std::string& Error() const { return error_; }

    const std::string& ServerAddress() const { return serverAddress_; }
    std::uint16_t ServerPort() const { return serverPort_; }
    std::uint16_t PcPort() const { return pcPort_; }
    // The TLS port of the console service (0 without one).
    std::uint16_t SslPort() const { return sslPort_; }
    // The UDP port on ServerAddress() that takes Wake-on-LAN magic packets.
    std::uint16_t WolPort() const { return wolPort_; }
    // Sends a Wake-on-LAN magic packet for mac to the Wake-on-LAN receiver.
    void Wake(const std::string& mac) const;
    // The server's home folders, one per user (docs/development.md: the simulated classroom).
    const std::string& WorkDir() const { return workDir_; }
    const std::string& PcNet() const { return pcNet_; }
    const std::vector<KorasimPc>& Pcs() const { return pcs_; }
    // Address of the PC with that name; empty when there is none.
    std::string PcIp(const std::string& name) const;
    // Addresses of the PCs of a room (all rooms when empty), in scenario order.
    std::vector<std::string> PcIps(const std::string& room = {}, bool withTeacherPc = true) const;

    const std::string& Directory() const { return dir_; }
    const std::string& JournalPath() const { return journalPath_; }
    const std::string& ScenarioPath() const { return scenarioPath_; }

    // Every journal line written so far, parsed.
    std::vector<nlohmann::json> JournalLines() const;
    // The journal lines that match.
    std::vector<nlohmann::json> JournalLines(const std::function<bool(const nlohmann::json&)>& match) const;
    // Runs the default main context until a journal line matches (the first
    // such line is returned) or ms passed.
    std::optional<nlohmann::json> WaitForJournal(const std::function<bool(const nlohmann::json&)>& match,
                                                 unsigned ms = 5000);

    // Writes folder/wakeonlan, a stand-in for the program: it appends its
    // arguments as one line to folder/wakeonlan.calls and runs the real
    // wakeonlan with "-i" ServerAddress() "-p" WolPort() and them, so that
    // the magic packets reach this korasim. Put folder first on PATH.
    // False when the real program (RealWakeonlan) is not installed.
    bool WriteWakeonlanStandIn(const std::string& folder) const;
    // The installed wakeonlan program, or empty.
    static std::string RealWakeonlan();

    // Ends korasim with SIGTERM and waits for it; returns its exit status
    // (-1 when it had to be killed or was not running).
    int Stop();

private:
    bool StartOnce(const Options& options, bool& retry);

    bool ready_ = false;
    std::string error_;
    pid_t pid_ = 0;
    std::string dir_, journalPath_, scenarioPath_, readyPath_;
    std::string serverAddress_ = "127.0.0.1";
    std::uint16_t serverPort_ = 0, pcPort_ = 0, wolPort_ = 0, sslPort_ = 0;
    std::string workDir_;
    std::string pcNet_;
    std::vector<KorasimPc> pcs_;
};

}  // namespace kora::test
