// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The server's TLS port: accepts connections, runs the TLS handshake with
// the certificate and key given on the command line, and hands each
// connection on as a plain socket (one end of a socket pair) to the same
// console service that serves the plain port. The bytes inside TLS are the
// same as on the plain port.
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <string>

#include "sim/net.h"

namespace kora::sim {

class TlsFront {
public:
    TlsFront() = default;
    ~TlsFront();
    TlsFront(const TlsFront&) = delete;
    TlsFront& operator=(const TlsFront&) = delete;

    // Reads the certificate (PEM, with its chain) and the key. False with a
    // message when they cannot be used.
    bool Load(const std::string& certFile, const std::string& keyFile, std::string& error);
    bool Listen(const std::string& ip, std::uint16_t port, int& err) { return listener_.Listen(ip, port, err); }
    std::uint16_t Port() const { return listener_.Port(); }

    // A connection whose handshake succeeded: a non-blocking socket that
    // carries its plain bytes, and the peer's address.
    std::function<void(int fd, const std::string& peer)> OnPlain;
    // A handshake that failed (the peer refused the certificate, closed,
    // sent no TLS).
    std::function<void(const std::string& peer, const std::string& why)> OnFailed;

private:
    struct Tunnel;
    void Accept(int fd, const std::string& peer);
    static void Handshaken(GObject* source, GAsyncResult* result, gpointer data);
    static void Spliced(GObject* source, GAsyncResult* result, gpointer data);

    Listener listener_;
    GTlsCertificate* cert_ = nullptr;
};

}  // namespace kora::sim
