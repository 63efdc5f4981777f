// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile pupil PCs against the PC channel: PCs in the test, on loopback,
// that announce impossible picture sizes, send less or more than they
// announce, never answer, or all stall at once. After each the channel is
// free again, polling and the PC controls are back, memory and descriptors
// are where they were, a log line says what happened, and a well-behaved PC
// is served as before.
#include "clients/client_channel.h"
#include "clients/poller.h"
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

}  // namespace
}  // namespace kora::test
