// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/korasim_runner.h"

#include <arpa/inet.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <glibmm/main.h>
#include <glibmm/spawn.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <csignal>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/event_loop.h"

#ifndef KORASIM_PATH
#error "KORASIM_PATH must name the built korasim program"
#endif

namespace kora::test {

namespace {

// The exit status korasim reports when its addresses are taken; only this status makes the
// constructor try another PC block.
constexpr int kExitInUse = 3;

// A PC block for this runner: spread over 127.1.0 .. 127.254.255 by process
// and sequence, so that parallel test programs rarely meet; a clash shows as
// "address in use" and the runner moves on to the next block.
std::string NextPcNet() {
    // The shared counter gives runners started in the same process within one clock tick different
    // seeds.
    static std::atomic<unsigned> sequence{0};
    unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u +
                    static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count() & 0xffff) +
                    sequence.fetch_add(1) * 97u;
    // There are 254 × 256 blocks; for example block 300 gives "127.2.44" (1 + 300 / 256 = 2, 300 %
    // 256 = 44), so the second part lies in 1..254.
    unsigned block = seed % (254u * 256u);
    return "127." + std::to_string(1 + block / 256) + "." + std::to_string(block % 256);
}

// A file that cannot be opened yields an empty string, so callers see no journal lines and the
// ready file fails to parse.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// WaitExit polls waitpid every 10 ms. It returns true once the child is reaped or waitpid fails,
// and false at the deadline; status is only filled when the child was reaped.
bool WaitExit(pid_t pid, unsigned ms, int& status) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || r < 0) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        poll(nullptr, 0, 10);
    }
}

}  // namespace

// A path starting with "/" is kept as it is; any other path, the empty one included, is joined to
// KORA_TEST_SOURCE_DIR.
KorasimRunner::Options KorasimRunner::File(const std::string& path) {
    Options o;
    o.scenarioFile = !path.empty() && path[0] == '/' ? path : std::string(KORA_TEST_SOURCE_DIR) + "/" + path;
    return o;
}

KorasimRunner::KorasimRunner(const std::string& scenarioJson) : KorasimRunner([&] {
    Options o;
    o.scenarioJson = scenarioJson;
    return o;
}()) {}

KorasimRunner::KorasimRunner(Options options) {
    GError* err = nullptr;
    // If this fails, error_ is set and ready_ stays false with no process started; dir_ stays
    // empty, so the destructor removes nothing.
    gchar* dir = g_dir_make_tmp("korasim-XXXXXX", &err);
    if (!dir) {
        error_ = std::string("temporary folder: ") + (err ? err->message : "?");
        if (err) g_error_free(err);
        return;
    }
    dir_ = dir;
    g_free(dir);
    journalPath_ = dir_ + "/journal.jsonl";
    readyPath_ = dir_ + "/ready.json";
    // Scenario text takes precedence over scenarioFile when both are set.
    if (!options.scenarioJson.empty()) {
        scenarioPath_ = dir_ + "/scenario.json";
        std::ofstream(scenarioPath_, std::ios::binary) << options.scenarioJson;
    } else {
        scenarioPath_ = options.scenarioFile;
    }
    bool chooseNet = options.pcNet.empty();
    // A retry happens only when korasim exited with kExitInUse and the block was chosen here. A
    // caller's pcNet or any other failure ends after one attempt, and error_ keeps that attempt's
    // message.
    for (int attempt = 0; attempt < 8; ++attempt) {
        Options o = options;
        if (chooseNet) o.pcNet = NextPcNet();
        bool retry = false;
        if (StartOnce(o, retry)) return;
        if (!retry || !chooseNet) break;
    }
}

