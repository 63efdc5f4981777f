// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile pupil PCs against the PC channel: PCs in the test, on loopback,
// that announce impossible picture sizes, send less or more than they
// announce, never answer, or all stall at once. After each the channel is
// free again, polling and the PC controls are back, memory and descriptors
// are where they were, a log line says what happened, and a well-behaved PC
// is served as before.
#include "clients/client_channel.h"
#include "clients/poller.h"
#include "base/temp_files.h"
#include "base/thread_clock.h"
#include "tests/support/temp_dir.h"
#include "protocol/codes.h"
#include "roomview/room_state.h"
#include "serverlink/server_link.h"
#include "tests/clients/recording_view.h"
#include "tests/support/test_window.h"
#include "tests/support/channel_rig.h"
#include "tests/support/event_loop.h"
#include "tests/support/loop_probe.h"
#include "tests/support/loopback.h"
#include "tests/support/peer_pcs.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/clients/channel_settings.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <glib-unix.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <poll.h>
#include <thread>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kora::test {
namespace {

int OffeneDeskriptoren() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d)) ++n;
        ::closedir(d);
    }
    return n;
}

long RssKiB() {
    std::ifstream in("/proc/self/statm");
    long seiten = 0, resident = 0;
    in >> seiten >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The address the connection was accepted on: which PC it is.
std::string LokaleIp(int fd) {
    sockaddr_in lokal{};
    socklen_t len = sizeof lokal;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&lokal), &len);
    char ip[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &lokal.sin_addr, ip, sizeof ip);
    return ip;
}

bool Ist(const std::string& nachricht, const char* code) {
    return nachricht.find(std::string("\"") + code + "\"") != std::string::npos;
}

// Channel settings of these cases: short time-outs, thumbnails polled.
KanalEinstellungen HostileSettings() {
    KanalEinstellungen s;
    s.TCPTimeout_CL = 300;
    s.Netzwerk_delayTime = 10;
    s.VerbindungsaufbauTimeout = 1000;
    s.GetinfoAbfragen = true;
    s.GetScreenAbfragen = true;
    s.LoginsAbfragen = false;
    return s;
}

// The channel on the PCs of `pcs`; the last PC of each PeerPCs set of the
// tests is the well-behaved one.
struct Kanal : ChannelRig {
    explicit Kanal(const PeerPCs& pcs) : ChannelRig(pcs, HostileSettings()) {}
    // However hostile the PCs, the loop keeps turning.
    ~Kanal() { EXPECT_LT(probe.LongestStallMs(), LoopProbe::BoundMs()) << "the main loop stalled"; }
    void Gscr(int zeile) {
        room.kanal.getinfo_zaehler = zeile;
        channel->Sende_Client_Befehl({room.PCIPs()[static_cast<std::size_t>(zeile)]}, cmd::GSCR);
    }
    void Shot(int zeile) {
        channel->Sende_Client_Befehl({room.PCIPs()[static_cast<std::size_t>(zeile)]}, cmd::SHOT, "800x600");
    }

    LoopProbe probe;
};

const std::string kBild = std::string("\xFF\xD8", 2) + std::string(3000, 'B') + std::string("\xFF\xD9", 2);

// The well-behaved PC answers GSCR and SHOT with kBild.
void Brav(PeerConnection& v, const std::string& m) {
    if (Ist(m, cmd::GSCR) || Ist(m, cmd::SHOT))
        PeerPCs::Send(v, R"({"BENUTZER":"anna","REG":"reg","DISPLAY":":0","GESPERRT":false,"DATEI":)" +
                                  std::to_string(kBild.size()) + "}");
    else if (Ist(m, cmd::STARTE))
        PeerPCs::Send(v, kBild);
}

// After a hostile exchange: the channel serves the good PC (row `gut`)
// again, thumbnail and single screenshot alike.
void ArbeitetWeiter(Kanal& k, int gut) {
    ASSERT_TRUE(RunUntil([&] { return k.Frei(); }, 5000)) << k.room.kanal.SendeStatus_client;
    const std::size_t bilder = k.view.pictures.size();
    k.Gscr(gut);
    ASSERT_TRUE(RunUntil([&] { return k.view.pictures.size() > bilder && k.Frei(); }, 5000));
    EXPECT_EQ(k.view.pictures.back().index, gut);
    EXPECT_TRUE(k.view.pictures.back().bytes == kBild);
    const std::size_t gespeichert = k.view.saved.size();
    k.Shot(gut);
    ASSERT_TRUE(RunUntil([&] { return k.view.saved.size() > gespeichert && k.Frei(); }, 5000));
    EXPECT_TRUE(k.view.saved.back().bytes == kBild);
    EXPECT_TRUE(k.timers->Timer_GetinfoAbfragen.Enabled());
}

