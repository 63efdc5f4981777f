// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/tcp_client.h"

#include <giomm/inetaddress.h>
#include <giomm/inetsocketaddress.h>
#include <giomm/socketsource.h>
#include <giomm/error.h>
#include <giomm/init.h>
#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

namespace kora {

namespace {
// This bounds the subject text kept from a peer certificate; longer subjects are cut to this many
// bytes.
constexpr std::size_t kMaxSubject = 256;

// The one read budget of the main loop: when its burst began, the mark that
// ends it once the loop is idle, and the sockets paused meanwhile.
struct ReadBurst {
    // The microseconds of the monotonic clock at the first read of the burst; 0 means no burst is
    // under way.
    gint64 startUs = 0;  // 0 = no burst
    sigc::connection idleMark;
    std::vector<TcpClient*> paused;
};

// A function-local static, so every TcpClient in the process draws on the same read budget and the
// same pause list.
ReadBurst& Burst() {
    static ReadBurst burst;
    return burst;
}

// This removes every entry for this client, so ResumeAll never calls Resume on a client that was
// closed while paused.
void Unpause(TcpClient* client) {
    auto& p = Burst().paused;
    p.erase(std::remove(p.begin(), p.end(), client), p.end());
}

}  // namespace

// This is heap-allocated for each handshake and passed to it as user data. Close sets self to
// null, and HandshakeDone deletes it in either case.
struct TcpClient::Call {
    TcpClient* self;
};

std::string Sha256Fingerprint(const unsigned char* der, std::size_t size) {
    GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(sum, der, static_cast<gssize>(size));
    std::string hex = g_checksum_get_string(sum);
    g_checksum_free(sum);
    std::string out;
    // g_checksum_get_string yields 64 lowercase hex digits for SHA-256, so this builds 32
    // upper-case pairs joined by 31 colons, 95 characters in all.
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        if (!out.empty()) out += ':';
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(hex[i])));
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(hex[i + 1])));
    }
    return out;
}

// Colons, spaces and tabs are skipped; any other non-hex character rejects the text. "AB:cd"
// becomes "abcd" but is then refused, because it is not 64 digits long.
std::string NormalFingerprint(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == ':' || c == ' ' || c == '\t') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out.size() == 64 ? out : std::string();
}

std::string CertificateErrorText(GTlsCertificateFlags flags) {
    static const std::pair<GTlsCertificateFlags, const char*> kWords[] = {
        {G_TLS_CERTIFICATE_UNKNOWN_CA, "unbekannter Aussteller"},
        {G_TLS_CERTIFICATE_BAD_IDENTITY, "falscher Name"},
        {G_TLS_CERTIFICATE_NOT_ACTIVATED, "noch nicht gültig"},
        {G_TLS_CERTIFICATE_EXPIRED, "abgelaufen"},
        {G_TLS_CERTIFICATE_REVOKED, "widerrufen"},
        {G_TLS_CERTIFICATE_INSECURE, "unsicherer Algorithmus"},
        {G_TLS_CERTIFICATE_GENERIC_ERROR, "ungültig"},
    };
    // Words appear in table order, whatever the bit order of flags. Flags with none of these bits,
    // including 0, give the generic word.
    std::string out;
    for (const auto& [flag, word] : kWords) {
        if (!(flags & flag)) continue;
        if (!out.empty()) out += ", ";
        out += word;
    }
    return out.empty() ? "ungültig" : out;
}

TcpClient::TcpClient(Glib::RefPtr<Glib::MainContext> context)
    : context_(context ? context : Glib::MainContext::get_default()) {
    Gio::init();  // idempotent; the wrappers need it
}

TcpClient::~TcpClient() { Close(); }

// The glibmm watch is a connection; the TLS sources are raw GSources. Each raw source is destroyed
// so it stops firing, then unreferenced to drop the reference sources_ held.
void TcpClient::Unwatch() {
    if (watch_.connected()) watch_.disconnect();
    for (GSource* source : sources_) {
        g_source_destroy(source);
        g_source_unref(source);
    }
    sources_.clear();
}