bool KorasimRunner::StartOnce(const Options& o, bool& retry) {
    pcNet_ = o.pcNet;
    // The ports given are 0 unless the caller set them. The ports and address actually in use are
    // read back from the ready file below.
    std::vector<std::string> argv = {KORASIM_PATH,
                                     "--scenario",
                                     scenarioPath_,
                                     "--journal",
                                     journalPath_,
                                     "--server-addr",
                                     serverAddress_,
                                     "--server-port",
                                     std::to_string(o.serverPort),
                                     "--pc-port",
                                     std::to_string(o.pcPort),
                                     "--ready-file",
                                     readyPath_,
                                     "--wol-port",
                                     std::to_string(o.wolPort),
                                     "--work-dir",
                                     o.workDir.empty() ? dir_ + "/work" : o.workDir};
    // The TLS port is only requested with a certificate; the port in use comes back as ssl_port.
    if (!o.sslCert.empty()) {
        for (const std::string& a : {std::string("--ssl-cert"), o.sslCert, std::string("--ssl-key"), o.sslKey,
                                     std::string("--ssl-port"), std::string("0")})
            argv.push_back(a);
    }
    if (!o.pcNet.empty()) {
        argv.push_back("--pc-net");
        argv.push_back(o.pcNet);
    }
    int out = -1;
    Glib::Pid pid = 0;
    try {
        // SPAWN_DO_NOT_REAP_CHILD leaves the child for WaitExit's waitpid to collect with its
        // status. Only standard output is piped.
        Glib::spawn_async_with_pipes(dir_, argv, Glib::SPAWN_DO_NOT_REAP_CHILD,
                                     // korasim ends with the test program, even when that crashes
                                     [] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }, &pid,
                                     nullptr, &out, nullptr);
    } catch (const Glib::Error& e) {
        error_ = "korasim not started: " + std::string(e.what());
        return false;
    }
    pid_ = pid;

    // Read standard output until the ready line, the end of the program or
    // the time-out.
    std::string text;
    // Reading ends once the text holds both "KORASIM READY" and a newline, at end of file (ended),
    // or when poll times out or fails.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(o.readyTimeoutMs);
    bool ready = false, ended = false;
    while (!ready && !ended) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{out, POLLIN, 0};
        int n = poll(&p, 1, static_cast<int>(left.count()));
        // An interrupted poll is retried with the time left recomputed.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        char buffer[4096];
        ssize_t got = read(out, buffer, sizeof buffer);
        if (got <= 0) {
            ended = true;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        ready = text.find("KORASIM READY") != std::string::npos && text.find('\n') != std::string::npos;
    }
    close(out);
    // The process is killed and reaped whether or not it is still running. If it had exited by
    // itself, status holds its exit code; after SIGKILL, WIFEXITED is false.
    if (!ready) {
        int status = 0;
        kill(pid_, SIGKILL);
        WaitExit(pid_, 5000, status);
        g_spawn_close_pid(pid_);
        pid_ = 0;
        // For example, exit status 3 gives retry = true, while a process ended by SIGKILL gives
        // retry = false.
        retry = WIFEXITED(status) && WEXITSTATUS(status) == kExitInUse;
        error_ = ended ? "korasim ended before it was ready (exit status " +
                             std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")"
                       : "korasim was not ready in time";
        return false;
    }
    try {
        // A missing key or a parse error stops korasim and fails this start without a retry.
        auto doc = nlohmann::json::parse(ReadFile(readyPath_));
        serverAddress_ = doc.at("server_addr").get<std::string>();
        serverPort_ = doc.at("server_port").get<std::uint16_t>();
        pcPort_ = doc.at("pc_port").get<std::uint16_t>();
        wolPort_ = doc.at("wol_port").get<std::uint16_t>();
        workDir_ = doc.at("work_dir").get<std::string>();
        // ssl_port is optional and stays 0 when absent.
        sslPort_ = doc.value("ssl_port", std::uint16_t{0});
        pcs_.clear();
        for (const auto& pc : doc.at("pcs"))
            pcs_.push_back({pc.at("name"), pc.at("ip"), pc.at("mac"), pc.at("room"), pc.at("teacher")});
    } catch (const std::exception& e) {
        error_ = std::string("korasim ready file: ") + e.what();
        Stop();
        return false;
    }
    // This drops any message left by an earlier failed attempt.
    error_.clear();
    ready_ = true;
    return true;
}

KorasimRunner::~KorasimRunner() {
    // A crash or a sanitizer report at the end must not pass unnoticed.
    if (pid_ > 0) {
        // Stop returns -1 when korasim had to be killed, so that also counts as a failure here.
        int status = Stop();
        if (status != 0) ADD_FAILURE() << "korasim ended with status " << status;
    }
    // Setting KORASIM_KEEP to any value keeps the folder for inspection.
    if (dir_.empty() || g_getenv("KORASIM_KEEP")) return;
    // The home folders may hold links a test planted: remove_all removes
    // the links, never what they point to.
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir_, ec);
}

std::string KorasimRunner::RealWakeonlan() {
    // Only these two fixed paths are tried; PATH is not searched.
    for (const char* path : {"/usr/bin/wakeonlan", "/usr/local/bin/wakeonlan"})
        if (g_file_test(path, G_FILE_TEST_IS_EXECUTABLE)) return path;
    return {};
}

