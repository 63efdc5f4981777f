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
#include "tests/clients/test_window.h"
#include "tests/support/event_loop.h"
#include "tests/support/loop_probe.h"
#include "tests/support/loopback.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/clients/channel_settings.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <glib-unix.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

struct Verbindung {
    int fd = -1;
    std::string received;
    std::vector<std::string> messages;
    guint leser = 0;
    guint schreiber = 0;
    std::size_t gesendet = 0;
    bool geschlossen = false;
};

// PCs on 127.67.<netz>.x, one port for all. Each accepted connection reads
// the console's messages (text up to "\r") and answers from the script;
// Endlos makes a connection write without end.
class HostilePCs {
public:
    HostilePCs(int netz, int anzahl) {
        for (int i = 1; i <= anzahl; ++i) {
            const std::string ip = "127.67." + std::to_string(netz) + "." + std::to_string(i);
            const int fd = ListenLoopback(&port, SOCK_NONBLOCK, ip, port);
            if (fd < 0) {
                ok = false;
                return;
            }
            ips.push_back(ip);
            listeners.push_back(fd);
            quellen.push_back(g_unix_fd_add(fd, G_IO_IN, &HostilePCs::Annehmen, this));
        }
    }
    ~HostilePCs() {
        for (auto& v : verbindungen) Schliessen(*v);
        for (guint q : quellen) g_source_remove(q);
        for (int fd : listeners) ::close(fd);
    }

    std::function<void(Verbindung&, const std::string&)> script;