struct DateiFall {
    const char* name;
    std::string datei;  // the DATEI member as JSON
};

// DATEI of -1, 0, 2^63 and "abc": no transfer starts, the thumbnail shows
// the no-picture tile, a single screenshot gives polling and the PC
// controls back.
TEST(HostilePc, ImpossiblePictureSizesStartNoTransfer) {
    const DateiFall faelle[] = {
        {"-1", "-1"}, {"0", "0"}, {"2^63", "9223372036854775808"}, {"abc", "\"abc\""}, {"2^31", "2147483648"},
        {"above the bound", std::to_string(32 * 1024 * 1024 + 1)},
    };
    for (const bool shot : {false, true}) {
        for (const auto& f : faelle) {
            SCOPED_TRACE(std::string(f.name) + (shot ? " SHOT" : " GSCR"));
            PeerPCs pcs("127.67.1.", 2);
            ASSERT_TRUE(pcs.ok);
            pcs.script = [&](PeerConnection& v, const std::string& m) {
                if (LokaleIp(v.fd) != pcs.ips[0]) return Brav(v, m);
                if (Ist(m, cmd::GSCR) || Ist(m, cmd::SHOT))
                    PeerPCs::Send(v, R"({"BENUTZER":"ben","REG":"reg","DISPLAY":":0","GESPERRT":true,"DATEI":)" +
                                              f.datei + "}");
            };
            Kanal k(pcs);
            k.timers->Timer_GetinfoAbfragen.Start();
            if (shot) {
                k.Shot(0);
            } else {
                k.Gscr(0);
            }
            ASSERT_TRUE(RunUntil([&] { return k.Frei(); }, 5000));
            RunFor(30);
            EXPECT_EQ(pcs.Count("STARTE"), 0u);
            EXPECT_TRUE(k.view.saved.empty());
            if (shot) {
                EXPECT_EQ(k.view.buttons, (std::vector<bool>{false, true}));
                EXPECT_TRUE(k.log.Contains("Reset all Timer (after SHOT)"));
            } else {
                ASSERT_EQ(k.view.pictures.size(), 1u);
                EXPECT_FALSE(k.view.pictures[0].withFile);
                EXPECT_TRUE(k.view.pictures[0].locked);
            }
            EXPECT_TRUE(k.log.Contains("Kein Bild von " + pcs.ips[0])) << "a line says why";
            // A size beyond the bound is read whole and named too large,
            // never wrapped into a small or empty one.
            const bool zuGross = f.datei.size() >= 8;
            EXPECT_EQ(k.log.Contains("Dateigröße " + f.datei + " Bytes zu groß") ||
                          (f.datei == "9223372036854775808" &&
                           k.log.Contains("Dateigröße 9223372036854775807 Bytes zu groß")),
                      zuGross);
            EXPECT_TRUE(k.timers->Timer_GetinfoAbfragen.Enabled());
            ArbeitetWeiter(k, 1);
        }
    }
}