void TcpClient::Close() {
    // The generation is bumped first so that a queued idle report, or an OnSocketEvent that is
    // still running, sees it is stale. Close itself raises no event.
    ++generation_;
    Unwatch();
    if (call_) {
        // Only self is cleared here, not the Call. The cancelled handshake still completes later,
        // and HandshakeDone deletes the Call.
        call_->self = nullptr;  // the handshake's callback finds nobody
        call_ = nullptr;
    }
    if (handshake_) {
        g_cancellable_cancel(handshake_);
        g_object_unref(handshake_);
        handshake_ = nullptr;
    }
    if (paused_) Unpause(this);
    paused_ = false;
    if (socket_) {
        if (tlsConn_) {
            // The handshake may still use the socket in its thread: shut it
            // down so that every read and write fails; the descriptor is
            // closed with the last reference.
            g_socket_shutdown(socket_->gobj(), TRUE, TRUE, nullptr);
        } else {
            try {
                socket_->close();
            } catch (const Glib::Error&) {
            }
        }
        socket_.reset();
    }
    if (tlsConn_) {
        g_object_unref(tlsConn_);
        tlsConn_ = nullptr;
    }
    // Unsent bytes are dropped; they are never sent over a later connection.
    output_.clear();
    state_ = State::Idle;
}

void TcpClient::Disconnect() { Close(); }

bool TcpClient::Connect(const std::string& ipv4, uint16_t port) {
    // Close bumps the generation, so any event of the previous connection still queued is ignored.
    Close();
    refused_ = false;
    peerCert_ = TlsPeer{};
    GInetAddress* raw = g_inet_address_new_from_string(ipv4.c_str());
    // A string that is not an address literal returns false with no callback; an IPv6 literal is
    // refused by the family check below.
    if (!raw) return false;
    auto address = Glib::wrap(raw);
    if (address->get_family() != Gio::SOCKET_FAMILY_IPV4) return false;
    try {
        socket_ = Gio::Socket::create(Gio::SOCKET_FAMILY_IPV4, Gio::SOCKET_TYPE_STREAM,
                                      Gio::SOCKET_PROTOCOL_TCP);
        // In non-blocking mode, connect normally fails at once with PENDING, and completion is
        // reported as writability.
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
                // The captured generation drops the report if Close or another Connect happens
                // before the idle callback runs. Storing it in watch_ lets Unwatch cancel it.
                unsigned gen = generation_;
                watch_ = context_->signal_idle().connect([this, message, gen]() {
                    if (gen == generation_) Fail(message);
                    return false;
                });
                // This returns true even though the connect already failed, because the failure
                // still arrives as OnError from the loop.
                return true;
            }
        }
        // The connect result is read in OnSocketEvent, which runs once the socket becomes writable
        // or reports an error or hang-up.
        Watch(Glib::IO_OUT | Glib::IO_ERR | Glib::IO_HUP);
        return true;
    } catch (const Glib::Error&) {
        Close();
        return false;
    }
}

void TcpClient::Watch(Glib::IOCondition condition) {
    // Bumping watchId_ makes any OnSocketEvent still on the stack see that its source was
    // replaced.
    ++watchId_;
    Unwatch();
    if (tlsConn_) {
        // TLS keeps bytes of its own: the streams, not the socket, say when
        // reading or writing can go on.
        auto add = [&](GSource* source, GPollableSourceFunc fn) {
            g_source_set_callback(source, G_SOURCE_FUNC(fn), this, nullptr);
            g_source_attach(source, context_->gobj());
            sources_.push_back(source);
        };
        // Only the IN and OUT bits create sources on the TLS path; ERR and HUP have no source of
        // their own here.
        if (condition & Glib::IO_IN)
            add(g_pollable_input_stream_create_source(
                    G_POLLABLE_INPUT_STREAM(g_io_stream_get_input_stream(tlsConn_)), nullptr),
                &TcpClient::StreamIn);
        if (condition & Glib::IO_OUT)
            add(g_pollable_output_stream_create_source(
                    G_POLLABLE_OUTPUT_STREAM(g_io_stream_get_output_stream(tlsConn_)), nullptr),
                &TcpClient::StreamOut);
        return;
    }
    auto source = socket_->create_source(condition);
    watch_ = source->connect(sigc::mem_fun(*this, &TcpClient::OnSocketEvent));
    source->attach(context_);
}

void TcpClient::Fail(const std::string& message) {
    // Close runs before OnError, so the handler sees an idle client and may call Connect again
    // from inside it.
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
    // If bytes were already queued, a watch with IO_OUT is already set, or Resume will add one.
    // Sending 100 bytes of which the socket takes 60 leaves 40 queued behind an IO_OUT watch.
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
        gssize n = Write(output_.data(), output_.size(), &err);
        if (n < 0) {
            bool wouldBlock = g_error_matches(err, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
            *message = err ? err->message : "Senden fehlgeschlagen";
            g_clear_error(&err);
            if (wouldBlock) return true;
            return false;
        }
        // Partial writes are common on a non-blocking socket; the written prefix is removed and
        // the loop retries with the rest.
        output_.erase(0, static_cast<std::size_t>(n));
    }
    return true;
}