    static void Senden(Verbindung& v, const std::string& bytes) {
        std::size_t off = 0;
        while (off < bytes.size()) {
            const ssize_t n = ::send(v.fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return;
            off += static_cast<std::size_t>(n);
        }
    }
    // Writes 64 KiB whenever the socket takes more, until the console
    // closes the connection.
    void Endlos(Verbindung& v) {
        v.schreiber = g_unix_fd_add(v.fd, G_IO_OUT, &HostilePCs::Schreiben, this);
    }
    static void Schliessen(Verbindung& v) {
        if (v.leser) g_source_remove(v.leser);
        if (v.schreiber) g_source_remove(v.schreiber);
        v.leser = v.schreiber = 0;
        if (v.fd >= 0) ::close(v.fd);
        v.fd = -1;
    }
    std::size_t Nachrichten(const std::string& teil) const {
        std::size_t n = 0;
        for (const auto& v : verbindungen)
            for (const auto& m : v->messages) n += m.find(teil) != std::string::npos;
        return n;
    }

    bool ok = true;
    uint16_t port = 0;
    std::vector<std::string> ips;
    std::vector<int> listeners;
    std::vector<guint> quellen;
    std::vector<std::unique_ptr<Verbindung>> verbindungen;

private:
    Verbindung* Finde(int fd) {
        for (auto& v : verbindungen)
            if (v->fd == fd) return v.get();
        return nullptr;
    }
    static gboolean Annehmen(gint fd, GIOCondition, gpointer self) {
        auto* p = static_cast<HostilePCs*>(self);
        const int c = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (c >= 0) {
            p->verbindungen.push_back(std::make_unique<Verbindung>());
            Verbindung& v = *p->verbindungen.back();
            v.fd = c;
            v.leser = g_unix_fd_add(c, G_IO_IN, &HostilePCs::Lesen, p);
        }
        return G_SOURCE_CONTINUE;
    }
    static gboolean Lesen(gint fd, GIOCondition, gpointer self) {
        auto* p = static_cast<HostilePCs*>(self);
        Verbindung* v = p->Finde(fd);
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (!v) return G_SOURCE_REMOVE;
        if (n <= 0) {
            // Closed by the console: this side goes too.
            v->leser = 0;
            if (v->schreiber) g_source_remove(v->schreiber);
            v->schreiber = 0;
            ::close(v->fd);
            v->fd = -1;
            v->geschlossen = true;
            return G_SOURCE_REMOVE;
        }
        v->received.append(buf, static_cast<std::size_t>(n));
        std::size_t done = 0;
        for (const auto& m : v->messages) done += m.size() + 1;
        std::size_t end;
        while ((end = v->received.find('\r', done)) != std::string::npos) {
            v->messages.push_back(v->received.substr(done, end - done));
            done = end + 1;
            if (p->script) p->script(*v, v->messages.back());
        }
        return G_SOURCE_CONTINUE;
    }
    static gboolean Schreiben(gint fd, GIOCondition, gpointer self) {
        auto* p = static_cast<HostilePCs*>(self);
        Verbindung* v = p->Finde(fd);
        if (!v) return G_SOURCE_REMOVE;
        static const std::string block(65536, 'x');
        const ssize_t n = ::send(fd, block.data(), block.size(), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            v->schreiber = 0;  // the console closed the connection
            return G_SOURCE_REMOVE;
        }
        if (n > 0) v->gesendet += static_cast<std::size_t>(n);
        return G_SOURCE_CONTINUE;
    }
};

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

// The channel with polling settings, on the PCs of `pcs`; the last PC of
// each HostilePCs set of the tests is the well-behaved one.
struct Kanal {
    explicit Kanal(const HostilePCs& pcs) {
        settings.KDPort = pcs.port;
        settings.TCPTimeout_CL = 300;
        settings.Netzwerk_delayTime = 10;
        settings.VerbindungsaufbauTimeout = 1000;
        settings.GetinfoAbfragen = true;
        settings.GetScreenAbfragen = true;
        settings.LoginsAbfragen = false;
        for (std::size_t i = 0; i < pcs.ips.size(); ++i) room.AddPC("pc" + std::to_string(i + 1), pcs.ips[i], "");
        timers = std::make_unique<PollTimers>(settings);
        channel = std::make_unique<ClientChannel>(settings, credentials, room, *timers, view, log, settings);
    }
    // However hostile the PCs, the loop keeps turning.
    ~Kanal() { EXPECT_LT(probe.LongestStallMs(), LoopProbe::BoundMs()) << "the main loop stalled"; }
    bool Frei() const { return room.kanal.SendeStatus_client.empty() && !channel->SendefolgeLaeuft(); }
    void Gscr(int zeile) {
        room.kanal.getinfo_zaehler = zeile;
        channel->Sende_Client_Befehl({room.PCIPs()[static_cast<std::size_t>(zeile)]}, cmd::GSCR);
    }
    void Shot(int zeile) {
        channel->Sende_Client_Befehl({room.PCIPs()[static_cast<std::size_t>(zeile)]}, cmd::SHOT, "800x600");
    }

