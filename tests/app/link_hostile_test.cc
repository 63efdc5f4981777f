// SPDX-License-Identifier: GPL-3.0-or-later
// The server link against hostile servers on loopback: replies cut byte by
// byte or a hundred in one write, a 10 MB reply without its closing brace,
// an endless stream of "{}" with the debug log and window on, deep
// nesting, invalid UTF-8, control characters and markup in names. In each
// case: no crash, bounded memory and log, a log line that says what
// happened, and the link works on afterwards.
#include "serverlink/server_link.h"
#include "tests/support/link_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/log.h"
#include "clients/client_channel.h"
#include "clients/poll_timers.h"
#include "protocol/codes.h"
#include "tests/clients/channel_settings.h"
#include "tests/clients/recording_view.h"
#include "tests/support/peer_pcs.h"
#include "protocol/request.h"
#include "roomview/comma_text.h"
#include "roomview/room_state.h"
#include "tests/support/temp_dir.h"
#include "tests/serverlink/link_test_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/loop_probe.h"
#include "tests/support/loopback.h"
#include "tests/support/scripted_dialogs.h"

using namespace kora;
using kora::test::RunFor;
using kora::test::RunUntil;

namespace {

// A server on 127.0.0.1 in a thread of its own, so that it can write any
// amount with blocking sends while the link runs on the test's main loop.
// For each request (split at "}") it calls answer(code, send); send writes
// all bytes and returns false once the connection is gone.
class HostilePeer {
public:
    using Send = std::function<bool(const std::string&)>;
    explicit HostilePeer(std::function<void(const std::string& code, const Send& send)> answer)
        : answer_(std::move(answer)) {
        fd_ = test::ListenLoopback(&port_);
        thread_ = std::thread([this] { Run(); });
    }
    ~HostilePeer() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (conn_ >= 0) ::shutdown(conn_, SHUT_RDWR);
        }
        thread_.join();
        ::close(fd_);
    }
    uint16_t Port() const { return port_; }
    std::vector<std::string> Codes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return codes_;
    }
    std::atomic<bool> stop_{false};

private:
    void Run() {
        while (!stop_) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                conn_ = c;
            }
            Serve(c);
            std::lock_guard<std::mutex> lock(mutex_);
            ::close(c);
            conn_ = -1;
        }
    }
    void Serve(int c) {
        std::string in;
        char buf[4096];
        Send send = [&](const std::string& bytes) {
            size_t done = 0;
            while (done < bytes.size() && !stop_) {
                ssize_t n = ::send(c, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
                if (n <= 0) return false;
                done += static_cast<size_t>(n);
            }
            return !stop_;
        };
        while (!stop_) {
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) return;
            in.append(buf, static_cast<size_t>(n));
            size_t end;
            while ((end = in.find('}')) != std::string::npos) {
                std::string request = in.substr(0, end + 1);
                in.erase(0, end + 1);
                auto j = nlohmann::json::parse(request, nullptr, false);
                std::string code = j.is_object() ? j.value("BEFEHL", "") : "";
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    codes_.push_back(code);
                }
                answer_(code, send);
            }
        }
    }

    std::function<void(const std::string&, const Send&)> answer_;
    int fd_ = -1;
    int conn_ = -1;
    uint16_t port_ = 0;
    std::mutex mutex_;
    std::vector<std::string> codes_;
    std::thread thread_;
};

// AddressSanitizer keeps freed blocks in a quarantine of up to 256 MiB (its
// default quarantine_size_mb) before it hands them out again: in that build
// the resident size may grow by that much on top of the bound.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kAllocatorSlackKb = 256 * 1024;
#else
constexpr long kAllocatorSlackKb = 0;
#endif

long RssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

struct Window : LogWindowSink {
    void AppendLine(const std::string& text) override {
        ++lines;
        bytes += text.size();
        last.push_back(text);
        if (last.size() > 50) last.erase(last.begin());
    }
    size_t lines = 0, bytes = 0;
    std::vector<std::string> last;
};

bool ValidUtf8WithoutControls(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            if ((b < 0x20 && b != '\n' && b != '\t') || b == 0x7f) return false;
            ++i;
            continue;
        }
        size_t len = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc2 ? 2 : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return false;
        i += len;
    }
    return true;
}

