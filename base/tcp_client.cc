// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/tcp_client.h"

#include <giomm/inetaddress.h>
#include <giomm/inetsocketaddress.h>
#include <giomm/socketsource.h>
#include <giomm/error.h>
#include <giomm/init.h>
#include <gio/gio.h>

#include <algorithm>
#include <vector>

namespace kora {

namespace {

// The one read budget of the main loop: when its burst began, the mark that
// ends it once the loop is idle, and the sockets paused meanwhile.
struct ReadBurst {
    gint64 startUs = 0;  // 0 = no burst
    sigc::connection idleMark;
    std::vector<TcpClient*> paused;
};

ReadBurst& Burst() {
    static ReadBurst burst;
    return burst;
}

void Unpause(TcpClient* client) {
    auto& p = Burst().paused;
    p.erase(std::remove(p.begin(), p.end(), client), p.end());
}

}  // namespace

TcpClient::TcpClient(Glib::RefPtr<Glib::MainContext> context)
    : context_(context ? context : Glib::MainContext::get_default()) {
    Gio::init();  // idempotent; the wrappers need it
}

TcpClient::~TcpClient() { Close(); }

void TcpClient::Close() {
    ++generation_;
    if (watch_.connected()) watch_.disconnect();
    if (paused_) Unpause(this);
    paused_ = false;
    if (socket_) {
        try {
            socket_->close();
        } catch (const Glib::Error&) {
        }
        socket_.reset();
    }
    output_.clear();
    state_ = State::Idle;
}

void TcpClient::Disconnect() { Close(); }

bool TcpClient::Connect(const std::string& ipv4, uint16_t port) {
    Close();
    refused_ = false;
    GInetAddress* raw = g_inet_address_new_from_string(ipv4.c_str());
    if (!raw) return false;
    auto address = Glib::wrap(raw);
    if (address->get_family() != Gio::SOCKET_FAMILY_IPV4) return false;
    try {
        socket_ = Gio::Socket::create(Gio::SOCKET_FAMILY_IPV4, Gio::SOCKET_TYPE_STREAM,
                                      Gio::SOCKET_PROTOCOL_TCP);
        socket_->set_blocking(false);
        peer_ = ipv4;
        peerPort_ = port;
        state_ = State::Connecting;
        try {
            socket_->connect(Gio::InetSocketAddress::create(address, port));
            // Connected at once (can happen on loopback): report it from the loop.
        } catch (const Gio::Error& e) {
            if (e.code() != Gio::Error::PENDING) {
                // Refused at once: report the error from the loop as well.
                std::string message = e.what();
                refused_ = e.code() == Gio::Error::CONNECTION_REFUSED;
                unsigned gen = generation_;
                watch_ = context_->signal_idle().connect([this, message, gen]() {
                    if (gen == generation_) Fail(message);
                    return false;
                });
                return true;
            }
        }
        Watch(Glib::IO_OUT | Glib::IO_ERR | Glib::IO_HUP);
        return true;
    } catch (const Glib::Error&) {
        Close();
        return false;
    }
}

void TcpClient::Watch(Glib::IOCondition condition) {
    ++watchId_;
    if (watch_.connected()) watch_.disconnect();
    auto source = socket_->create_source(condition);
    watch_ = source->connect(sigc::mem_fun(*this, &TcpClient::OnSocketEvent));
    source->attach(context_);
}

void TcpClient::Fail(const std::string& message) {
    Close();
    if (OnError) OnError(message);
}

bool TcpClient::Send(std::string_view data, std::string* error) {
    if (state_ != State::Connected || !socket_) {
        if (error) *error = "Socket nicht verbunden";
        return false;
    }
    bool wasEmpty = output_.empty();
    output_.append(data);
    if (wasEmpty) {
        // A failure here is told to the caller through the result; the
        // socket is closed and no event is raised from inside the call.
        std::string message;
        if (!FlushOutput(&message)) {
            Close();
            if (error) *error = message;
            return false;
        }
        if (!output_.empty()) Watch(Glib::IO_IN | Glib::IO_OUT | Glib::IO_ERR | Glib::IO_HUP);
    }
    return true;
}

// Writes as much pending output as the socket takes. Returns false after a
// failure, with its text in *message.
bool TcpClient::FlushOutput(std::string* message) {
    while (!output_.empty()) {
        GError* err = nullptr;
        gssize n = g_socket_send(socket_->gobj(), output_.data(), output_.size(), nullptr, &err);
        if (n < 0) {
            bool wouldBlock = g_error_matches(err, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
            *message = err ? err->message : "Senden fehlgeschlagen";
            g_clear_error(&err);
            if (wouldBlock) return true;
            return false;
        }
        output_.erase(0, static_cast<std::size_t>(n));
    }
    return true;
}

bool TcpClient::OnSocketEvent(Glib::IOCondition condition) {
    if (!socket_) return false;
    const unsigned gen = generation_;
    const unsigned wid = watchId_;
    auto current = [&] { return gen == generation_ && wid == watchId_; };
    if (state_ == State::Connecting) {
        GError* err = nullptr;
        if (!g_socket_check_connect_result(socket_->gobj(), &err)) {
            std::string message = err ? err->message : "Verbindung fehlgeschlagen";
            refused_ = g_error_matches(err, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED);
            g_clear_error(&err);
            watch_.disconnect();
            Fail(message);
            return false;
        }
        state_ = State::Connected;
        watch_.disconnect();
        Watch(Glib::IO_IN | Glib::IO_ERR | Glib::IO_HUP);
        if (OnConnect) OnConnect();
        return false;  // the new watch (if still wanted) carries on
    }
    if (state_ != State::Connected) return false;

    if (condition & Glib::IO_OUT) {
        std::string message;
        if (!FlushOutput(&message)) {
            Fail(message);
            return false;
        }
        if (output_.empty()) {
            Watch(Glib::IO_IN | Glib::IO_ERR | Glib::IO_HUP);
            return false;
        }
    }
    if (condition & (Glib::IO_IN | Glib::IO_HUP | Glib::IO_ERR)) {
        std::vector<char> buffer(readChunk_);
        GError* err = nullptr;
        gssize n = g_socket_receive(socket_->gobj(), buffer.data(), buffer.size(), nullptr, &err);
        if (n < 0) {
            bool wouldBlock = g_error_matches(err, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
            std::string message = err ? err->message : "Empfangen fehlgeschlagen";
            g_clear_error(&err);
            if (wouldBlock) return current();
            Fail(message);
            return false;
        }
        if (n == 0) {
            Close();
            if (OnDisconnect) OnDisconnect();
            return false;
        }
        if (OnReceive) OnReceive(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        if (!current()) return false;  // closed, reopened or re-watched by the handler
        if (!NoteRead()) return false;
    }
    return current();
}

bool TcpClient::NoteRead() {
    ReadBurst& b = Burst();
    const gint64 now = g_get_monotonic_time();
    if (b.startUs == 0) {
        b.startUs = now;
        // Runs once nothing of higher priority (socket events, input,
        // repaints) is ready any more: the burst is over.
        b.idleMark = context_->signal_idle().connect(
            [] {
                ResumeAll();
                return false;
            },
            Glib::PRIORITY_DEFAULT_IDLE);
        return true;
    }
    if (now - b.startUs < kBurstMs * 1000) return true;
    // The loop has read long enough: let it catch up before reading on.
    paused_ = true;
    pausedGen_ = generation_;
    ++watchId_;
    watch_.disconnect();
    b.paused.push_back(this);
    return false;
}

void TcpClient::ResumeAll() {
    ReadBurst& b = Burst();
    b.startUs = 0;
    const std::vector<TcpClient*> paused = std::move(b.paused);
    b.paused.clear();
    for (TcpClient* c : paused) c->Resume(c->pausedGen_);
}

void TcpClient::Resume(unsigned gen) {
    paused_ = false;
    if (gen != generation_ || state_ != State::Connected || !socket_) return;
    Watch(output_.empty() ? Glib::IO_IN | Glib::IO_ERR | Glib::IO_HUP
                          : Glib::IO_IN | Glib::IO_OUT | Glib::IO_ERR | Glib::IO_HUP);
}

}  // namespace kora