    KanalEinstellungen settings;
    Credentials credentials;
    Settings roomSettings;
    RoomState room{roomSettings};
    RecordingView view;
    RecordingLog log;
    std::unique_ptr<PollTimers> timers;
    std::unique_ptr<ClientChannel> channel;
    LoopProbe probe;
};

const std::string kBild = std::string("\xFF\xD8", 2) + std::string(3000, 'B') + std::string("\xFF\xD9", 2);

// The well-behaved PC answers GSCR and SHOT with kBild.
void Brav(Verbindung& v, const std::string& m) {
    if (Ist(m, cmd::GSCR) || Ist(m, cmd::SHOT))
        HostilePCs::Senden(v, R"({"BENUTZER":"anna","REG":"reg","DISPLAY":":0","GESPERRT":false,"DATEI":)" +
                                  std::to_string(kBild.size()) + "}");
    else if (Ist(m, cmd::STARTE))
        HostilePCs::Senden(v, kBild);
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
            HostilePCs pcs(1, 2);
            ASSERT_TRUE(pcs.ok);
            pcs.script = [&](Verbindung& v, const std::string& m) {
                if (LokaleIp(v.fd) != pcs.ips[0]) return Brav(v, m);
                if (Ist(m, cmd::GSCR) || Ist(m, cmd::SHOT))
                    HostilePCs::Senden(v, R"({"BENUTZER":"ben","REG":"reg","DISPLAY":":0","GESPERRT":true,"DATEI":)" +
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
            EXPECT_EQ(pcs.Nachrichten("STARTE"), 0u);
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
        HostilePCs pcs(2, 2);
        ASSERT_TRUE(pcs.ok);
        pcs.script = [&](Verbindung& v, const std::string& m) {
            if (pcs.verbindungen.size() > 1) return Brav(v, m);
            if (Ist(m, cmd::GSCR) || Ist(m, cmd::SHOT))
                HostilePCs::Senden(v, R"({"BENUTZER":"ben","REG":"reg","DISPLAY":":0","GESPERRT":false,"DATEI":1048576})");
            else if (Ist(m, cmd::STARTE))
                HostilePCs::Senden(v, std::string(10, 'x'));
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
        HostilePCs pcs(3, 2);
        ASSERT_TRUE(pcs.ok);
        pcs.script = [&](Verbindung& v, const std::string& m) {
            if (pcs.verbindungen.size() > 1) return Brav(v, m);
            if (Ist(m, cmd::GSCR)) {
                if (!nachStarte) {
                    HostilePCs::Senden(v, "{\"BENUTZER\":\"");
                    pcs.Endlos(v);
                } else {
                    HostilePCs::Senden(v, R"({"BENUTZER":"ben","REG":"reg","DISPLAY":":0","GESPERRT":false,"DATEI":1048576})");
                }
            } else if (Ist(m, cmd::STARTE)) {
                pcs.Endlos(v);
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
        EXPECT_GT(pcs.verbindungen[0]->gesendet, 60000u);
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
        HostilePCs pcs(4, 2);
        ASSERT_TRUE(pcs.ok);
        pcs.script = [&](Verbindung& v, const std::string& m) {
            if (pcs.verbindungen.size() > 1) Brav(v, m);
        };
        Kanal k(pcs);
        shot ? k.Shot(0) : k.Gscr(0);
        ASSERT_TRUE(RunUntil([&] { return k.log.Contains("Timer GetInfoTimeout FINISH"); }, 5000));
        EXPECT_TRUE(k.log.Contains("FEHLER, TIMEOUT! Getinfo fehlgeschlagen! (300 ms)"));
        EXPECT_EQ(pcs.Nachrichten(shot ? "SHOT" : "GSCR"), 1u);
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
    HostilePCs pcs(5, 41);
    ASSERT_TRUE(pcs.ok);
    pcs.script = [&](Verbindung& v, const std::string& m) {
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
    ASSERT_TRUE(RunUntil([&] { return pcs.Nachrichten("GSCR") >= 41 && !k.view.pictures.empty(); }, 20000))
        << pcs.Nachrichten("GSCR");
    k.timers->Timer_GetinfoAbfragen.Stop();
    ASSERT_TRUE(RunUntil([&] { return k.Frei(); }, 2000));
    int timeouts = 0;
    for (const auto& l : k.log.lines) timeouts += l.find("FEHLER, TIMEOUT! Getinfo fehlgeschlagen!") != std::string::npos;
    EXPECT_GE(timeouts, 40);
    EXPECT_EQ(k.view.pictures.back().index, 40);
    EXPECT_TRUE(k.view.pictures.back().bytes == kBild);
    // The stalled PCs' connections were closed by the console.
    RunFor(100);
    for (const auto& v : pcs.verbindungen) EXPECT_TRUE(v->geschlossen);
    EXPECT_LE(OffeneDeskriptoren(), fds);
    EXPECT_LT(RssKiB() - rss, 16 * 1024);
    k.settings.TCPTimeout_CL = 300;
    ArbeitetWeiter(k, 40);
}

}  // namespace
}  // namespace kora::test