// A PC that announces 1 MB and sends 10 bytes, then neither sends nor
// closes: the transfer's time-out frees the channel, the tile keeps its
// picture (nothing is shown), the temporary file goes; for a single
// screenshot polling and the controls come back.
TEST(HostilePc, AnnouncesOneMegabyteAndSendsTenBytes) {
    for (const bool shot : {false, true}) {
        SCOPED_TRACE(shot ? "SHOT" : "GSCR");
        PeerPCs pcs("127.67.2.", 2);
        ASSERT_TRUE(pcs.ok);
        pcs.script = [&](PeerConnection& v, const std::string& m) {
            if (pcs.connections.size() > 1) return Brav(v, m);
            if (Ist(m, cmd::GSCR) || Ist(m, cmd::SHOT))
                PeerPCs::Send(v, R"({"BENUTZER":"ben","REG":"reg","DISPLAY":":0","GESPERRT":false,"DATEI":1048576})");
            else if (Ist(m, cmd::STARTE))
                PeerPCs::Send(v, std::string(10, 'x'));
        };
        Kanal k(pcs);
        const int fds = OffeneDeskriptoren();
        shot ? k.Shot(0) : k.Gscr(0);
        ASSERT_TRUE(RunUntil([&] { return k.log.Contains("Timer GetInfoTimeout FINISH"); }, 5000));
        EXPECT_TRUE(k.log.Contains("FEHLER, TIMEOUT! Getinfo fehlgeschlagen! (600 ms)"));
        EXPECT_TRUE(k.view.pictures.empty());
        EXPECT_TRUE(k.view.saved.empty());
        EXPECT_TRUE(k.room.kanal.ScreenshotTmpDatei.empty()) << "the temporary file is removed";
        RunFor(50);
        EXPECT_LE(OffeneDeskriptoren(), fds) << "socket and file closed";
        if (shot) {
            EXPECT_EQ(k.view.buttons, (std::vector<bool>{false, true}));
            EXPECT_TRUE(k.timers->Timer_GetinfoAbfragen.Enabled());
        }
        ArbeitetWeiter(k, 1);
    }
}

// A PC that never stops sending: before its header is complete (the
// header bound ends it), and after "STARTE" (bytes beyond the announced
// size are dropped and the connection is closed). Memory stays bounded and
// the loop keeps turning (a timer of the test keeps ticking).
TEST(HostilePc, APcThatNeverStopsSending) {
    for (const bool nachStarte : {false, true}) {
        SCOPED_TRACE(nachStarte ? "after STARTE" : "header");
        PeerPCs pcs("127.67.3.", 2);
        ASSERT_TRUE(pcs.ok);
        pcs.script = [&](PeerConnection& v, const std::string& m) {
            if (pcs.connections.size() > 1) return Brav(v, m);
            if (Ist(m, cmd::GSCR)) {
                if (!nachStarte) {
                    PeerPCs::Send(v, "{\"BENUTZER\":\"");
                    pcs.Endless(v);
                } else {
                    PeerPCs::Send(v, R"({"BENUTZER":"ben","REG":"reg","DISPLAY":":0","GESPERRT":false,"DATEI":1048576})");
                }
            } else if (Ist(m, cmd::STARTE)) {
                pcs.Endless(v);
            }
        };
        Kanal k(pcs);
        int ticks = 0;
        auto tick = Glib::signal_timeout().connect([&] { ++ticks; return true; }, 10);
        const long rss = RssKiB();
        k.Gscr(0);
        ASSERT_TRUE(RunUntil([&] { return k.Frei(); }, 5000));
        RunFor(100);
        tick.disconnect();
        EXPECT_GT(ticks, 0);
        EXPECT_GT(pcs.connections[0]->sent, 60000u);
        if (nachStarte) {
            ASSERT_EQ(k.view.pictures.size(), 1u);
            EXPECT_EQ(k.view.pictures[0].bytes.size(), 1048576u) << "exactly the announced bytes";
            EXPECT_TRUE(k.log.Contains("Datei-Übertragung beendet."));
        } else {
            EXPECT_TRUE(k.log.Contains("ERROR: JSON not valid!"));
            ASSERT_EQ(k.view.pictures.size(), 1u);
            EXPECT_FALSE(k.view.pictures[0].withFile);
        }
        EXPECT_LT(RssKiB() - rss, 16 * 1024);
        ArbeitetWeiter(k, 1);
    }
}

// A PC that accepts and never answers: the reply time-out frees the
// channel; for a single screenshot polling and the controls come back.
TEST(HostilePc, APcThatAcceptsAndNeverAnswers) {
    for (const bool shot : {false, true}) {
        SCOPED_TRACE(shot ? "SHOT" : "GSCR");
        PeerPCs pcs("127.67.4.", 2);
        ASSERT_TRUE(pcs.ok);
        pcs.script = [&](PeerConnection& v, const std::string& m) {
            if (pcs.connections.size() > 1) Brav(v, m);
        };
        Kanal k(pcs);
        shot ? k.Shot(0) : k.Gscr(0);
        ASSERT_TRUE(RunUntil([&] { return k.log.Contains("Timer GetInfoTimeout FINISH"); }, 5000));
        EXPECT_TRUE(k.log.Contains("FEHLER, TIMEOUT! Getinfo fehlgeschlagen! (300 ms)"));
        EXPECT_EQ(pcs.Count(shot ? "SHOT" : "GSCR"), 1u);
        if (shot) {
            EXPECT_EQ(k.view.buttons, (std::vector<bool>{false, true}));
            EXPECT_TRUE(k.timers->Timer_GetinfoAbfragen.Enabled());
        }
        ArbeitetWeiter(k, 1);
    }
}