bool KorasimRunner::WriteWakeonlanStandIn(const std::string& folder) const {
    const std::string real = RealWakeonlan();
    // The script needs a ready korasim, because it embeds serverAddress_ and wolPort_.
    if (real.empty() || !ready_) return false;
    // Quoting keeps paths with spaces or quotes intact inside the shell script.
    auto quoted = [](const std::string& text) {
        gchar* q = g_shell_quote(text.c_str());
        std::string out(q);
        g_free(q);
        return out;
    };
    const std::string path = folder + "/wakeonlan";
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << "#!/bin/sh\n"
             "# Stand-in for wakeonlan: records the call, then sends the magic packets to korasim.\n"
             "printf '%s\\n' \"$*\" >> "
          << quoted(folder + "/wakeonlan.calls") << "\n"
          << "exec " << quoted(real) << " -i " << quoted(serverAddress_) << " -p " << wolPort_ << " \"$@\"\n";
        // The stream is checked before it goes out of scope.
        if (!f) return false;
    }
    return g_chmod(path.c_str(), 0755) == 0;
}

// Stop sends SIGTERM and waits up to 5 s, then sends SIGKILL and waits 5 s more. It returns the
// exit code only when korasim exited by itself after SIGTERM; a death by signal gives -1.
int KorasimRunner::Stop() {
    if (pid_ <= 0) return -1;
    int status = 0;
    kill(pid_, SIGTERM);
    bool ended = WaitExit(pid_, 5000, status);
    if (!ended) {
        kill(pid_, SIGKILL);
        WaitExit(pid_, 5000, status);
    }
    g_spawn_close_pid(pid_);
    pid_ = 0;
    ready_ = false;
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string KorasimRunner::PcIp(const std::string& name) const {
    // The first PC with that name wins.
    for (const auto& pc : pcs_)
        if (pc.name == name) return pc.ip;
    return {};
}

std::vector<std::string> KorasimRunner::PcIps(const std::string& room, bool withTeacherPc) const {
    std::vector<std::string> out;
    for (const auto& pc : pcs_)
        if ((room.empty() || pc.room == room) && (withTeacherPc || !pc.teacher)) out.push_back(pc.ip);
    return out;
}

std::vector<nlohmann::json> KorasimRunner::JournalLines() const {
    std::vector<nlohmann::json> lines;
    // The whole file is read again on each call, so a line appears as soon as korasim has written
    // it.
    std::istringstream in(ReadFile(journalPath_));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // The last line may still be being written.
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_discarded()) lines.push_back(std::move(j));
    }
    return lines;
}

std::vector<nlohmann::json> KorasimRunner::JournalLines(const std::function<bool(const nlohmann::json&)>& match) const {
    std::vector<nlohmann::json> out;
    for (auto& j : JournalLines())
        if (match(j)) out.push_back(std::move(j));
    return out;
}

std::optional<nlohmann::json> KorasimRunner::WaitForJournal(const std::function<bool(const nlohmann::json&)>& match,
                                                            unsigned ms) {
    std::optional<nlohmann::json> found;
    auto check = [&] {
        for (auto& j : JournalLines())
            if (match(j)) {
                found = std::move(j);
                return true;
            }
        return false;
    };
    // The journal is checked once before the loop runs, so an earlier match returns at once; the
    // result is the first match in file order.
    if (check()) return found;
    // The journal grows in another process: look again every few ms while
    // the main loop serves the code under test.
    auto tick = Glib::MainContext::get_default()->signal_timeout().connect([] { return true; }, 10);
    RunUntil(check, ms);
    tick.disconnect();
    return found;
}

void KorasimRunner::Wake(const std::string& mac) const {
    // The magic packet is six 0xff bytes followed by the MAC repeated 16 times, 102 bytes in all.
    std::string packet(6, '\xff');
    unsigned b[6];
    // ASSERT_EQ returns from Wake on a malformed MAC, so nothing is sent.
    ASSERT_EQ(std::sscanf(mac.c_str(), "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]), 6) << mac;
    for (int i = 0; i < 16; ++i)
        for (unsigned x : b) packet += static_cast<char>(x);
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The packet goes to korasim's Wake-on-LAN receiver at ServerAddress() and WolPort().
    a.sin_port = htons(WolPort());
    ::inet_pton(AF_INET, ServerAddress().c_str(), &a.sin_addr);
    ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::close(fd);
}

}  // namespace kora::test
