// SPDX-License-Identifier: GPL-3.0-or-later
// Byte-exact cases of the PC channel against a small PC peer in the test:
// the line end of every message and a picture in chosen chunks.
#include "clients/client_channel.h"
#include "protocol/codes.h"
#include "roomview/room_state.h"
#include "tests/clients/recording_view.h"
#include "tests/support/event_loop.h"
#include "tests/support/loopback.h"
#include "tests/support/channel_rig.h"
#include "tests/support/peer_pcs.h"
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

// The in-test PCs of this file: 127.66.0.x.
struct TransferPCs : PeerPCs {
    explicit TransferPCs(int count) : PeerPCs("127.66.0.", count) {}
};

// Unqualified wrapper, so the peer scripts and RunLater callbacks below can write raw bytes to a
// peer socket as Send(fd, bytes).
void Send(int fd, const std::string& bytes) { PeerPCs::Send(fd, bytes); }

// Channel settings of these cases.
KanalEinstellungen TransferSettings() {
    KanalEinstellungen s;
    s.TCPTimeout_CL = 1000;
    s.Netzwerk_delayTime = 20;
    return s;
}

struct Channel : ChannelRig {
    // The password abcdef set here is the one behind the PASS value efcdab that the cases expect
    // on the wire; Channel adds nothing else to ChannelRig.
    explicit Channel(const PeerPCs& peers) : ChannelRig(peers, TransferSettings()) { credentials.KDPasswort = "abcdef"; }
};

TEST(ClientTransfer, EveryPcReceivesTheSameTextEndedByCarriageReturn) {
    TransferPCs peers(3);
    ASSERT_TRUE(peers.ok);
    Channel c(peers);
    // One BEFE command to all three peers, with the command line as its text.
    c.channel->Sende_Client_Befehl(peers.ips, cmd::BEFE, "xdg-open https://example.org");
    // The send is done once nothing is left in the send status and no send sequence runs.
    ASSERT_TRUE(RunUntil([&] { return c.room.kanal.SendeStatus_client.empty() && !c.channel->SendefolgeLaeuft(); }));
    // The extra 50 ms lets the peers read the last bytes before they are checked.
    RunFor(50);
    // Exactly three connections: one per PC, none repeated.
    ASSERT_EQ(peers.connections.size(), 3u);
    const std::string text =
        "{ \"BEFEHL\" : \"BEFE\", \"TEXT\" : \"xdg-open https://example.org\", \"PASS\" : \"efcdab\" }";
    // Each PC got the whole JSON text once, ended by a single carriage return with no line feed,
    // and nothing else.
    for (const auto& pc : peers.connections) EXPECT_EQ(pc->received, text + "\r");
    // The PASS value must not appear in any log line; a failure prints the line that holds it.
    for (const auto& l : c.log.lines) EXPECT_EQ(l.find("efcdab"), std::string::npos) << l;
}

