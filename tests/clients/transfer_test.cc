// Byte-exact cases of the PC channel against a small PC peer in the test:
// the line end of every message and a picture in chosen chunks.
#include "clients/client_channel.h"
#include "protocol/codes.h"
#include "roomview/room_state.h"
#include "tests/clients/recording_view.h"
#include "tests/support/event_loop.h"
#include "tests/support/loopback.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/clients/channel_settings.h"

#include <arpa/inet.h>
#include <glib-unix.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kora::test {
namespace {

// One accepted connection of the peer: what it received, and a script that
// answers each complete message (text up to "\r").
struct PeerConnection {
    int fd = -1;
    std::string received;
    std::vector<std::string> messages;
    guint watch = 0;
};

// PCs on 127.66.0.x, all on one port, answering from a script.
class PeerPCs {
public:
    explicit PeerPCs(int count) {
        for (int i = 1; i <= count; ++i) {
            std::string ip = "127.66.0." + std::to_string(i);
            const int fd = ListenLoopback(&port, SOCK_NONBLOCK, ip, port);
            if (fd < 0) {
                ok = false;
                return;
            }
            ips.push_back(ip);
            listeners.push_back(fd);
            g_unix_fd_add(fd, G_IO_IN, &PeerPCs::OnAccept, this);
        }
    }
    ~PeerPCs() {
        for (auto& c : connections) {
            if (c->watch) g_source_remove(c->watch);
            ::close(c->fd);
        }
        for (int fd : listeners) {
            g_source_remove_by_user_data(this);
            ::close(fd);
        }
    }

    // Answer to a message: called with the connection and the message text.
    std::function<void(PeerConnection&, const std::string&)> script;

    bool ok = true;
    uint16_t port = 0;
    std::vector<std::string> ips;
    std::vector<int> listeners;
    std::vector<std::unique_ptr<PeerConnection>> connections;

private:
    static gboolean OnAccept(gint fd, GIOCondition, gpointer self) {
        auto* p = static_cast<PeerPCs*>(self);
        int c = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (c >= 0) {
            p->connections.push_back(std::make_unique<PeerConnection>());
            auto* pc = p->connections.back().get();
            pc->fd = c;
            pc->watch = g_unix_fd_add(c, G_IO_IN, &PeerPCs::OnData, p);
        }
        return G_SOURCE_CONTINUE;
    }
    static gboolean OnData(gint fd, GIOCondition, gpointer self) {
        auto* p = static_cast<PeerPCs*>(self);
        PeerConnection* pc = nullptr;
        for (auto& c : p->connections)
            if (c->fd == fd) pc = c.get();
        char buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            pc->watch = 0;
            return G_SOURCE_REMOVE;
        }
        pc->received.append(buf, static_cast<std::size_t>(n));
        std::size_t done = 0;
        for (const auto& m : pc->messages) done += m.size() + 1;
        std::size_t end;
        while ((end = pc->received.find('\r', done)) != std::string::npos) {
            pc->messages.push_back(pc->received.substr(done, end - done));
            done = end + 1;
            if (p->script) p->script(*pc, pc->messages.back());
        }
        return G_SOURCE_CONTINUE;
    }
};

void Send(int fd, const std::string& bytes) {
    std::size_t off = 0;
    while (off < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return;
        off += static_cast<std::size_t>(n);
    }
}

struct Channel {
    explicit Channel(const PeerPCs& peers) {
        settings.KDPort = peers.port;
        settings.TCPTimeout_CL = 1000;
        settings.Netzwerk_delayTime = 20;
        credentials.KDPasswort = "abcdef";
        for (std::size_t i = 0; i < peers.ips.size(); ++i)
            room.AddPC("pc" + std::to_string(i + 1), peers.ips[i], "");
        timers = std::make_unique<PollTimers>(settings);
        channel = std::make_unique<ClientChannel>(settings, credentials, room, *timers, view, log, settings);
    }
    KanalEinstellungen settings;
    Credentials credentials;
    Settings roomSettings;
    RoomState room{roomSettings};
    RecordingView view;
    RecordingLog log;
    std::unique_ptr<PollTimers> timers;
    std::unique_ptr<ClientChannel> channel;
};

TEST(ClientTransfer, EveryPcReceivesTheSameTextEndedByCarriageReturn) {
    PeerPCs peers(3);
    ASSERT_TRUE(peers.ok);
    Channel c(peers);
    c.channel->Sende_Client_Befehl(peers.ips, cmd::BEFE, "xdg-open https://example.org");
    ASSERT_TRUE(RunUntil([&] { return c.room.kanal.SendeStatus_client.empty() && !c.channel->SendefolgeLaeuft(); }));
    RunFor(50);
    ASSERT_EQ(peers.connections.size(), 3u);
    const std::string text =
        "{ \"BEFEHL\" : \"BEFE\", \"TEXT\" : \"xdg-open https://example.org\", \"PASS\" : \"efcdab\" }";
    for (const auto& pc : peers.connections) EXPECT_EQ(pc->received, text + "\r");
    for (const auto& l : c.log.lines) EXPECT_EQ(l.find("efcdab"), std::string::npos) << l;
}

