#include "base/tcp_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "tests/support/event_loop.h"

using kora::TcpClient;
using kora::test::RunUntil;

namespace {

// A listening socket on 127.0.0.1 with a port of the kernel's choice.
struct Listener {
    int fd = -1;
    uint16_t port = 0;
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd); }
    int Accept() { return ::accept(fd, nullptr, nullptr); }
};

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
    EXPECT_FALSE(connected) << "the connect event must come from the loop";
    ASSERT_TRUE(RunUntil([&] { return connected; }));
    EXPECT_EQ(c.PeerAddress(), "127.0.0.1");
    int peer = l.Accept();
    ASSERT_TRUE(c.Send("{ \"BEFEHL\" : \"GKEY\" }"));
    EXPECT_EQ(ReadSome(peer), "{ \"BEFEHL\" : \"GKEY\" }");
    ::send(peer, "{\"A\":1}", 7, 0);
    ASSERT_TRUE(RunUntil([&] { return received.size() == 7; }));
    ::close(peer);
    ASSERT_TRUE(RunUntil([&] { return disconnected; }));
    EXPECT_FALSE(c.Connected());
}

TEST(TcpClient, RefusedConnectReportsAnErrorFromTheLoop) {
    uint16_t port;
    {
        Listener l;
        port = l.port;
    }  // nobody listens there now
    TcpClient c;
    std::string error;
    c.OnError = [&](const std::string& m) { error = m; };
    ASSERT_TRUE(c.Connect("127.0.0.1", port));
    ASSERT_TRUE(RunUntil([&] { return !error.empty(); }));
    EXPECT_FALSE(c.Connected());
}

TEST(TcpClient, InvalidAddressDoesNotStart) {
    TcpClient c;
    EXPECT_FALSE(c.Connect("300.1.1.1", 9731));
    EXPECT_FALSE(c.Connect("server.example", 9731));
    std::string err;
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
    EXPECT_LE(largest, 100u);
    ::close(peer);
}

TEST(TcpClient, DisconnectInsideReceiveStopsFurtherEvents) {
    Listener l;
    TcpClient c;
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
    linger hard{1, 0};
    ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(peer);  // the peer resets the connection; the loop has not seen it yet
    std::string error;
    bool sent = true;
    for (int i = 0; i < 3 && sent; ++i) sent = c.Send("{ \"BEFEHL\" : \"GINF\" }", &error);
    ASSERT_FALSE(sent);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(errors, 0) << "no event from inside Send";
    EXPECT_FALSE(c.Connected());
    kora::test::RunFor(50);
    EXPECT_EQ(errors, 0);
}
