// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Event-driven TCP client on a GLib main context, in the manner of the
// socket components the console's handlers are written against:
//   Connect() starts a non-blocking connect and says whether it started;
//   OnConnect, OnReceive, OnDisconnect and OnError arrive later on the
//   main loop, never from inside the call that caused them.
// Only IPv4 literal addresses are accepted (no name look-up).
//
// With SetTls the connection is TLS: after the TCP connect the handshake
// runs asynchronously, the peer's certificate is verified (system trust
// store, an optional CA file, or a pinned SHA-256 fingerprint), and only
// then OnConnect arrives. A refused certificate ends in OnError with a
// German text naming the reason and the fingerprint; no byte is sent before
// the handshake succeeded, and there is never a fall-back to plain TCP.
#include <gio/gio.h>
#include <giomm/socket.h>
#include <glibmm/main.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kora {

struct TlsOptions {
    bool enabled = false;
    std::string serverName;  // the name the certificate must carry; empty: the address
    std::string caFile;      // PEM file of further trusted CAs; empty: the system's only
    std::string pin;         // SHA-256 fingerprint (hex, colons allowed) accepted as it is
};

// The certificate of the current or last TLS connection.
struct TlsPeer {
    bool verified = false;     // the handshake finished and the certificate was accepted
    std::string commonName;    // CN of the subject
    std::string subject;       // the whole subject
    std::string notAfter;      // end of validity, "TT.MM.JJJJ"
    std::string fingerprint;   // SHA-256, "AB:CD:..."
    std::string how;           // "Systemzertifikate", "CA-Datei" or "Fingerabdruck"
    std::string refusal;       // why the last certificate was refused; empty: not refused
};

// SHA-256 fingerprint of DER bytes as "AB:CD:...".
std::string Sha256Fingerprint(const unsigned char* der, std::size_t size);
// The fingerprint text without separators, lower case; empty when it is
// not 64 hex digits.
std::string NormalFingerprint(std::string_view text);
// German words for certificate errors, joined with ", ".
std::string CertificateErrorText(GTlsCertificateFlags flags);

class TcpClient {
public:
    explicit TcpClient(Glib::RefPtr<Glib::MainContext> context = {});
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // Starts a connect to an IPv4 address. Returns false (and reports
    // nothing) when it cannot be started, for example for an invalid address.
    // A connection that is open or being opened is dropped first.
    bool Connect(const std::string& ipv4, uint16_t port);
    // Closes the connection at once; pending output is dropped. No
    // OnDisconnect is reported for a close the console asked for.
    void Disconnect();

    bool Connected() const { return state_ == State::Connected; }
    bool Connecting() const { return state_ == State::Connecting; }
    // Address of the peer of the current or last connection ("a.b.c.d").
    const std::string& PeerAddress() const { return peer_; }
    uint16_t PeerPort() const { return peerPort_; }
    // The last reported error was a refused connect.
    bool LastErrorRefused() const { return refused_; }

    // Queues bytes for sending. Returns false with an error text when the
    // socket is not connected or sending failed; a failed socket is closed
    // and no OnError follows for it.
    bool Send(std::string_view data, std::string* error = nullptr);

    // TLS for the following connects (see the head of this file).
    void SetTls(TlsOptions options) { tls_ = std::move(options); }
    const TlsOptions& Tls() const { return tls_; }
    const TlsPeer& Peer() const { return peerCert_; }

    // Largest number of bytes handed to one OnReceive call.
    void SetReadChunk(std::size_t bytes) { readChunk_ = bytes ? bytes : 1; }

    std::function<void()> OnConnect;
    std::function<void(std::string_view bytes)> OnReceive;
    std::function<void()> OnDisconnect;  // the peer closed the connection
    std::function<void(const std::string& message)> OnError;

private:
    enum class State { Idle, Connecting, Connected };
    bool OnSocketEvent(Glib::IOCondition condition);
    void Watch(Glib::IOCondition condition);
    void Close();
    void Fail(const std::string& message);
    bool FlushOutput(std::string* message);
    // After a read: notes the time the main loop spent reading. The budget
    // is one for all sockets of the program: once the loop has read for
    // kBurstMs (on any sockets) without reaching its idle stage, every
    // socket pauses at its next read until it does, so that forty peers
    // that never stop sending cannot hold off the window's repaints (which
    // run at a lower priority than socket events) for longer than one
    // socket could. Returns false when the watch was paused.
    bool NoteRead();
    void Resume(unsigned gen);
    void Unwatch();
    // TLS: starts the handshake on the connected socket.
    void StartHandshake();
    static void HandshakeDone(GObject* source, GAsyncResult* result, gpointer data);
    static gboolean AcceptCertificate(GTlsConnection* conn, GTlsCertificate* cert, GTlsCertificateFlags errors,
                                      gpointer data);
    static gboolean StreamIn(GObject* stream, gpointer data);
    static gboolean StreamOut(GObject* stream, gpointer data);
    gssize Read(char* buffer, std::size_t size, GError** err);
    gssize Write(const char* data, std::size_t size, GError** err);
    void NotePeerCertificate(GTlsCertificate* cert);
    static void ResumeAll();

    Glib::RefPtr<Glib::MainContext> context_;
    Glib::RefPtr<Gio::Socket> socket_;
    sigc::connection watch_;
    State state_ = State::Idle;
    std::string peer_;
    uint16_t peerPort_ = 0;
    std::string output_;
    std::size_t readChunk_ = 262144;
    // Bumped whenever the socket is replaced, so that a handler that closed
    // or reopened the connection stops the event loop of the old one.
    unsigned generation_ = 0;
    // Bumped whenever the watch is replaced.
    unsigned watchId_ = 0;
    // Reads since the loop last reached its idle stage (shared by all).
    static constexpr gint64 kBurstMs = 20;
    bool paused_ = false;
    unsigned pausedGen_ = 0;
    bool refused_ = false;

    TlsOptions tls_;
    TlsPeer peerCert_;
    GIOStream* tlsConn_ = nullptr;   // the TLS connection (owned); null without TLS
    GCancellable* handshake_ = nullptr;
    struct Call;                     // the pending handshake's view of this client
    Call* call_ = nullptr;
    std::vector<GSource*> sources_;  // the TLS streams' watches
};

}  // namespace kora
