// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/tls_front.h"

#include <sys/socket.h>
#include <unistd.h>

namespace kora::sim {

// One accepted TLS connection and, after the handshake, the socket pair's
// outer end; the two splices copy the bytes both ways. It ends (and frees
// itself) when both splices are over.
struct TlsFront::Tunnel {
    // Back-pointer used by the static callbacks, which get only the tunnel as their data, to reach
    // OnFailed and OnPlain.
    TlsFront* front;
    std::string peer;
    GIOStream* tls = nullptr;
    GIOStream* inner = nullptr;
    // Number of splices still pending; Handshaken sets it to 2 before starting them, and the
    // tunnel is deleted when Spliced brings it to zero.
    int running = 0;

    // Drops the tunnel's references to both streams, so any early delete in Handshaken also
    // releases the TLS connection.
    ~Tunnel() {
        if (inner) g_object_unref(inner);
        if (tls) g_object_unref(tls);
    }
};

TlsFront::~TlsFront() {
    if (cert_) g_object_unref(cert_);
}

// The connection hook is set only when the certificate loads, so a listener whose Load failed
// never reaches Accept.
bool TlsFront::Load(const std::string& certFile, const std::string& keyFile, std::string& error) {
    GError* err = nullptr;
    cert_ = g_tls_certificate_new_from_files(certFile.c_str(), keyFile.c_str(), &err);
    if (!cert_) {
        error = "SSL-Zertifikat " + certFile + " / Schlüssel " + keyFile + ": " + (err ? err->message : "?");
        g_clear_error(&err);
        return false;
    }
    listener_.OnAccept = [this](int fd, const std::string& peer) { Accept(fd, peer); };
    return true;
}

// Called for each connection the listener accepts; the fd belongs to this code from here on.
void TlsFront::Accept(int fd, const std::string& peer) {
    GError* err = nullptr;
    GSocket* socket = g_socket_new_from_fd(fd, &err);
    if (!socket) {
        // The fd was never wrapped, so it is closed here by hand.
        close(fd);
        g_clear_error(&err);
        return;
    }
    GSocketConnection* plain = g_socket_connection_factory_create_connection(socket);
    // The connection holds its own reference to the socket, so this one is dropped.
    g_object_unref(socket);
    GIOStream* tls = g_tls_server_connection_new(G_IO_STREAM(plain), cert_, &err);
    // The TLS stream keeps the plain connection as its base stream, so this local reference can
    // go.
    g_object_unref(plain);
    if (!tls) {
        if (OnFailed) OnFailed(peer, err ? err->message : "kein TLS");
        g_clear_error(&err);
        return;
    }
    // The tunnel takes the TLS stream's reference and is owned by the handshake callback from here
    // on.
    auto* t = new Tunnel{this, peer, tls};
    g_tls_connection_handshake_async(G_TLS_CONNECTION(tls), G_PRIORITY_DEFAULT, nullptr, &TlsFront::Handshaken, t);
}

// Runs when the handshake ends; on success it bridges the TLS stream to a local socket pair and
// hands the other end to OnPlain.
void TlsFront::Handshaken(GObject* source, GAsyncResult* result, gpointer data) {
    auto* t = static_cast<Tunnel*>(data);
    GError* err = nullptr;
    if (!g_tls_connection_handshake_finish(G_TLS_CONNECTION(source), result, &err)) {
        if (t->front->OnFailed) t->front->OnFailed(t->peer, err ? err->message : "Handshake abgebrochen");
        g_clear_error(&err);
        delete t;
        return;
    }
    int fds[2];
    // The service gets fds[0]; fds[1] becomes the tunnel's inner stream.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) {
        delete t;
        return;
    }
    GSocket* outer = g_socket_new_from_fd(fds[1], &err);
    if (!outer) {
        g_clear_error(&err);
        close(fds[0]);
        close(fds[1]);
        delete t;
        return;
    }
    t->inner = G_IO_STREAM(g_socket_connection_factory_create_connection(outer));
    g_object_unref(outer);
    // Set before either splice starts, so a splice that ends at once cannot bring the count to
    // zero and free the tunnel while the second is still being started.
    t->running = 2;
    const auto flags = static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                             G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET);
    // Peer to service, and service to peer; the end of one side closes both.
    g_output_stream_splice_async(g_io_stream_get_output_stream(t->inner), g_io_stream_get_input_stream(t->tls),
                                 flags, G_PRIORITY_DEFAULT, nullptr, &TlsFront::Spliced, t);
    g_output_stream_splice_async(g_io_stream_get_output_stream(t->tls), g_io_stream_get_input_stream(t->inner),
                                 flags, G_PRIORITY_DEFAULT, nullptr, &TlsFront::Spliced, t);
    if (t->front->OnPlain) t->front->OnPlain(fds[0], t->peer);
}

// Runs once per direction; errors from the splice are ignored because either way the direction is
// over.
void TlsFront::Spliced(GObject* source, GAsyncResult* result, gpointer data) {
    auto* t = static_cast<Tunnel*>(data);
    g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, nullptr);
    // One direction ended: shut both down, so that the other splice ends too.
    GIOStream* base = nullptr;
    g_object_get(t->tls, "base-io-stream", &base, nullptr);
    for (GIOStream* s : {base, t->inner})
        if (s) g_socket_shutdown(g_socket_connection_get_socket(G_SOCKET_CONNECTION(s)), TRUE, TRUE, nullptr);
    if (base) g_object_unref(base);
    // Only the second completion frees the tunnel, because the first one's streams are still used
    // by the other splice.
    if (--t->running == 0) delete t;
}

}  // namespace kora::sim