// Forty PCs that accept and never answer, polled by the real poller: each
// poll ends by its time-out, the cycle goes round, descriptors and memory
// stay where they were, and afterwards a good PC is served.
TEST(HostilePc, FortyPcsThatAllStall) {
    PeerPCs pcs("127.67.5.", 41);
    ASSERT_TRUE(pcs.ok);
    pcs.script = [&](PeerConnection& v, const std::string& m) {
        if (LokaleIp(v.fd) == pcs.ips.back()) Brav(v, m);
    };
    Kanal k(pcs);
    k.settings.TCPTimeout_CL = 80;
    k.settings.GetInfoLoop = 100;
    k.timers = std::make_unique<PollTimers>(k.settings);
    k.channel = std::make_unique<ClientChannel>(k.settings, k.credentials, k.room, *k.timers, k.view, k.log, k.settings);
    TestWindow window;
    ScriptedDialogs dialogs;
    NoLogin login;
    Settings config;
    config.ServerIP = "127.67.5.250";  // nobody listens: the logins tick is off anyway
    config.Port = pcs.port;
    ServerLink server(config, "", "", k.room, window, dialogs, login, k.log);
    Poller poller(k.settings, k.room, *k.timers, *k.channel, server, k.view, k.log);

    const int fds = OffeneDeskriptoren();
    const long rss = RssKiB();
    k.timers->Timer_GetinfoAbfragen.Start();
    // One whole cycle: 40 stalled polls and the good PC's picture.
    ASSERT_TRUE(RunUntil([&] { return pcs.Count("GSCR") >= 41 && !k.view.pictures.empty(); }, 20000))
        << pcs.Count("GSCR");
    k.timers->Timer_GetinfoAbfragen.Stop();
    ASSERT_TRUE(RunUntil([&] { return k.Frei(); }, 2000));
    int timeouts = 0;
    for (const auto& l : k.log.lines) timeouts += l.find("FEHLER, TIMEOUT! Getinfo fehlgeschlagen!") != std::string::npos;
    EXPECT_GE(timeouts, 40);
    EXPECT_EQ(k.view.pictures.back().index, 40);
    EXPECT_TRUE(k.view.pictures.back().bytes == kBild);
    // The stalled PCs' connections were closed by the console.
    RunFor(100);
    for (const auto& v : pcs.connections) EXPECT_TRUE(v->closed);
    EXPECT_LE(OffeneDeskriptoren(), fds);
    EXPECT_LT(RssKiB() - rss, 16 * 1024);
    k.settings.TCPTimeout_CL = 300;
    ArbeitetWeiter(k, 40);
}