TEST(ClientTransfer, PictureOf50000BytesInThreeChunksIsWrittenWholeExtraBytesDropped) {
    PeerPCs peers(1);
    ASSERT_TRUE(peers.ok);
    std::string jpeg(50000, '\0');
    for (std::size_t i = 0; i < jpeg.size(); ++i) jpeg[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    const std::vector<std::size_t> chunks = {20480, 20480, 9040};
    peers.script = [&](PeerConnection& pc, const std::string& m) {
        if (m.find("\"GSCR\"") != std::string::npos) {
            Send(pc.fd, R"({"BENUTZER":"anna","REG":"reg","DISPLAY":":0","GESPERRT":false,"DATEI":50000})");
        } else if (m.find("\"STARTE\"") != std::string::npos) {
            // Three writes with pauses, so that each is read on its own; the
            // last one carries 100 bytes beyond the announced size.
            std::size_t pos = 0;
            unsigned delay = 0;
            for (std::size_t k = 0; k < chunks.size(); ++k) {
                std::string part = jpeg.substr(pos, chunks[k]);
                if (k + 1 == chunks.size()) part += std::string(100, 'X');
                pos += chunks[k];
                int fd = pc.fd;
                RunLater(delay, [fd, part] { Send(fd, part); });
                delay += 60;
            }
        }
    };
    Channel c(peers);
    c.room.kanal.getinfo_zaehler = 0;
    c.channel->Sende_Client_Befehl({peers.ips[0]}, cmd::GSCR);
    ASSERT_TRUE(RunUntil([&] { return !c.view.pictures.empty(); }));
    RunFor(50);
    ASSERT_EQ(c.view.pictures.size(), 1u);
    EXPECT_TRUE(c.view.pictures[0].bytes == jpeg) << c.view.pictures[0].bytes.size();
    int lesungen = 0;
    for (const auto& l : c.log.lines) lesungen += l == "Datei-Daten empfangen ...";
    EXPECT_EQ(lesungen, 3);
    ASSERT_EQ(peers.connections.size(), 1u);
    const auto& msgs = peers.connections[0]->messages;
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[1], R"({ "BEFEHL" : "STARTE", "PASS" : "efcdab" })");
    EXPECT_EQ(msgs[2], R"({ "BEFEHL" : "ENDE", "PASS" : "efcdab" })");
    EXPECT_TRUE(c.room.kanal.SendeStatus_client.empty());
    EXPECT_EQ(c.room.BenutzerClient()[0], "anna");
}

TEST(ClientTransfer, HeaderOfFarTooManyBytesCountsAsInvalid) {
    PeerPCs peers(1);
    ASSERT_TRUE(peers.ok);
    peers.script = [&](PeerConnection& pc, const std::string&) {
        Send(pc.fd, "{\"BENUTZER\":\"" + std::string(ClientChannel::kMaxKopfBytes + 10, 'a') + "\",\"DATEI\":5}");
    };
    Channel c(peers);
    c.room.kanal.getinfo_zaehler = 0;
    c.channel->Sende_Client_Befehl({peers.ips[0]}, cmd::GSCR);
    ASSERT_TRUE(RunUntil([&] { return !c.view.pictures.empty(); }));
    EXPECT_FALSE(c.view.pictures[0].withFile);
    EXPECT_TRUE(c.log.Contains("ERROR: JSON not valid!"));
    EXPECT_TRUE(c.room.BenutzerClient()[0].empty());
}