bool TcpClient::OnSocketEvent(Glib::IOCondition condition) {
    if (!socket_) return false;
    const unsigned gen = generation_;
    const unsigned wid = watchId_;
    // This is true only while no Close, Connect or Watch has happened since this dispatch began; a
    // stale source must return false.
    auto current = [&] { return gen == generation_ && wid == watchId_; };
    if (state_ == State::Connecting) {
        GError* err = nullptr;
        if (!g_socket_check_connect_result(socket_->gobj(), &err)) {
            std::string message = err ? err->message : "Verbindung fehlgeschlagen";
            // refused_ is set before Fail, so LastErrorRefused is already right inside OnError.
            refused_ = g_error_matches(err, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED);
            g_clear_error(&err);
            Unwatch();
            Fail(message);
            return false;
        }
        if (tls_.enabled) {
            // A second writable event can arrive after the handshake has started; it must not
            // start another handshake.
            if (tlsConn_) return false;  // the handshake runs already
            Unwatch();
            StartHandshake();
            return false;
        }
        state_ = State::Connected;
        Unwatch();
        Watch(Glib::IO_IN | Glib::IO_ERR | Glib::IO_HUP);
        if (OnConnect) OnConnect();
        // Watch already attached a new source, so this one removes itself.
        return false;  // the new watch (if still wanted) carries on
    }
    // Events that arrive for an idle client, or one still in the TLS handshake, are ignored.
    if (state_ != State::Connected) return false;

    if (condition & Glib::IO_OUT) {
        std::string message;
        if (!FlushOutput(&message)) {
            Fail(message);
            return false;
        }
        if (output_.empty()) {
            // The queue is empty, so the watch drops IO_OUT. If IO_IN was also set in this event,
            // the new watch handles it on its next dispatch.
            Watch(Glib::IO_IN | Glib::IO_ERR | Glib::IO_HUP);
            return false;
        }
    }
    if (condition & (Glib::IO_IN | Glib::IO_HUP | Glib::IO_ERR)) {
        // One read of at most readChunk_ bytes per dispatch; further data makes the source fire
        // again.
        std::vector<char> buffer(readChunk_);
        GError* err = nullptr;
        gssize n = Read(buffer.data(), buffer.size(), &err);
        if (n < 0) {
            bool wouldBlock = g_error_matches(err, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
            std::string message = err ? err->message : "Empfangen fehlgeschlagen";
            g_clear_error(&err);
            // Nothing could be read after all; the source stays only if it is still current.
            if (wouldBlock) return current();
            Fail(message);
            return false;
        }
        if (n == 0) {
            // A read of 0 bytes is an orderly close by the peer. Close runs before OnDisconnect,
            // so the handler sees an idle client.
            Close();
            if (OnDisconnect) OnDisconnect();
            return false;
        }
        if (OnReceive) OnReceive(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        // OnReceive may call Close, Connect or Send; Send can call Watch. Any of these invalidates
        // this source.
        if (!current()) return false;  // closed, reopened or re-watched by the handler
        if (!NoteRead()) return false;
    }
    return current();
}

bool TcpClient::NoteRead() {
    ReadBurst& b = Burst();
    const gint64 now = g_get_monotonic_time();
    if (b.startUs == 0) {
        // The first read of a burst starts the clock. The idle callback at default idle priority
        // ends the burst once socket events and repaints have run.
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
    // kBurstMs is 20, giving a budget of 20000 µs. A read at 1,025,000 µs in a burst begun at
    // 1,000,000 µs is 25000 µs in, so the client pauses.
    if (now - b.startUs < kBurstMs * 1000) return true;
    // The loop has read long enough: let it catch up before reading on.
    paused_ = true;
    // The generation is recorded so that Resume will not rewatch a socket that was replaced
    // meanwhile.
    pausedGen_ = generation_;
    ++watchId_;
    Unwatch();
    b.paused.push_back(this);
    return false;
}

void TcpClient::ResumeAll() {
    ReadBurst& b = Burst();
    b.startUs = 0;
    // The list is taken out before any Resume runs. clear() leaves the moved-from vector defined
    // as empty for pauses during the next burst.
    const std::vector<TcpClient*> paused = std::move(b.paused);
    b.paused.clear();
    for (TcpClient* c : paused) c->Resume(c->pausedGen_);
}

void TcpClient::Resume(unsigned gen) {
    paused_ = false;
    if (gen != generation_ || state_ != State::Connected || !socket_) return;
    // IO_OUT is watched again only while unsent output remains.
    Watch(output_.empty() ? Glib::IO_IN | Glib::IO_ERR | Glib::IO_HUP
                          : Glib::IO_IN | Glib::IO_OUT | Glib::IO_ERR | Glib::IO_HUP);
}

gssize TcpClient::Read(char* buffer, std::size_t size, GError** err) {
    // TLS reads go through the TLS input stream, which may hold decrypted bytes of its own; plain
    // reads go straight to the non-blocking socket.
    if (tlsConn_)
        return g_pollable_input_stream_read_nonblocking(
            G_POLLABLE_INPUT_STREAM(g_io_stream_get_input_stream(tlsConn_)), buffer, size, nullptr, err);
    return g_socket_receive(socket_->gobj(), buffer, size, nullptr, err);
}

gssize TcpClient::Write(const char* data, std::size_t size, GError** err) {
    if (tlsConn_)
        return g_pollable_output_stream_write_nonblocking(
            G_POLLABLE_OUTPUT_STREAM(g_io_stream_get_output_stream(tlsConn_)), data, size, nullptr, err);
    return g_socket_send(socket_->gobj(), data, size, nullptr, err);
}

gboolean TcpClient::StreamIn(GObject*, gpointer data) {
    // The pollable source callback is adapted to OnSocketEvent. Its result decides whether GLib
    // keeps the source.
    return static_cast<TcpClient*>(data)->OnSocketEvent(Glib::IO_IN) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

gboolean TcpClient::StreamOut(GObject*, gpointer data) {
    return static_cast<TcpClient*>(data)->OnSocketEvent(Glib::IO_OUT) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void TcpClient::StartHandshake() {
    GError* err = nullptr;
    GSocketConnection* plain = g_socket_connection_factory_create_connection(socket_->gobj());
    // The identity that the certificate is checked against is the configured server name, or else
    // the address literal itself.
    const std::string name = tls_.serverName.empty() ? peer_ : tls_.serverName;
    GSocketConnectable* identity = g_network_address_new(name.c_str(), peerPort_);
    GIOStream* conn = g_tls_client_connection_new(G_IO_STREAM(plain), identity, &err);
    g_object_unref(identity);
    g_object_unref(plain);  // the TLS connection holds it
    if (!conn) {
        std::string message = std::string("SSL nicht verfügbar: ") + (err ? err->message : "kein TLS-Modul");
        g_clear_error(&err);
        Fail(message);
        return;
    }
    tlsConn_ = conn;
    // A peer that just closes the socket ends the connection like plain TCP.
    g_tls_connection_set_require_close_notify(G_TLS_CONNECTION(conn), FALSE);
    // GIO emits accept-certificate only when its own check against the system store finds errors;
    // the callback may still accept the certificate.
    g_signal_connect(conn, "accept-certificate", G_CALLBACK(&TcpClient::AcceptCertificate), this);
    handshake_ = g_cancellable_new();
    call_ = new Call{this};
    // GIO async calls dispatch their callback on the thread-default context current when they
    // start; pushing context_ sends HandshakeDone to the client's loop.
    g_main_context_push_thread_default(context_->gobj());
    g_tls_connection_handshake_async(G_TLS_CONNECTION(conn), G_PRIORITY_DEFAULT, handshake_,
                                     &TcpClient::HandshakeDone, call_);
    g_main_context_pop_thread_default(context_->gobj());
}

gboolean TcpClient::AcceptCertificate(GTlsConnection* conn, GTlsCertificate* cert, GTlsCertificateFlags errors,
                                      gpointer data) {
    auto* self = static_cast<TcpClient*>(data);
    self->NotePeerCertificate(cert);
    TlsPeer& peer = self->peerCert_;
    const std::string pin = NormalFingerprint(self->tls_.pin);
    // Both sides are normalized, so colons and case do not matter. An invalid pin normalizes to
    // empty and never matches.
    if (!pin.empty() && pin == NormalFingerprint(peer.fingerprint)) {
        peer.how = "Fingerabdruck";
        return TRUE;
    }
    GTlsCertificateFlags why = errors;
    if (!self->tls_.caFile.empty()) {
        GError* err = nullptr;
        GTlsDatabase* db = g_tls_file_database_new(self->tls_.caFile.c_str(), &err);
        // A CA file that cannot be read refuses the certificate outright, with no fallback to the
        // reported errors.
        if (!db) {
            peer.refusal = "CA-Datei " + self->tls_.caFile + " nicht lesbar (" + (err ? err->message : "?") + ")";
            g_clear_error(&err);
            return FALSE;
        }
        GSocketConnectable* identity = g_tls_client_connection_get_server_identity(G_TLS_CLIENT_CONNECTION(conn));
        GTlsCertificateFlags flags = g_tls_database_verify_chain(
            db, cert, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity, nullptr, G_TLS_DATABASE_VERIFY_NONE,
            nullptr, &err);
        g_clear_error(&err);
        g_object_unref(db);
        // The chain checks out against the CA file, including the server identity.
        if (flags == 0) {
            peer.how = "CA-Datei";
            return TRUE;
        }
        // Issued by the school's CA but faulty otherwise: that is the reason.
        if (!(flags & G_TLS_CERTIFICATE_UNKNOWN_CA)) why = flags;
    }
    peer.refusal = CertificateErrorText(why);
    if (why & G_TLS_CERTIFICATE_BAD_IDENTITY)
        peer.refusal += " (erwartet: " + (self->tls_.serverName.empty() ? self->peer_ : self->tls_.serverName) + ")";
    return FALSE;
}

// This runs from accept-certificate and again after a successful handshake, because the signal is
// not emitted for certificates the system store accepts.
void TcpClient::NotePeerCertificate(GTlsCertificate* cert) {
    if (!cert) return;
    GByteArray* der = nullptr;
    g_object_get(cert, "certificate", &der, nullptr);
    if (der) {
        peerCert_.fingerprint = Sha256Fingerprint(der->data, der->len);
        g_byte_array_unref(der);
    }
    if (gchar* subject = g_tls_certificate_get_subject_name(cert)) {
        // The server's words: bounded and without control characters,
        // since they go to the log and the About box.
        peerCert_.subject = std::string(subject).substr(0, kMaxSubject);
        g_free(subject);
        for (char& c : peerCert_.subject)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
        peerCert_.commonName.clear();
        // "CN=name,O=..." (the order varies): the CN's value up to its comma.
        std::size_t at = peerCert_.subject.find("CN=");
        if (at != std::string::npos) {
            std::size_t end = peerCert_.subject.find(',', at);
            // For "CN=srv,O=X" the match is at 0 and the comma at 6, so substr(3, 3) gives "srv".
            // With no comma, npos takes the rest of the text.
            peerCert_.commonName = peerCert_.subject.substr(at + 3, end == std::string::npos ? end : end - at - 3);
        }
    }
    if (GDateTime* until = g_tls_certificate_get_not_valid_after(cert)) {
        if (gchar* text = g_date_time_format(until, "%d.%m.%Y")) {
            peerCert_.notAfter = text;
            g_free(text);
        }
        g_date_time_unref(until);
    }
}

void TcpClient::HandshakeDone(GObject* source, GAsyncResult* result, gpointer data) {
    // The unique_ptr frees the Call on every path, including after Close, when self is null.
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    GError* err = nullptr;
    // The result is finished before self is checked, so the async operation is completed even for
    // a client that has gone.
    const bool ok = g_tls_connection_handshake_finish(G_TLS_CONNECTION(source), result, &err);
    TcpClient* self = call->self;
    if (!self) {
        g_clear_error(&err);
        return;
    }
    self->call_ = nullptr;
    if (self->handshake_) {
        g_object_unref(self->handshake_);
        self->handshake_ = nullptr;
    }
    if (!ok) {
        std::string message;
        TlsPeer& peer = self->peerCert_;
        // A refusal text means AcceptCertificate turned the certificate down, and that reason is
        // more useful than GIO's generic handshake error.
        if (!peer.refusal.empty()) {
            message = "SSL: Zertifikat des Servers abgelehnt: " + peer.refusal;
            if (!peer.fingerprint.empty()) message += "; SHA-256-Fingerabdruck " + peer.fingerprint;
        } else {
            message = std::string("SSL-Verbindung fehlgeschlagen: ") + (err ? err->message : "Handshake abgebrochen");
        }
        g_clear_error(&err);
        self->Fail(message);
        return;
    }
    if (GTlsCertificate* cert = g_tls_connection_get_peer_certificate(G_TLS_CONNECTION(source)))
        self->NotePeerCertificate(cert);
    // An empty how means no accept-certificate callback accepted the certificate, so the system
    // store verified it.
    if (self->peerCert_.how.empty()) self->peerCert_.how = "Systemzertifikate";
    self->peerCert_.verified = true;
    self->state_ = State::Connected;
    self->Watch(Glib::IO_IN | Glib::IO_ERR | Glib::IO_HUP);
    if (self->OnConnect) self->OnConnect();
}

}  // namespace kora