TEST(ClientTransfer, PictureOf50000BytesInThreeChunksIsWrittenWholeExtraBytesDropped) {
    TransferPCs peers(1);
    ASSERT_TRUE(peers.ok);
    std::string jpeg(50000, '\0');
    // The byte (i*7 + i/256) & 0xFF varies across the whole file, so a lost, doubled or reordered
    // chunk changes the result; for i = 300 it is 2101 & 0xFF = 53.
    for (std::size_t i = 0; i < jpeg.size(); ++i) jpeg[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    // 20480 + 20480 + 9040 = 50000, the size the header announces in DATEI.
    const std::vector<std::size_t> chunks = {20480, 20480, 9040};
    peers.script = [&](PeerConnection& pc, const std::string& m) {
        if (m.find("\"GSCR\"") != std::string::npos) {
            // The answer to GSCR: a JSON header with the user name and the picture size 50000.
            Send(pc.fd, R"({"BENUTZER":"anna","REG":"reg","DISPLAY":":0","GESPERRT":false,"DATEI":50000})");
        } else if (m.find("\"STARTE\"") != std::string::npos) {
            // Three writes with pauses, so that each is read on its own; the
            // last one carries 100 bytes beyond the announced size.
            std::size_t pos = 0;
            // The writes are scheduled at 0, 60 and 120 ms after the STARTE message.
            unsigned delay = 0;
            for (std::size_t k = 0; k < chunks.size(); ++k) {
                std::string part = jpeg.substr(pos, chunks[k]);
                // Only the last chunk gets the 100 extra X bytes, so its write is 9140 bytes.
                if (k + 1 == chunks.size()) part += std::string(100, 'X');
                pos += chunks[k];
                // The callback captures copies of fd and part, so it does not depend on the loop's
                // locals when the timer fires.
                int fd = pc.fd;
                RunLater(delay, [fd, part] { Send(fd, part); });
                delay += 60;
            }
        }
    };
    Channel c(peers);
    c.room.kanal.getinfo_zaehler = 0;
    c.channel->Sende_Client_Befehl({peers.ips[0]}, cmd::GSCR);
    // The case waits for the view's first picture, then 50 ms more, so that a second picture or a
    // late log line would show.
    ASSERT_TRUE(RunUntil([&] { return !c.view.pictures.empty(); }));
    RunFor(50);
    ASSERT_EQ(c.view.pictures.size(), 1u);
    // The stored bytes equal the 50000 generated ones exactly, so the 100 extra bytes were not
    // kept; a failure prints the stored size.
    EXPECT_TRUE(c.view.pictures[0].bytes == jpeg) << c.view.pictures[0].bytes.size();
    int lesungen = 0;
    // There is one "Datei-Daten empfangen ..." line per read, and three are expected because the
    // writes arrive apart.
    for (const auto& l : c.log.lines) lesungen += l == "Datei-Daten empfangen ...";
    EXPECT_EQ(lesungen, 3);
    ASSERT_EQ(peers.connections.size(), 1u);
    const auto& msgs = peers.connections[0]->messages;
    // The peer saw GSCR, STARTE and ENDE in that order; only the last two are compared byte by
    // byte.
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[1], R"({ "BEFEHL" : "STARTE", "PASS" : "efcdab" })");
    EXPECT_EQ(msgs[2], R"({ "BEFEHL" : "ENDE", "PASS" : "efcdab" })");
    EXPECT_TRUE(c.room.kanal.SendeStatus_client.empty());
    // The user name from the header is stored for the PC.
    EXPECT_EQ(c.room.BenutzerClient()[0], "anna");
}

TEST(ClientTransfer, HeaderOfFarTooManyBytesCountsAsInvalid) {
    TransferPCs peers(1);
    ASSERT_TRUE(peers.ok);
    peers.script = [&](PeerConnection& pc, const std::string&) {
        // A BENUTZER value of kMaxKopfBytes + 10 characters makes the header longer than the
        // channel accepts.
        Send(pc.fd, "{\"BENUTZER\":\"" + std::string(ClientChannel::kMaxKopfBytes + 10, 'a') + "\",\"DATEI\":5}");
    };
    Channel c(peers);
    c.room.kanal.getinfo_zaehler = 0;
    c.channel->Sende_Client_Befehl({peers.ips[0]}, cmd::GSCR);
    ASSERT_TRUE(RunUntil([&] { return !c.view.pictures.empty(); }));
    // The view still gets an entry, without a file, and the user name stays empty.
    EXPECT_FALSE(c.view.pictures[0].withFile);
    EXPECT_TRUE(c.log.Contains("ERROR: JSON not valid!"));
    EXPECT_TRUE(c.room.BenutzerClient()[0].empty());
}

