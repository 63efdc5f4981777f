// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pupil PCs played by the test itself, for byte-exact and hostile cases of
// the PC channel: PCs on <prefix>1 .. <prefix>N (loopback), one port for
// all. Each accepted connection reads the console's messages (text up to
// "\r") and answers from the script; Endless makes a connection write
// without end.
#include "tests/support/loopback.h"

#include <glib-unix.h>
#include <glib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kora::test {

// One accepted connection: what it received, and what it wrote unasked.
struct PeerConnection {
    int fd = -1;
    std::string received;
    std::vector<std::string> messages;
    guint reader = 0;
    guint writer = 0;
    std::size_t sent = 0;  // bytes written by Endless
    bool closed = false;   // the console closed it
};

class PeerPCs {
public:
    // prefix: the first three parts of the addresses with a trailing ".".
    PeerPCs(const std::string& prefix, int count) {
        for (int i = 1; i <= count; ++i) {
            const std::string ip = prefix + std::to_string(i);
            const int fd = ListenLoopback(&port, SOCK_NONBLOCK, ip, port);
            if (fd < 0) {
                ok = false;
                return;
            }
            ips.push_back(ip);
            listeners.push_back(fd);
            sources.push_back(g_unix_fd_add(fd, G_IO_IN, &PeerPCs::Accept, this));
        }
    }
    ~PeerPCs() {
        for (auto& c : connections) Close(*c);
        for (guint s : sources) g_source_remove(s);
        for (int fd : listeners) ::close(fd);
    }
    PeerPCs(const PeerPCs&) = delete;
    PeerPCs& operator=(const PeerPCs&) = delete;

    // Answer to a message: called with the connection and the message text.
    std::function<void(PeerConnection&, const std::string&)> script;

    static void Send(int fd, const std::string& bytes) {
        std::size_t off = 0;
        while (off < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return;
            off += static_cast<std::size_t>(n);
        }
    }
    static void Send(PeerConnection& c, const std::string& bytes) { Send(c.fd, bytes); }
    // Writes 64 KiB whenever the socket takes more, until the console
    // closes the connection.
    void Endless(PeerConnection& c) { c.writer = g_unix_fd_add(c.fd, G_IO_OUT, &PeerPCs::Write, this); }
    static void Close(PeerConnection& c) {
        if (c.reader) g_source_remove(c.reader);
        if (c.writer) g_source_remove(c.writer);
        c.reader = c.writer = 0;
        if (c.fd >= 0) ::close(c.fd);
        c.fd = -1;
    }
    // How many received messages contain part.
    std::size_t Count(const std::string& part) const {
        std::size_t n = 0;
        for (const auto& c : connections)
            for (const auto& m : c->messages) n += m.find(part) != std::string::npos;
        return n;
    }

    bool ok = true;
    uint16_t port = 0;
    std::vector<std::string> ips;
    std::vector<int> listeners;
    std::vector<guint> sources;
    std::vector<std::unique_ptr<PeerConnection>> connections;

private:
    PeerConnection* Find(int fd) {
        for (auto& c : connections)
            if (c->fd == fd) return c.get();
        return nullptr;
    }
    static gboolean Accept(gint fd, GIOCondition, gpointer self) {
        auto* p = static_cast<PeerPCs*>(self);
        const int c = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (c >= 0) {
            p->connections.push_back(std::make_unique<PeerConnection>());
            PeerConnection& pc = *p->connections.back();
            pc.fd = c;
            pc.reader = g_unix_fd_add(c, G_IO_IN, &PeerPCs::Read, p);
        }
        return G_SOURCE_CONTINUE;
    }
    static gboolean Read(gint fd, GIOCondition, gpointer self) {
        auto* p = static_cast<PeerPCs*>(self);
        PeerConnection* c = p->Find(fd);
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (!c) return G_SOURCE_REMOVE;
        if (n <= 0) {
            // Closed by the console: this side goes too.
            c->reader = 0;
            if (c->writer) g_source_remove(c->writer);
            c->writer = 0;
            ::close(c->fd);
            c->fd = -1;
            c->closed = true;
            return G_SOURCE_REMOVE;
        }
        c->received.append(buf, static_cast<std::size_t>(n));
        std::size_t done = 0;
        for (const auto& m : c->messages) done += m.size() + 1;
        std::size_t end;
        while ((end = c->received.find('\r', done)) != std::string::npos) {
            c->messages.push_back(c->received.substr(done, end - done));
            done = end + 1;
            if (p->script) p->script(*c, c->messages.back());
        }
        return G_SOURCE_CONTINUE;
    }
    static gboolean Write(gint fd, GIOCondition, gpointer self) {
        auto* p = static_cast<PeerPCs*>(self);
        PeerConnection* c = p->Find(fd);
        if (!c) return G_SOURCE_REMOVE;
        static const std::string block(65536, 'x');
        const ssize_t n = ::send(fd, block.data(), block.size(), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            c->writer = 0;  // the console closed the connection
            return G_SOURCE_REMOVE;
        }
        if (n > 0) c->sent += static_cast<std::size_t>(n);
        return G_SOURCE_CONTINUE;
    }
};

}  // namespace kora::test
