// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/serverlink/script_server.h"

#include <arpa/inet.h>
#include <glibmm/main.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/json_framer.h"
#include "tests/support/loopback.h"

namespace kora::test {

// Per-connection state is held by shared_ptr so that delayed timers can refer to it weakly. closed
// marks a connection whose fd is already closed, so Close runs once and later writes skip it.
struct ScriptServer::Conn {
    int fd = -1;
    JsonFramer framer;
    sigc::connection watch;
    bool closed = false;
};

ScriptServer::ScriptServer() {
    // Accept readiness is watched on the default main loop. The source is kept in sources_ so the
    // destructor can remove it.
    fd_ = ListenLoopback(&port_, SOCK_NONBLOCK);
    sources_.push_back(Glib::signal_io().connect([this](Glib::IOCondition) { return OnAccept(); }, fd_,
                                                 Glib::IO_IN));
}

ScriptServer::~ScriptServer() {
    // Every watch and timer is removed before the connections close, so none of them fires into a
    // half-destroyed server.
    for (auto& s : sources_) s.disconnect();
    for (auto& c : conns_) Close(c);
    ::close(fd_);
}

std::vector<std::string> ScriptServer::Codes() const {
    std::vector<std::string> out;
    for (const auto& r : requests) {
        // Parsing does not throw. A request that is not an object with a string BEFEHL is listed
        // as "?".
        auto j = nlohmann::json::parse(r, nullptr, false);
        out.push_back(j.is_object() && j.contains("BEFEHL") && j["BEFEHL"].is_string() ? j["BEFEHL"].get<std::string>()
                                                                                        : std::string("?"));
    }
    return out;
}

bool ScriptServer::OnAccept() {
    // A failed accept returns true, which keeps the watch alive so later connections are still
    // accepted.
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return true;
    auto c = std::make_shared<Conn>();
    c->fd = fd;
    ++connections;
    ++open;
    conns_.push_back(c);
    c->watch = Glib::signal_io().connect([this, c](Glib::IOCondition) { return OnRead(c); }, fd,
                                         Glib::IO_IN | Glib::IO_HUP | Glib::IO_ERR);
    return true;
}

bool ScriptServer::OnRead(const std::shared_ptr<Conn>& c) {
    char buf[65536];
    ssize_t n = ::recv(c->fd, buf, sizeof buf, 0);
    // Zero bytes means the peer closed, and a negative count an error. Either way the connection
    // is closed, and returning false removes this read watch.
    if (n <= 0) {
        Close(c);
        return false;
    }
    c->framer.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
    std::string text;
    // One recv may carry several requests or part of one. The framer hands out only whole ones,
    // and each is recorded and answered in turn.
    while (c->framer.Next(text)) {
        requests.push_back(text);
        auto j = nlohmann::json::parse(text, nullptr, false);
        // Without a script every request gets silence.
        Answer a = script ? script(j, text) : Answer{};
        std::weak_ptr<Conn> weak = c;
        unsigned last = 0;
        for (const auto& w : a.writes) {
            // last holds the longest delay, so the close timer fires 1 ms after the final write.
            // For example, writes at 0 and 50 ms give a close at 51 ms.
            last = std::max(last, w.delayMs);
            sources_.push_back(Glib::signal_timeout().connect(
                [weak, bytes = w.bytes] {
                    // The weak pointer makes a write that fires after the connection went away do
                    // nothing. MSG_NOSIGNAL keeps a send on a reset socket from raising SIGPIPE.
                    if (auto cc = weak.lock(); cc && !cc->closed) ::send(cc->fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                    return false;
                },
                w.delayMs));
        }
        if (a.close) {
            sources_.push_back(Glib::signal_timeout().connect(
                [this, weak] {
                    if (auto cc = weak.lock()) Close(cc);
                    return false;
                },
                last + 1));
        }
    }
    return true;
}

void ScriptServer::Close(const std::shared_ptr<Conn>& c) {
    // The guard makes Close run once per connection, so open is decremented once even when a
    // script close and a hang-up both reach it.
    if (c->closed) return;
    c->closed = true;
    c->watch.disconnect();
    ::close(c->fd);
    --open;
}

}  // namespace kora::test