TEST(ClientTransfer, EveryBoundOfPcInputHoldsAtItsLimitAndRefusesOneMore) {
    // The JSON header (kMaxKopfBytes) and the announced picture size
    // (MaxDateiGroesse, here 1000): at the bound taken, one above refused.
    const auto header = [](std::size_t n, long datei) {
        // The lambda builds a header of exactly n bytes from the fixed head, z padding and the
        // closing two bytes. For n = 200 and datei = 1000 the head is 37 bytes, so 161 z follow.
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
        TransferPCs peers(1);
        ASSERT_TRUE(peers.ok);
        peers.script = [&](PeerConnection& pc, const std::string& m) {
            if (m.find("\"GSCR\"") != std::string::npos) Send(pc.fd, b.header);
            // Whatever size was announced, the peer answers STARTE with 1001 bytes, one over the
            // limit set below.
            if (m.find("\"STARTE\"") != std::string::npos) Send(pc.fd, std::string(1001, 'j'));
        };
        Channel c(peers);
        // The limit is lowered to 1000 after construction and before the command is sent.
        c.channel->limits.MaxDateiGroesse = 1000;
        c.room.kanal.getinfo_zaehler = 0;
        c.channel->Sende_Client_Befehl({peers.ips[0]}, cmd::GSCR);
        ASSERT_TRUE(RunUntil([&] { return !c.view.pictures.empty(); }));
        EXPECT_EQ(c.view.pictures[0].withFile, b.picture);
        // With DATEI 1000, only the 1000 announced bytes of the 1001 sent are kept; when no
        // picture is fetched, nothing is kept.
        EXPECT_EQ(c.view.pictures[0].bytes.size(), b.picture ? 1000u : 0u);
        EXPECT_EQ(c.log.Contains("ERROR: JSON not valid!"), !b.valid);
        // A header that was read stores a user name beginning with anna; a refused one does not.
        EXPECT_EQ(c.room.BenutzerClient()[0].rfind("anna", 0) == 0, b.valid) << c.room.BenutzerClient()[0];
        // Only DATEI 1001 logs "zu groß"; DATEI 0 fetches nothing and logs no such message.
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
        // Port 0 lets the system pick a free port. If bind or listen fails, the constructor
        // returns with port 0, which each case asserts against.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 0) != 0) return;
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        // getsockname reads back the chosen port.
        port = ntohs(a.sin_port);
        // Three non-blocking connects are started and kept open but never accepted; their results
        // are not checked.
        for (int i = 0; i < 3; ++i) {
            int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fuellung.push_back(c);
        }
    }
    // The destructor closes the filler sockets first, then the listener.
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
    // The room holds the hanging PC and a second PC at 127.66.1.2. Both use the listener's port as
    // KDPort, with a 400 ms connect time-out and Getinfo queries on.
    explicit ShotKanal(uint16_t port) {
        settings.KDPort = port;
        settings.Netzwerk_delayTime = 20;
        settings.VerbindungsaufbauTimeout = 400;
        settings.GetinfoAbfragen = true;
        room.AddPC("haengt", "127.66.1.1", "");
        room.AddPC("andere", "127.66.1.2", "");
        // The timers are created before the channel, which takes them by reference; the same
        // settings object is passed for both settings parameters.
        timers = std::make_unique<PollTimers>(settings);
        channel = std::make_unique<ClientChannel>(settings, credentials, room, *timers, view, log, settings);
    }
    KanalEinstellungen settings;
    Credentials credentials;
    Settings roomSettings;
    // room is built from roomSettings, so roomSettings must stay declared before it.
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
    // The SHOT to the hanging PC starts a connect that never completes.
    k.channel->Sende_Client_Befehl({pc.ip}, cmd::SHOT, "800x600");
    // The wait allows up to 3000 ms for the 400 ms time-out to run its course.
    ASSERT_TRUE(RunUntil([&] { return k.log.Contains("Timer VerbindungsTimeout FINISH"); }, 3000));
    EXPECT_TRUE(k.log.Contains("FEHLER, TIMEOUT! Verbindungsaufbau fehlgeschlagen! (400 ms)"));
    EXPECT_TRUE(k.log.Contains("Reset all Timer (after Verbindungsaufbau)"));
    // The view recorded the buttons off and then on again.
    EXPECT_EQ(k.view.buttons, (std::vector<bool>{false, true}));
    // With GetinfoAbfragen set, its timer runs again after the reset.
    EXPECT_TRUE(k.timers->Timer_GetinfoAbfragen.Enabled());
    EXPECT_TRUE(k.room.kanal.SendeStatus_client.empty());
    EXPECT_FALSE(k.room.kanal.VerbindungsaufbauLaeuft);
}

TEST(ClientTransfer, CommandAfterAHangingScreenshotGivesTheScreenshotUp) {
    HaengenderPC pc;
    ASSERT_NE(pc.port, 0);
    ShotKanal k(pc.port);
    k.channel->Sende_Client_Befehl({pc.ip}, cmd::SHOT, "800x600");
    // The send sequence ends while the connect still hangs, as the next assertion shows.
    ASSERT_TRUE(RunUntil([&] { return !k.channel->SendefolgeLaeuft(); }, 2000));
    ASSERT_TRUE(k.room.kanal.VerbindungsaufbauLaeuft) << "the connect still hangs";
    // The connect never completed, so the channel counts as free.
    k.channel->Sende_Client_Befehl({"127.66.1.2"}, cmd::FREI);
    // This is checked right after the call, before the loop turns, so the FREI command itself
    // resets the pending connect.
    EXPECT_TRUE(k.log.Contains("Reset all Timer (after Verbindungsaufbau)"));
    EXPECT_EQ(k.view.buttons, (std::vector<bool>{false, true}));
    // 600 ms outlasts the 400 ms connect time-out, so a late time-out timer would have started by
    // now.
    RunFor(600);
    EXPECT_FALSE(k.log.Contains("Timer VerbindungsTimeout START")) << "no late reset";
}

}  // namespace
}  // namespace kora::test