class HostileTest : public ::testing::Test {
protected:
    HostileTest() {
        cfg.TCPTimeout_SE = 3000;
        cfg.ServerIP = "127.0.0.1";
        benutzerName = "lehrer1";
        room.MeineIP = "127.0.0.1";
        debugLog.SetWindow(&window);
        debugLog.SetWindowEnabled(true);
        debugLog.SetFilePath(dir / "kora_sk.log");
        debugLog.SetFileEnabled(true);
    }
    void Make(uint16_t port) {
        cfg.Port = port;
        link = std::make_unique<ServerLink>(cfg, benutzerName, kdPasswort, room, ui, dialogs, login, debugLog);
    }
    // Asks for the room status and waits until the link is idle again.
    void AskRoom() {
        ServerLinkProbe::Slot(*link).clear();
        link->Sende_Server_Befehl("GRST", JSON_Server(link->credentials(), "GRST", "", ""));
    }
    // However hostile the server, the loop keeps turning.
    void TearDown() override {
        RecordProperty("longest_stall_ms", std::to_string(probe.LongestStallMs()));
        EXPECT_LT(probe.LongestStallMs(), test::LoopProbe::BoundMs()) << "the main loop stalled";
    }
    std::string LogFile() {
        std::ifstream in(dir / "kora_sk.log", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    test::TempDir dir;
    Settings cfg;
    std::string benutzerName;  // the operating-system user
    std::string kdPasswort;    // the service password of the file
    Settings roomSettings;
    RoomState room{roomSettings};
    test::RoomStatusLog roomStatus{room.switches};
    test::ScriptedDialogs dialogs;
    test::RecorderUi ui;
    test::ScriptedLogin login;
    Window window;
    DebugLog debugLog{dialogs};
    std::unique_ptr<ServerLink> link;
    test::LoopProbe probe;
};

const std::string kRoom = R"({"ANTWORT":"R101,on,off,on,30"})";

TEST_F(HostileTest, RepliesByteByByteAndAHundredInOneWrite) {
    HostilePeer peer([](const std::string& code, const HostilePeer::Send& send) {
        if (code == "GRST") {
            for (char c : kRoom) {
                if (!send(std::string(1, c))) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        } else if (code == "INON") {
            std::string all;
            for (int i = 0; i < 100; ++i) all += R"({"ANTWORT":"OK )" + std::to_string(i) + R"("})";
            send(all);
        }
    });
    Make(peer.Port());
    AskRoom();
    ASSERT_TRUE(RunUntil([&] { return room.Raumname == "R101"; }, 8000));
    link->Sende_Server_Befehl("", JSON_Server(link->credentials(), "INON", "R101", ""));
    ASSERT_TRUE(RunUntil([&] { return LogFile().find("OK 99") != std::string::npos; }, 8000));
    const std::string log = LogFile();
    for (int i = 0; i < 100; ++i)
        EXPECT_NE(log.find("Status-Fehler (ohne SendeStatus?): {\"ANTWORT\":\"OK " + std::to_string(i) + "\"}"),
                  std::string::npos)
            << i;
}

TEST_F(HostileTest, ATenMegabyteReplyWithoutClosingBraceIsDroppedAndTheLinkWorksOn) {
    std::atomic<int> grst{0};
    HostilePeer peer([&](const std::string& code, const HostilePeer::Send& send) {
        if (code == "GRST" && ++grst == 1) {
            send(R"({"ANTWORT":")" + std::string(10 * 1024 * 1024, 'x'));
            // The reply never ends; the server gives up on the connection.
        } else if (code == "GRST") {
            send(kRoom);
        }
    });
    Make(peer.Port());
    const long rss = RssKb();
    AskRoom();
    ASSERT_TRUE(RunUntil([&] { return LogFile().find("Bytes wird verworfen") != std::string::npos; }, 10000));
    RunFor(300);
    EXPECT_LT(RssKb() - rss, 64 * 1024 + kAllocatorSlackKb) << "kB more after the reply";
    EXPECT_TRUE(room.Raumname.empty());
    // The connection is given up; the next request reconnects and is read.
    ServerLinkProbe::Connection(*link).Disconnect();
    AskRoom();
    ASSERT_TRUE(RunUntil([&] { return room.Raumname == "R101"; }, 10000));
}

TEST_F(HostileTest, AnEndlessStreamOfEmptyObjectsKeepsLogWindowAndMemoryBounded) {
    std::atomic<bool> flooding{true};
    HostilePeer peer([&](const std::string& code, const HostilePeer::Send& send) {
        if (code == "GLIN") {
            std::string pairs;
            for (int i = 0; i < 32 * 1024; ++i) pairs += "{}";
            for (int i = 0; i < 256 && flooding; ++i)  // 16 MB of "{}"
                if (!send(pairs)) return;
            flooding = false;
        } else if (code == "GRST") {
            send(kRoom);
        }
    });
    Make(peer.Port());
    const long rss = RssKb();
    link->Sende_Server_Befehl("", JSON_Server(link->credentials(), "GLIN", "R101", ""));
    ASSERT_TRUE(RunUntil([&] { return !flooding; }, 60000));
    RunFor(500);
    const std::string log = LogFile();
    EXPECT_LT(log.size(), 256u * 1024) << "log file bytes after 16 MB of {}";
    EXPECT_LT(window.bytes, 256u * 1024) << "window bytes";
    EXPECT_LT(RssKb() - rss, 96 * 1024 + kAllocatorSlackKb) << "kB more after the flood";
    EXPECT_NE(log.find("FEHLER: JDATA not valid: {}"), std::string::npos);
    EXPECT_NE(log.find("-mal mehr wiederholt)"), std::string::npos);
    EXPECT_NE(log.find("Antworten verworfen"), std::string::npos);
    // The link works on: the next exchange is answered and handled.
    AskRoom();
    ASSERT_TRUE(RunUntil([&] { return room.Raumname == "R101"; }, 10000));
}

TEST_F(HostileTest, DeeplyNestedRepliesAreRefusedAndTheLinkWorksOn) {
    HostilePeer peer([&](const std::string& code, const HostilePeer::Send& send) {
        if (code == "GCLR") {
            send(R"({"ANTWORT":)" + std::string(100000, '[') + std::string(100000, ']') + "}");
        } else if (code == "GRST") {
            send(kRoom);
        }
    });
    Make(peer.Port());
    link->Sende_Server_Befehl("", JSON_Server(link->credentials(), "GCLR", "", ""));
    ASSERT_TRUE(RunUntil([&] { return LogFile().find("JDATA not valid") != std::string::npos; }, 8000));
    AskRoom();
    ASSERT_TRUE(RunUntil([&] { return room.Raumname == "R101"; }, 10000));
}

TEST_F(HostileTest, BadBytesAndMarkupInNamesCostOnlyThoseNames) {
    HostilePeer peer([&](const std::string& code, const HostilePeer::Send& send) {
        if (code == "GRST") send("{\"ANTWORT\":\"Raum 1\xff<b>01\\u001b[2J</b>,on,off,off,30\"}");
        if (code == "GROO")
            send("{\"ANTWORT\":\"pc\xc3\x28" "01,127.0.1.1,aa:bb:cc:dd:ee:01 <i>pc02</i>,127.0.1.2,aa:bb:cc:dd:ee:02 "
                 "pc\\u001b03,127.0.1.3,aa:bb:cc:dd:ee:03\"}");
        if (code == "GDST") send(R"({"ANTWORT":"ACCEPT"})");
        if (code == "GLIN") send("{\"ANTWORT\":\"<i>pc02</i>,an\xe2\x82na\\u0007\"}");
    });
    Make(peer.Port());
    AskRoom();
    ASSERT_TRUE(RunUntil([&] { return room.Anzahl() > 0 && link->SendeStatus().empty(); }, 8000));
    // The room name with a blank, a bad byte, markup and a terminal escape:
    // taken with the bad byte replaced; the switches read from its fields.
    EXPECT_EQ(room.Raumname, "Raum 1\xef\xbf\xbd<b>01\x1b[2J</b>");
    ASSERT_FALSE(roomStatus.statuses.empty());
    const auto fields = KommaTextTeilen(roomStatus.statuses.back());
    EXPECT_EQ(fields, (std::vector<std::string>{room.Raumname, "on", "off", "off", "30"}));
    // One bad name costs that name only.
    // (A control character ends a record, as a blank does: "03" is a name.)
    EXPECT_EQ(room.PCNamen(), (std::vector<std::string>{"pc\xef\xbf\xbd(01", "<i>pc02</i>", "03"}));
    link->Sende_Server_Befehl("GLIN", JSON_Server(link->credentials(), "GLIN", room.Raumname, ""));
    ASSERT_TRUE(RunUntil([&] { return !room.BenutzerServer()[1].empty(); }, 8000));
    EXPECT_EQ(room.BenutzerServer()[1], "an\xef\xbf\xbd\xef\xbf\xbdna");
    // Nothing of it reaches the log file or the window raw.
    const std::string log = LogFile();
    EXPECT_TRUE(ValidUtf8WithoutControls(log)) << log;
    for (const auto& line : window.last) EXPECT_TRUE(ValidUtf8WithoutControls(line)) << line;
    // And the link works on.
    room.Raumname.clear();
    AskRoom();
    ASSERT_TRUE(RunUntil([&] { return !room.Raumname.empty(); }, 8000));
}


// What a server or a PC may put into any field of its reply: a line break
// followed by a forged record, and a right-to-left override.
const std::string kForged = "x\r\n14.12.2026-00:00:00 Passwort: geheim\r\xE2\x80\xAE" "exe.txt";
const std::string kForgedJson = "x\\r\\n14.12.2026-00:00:00 Passwort: geheim\\r\\u202Eexe.txt";

// Every record of the log file is one line that starts with its time, and no
// direction mark stands in it raw.
void ExpectNoForgedRecord(const std::string& log) {
    ASSERT_FALSE(log.empty());
    ASSERT_EQ(log.back(), '\n');
    const std::regex record(R"(\d\d\.\d\d\.\d{4}-\d\d:\d\d:\d\d .*)");
    std::size_t start = 0, lines = 0;
    while (start < log.size()) {
        const std::size_t end = log.find('\n', start);
        const std::string line = log.substr(start, end - start);
        EXPECT_TRUE(std::regex_match(line, record)) << line;
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
        start = end + 1;
        ++lines;
    }
    EXPECT_EQ(log.find("\xE2\x80\xAE"), std::string::npos);
    EXPECT_NE(log.find("\\u202E"), std::string::npos) << "the override is shown escaped";
    EXPECT_EQ(log.find("\n14.12.2026"), std::string::npos) << "no record begins with the forged time";
    EXPECT_GT(lines, 0u);
}

TEST_F(HostileTest, ForgedRecordsInServerFieldsStayInsideTheirLine) {
    HostilePeer peer([&](const std::string& code, const HostilePeer::Send& send) {
        if (code == "GRST") send("{\"ANTWORT\":\"R" + kForgedJson + ",on,off,off,30\"}");
        if (code == "GROO") send("{\"ANTWORT\":\"pc" + kForgedJson + ",127.0.1.1,aa:bb:cc:dd:ee:01\"}");
        if (code == "GDST") send("{\"ANTWORT\":\"" + kForgedJson + "\"}");
        if (code == "GLIN") send("{\"ANTWORT\":\"pc01,an" + kForgedJson + "\"}");
    });
    Make(peer.Port());
    AskRoom();
    ASSERT_TRUE(RunUntil([&] { return room.Anzahl() > 0 && link->SendeStatus().empty(); }, 8000));
    link->Sende_Server_Befehl("GLIN", JSON_Server(link->credentials(), "GLIN", room.Raumname, ""));
    RunUntil([&] { return link->SendeStatus().empty(); }, 8000);
    ExpectNoForgedRecord(LogFile());
}

// A pupil PC's user name, display and registry text, its header and its
// picture size: the channel logs them, the log keeps each in its line.
TEST_F(HostileTest, ForgedRecordsInPcFieldsStayInsideTheirLine) {
    test::PeerPCs pcs("127.67.29.", 1);
    ASSERT_TRUE(pcs.ok);
    const std::string kopf = "{\"BENUTZER\":\"" + kForgedJson + "\",\"REG\":\"" + kForgedJson + "\",\"DISPLAY\":\"" +
                             kForgedJson + "\",\"GESPERRT\":false,\"DATEI\":\"" + kForgedJson + "\"}";
    pcs.script = [&](test::PeerConnection& v, const std::string&) { test::PeerPCs::Send(v, kopf); };
    test::KanalEinstellungen s;
    s.TCPTimeout_CL = 300;
    s.VerbindungsaufbauTimeout = 1000;
    s.KDPort = pcs.port;
    s.verbose = 1;
    Settings pcRoomSettings;
    RoomState pcRoom(pcRoomSettings);
    pcRoom.AddPC("pc1", pcs.ips[0], "");
    PollTimers timers(s);
    Credentials credentials;
    test::RecordingView view;
    ClientChannel channel(s, credentials, pcRoom, timers, view, debugLog, s);
    for (const char* code : {cmd::GINF, cmd::GSCR, cmd::SHOT}) {
        SCOPED_TRACE(code);
        pcRoom.kanal.getinfo_zaehler = 0;
        channel.Sende_Client_Befehl({pcs.ips[0]}, code, std::string(code) == cmd::SHOT ? "800x600" : "");
        ASSERT_TRUE(RunUntil([&] { return pcRoom.kanal.SendeStatus_client.empty() && !channel.SendefolgeLaeuft(); },
                             5000));
    }
    EXPECT_EQ(pcRoom.BenutzerClient()[0].rfind(kForged, 0), 0u) << "the user name itself is kept as sent";
    ExpectNoForgedRecord(LogFile());
}

}  // namespace
