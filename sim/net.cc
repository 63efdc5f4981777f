// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace kora::sim {

// The constructor is private, so every Connection lives in a shared_ptr, which the weak_from_this
// and shared_from_this calls below require.
std::shared_ptr<Connection> Connection::Adopt(int fd, std::string peer) {
    return std::shared_ptr<Connection>(new Connection(fd, std::move(peer)));
}

// Disconnects the watch and both timers so that no callback reaches a destroyed object; unlike
// Finish, the destructor does not call OnClosed.
Connection::~Connection() {
    io_.disconnect();
    stepTimer_.disconnect();
    idleTimer_.disconnect();
    if (fd_ >= 0) ::close(fd_);
}

// Must follow Adopt before any event can arrive: it registers the first IO watch and arms the idle
// timer if SetIdleTimeout already set one.
void Connection::Start() { Watch(); TouchIdle(); }

// Re-registers the watch only when output interest changes. IO_OUT is watched just while out_
// holds unsent bytes, so an always-writable socket does not wake the loop. The lambda holds only a
// weak pointer, so the watch never keeps the connection alive.
void Connection::Watch() {
    if (fd_ < 0) return;
    bool wantOut = !out_.empty();
    if (io_.connected() && wantOut == watchingOut_) return;
    io_.disconnect();
    watchingOut_ = wantOut;
    auto condition = Glib::IO_IN | Glib::IO_HUP | Glib::IO_ERR;
    if (wantOut) condition |= Glib::IO_OUT;
    std::weak_ptr<Connection> weak = weak_from_this();
    io_ = Glib::signal_io().connect(
        [weak](Glib::IOCondition c) {
            auto self = weak.lock();
            return self ? self->OnEvent(c) : false;
        },
        fd_, condition);
}

// keep holds the object alive across OnData and Finish, whose handlers may drop the owner's last
// shared_ptr. Pending output is flushed first; then every available byte is read until the socket
// would block.
bool Connection::OnEvent(Glib::IOCondition condition) {
    auto keep = shared_from_this();
    if (fd_ < 0) return false;
    if (condition & Glib::IO_OUT) {
        if (!Flush()) return false;
    }
    if (condition & (Glib::IO_IN | Glib::IO_HUP | Glib::IO_ERR)) {
        char buffer[65536];
        for (;;) {
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n > 0) {
                TouchIdle();
                if (OnData) OnData(std::string_view(buffer, static_cast<std::size_t>(n)));
                // OnData may have ended the connection, for example through CloseNow, so reading
                // stops on the closed descriptor.
                if (fd_ < 0) return false;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (n < 0 && errno == EINTR) continue;
            Finish();  // the peer closed the connection, or it failed
            return false;
        }
    }
    if (fd_ < 0) return false;
    Watch();
    // GLib keeps this watch only while the callback returns true, and that happens only while io_
    // is still connected.
    return io_.connected() ? true : false;
}

// Each Write becomes one step in steps_. Pump sends steps strictly in order, so a delayed step
// also holds back every step queued after it. Calls made after a queued close, or after the
// connection ended, are ignored.
void Connection::Write(std::string bytes, unsigned delayMs) {
    if (fd_ < 0 || closing_) return;
    steps_.push_back({delayMs, std::move(bytes), false, false});
    Pump();
}

void Connection::CloseAfterWrites(unsigned delayMs) {
    if (fd_ < 0 || closing_) return;
    steps_.push_back({delayMs, {}, true, false});
    Pump();
}

// Drains steps_ from the front. A delayed step arms one one-shot timer and stops; when the timer
// fires, the step is marked waited and Pump resumes. Example: Write(a), Write(b, 200), Write(c)
// sends a at once, then b and c together about 200 ms later.
void Connection::Pump() {
    auto keep = shared_from_this();
    while (fd_ >= 0 && !steps_.empty() && !closing_) {
        Step& step = steps_.front();
        if (step.delayMs > 0 && !step.waited) {
            // A Write that arrives during the wait must not restart the delay.
            if (stepTimer_.connected()) return;
            std::weak_ptr<Connection> weak = weak_from_this();
            stepTimer_ = Glib::signal_timeout().connect(
                [weak] {
                    if (auto self = weak.lock()) {
                        if (!self->steps_.empty()) self->steps_.front().waited = true;
                        // Cleared before Pump so the next delayed step sees no running timer and
                        // can arm its own.
                        self->stepTimer_ = {};
                        self->Pump();
                    }
                    return false;
                },
                step.delayMs);
            return;
        }
        out_ += step.bytes;
        if (step.close) closing_ = true;
        steps_.pop_front();
        // False means the connection has finished, either through an error or through a queued
        // close with nothing left to send.
        if (!Flush()) return;
    }
    if (fd_ >= 0 && closing_ && out_.empty()) Finish();
}