// The concurrent refresh (ParallelAbfrage) meets the same hostile PCs at
// once: a header without end, an impossible size, a picture cut short, a
// PC that never answers. Each holds only its own slot until its bound, the
// well-behaved PC gets its thumbnail meanwhile, and every connection is
// closed in the end.
TEST(HostilePc, ConcurrentRefreshKeepsTheChannelsBounds) {
    PeerPCs pcs("127.67.6.", 5);
    ASSERT_TRUE(pcs.ok);
    pcs.script = [&](PeerConnection& v, const std::string& m) {
        const std::string ip = LokaleIp(v.fd);
        if (ip == pcs.ips[4]) return Brav(v, m);
        if (!Ist(m, cmd::GSCR)) return;
        if (ip == pcs.ips[0]) {
            PeerPCs::Send(v, "{\"BENUTZER\":\"");
            pcs.Endless(v);
        } else if (ip == pcs.ips[1]) {
            PeerPCs::Send(v, R"({"BENUTZER":"ben","REG":"reg","DISPLAY":":0","GESPERRT":false,"DATEI":9223372036854775808})");
        } else if (ip == pcs.ips[2]) {
            PeerPCs::Send(v, R"({"BENUTZER":"cem","REG":"reg","DISPLAY":":0","GESPERRT":false,"DATEI":1048576})");
            PeerPCs::Send(v, "0123456789");
        }
    };
    Kanal k(pcs);
    k.settings.ParallelAbfrage = true;
    k.settings.ParallelAnzahl = 5;
    k.settings.ParallelMinAbstand = 60000;
    TestWindow window;
    ScriptedDialogs dialogs;
    NoLogin login;
    Settings config;
    config.ServerIP = "127.67.6.250";
    config.Port = pcs.port;
    ServerLink server(config, "", "", k.room, window, dialogs, login, k.log);
    Poller poller(k.settings, k.room, *k.timers, *k.channel, server, k.view, k.log);

    const int fds = OffeneDeskriptoren();
    k.timers->Timer_GetinfoAbfragen.Start();
    poller.Timer_GetinfoAbfragenTimer();
    ASSERT_TRUE(RunUntil([&] {
        return std::any_of(k.view.pictures.begin(), k.view.pictures.end(), [](const ShownPicture& b) { return b.withFile; });
    }, 5000));
    EXPECT_FALSE(k.log.Contains("FEHLER, TIMEOUT!")) << "the good PC's picture came before any bound ran out";
    ASSERT_TRUE(RunUntil([&] { return poller.Parallel().Laufend() == 0; }, 5000));
    EXPECT_EQ(pcs.Count("STARTE"), 2u) << "the good PC and the one that cuts its picture short";
    EXPECT_TRUE(k.log.Contains("ERROR: JSON not valid!"));
    EXPECT_TRUE(k.log.Contains("Kein Bild von " + pcs.ips[1]));
    EXPECT_TRUE(k.log.Contains("FEHLER, TIMEOUT! Getinfo fehlgeschlagen! (600 ms) - " + pcs.ips[2]));
    EXPECT_TRUE(k.log.Contains("FEHLER, TIMEOUT! Getinfo fehlgeschlagen! (300 ms) - " + pcs.ips[3]));
    int mitBild = 0;
    for (const auto& b : k.view.pictures) {
        if (!b.withFile) continue;
        ++mitBild;
        EXPECT_EQ(b.index, 4);
        EXPECT_TRUE(b.bytes == kBild);
    }
    EXPECT_EQ(mitBild, 1);
    RunFor(100);
    for (const auto& v : pcs.connections) EXPECT_TRUE(v->closed);
    EXPECT_LE(OffeneDeskriptoren(), fds);
    EXPECT_TRUE(k.Frei()) << "the command channel was never used";
}

// A single screenshot under way holds one temporary file of the program's
// naming. SIGTERM (handled on the main loop) removes it before the program
// quits; a file of that naming left by a killed run goes at the next start,
// a link of that naming as a link (never what it points at), other files
// stay.
TEST(HostilePc, TheTemporaryFileGoesOnSigtermAndStaleOnesAtStart) {
    PeerPCs pcs("127.67.9.", 2);
    ASSERT_TRUE(pcs.ok);
    pcs.script = [&](PeerConnection& v, const std::string& m) {
        if (pcs.connections.size() > 1) return Brav(v, m);
        if (Ist(m, cmd::SHOT))
            PeerPCs::Send(v, R"({"BENUTZER":"ben","REG":"reg","DISPLAY":":0","GESPERRT":false,"DATEI":33554432})");
        else if (Ist(m, cmd::STARTE))
            PeerPCs::Send(v, std::string(10, 'x'));
    };
    Kanal k(pcs);
    bool quit = false;
    InstallEndSignals([&] { quit = true; });
    k.Shot(0);
    ASSERT_TRUE(RunUntil([&] { return !k.room.kanal.ScreenshotTmpDatei.empty(); }, 5000));
    const std::string datei = k.room.kanal.ScreenshotTmpDatei;
    EXPECT_NE(datei.find("/korask-sc-"), std::string::npos) << datei;
    EXPECT_EQ(NotedTempFiles(), 1u);
    ASSERT_EQ(::access(datei.c_str(), F_OK), 0);
    ::raise(SIGTERM);
    ASSERT_TRUE(RunUntil([&] { return quit; }, 2000));
    EXPECT_NE(::access(datei.c_str(), F_OK), 0) << "removed by the signal's handler";
    EXPECT_EQ(NotedTempFiles(), 0u);
    ASSERT_TRUE(RunUntil([&] { return k.Frei(); }, 5000));
    InstallEndSignals({});

    TempDir tmp;
    tmp.Write("korask-sc-AbC123", std::string(1000, 'x'));
    tmp.Write("fremd-sc-AbC123", "bleibt");
    tmp.Write("ziel/wichtig", "bleibt");
    ASSERT_EQ(::symlink((tmp / "ziel/wichtig").c_str(), (tmp / "korask-sc-link").c_str()), 0);
    EXPECT_EQ(RemoveStaleTempFiles(tmp.Path()), 2);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tmp / "korask-sc-AbC123")));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tmp / "korask-sc-link")));
    EXPECT_TRUE(std::filesystem::exists(tmp / "fremd-sc-AbC123"));
    EXPECT_TRUE(std::filesystem::exists(tmp / "ziel/wichtig"));
}

