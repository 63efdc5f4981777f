// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/tcp_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/support/event_loop.h"
#include "tests/support/loopback.h"

using kora::TcpClient;
using kora::test::RunUntil;

namespace {

// A listening socket on 127.0.0.1 with a port of the kernel's choice.
struct Listener {
    // port is declared before fd, so it is already initialised when ListenLoopback fills in the
    // kernel's chosen port during fd's own initialiser; swapping the two members would let the
    // default 0 overwrite it.
    uint16_t port = 0;
    int fd = kora::test::ListenLoopback(&port);
    // Closes only the listening socket; every socket handed out by Accept stays open until its
    // caller closes it.
    ~Listener() { ::close(fd); }
    // Both address arguments are null, so the peer's address is discarded; the result is the
    // connected socket, or -1 on failure.
    int Accept() { return ::accept(fd, nullptr, nullptr); }
};

// A single recv call that blocks until some data, end of stream or an error arrives; n <= 0 yields
// an empty string, so a failed read shows up as a mismatch in the caller's comparison.
std::string ReadSome(int fd) {
    char buf[4096];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace

TEST(TcpClient, ConnectSendReceiveAndPeerClose) {
    Listener l;
    TcpClient c;
    bool connected = false, disconnected = false;
    std::string received;
    c.OnConnect = [&] { connected = true; };
    c.OnReceive = [&](std::string_view b) { received.append(b); };
    c.OnDisconnect = [&] { disconnected = true; };
    ASSERT_TRUE(c.Connect("127.0.0.1", l.port));
    // A true result from Connect only means the attempt has started; OnConnect must come later,
    // from a turn of the loop, and never from inside Connect.
    EXPECT_FALSE(connected) << "the connect event must come from the loop";
    ASSERT_TRUE(RunUntil([&] { return connected; }));
    EXPECT_EQ(c.PeerAddress(), "127.0.0.1");
    // The kernel completed the handshake while the loop ran, so this accept returns at once with
    // the server side of the connection.
    int peer = l.Accept();
    ASSERT_TRUE(c.Send("{ \"BEFEHL\" : \"GKEY\" }"));
    EXPECT_EQ(ReadSome(peer), "{ \"BEFEHL\" : \"GKEY\" }");
    ::send(peer, "{\"A\":1}", 7, 0);
    // TCP may deliver the seven bytes in more than one callback, which is why the handler appends
    // and the wait checks the total size.
    ASSERT_TRUE(RunUntil([&] { return received.size() == 7; }));
    ::close(peer);
    // Closing the peer gives the client end of stream, which must raise OnDisconnect and leave
    // Connected() false.
    ASSERT_TRUE(RunUntil([&] { return disconnected; }));
    EXPECT_FALSE(c.Connected());
}

TEST(TcpClient, RefusedConnectReportsAnErrorFromTheLoop) {
    uint16_t port;
    {
        Listener l;
        // Only the port number outlives this scope; the listener closes at the brace, so a connect
        // to that port is refused.
        port = l.port;
    }  // nobody listens there now
    TcpClient c;
    std::string error;
    c.OnError = [&](const std::string& m) { error = m; };
    // The refusal is not known when Connect returns, so it still reports success; the failure must
    // arrive through OnError from the loop.
    ASSERT_TRUE(c.Connect("127.0.0.1", port));
    ASSERT_TRUE(RunUntil([&] { return !error.empty(); }));
    EXPECT_FALSE(c.Connected());
}

TEST(TcpClient, InvalidAddressDoesNotStart) {
    TcpClient c;
    // An octet above 255 and a host name are both rejected at once, so Connect takes only numeric
    // IPv4 addresses.
    EXPECT_FALSE(c.Connect("300.1.1.1", 9731));
    EXPECT_FALSE(c.Connect("server.example", 9731));
    std::string err;
    // Send on a client that never connected fails, and it fills the optional error string.
    EXPECT_FALSE(c.Send("x", &err));
    EXPECT_FALSE(err.empty());
}

TEST(TcpClient, ReadChunkBoundsEachReceive) {
    Listener l;
    TcpClient c;
    c.SetReadChunk(100);
    size_t largest = 0, total = 0;
    c.OnReceive = [&](std::string_view b) {
        largest = std::max(largest, b.size());
        total += b.size();
    };
    ASSERT_TRUE(c.Connect("127.0.0.1", l.port));
    ASSERT_TRUE(RunUntil([&] { return c.Connected(); }));
    int peer = l.Accept();
    std::string data(1000, 'x');
    ::send(peer, data.data(), data.size(), 0);
    ASSERT_TRUE(RunUntil([&] { return total == 1000; }));
    // 1000 bytes read with a chunk of 100 take at least ten callbacks, and no single callback may
    // exceed the chunk.
    EXPECT_LE(largest, 100u);
    ::close(peer);
}

TEST(TcpClient, DisconnectInsideReceiveStopsFurtherEvents) {
    Listener l;
    TcpClient c;
    // With chunks of 10 and the 20 bytes sent below, a second receive would follow if the first
    // handler's Disconnect did not stop it.
    c.SetReadChunk(10);
    int receives = 0;
    c.OnReceive = [&](std::string_view) {
        ++receives;
        c.Disconnect();
    };
    ASSERT_TRUE(c.Connect("127.0.0.1", l.port));
    ASSERT_TRUE(RunUntil([&] { return c.Connected(); }));
    int peer = l.Accept();
    ::send(peer, "0123456789abcdefghij", 20, 0);
    ASSERT_TRUE(RunUntil([&] { return receives > 0; }));
    // Gives the loop 50 ms in which a stray second callback could still show up.
    kora::test::RunFor(50);
    EXPECT_EQ(receives, 1);
    ::close(peer);
}

TEST(TcpClient, SendFailureIsReportedByTheResultAloneAndClosesTheSocket) {
    Listener l;
    TcpClient c;
    int errors = 0;
    c.OnError = [&](const std::string&) { ++errors; };
    ASSERT_TRUE(c.Connect("127.0.0.1", l.port));
    ASSERT_TRUE(RunUntil([&] { return c.Connected(); }));
    int peer = l.Accept();
    // l_onoff 1 with l_linger 0 makes the close below send a reset instead of an orderly shutdown.
    linger hard{1, 0};
    ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(peer);  // the peer resets the connection; the loop has not seen it yet
    std::string error;
    bool sent = true;
    // A write after the reset can still succeed into the local buffer, and only a later one sees
    // the reset, so up to three attempts are made.
    for (int i = 0; i < 3 && sent; ++i) sent = c.Send("{ \"BEFEHL\" : \"GINF\" }", &error);
    ASSERT_FALSE(sent);
    EXPECT_FALSE(error.empty());
    // The failure is reported through the result and the error string only: OnError fires neither
    // inside Send nor later from the loop.
    EXPECT_EQ(errors, 0) << "no event from inside Send";
    EXPECT_FALSE(c.Connected());
    kora::test::RunFor(50);
    EXPECT_EQ(errors, 0);
}

// A peer that never stops sending keeps the socket readable on every turn of
// the loop. Repaints run at a lower priority than socket events: the client
// must still let them through while the stream goes on.
TEST(TcpClient, EndlessStreamLeavesRoomForRepaints) {
    Listener l;
    TcpClient c;
    c.SetReadChunk(4096);
    std::size_t received = 0;
    // A handler slower than the peer: there is always more to read.
    c.OnReceive = [&](std::string_view b) {
        received += b.size();
        // Busy-waits 300 µs per callback, so the sender below always keeps the socket readable.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
        while (std::chrono::steady_clock::now() < until) {
        }
    };
    ASSERT_TRUE(c.Connect("127.0.0.1", l.port));
    ASSERT_TRUE(RunUntil([&] { return c.Connected(); }));
    int peer = l.Accept();
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        const std::string block(65536, '{');
        while (!stop) {
            // MSG_NOSIGNAL turns a write to a closed or shut-down socket into an error result
            // instead of SIGPIPE, and that error ends the thread.
            if (::send(peer, block.data(), block.size(), MSG_NOSIGNAL) < 0) break;
        }
    });
    ASSERT_TRUE(RunUntil([&] { return received > 0; }));
    bool repainted = false;
    // G_PRIORITY_HIGH_IDLE + 20 is numerically above G_PRIORITY_DEFAULT (0), so this callback runs
    // only on a loop turn where no source of higher priority is ready.
    Glib::signal_idle().connect_once([&] { repainted = true; }, G_PRIORITY_HIGH_IDLE + 20);
    const bool ok = RunUntil([&] { return repainted; }, 3000);
    stop = true;
    ::shutdown(peer, SHUT_RDWR);
    sender.join();
    ::close(peer);
    EXPECT_TRUE(ok) << "a repaint waited behind " << received << " bytes";
    EXPECT_GT(received, 0u);
    // Reading goes on after the repaint.
    const std::size_t before = received;
    // Once the peer is gone, the client either drains more buffered bytes or sees the disconnect;
    // either result shows that reading was not left stalled.
    RunUntil([&] { return received > before || !c.Connected(); }, 3000);
    EXPECT_TRUE(received > before || !c.Connected());
}