// Sends as much of out_ as the socket takes without blocking. MSG_NOSIGNAL turns a vanished peer
// into an error instead of SIGPIPE, and any hard error finishes the connection.
bool Connection::Flush() {
    while (!out_.empty() && fd_ >= 0) {
        ssize_t n = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            out_.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        Finish();
        return false;
    }
    if (fd_ < 0) return false;
    if (closing_ && out_.empty()) {
        Finish();
        return false;
    }
    // Bytes still pending make Watch add IO_OUT, so OnEvent resumes the flush once the socket is
    // writable.
    Watch();
    return true;
}

void Connection::CloseNow() { Finish(); }

void Connection::SetIdleTimeout(unsigned ms) {
    idleMs_ = ms;
    TouchIdle();
}

void Connection::TouchIdle() {
    idleTimer_.disconnect();
    if (!idleMs_ || fd_ < 0) return;
    std::weak_ptr<Connection> weak = weak_from_this();
    idleTimer_ = Glib::signal_timeout().connect(
        [weak] {
            if (auto self = weak.lock()) {
                self->idleTimer_ = {};
                self->Finish();
            }
            return false;
        },
        idleMs_);
}

// The single teardown path, and idempotent through the fd_ check. OnClosed is moved out and
// cleared before it runs, so it fires at most once even if the handler calls back into this
// connection.
void Connection::Finish() {
    if (fd_ < 0) return;
    auto keep = shared_from_this();
    io_.disconnect();
    stepTimer_.disconnect();
    idleTimer_.disconnect();
    ::close(fd_);
    fd_ = -1;
    steps_.clear();
    out_.clear();
    auto closed = std::move(OnClosed);
    OnClosed = nullptr;
    OnData = nullptr;
    if (closed) closed();
}

Listener::~Listener() { Close(); }

int BindSocket(int type, const std::string& ip, std::uint16_t port, std::uint16_t& boundPort, int& err) {
    int fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    // SO_REUSEADDR lets a stream port be bound again while old connections on it linger in
    // TIME_WAIT.
    if (type == SOCK_STREAM) {
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    // The address must be dotted IPv4 text; anything else fails with EINVAL.
    if (inet_pton(AF_INET, ip.c_str(), &a.sin_addr) != 1) {
        ::close(fd);
        err = EINVAL;
        return -1;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 || (type == SOCK_STREAM && ::listen(fd, 64) < 0)) {
        err = errno;
        ::close(fd);
        return -1;
    }
    // Reads the bound address back, so a request for port 0 reports the port the kernel picked.
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    boundPort = ntohs(a.sin_port);
    return fd;
}

// Close first makes Listen reusable on a listener that is already open. The watch is bound to this
// object without shared ownership; Close, which the destructor also runs, disconnects it.
bool Listener::Listen(const std::string& ip, std::uint16_t port, int& err) {
    Close();
    fd_ = BindSocket(SOCK_STREAM, ip, port, port_, err);
    if (fd_ < 0) return false;
    io_ = Glib::signal_io().connect(sigc::mem_fun(*this, &Listener::OnEvent), fd_, Glib::IO_IN);
    return true;
}

void Listener::Close() {
    io_.disconnect();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Accepts at most 64 connections per wakeup; any that remain keep the socket readable for the next
// wakeup. Without an OnAccept handler, each accepted socket is closed at once.
bool Listener::OnEvent(Glib::IOCondition) {
    for (int i = 0; i < 64 && fd_ >= 0; ++i) {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        int c = ::accept4(fd_, reinterpret_cast<sockaddr*>(&a), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // No waiting connection (EAGAIN) and any other accept error both end the batch.
        if (c < 0) break;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        if (OnAccept)
            OnAccept(c, text);
        else
            ::close(c);
    }
    return fd_ >= 0;
}

}  // namespace kora::sim