TEST(ClientTransfer, EveryBoundOfPcInputHoldsAtItsLimitAndRefusesOneMore) {
    // The JSON header (kMaxKopfBytes) and the announced picture size
    // (MaxDateiGroesse, here 1000): at the bound taken, one above refused.
    const auto header = [](std::size_t n, long datei) {
        const std::string head = R"({"BENUTZER":"anna","DATEI":)" + std::to_string(datei) + R"(,"X":")";
        return head + std::string(n - head.size() - 2, 'z') + R"("})";
    };
    struct Bound {
        const char* name;
        std::string header;
        bool valid;    // the header was read
        bool picture;  // the picture was fetched
    };
    const Bound bounds[] = {
        {"header of kMaxKopfBytes", header(ClientChannel::kMaxKopfBytes, 0), true, false},
        {"header of kMaxKopfBytes + 1", header(ClientChannel::kMaxKopfBytes + 1, 0), false, false},
        {"picture of MaxDateiGroesse", header(200, 1000), true, true},
        {"picture of MaxDateiGroesse + 1", header(200, 1001), true, false},
    };
    for (const auto& b : bounds) {
        SCOPED_TRACE(b.name);
        PeerPCs peers(1);
        ASSERT_TRUE(peers.ok);
        peers.script = [&](PeerConnection& pc, const std::string& m) {
            if (m.find("\"GSCR\"") != std::string::npos) Send(pc.fd, b.header);
            if (m.find("\"STARTE\"") != std::string::npos) Send(pc.fd, std::string(1001, 'j'));
        };
        Channel c(peers);
        c.channel->limits.MaxDateiGroesse = 1000;
        c.room.kanal.getinfo_zaehler = 0;
        c.channel->Sende_Client_Befehl({peers.ips[0]}, cmd::GSCR);
        ASSERT_TRUE(RunUntil([&] { return !c.view.pictures.empty(); }));
        EXPECT_EQ(c.view.pictures[0].withFile, b.picture);
        EXPECT_EQ(c.view.pictures[0].bytes.size(), b.picture ? 1000u : 0u);
        EXPECT_EQ(c.log.Contains("ERROR: JSON not valid!"), !b.valid);
        EXPECT_EQ(c.room.BenutzerClient()[0].rfind("anna", 0) == 0, b.valid) << c.room.BenutzerClient()[0];
        EXPECT_EQ(c.log.Contains("zu groß"), std::string(b.name) == "picture of MaxDateiGroesse + 1");
    }
}

// A PC whose connect never completes: its listener's queue is full and it
// never accepts, so the kernel drops further connection attempts.
struct HaengenderPC {
    HaengenderPC() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, ip, &a.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 0) != 0) return;
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        for (int i = 0; i < 3; ++i) {
            int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fuellung.push_back(c);
        }
    }
    ~HaengenderPC() {
        for (int c : fuellung) ::close(c);
        ::close(fd);
    }
    const char* ip = "127.66.1.1";
    int fd = -1;
    uint16_t port = 0;
    std::vector<int> fuellung;
};

struct ShotKanal {
    explicit ShotKanal(uint16_t port) {
        settings.KDPort = port;
        settings.Netzwerk_delayTime = 20;
        settings.VerbindungsaufbauTimeout = 400;
        settings.GetinfoAbfragen = true;
        room.AddPC("haengt", "127.66.1.1", "");
        room.AddPC("andere", "127.66.1.2", "");
        timers = std::make_unique<PollTimers>(settings);
        channel = std::make_unique<ClientChannel>(settings, credentials, room, *timers, view, log, settings);
    }
    KanalEinstellungen settings;
    Credentials credentials;
    Settings roomSettings;
    RoomState room{roomSettings};
    RecordingView view;
    RecordingLog log;
    std::unique_ptr<PollTimers> timers;
    std::unique_ptr<ClientChannel> channel;
};

TEST(ClientTransfer, ScreenshotWhoseConnectHangsIsResetByItsConnectTimeout) {
    HaengenderPC pc;
    ASSERT_NE(pc.port, 0);
    ShotKanal k(pc.port);
    k.channel->Sende_Client_Befehl({pc.ip}, cmd::SHOT, "800x600");
    ASSERT_TRUE(RunUntil([&] { return k.log.Contains("Timer VerbindungsTimeout FINISH"); }, 3000));
    EXPECT_TRUE(k.log.Contains("FEHLER, TIMEOUT! Verbindungsaufbau fehlgeschlagen! (400 ms)"));
    EXPECT_TRUE(k.log.Contains("Reset all Timer (after Verbindungsaufbau)"));
    EXPECT_EQ(k.view.buttons, (std::vector<bool>{false, true}));
    EXPECT_TRUE(k.timers->Timer_GetinfoAbfragen.Enabled());
    EXPECT_TRUE(k.room.kanal.SendeStatus_client.empty());
    EXPECT_FALSE(k.room.kanal.VerbindungsaufbauLaeuft);
}

TEST(ClientTransfer, CommandAfterAHangingScreenshotGivesTheScreenshotUp) {
    HaengenderPC pc;
    ASSERT_NE(pc.port, 0);
    ShotKanal k(pc.port);
    k.channel->Sende_Client_Befehl({pc.ip}, cmd::SHOT, "800x600");
    ASSERT_TRUE(RunUntil([&] { return !k.channel->SendefolgeLaeuft(); }, 2000));
    ASSERT_TRUE(k.room.kanal.VerbindungsaufbauLaeuft) << "the connect still hangs";
    // The connect never completed, so the channel counts as free.
    k.channel->Sende_Client_Befehl({"127.66.1.2"}, cmd::FREI);
    EXPECT_TRUE(k.log.Contains("Reset all Timer (after Verbindungsaufbau)"));
    EXPECT_EQ(k.view.buttons, (std::vector<bool>{false, true}));
    RunFor(600);
    EXPECT_FALSE(k.log.Contains("Timer VerbindungsTimeout START")) << "no late reset";
}

}  // namespace
}  // namespace kora::test
