// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/pc_service.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sim/framer.h"
#include "sim/scramble.h"

namespace kora::sim {

namespace {
// Limit on open sessions across all PCs together; Accept closes any connection beyond it at once.
constexpr std::size_t kMaxSessions = 256;
// Each session closes after 30 s in which it received nothing.
constexpr unsigned kIdleMs = 30000;
}  // namespace

// Takes over World::OnPowerChanged, so each power change opens or closes that PC's listener; the
// destructor clears it before Stop.
PcService::PcService(World& world, Journal& journal, Faults& faults)
    : world_(world), journal_(journal), faults_(faults) {
    world_.OnPowerChanged = [this](PcState& pc) { UpdateListener(pc); };
}

PcService::~PcService() {
    world_.OnPowerChanged = nullptr;
    Stop();
}

// Clearing OnClosed before CloseNow keeps closing from running any handler during teardown.
void PcService::Stop() {
    for (auto& l : listeners_)
        if (l) l->Close();
    for (auto& [key, s] : sessions_) {
        s->conn->OnClosed = nullptr;
        s->conn->CloseNow();
    }
    sessions_.clear();
}

// Makes one Listener per PC in world order, including PCs that are off or refused; UpdateListener
// indexes listeners_ by pc.index and relies on that order. With port 0 the kernel picks a port for
// the first listening PC, and every later PC binds that same port on its own address. On the first
// failure all listeners are dropped and failedIp names the address.
bool PcService::Start(std::uint16_t port, int& err, std::string& failedIp) {
    listeners_.clear();
    port_ = port;
    for (auto& pc : world_.Pcs()) {
        listeners_.push_back(std::make_unique<Listener>());
        Listener& l = *listeners_.back();
        PcState* p = &pc;
        // p points into World's PC list, so that list must not move while the listeners exist.
        l.OnAccept = [this, p](int fd, const std::string& peer) { Accept(*p, fd, peer); };
        if (pc.power != Power::On || faults_.Refuses(pc.setup)) continue;
        if (!l.Listen(pc.setup.ip, port_, err)) {
            failedIp = pc.setup.ip;
            listeners_.clear();
            return false;
        }
        if (port_ == 0) port_ = l.Port();
    }
    if (port_ == 0) {
        // Nobody listens (all PCs off): still settle on a port for later.
        Listener probe;
        // probe closes at the end of the scope; only its port number is kept.
        if (!probe.Listen("127.0.0.1", 0, err)) return false;
        port_ = probe.Port();
    }
    return true;
}

// A PC that is off or refused closes its listener, and each of its sessions closes after its
// queued writes. A PC that is on and not yet listening binds again on the shared port; a failure
// here is only journaled.
void PcService::UpdateListener(PcState& pc) {
    auto index = static_cast<std::size_t>(pc.index);
    if (index >= listeners_.size()) return;
    Listener& l = *listeners_[index];
    bool on = pc.power == Power::On && !faults_.Refuses(pc.setup);
    if (!on) {
        l.Close();
        // A PC that goes down drops its connections.
        for (auto& [key, s] : sessions_)
            if (s->pc == &pc) s->conn->CloseAfterWrites();
        return;
    }
    if (l.Listening()) return;
    int err = 0;
    if (!l.Listen(pc.setup.ip, port_, err))
        journal_.Write("error", {{"peer", "pc"}, {"pc", pc.setup.name}, {"ip", pc.setup.ip},
                                 {"reason", std::string("Lauschen fehlgeschlagen: ") + std::strerror(err)}});
}

// Closed sessions stay in sessions_ until a Sweep; Accept runs one first, so the limit counts only
// live sessions.
void PcService::Sweep() {
    for (auto it = sessions_.begin(); it != sessions_.end();)
        it = it->second->conn->Closed() ? sessions_.erase(it) : std::next(it);
}

void PcService::Accept(PcState& pc, int fd, const std::string& peer) {
    Sweep();
    // The socket is adopted before the limit check, so a refused socket is closed through
    // CloseNow.
    auto conn = Connection::Adopt(fd, peer);
    if (sessions_.size() >= kMaxSessions) {
        conn->CloseNow();
        return;
    }
    auto session = std::make_unique<Session>();
    session->conn = conn;
    session->pc = &pc;
    // Ids start at 1 and grow with each accepted session; they tag the journal's request lines.
    session->id = ++accepted_;
    Session* s = session.get();
    // s points into sessions_. Finish clears OnData, and Sweep erases a session only after its
    // connection has closed, so the handler never sees a freed session.
    conn->OnData = [this, s](std::string_view bytes) { Receive(*s, bytes); };
    sessions_[conn.get()] = std::move(session);
    conn->SetIdleTimeout(kIdleMs);
    conn->Start();
}

// Buffers bytes and hands each complete object to Handle in arrival order; garbage is journaled
// and skipped. The loop stops once Handle closes the connection. A leftover incomplete request
// longer than kMaxRequestBytes drops the connection.
void PcService::Receive(Session& s, std::string_view bytes) {
    s.buffer.append(bytes);
    std::string object;
    while (!s.conn->Closed()) {
        Frame f = NextObject(s.buffer, object);
        if (f == Frame::Incomplete) break;
        if (f == Frame::Garbage) {
            journal_.Write("invalid", {{"peer", "pc"}, {"pc", s.pc->setup.name}, {"reason", "kein JSON-Objekt"},
                                       {"bytes", object.size()}});
            continue;
        }
        Handle(s, object);
    }
    if (!s.conn->Closed() && s.buffer.size() > kMaxRequestBytes) {
        journal_.Write("invalid", {{"peer", "pc"}, {"pc", s.pc->setup.name}, {"reason", "Anfrage zu lang"},
                                   {"bytes", s.buffer.size()}});
        s.conn->CloseNow();
    }
}

// Every reply is journaled unchanged before any fault alters how it is sent. cut_jpeg sends the
// header normally and takes effect only in SendJpeg.
void PcService::Write(Session& s, const Request& r, const ojson& reply, const FaultSetup* fault) {
    std::string text = Journal::Dump(reply);
    journal_.Write("reply", {{"peer", "pc"}, {"pc", s.pc->setup.name}, {"ip", s.pc->setup.ip}, {"code", r.code},
                             {"reply", reply}});
    if (!fault || fault->kind == "cut_jpeg") {
        s.conn->Write(text);
        return;
    }
    journal_.Write("fault", {{"peer", "pc"}, {"pc", s.pc->setup.name}, {"code", r.code}, {"fault", fault->kind}});
    if (fault->kind == "double") {
        s.conn->Write(text + text);
    } else if (fault->kind == "delay" || fault->kind == "slow") {
        s.conn->Write(text, static_cast<unsigned>(fault->ms));
    } else if (fault->kind == "split") {
        // Example: 10 bytes in 3 parts gives pieces of 3, 3 and 4. The first goes at once; each
        // later piece waits gap ms after the one before, 100 ms by default.
        std::size_t parts = std::min<std::size_t>(static_cast<std::size_t>(fault->parts), text.size());
        unsigned gap = fault->ms > 0 ? static_cast<unsigned>(fault->ms) : 100;
        std::size_t pos = 0;
        for (std::size_t i = 0; i < parts; ++i) {
            std::size_t len = (text.size() - pos) / (parts - i);
            s.conn->Write(text.substr(pos, len), i == 0 ? 0 : gap);
            pos += len;
        }
    } else {
        s.conn->Write(text);
    }
}

// For GSCR and SHOT it renders a screenshot and keeps it in s.jpeg until STARTE. DATEI gives its
// size, or 0 without a picture. The fault is kept for the transfer.
void PcService::Header(Session& s, const Request& r, const FaultSetup* fault) {
    PcState& pc = *s.pc;
    ojson reply{{"BENUTZER", pc.user}, {"REG", pc.reg ? "reg" : "local"}, {"DISPLAY", pc.setup.display}};
    if (r.code == "GSCR" || r.code == "SHOT") {
        s.jpeg.reset();
        s.transferFault = fault;
        if (pc.setup.screenshots) {
            Size size = pc.setup.thumbnail;
            // SHOT uses the requested SCREENSIZE, or the full screen size when that field is
            // missing or unparsable; GSCR always uses the thumbnail size.
            if (r.code == "SHOT" && !ParseSize(r.Get("SCREENSIZE"), size)) size = pc.setup.screen;
            DesktopView view;
            view.pcName = pc.setup.name;
            view.user = pc.user;
            view.lock = pc.lock;
            view.clock = ClockNow();
            view.index = pc.index;
            view.screen = pc.setup.screen;
            auto jpeg = shots_.Get(view, size);
            // An empty rendering counts as no picture.
            if (!jpeg->empty()) s.jpeg = jpeg;
        }
        reply["GESPERRT"] = pc.lock != "none";
        reply["DATEI"] = s.jpeg ? static_cast<std::int64_t>(s.jpeg->size()) : 0;
    }
    Write(s, r, reply, fault);
}

// Sends the picture announced by the last header, then forgets it, so a second STARTE without a
// new header only produces a warning.
void PcService::SendJpeg(Session& s) {
    const std::string& jpeg = *s.jpeg;
    const FaultSetup* f = s.transferFault;
    std::size_t sent = jpeg.size();
    if (f && f->kind == "cut_jpeg")
        sent = f->bytes < 0 ? jpeg.size() / 2 : std::min(jpeg.size(), static_cast<std::size_t>(f->bytes));
    // The journal line goes first: a test that sees the bytes may read it.
    journal_.Write("jpeg", {{"peer", "pc"}, {"pc", s.pc->setup.name}, {"ip", s.pc->setup.ip}, {"bytes", jpeg.size()},
                            {"sent", sent}});
    if (f && f->kind == "cut_jpeg") {
        s.conn->Write(jpeg.substr(0, sent));
        s.conn->CloseAfterWrites();
    } else if (f && f->kind == "slow") {
        // Example: 1000 bytes in chunks of 400 go out as 400, 400 and 200, each ms after the one
        // before.
        std::size_t chunk = static_cast<std::size_t>(f->chunk);
        for (std::size_t pos = 0; pos < jpeg.size(); pos += chunk)
            s.conn->Write(jpeg.substr(pos, chunk), static_cast<unsigned>(f->ms));
    } else {
        s.conn->Write(jpeg);
    }
    s.jpeg.reset();
}

// Parses and journals the request with masked members, then checks it in a fixed order: service
// password, reachability, then faults that suppress the answer. Only after these checks does it
// change World or reply.
void PcService::Handle(Session& s, const std::string& text) {
    PcState& pc = *s.pc;
    Request r;
    std::string why;
    if (!ParseRequest(text, r, why)) {
        journal_.Write("invalid", {{"peer", "pc"}, {"pc", pc.setup.name}, {"reason", why}, {"bytes", text.size()}});
        return;
    }
    journal_.Write("request", {{"peer", "pc"},
                               {"pc", pc.setup.name},
                               {"ip", pc.setup.ip},
                               {"from", s.conn->Peer()},
                               {"conn", s.id},
                               {"code", r.code},
                               {"members", Journal::Masked(r.members)},
                               {"layout_ok", r.layoutOk}});
    const auto& scenario = world_.scenario();
    if (scenario.pcAuth) {
        // The PCs keep the service password they were installed with; a new
        // one stored on the server reaches them only by hand.
        if (!r.Has("PASS") || !SameSecret(r.Get("PASS"), SwapPairs(scenario.servicePassword))) {
            journal_.Write("refused", {{"peer", "pc"}, {"pc", pc.setup.name}, {"code", r.code},
                                       {"reason", r.Has("PASS") ? "PASS falsch" : "PASS fehlt"}});
            s.conn->CloseNow();
            return;
        }
    }
    // An unreachable PC closes the connection without a reply.
    if (!world_.Reachable(pc)) {
        s.conn->CloseNow();
        return;
    }
    const FaultSetup* fault = faults_.Match("pc", r.code, &pc.setup);
    // no_answer keeps the connection open and stays silent; drop and unplug close it at once.
    if (fault && (fault->kind == "no_answer" || fault->kind == "drop" || fault->kind == "unplug")) {
        journal_.Write("fault", {{"peer", "pc"}, {"pc", pc.setup.name}, {"code", r.code}, {"fault", fault->kind}});
        if (fault->kind != "no_answer") s.conn->CloseNow();
        // The cable was pulled and plugged in again: the PC's service lost
        // its teacher and with it the screen lock.
        if (fault->kind == "unplug" && pc.lock != "none") world_.SetLock(pc, "none");
        return;
    }
    world_.SetCause("pc", r.code);
    const std::string& code = r.code;
    if (code == "GINF" || code == "GSCR" || code == "SHOT") {
        Header(s, r, fault);
    } else if (code == "STARTE") {
        // STARTE needs a picture announced by a GSCR or SHOT header on this same session.
        if (!s.jpeg) {
            journal_.Write("warning", {{"peer", "pc"}, {"pc", pc.setup.name}, {"code", code},
                                       {"reason", "STARTE ohne angekündigtes Bild"}});
            return;
        }
        SendJpeg(s);
    } else if (code == "ENDE") {
        // Replies already queued still go out before the close.
        s.conn->CloseAfterWrites();
    } else if (code == "SPER") {
        world_.SetLock(pc, "lock");
    } else if (code == "SPEU") {
        world_.SetLock(pc, "clock");
    } else if (code == "FREI") {
        world_.SetLock(pc, "none");
    } else if (code == "INON" || code == "INOF") {
        world_.SetPcSwitch(pc, "internet", code == "INON");
    } else if (code == "LOUT") {
        world_.Logout(pc);
    } else if (code == "REBO") {
        world_.Reboot(pc);
    } else if (code == "POFF") {
        world_.PowerOff(pc);
    } else if (code == "NACH") {
        world_.Message(pc, r.Get("TEXT"));
    } else if (code == "BEFE") {
        world_.Command(pc, r.Get("TEXT"));
    } else {
        journal_.Write("warning", {{"peer", "pc"}, {"pc", pc.setup.name}, {"code", code}, {"reason", "unbekannter Befehl"}});
    }
}

}  // namespace kora::sim
