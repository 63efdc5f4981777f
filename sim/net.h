// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Listening sockets and accepted connections on the GLib main loop, built on
// plain non-blocking POSIX sockets. A connection writes in steps: each step
// may wait before its bytes go out, which is how delayed and split replies
// are produced; a step can also close the connection.
#include <glibmm/main.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kora::sim {

class Connection : public std::enable_shared_from_this<Connection> {
public:
    static std::shared_ptr<Connection> Adopt(int fd, std::string peer);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Starts reading; OnData and OnClosed are delivered from the main loop.
    void Start();
    // Queues bytes that go out delayMs after the previous step went out.
    void Write(std::string bytes, unsigned delayMs = 0);
    // Queues the close: after the earlier steps, delayMs, and the output flushed.
    void CloseAfterWrites(unsigned delayMs = 0);
    // Closes at once, dropping pending output.
    void CloseNow();
    // Closes the connection when nothing was received for ms milliseconds.
    void SetIdleTimeout(unsigned ms);

    bool Closed() const { return fd_ < 0; }
    const std::string& Peer() const { return peer_; }

    std::function<void(std::string_view bytes)> OnData;
    // Called once when the connection ends, whoever ended it.
    std::function<void()> OnClosed;

private:
    Connection(int fd, std::string peer) : fd_(fd), peer_(std::move(peer)) {}
    struct Step {
        unsigned delayMs = 0;
        std::string bytes;
        bool close = false;
        bool waited = false;
    };
    bool OnEvent(Glib::IOCondition condition);
    void Watch();
    void Pump();
    bool Flush();
    void Finish();
    void TouchIdle();

    int fd_ = -1;
    std::string peer_;
    std::string out_;
    std::deque<Step> steps_;
    bool closing_ = false;
    bool watchingOut_ = false;
    unsigned idleMs_ = 0;
    sigc::connection io_, stepTimer_, idleTimer_;
};

// Opens a non-blocking socket of type (SOCK_STREAM or SOCK_DGRAM) bound to
// ip:port (0: the kernel's choice); a stream socket also listens. Returns
// the descriptor and the port in use, or -1 with errno's value in err.
int BindSocket(int type, const std::string& ip, std::uint16_t port, std::uint16_t& boundPort, int& err);

class Listener {
public:
    Listener() = default;
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Binds ip:port (0: the kernel's choice) and listens. On failure returns
    // false with errno's value in err.
    bool Listen(const std::string& ip, std::uint16_t port, int& err);
    void Close();
    bool Listening() const { return fd_ >= 0; }
    std::uint16_t Port() const { return port_; }

    // A new connection: a non-blocking socket and the peer's address.
    std::function<void(int fd, const std::string& peer)> OnAccept;

private:
    bool OnEvent(Glib::IOCondition condition);
    int fd_ = -1;
    std::uint16_t port_ = 0;
    sigc::connection io_;
};

}  // namespace kora::sim