// Forty PCs in a thread of their own (so that their sending is not the
// console's work): each answers a poll with a header that announces 32 MiB
// (or, with headers, a header without end) and then sends without end.
class EndlessPcs {
public:
    EndlessPcs(const std::string& prefix, int count, bool endlessHeader) : endlessHeader_(endlessHeader) {
        for (int i = 1; i <= count; ++i) {
            const std::string ip = prefix + std::to_string(i);
            const int fd = ListenLoopback(&port, SOCK_NONBLOCK, ip, port, 64);
            if (fd < 0) return;
            ips.push_back(ip);
            listeners_.push_back(fd);
        }
        ok = true;
        thread_ = std::thread([this] { Run(); });
    }
    ~EndlessPcs() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (int fd : listeners_) ::close(fd);
        for (auto& c : conns_) ::close(c.fd);
    }
    bool ok = false;
    std::uint16_t port = 0;
    std::vector<std::string> ips;
    std::atomic<std::size_t> sent{0};

private:
    struct Conn {
        int fd;
        std::string in;
        std::string pending;  // the header, then endless bytes
        bool answering = false;
    };
    void Run() {
        const std::string bytes(65536, 'x');
        while (!stop_) {
            std::vector<pollfd> fds;
            for (int l : listeners_) fds.push_back({l, POLLIN, 0});
            for (auto& c : conns_) fds.push_back({c.fd, static_cast<short>(c.answering ? POLLOUT : POLLIN), 0});
            if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
            for (std::size_t i = 0; i < listeners_.size(); ++i)
                if (fds[i].revents & POLLIN) {
                    const int c = ::accept4(listeners_[i], nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (c >= 0) conns_.push_back({c, {}, {}, false});
                }
            for (std::size_t k = 0; k < conns_.size() && listeners_.size() + k < fds.size(); ++k) {
                Conn& c = conns_[k];
                const short ev = fds[listeners_.size() + k].revents;
                if (ev & (POLLERR | POLLHUP | POLLNVAL)) {
                    ::close(c.fd);
                    c.fd = -1;
                    continue;
                }
                if (!c.answering && (ev & POLLIN)) {
                    char buf[4096];
                    const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
                    if (n <= 0) {
                        ::close(c.fd);
                        c.fd = -1;
                        continue;
                    }
                    c.in.append(buf, static_cast<std::size_t>(n));
                    if (c.in.find('\r') != std::string::npos) {
                        c.answering = true;
                        c.pending = endlessHeader_ ? "{\"BENUTZER\":\""
                                                   : R"({"BENUTZER":"ben","REG":"reg","DISPLAY":":0","GESPERRT":false,"DATEI":33554432})";
                    }
                } else if (c.answering && (ev & POLLOUT)) {
                    if (c.pending.empty()) c.pending = bytes;
                    const ssize_t n = ::send(c.fd, c.pending.data(), c.pending.size(), MSG_NOSIGNAL);
                    if (n < 0 && errno != EAGAIN) {
                        ::close(c.fd);
                        c.fd = -1;
                        continue;
                    }
                    if (n > 0) {
                        c.pending.erase(0, static_cast<std::size_t>(n));
                        sent += static_cast<std::size_t>(n);
                    }
                }
            }
            conns_.erase(std::remove_if(conns_.begin(), conns_.end(), [](const Conn& c) { return c.fd < 0; }),
                         conns_.end());
        }
    }
    bool endlessHeader_;
    std::vector<int> listeners_;
    std::vector<Conn> conns_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The window under forty hostile PCs at once (the concurrent refresh, forty
// in flight): the loop keeps turning (LoopProbe: its longest stretch of
// work stays within the bound), and a source at the priority of the
// window's repaints runs on time. The figures are printed.
TEST(HostilePc, FortyPcsSendingWithoutEndKeepTheWindowAnswering) {
#if defined(__SANITIZE_ADDRESS__)
    // Forty peers sending as fast as loopback allows measure the loop's
    // timing, which AddressSanitizer stretches many times over; the figure
    // belongs to the normal build.
    GTEST_SKIP() << "timing under AddressSanitizer is not the program's";
#endif
    for (const bool endlessHeader : {false, true}) {
        SCOPED_TRACE(endlessHeader ? "endless headers" : "32 MiB announced");
        EndlessPcs pcs(endlessHeader ? "127.67.11." : "127.67.10.", 40, endlessHeader);
        ASSERT_TRUE(pcs.ok);
        KanalEinstellungen s = HostileSettings();
        s.ParallelAbfrage = true;
        s.ParallelAnzahl = 40;
        s.ParallelMinAbstand = 0;
        s.TCPTimeout_CL = 300;
        ChannelRig k(s);
        for (std::size_t i = 0; i < pcs.ips.size(); ++i) k.room.AddPC("pc" + std::to_string(i + 1), pcs.ips[i], "");
        k.Open(pcs.port);
        LoopProbe probe;
        TestWindow window;
        ScriptedDialogs dialogs;
        NoLogin login;
        Settings config;
        config.ServerIP = "127.67.10.250";
        config.Port = pcs.port;
        ServerLink server(config, "", "", k.room, window, dialogs, login, k.log);
        Poller poller(k.settings, k.room, *k.timers, *k.channel, server, k.view, k.log);
        k.log.lines.reserve(1 << 16);

        // The "click": every 10 ms a source at the repaint priority is due;
        // its lateness is how long the window would wait to answer.
        // Lateness on the main thread's own clock (its waits for a CPU on
        // this shared machine left out), and on the wall clock.
        double spaetestens = 0, spaetestensWand = 0;
        std::vector<double> spaet;
        gint64 faellig = g_get_monotonic_time() + 10000;
        std::int64_t eigen = ThreadOwnTimeNs();
        bool gemessen = false;  // only while the loop runs
        auto klick = Glib::signal_timeout().connect(
            [&] {
                const std::int64_t jetzt = ThreadOwnTimeNs();
                if (gemessen) {
                    const double ms = static_cast<double>(jetzt - eigen) / 1e6 - 10.0;
                    spaet.push_back(ms);
                    spaetestens = std::max(spaetestens, ms);
                    spaetestensWand =
                        std::max(spaetestensWand, static_cast<double>(g_get_monotonic_time() - faellig) / 1000.0);
                }
                gemessen = true;
                eigen = jetzt;
                faellig = g_get_monotonic_time() + 10000;
                return true;
            },
            10, Glib::PRIORITY_HIGH_IDLE + 20);
        k.timers->Timer_GetinfoAbfragen.Start();
        poller.Timer_GetinfoAbfragenTimer();
        RunFor(3000);
        const int laufend = poller.Parallel().Laufend();
        klick.disconnect();
        k.timers->Timer_GetinfoAbfragen.Stop();
        poller.Parallel().Beenden();
        std::sort(spaet.begin(), spaet.end());
        const double p99 = spaet.empty() ? 0 : spaet[spaet.size() * 99 / 100];
        std::printf("%s: %zu MB received, %d in flight, longest loop stretch %.1f ms, repaint late p99 %.1f ms, "
                    "max %.1f ms (own time), max %.1f ms (wall time, CPU waits included), %zu repaint ticks\n",
                    endlessHeader ? "endless headers" : "32 MiB announced", pcs.sent.load() >> 20, laufend,
                    probe.LongestStallMs(), p99, spaetestens, spaetestensWand, spaet.size());
        EXPECT_GT(pcs.sent.load(), 1u << 20);
        EXPECT_LT(probe.LongestStallMs(), LoopProbe::BoundMs()) << "the main loop stalled";
        ASSERT_FALSE(spaet.empty());
        EXPECT_LT(spaetestens, LoopProbe::BoundMs()) << "a repaint waited for the sockets";
    }
}

}  // namespace
}  // namespace kora::test
