// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/server_service.h"

#include <algorithm>
#include <ctime>

#include "sim/framer.h"
#include "sim/scramble.h"

namespace kora::sim {

namespace {

// Further connections beyond this many open clients are closed as soon as they are accepted.
constexpr std::size_t kMaxClients = 64;

// True only if there is at least one entry and every entry parses as IPv4. A room name such as
// "R1" makes it false, so callers treat RAUM as a room name.
bool IsIpList(const std::string& text) {
    auto items = SplitList(text);
    if (items.empty()) return false;
    std::uint32_t a;
    for (const auto& i : items)
        if (!ParseIpv4(i, a)) return false;
    return true;
}

std::string Join(const std::vector<std::string>& items, const char* sep) {
    std::string out;
    for (const auto& i : items) {
        if (!out.empty()) out += sep;
        out += i;
    }
    return out;
}

// What a refused request gets: an empty answer where the console reads a
// list, a password or a token, "DENY" elsewhere (the room status's refusal).
std::string RefusalAnswer(const std::string& code) {
    // Codes whose answer is read as a list, a password or a token get an empty answer; every other
    // code gets "DENY".
    static const std::set<std::string> empty = {"GTOK", "GKDP", "GVTP", "GVPP", "GROO", "GLIN",
                                                "GGRP", "GKLI", "GDST", "GIPS", "GDRU", "GDAT"};
    return empty.count(code) ? std::string() : std::string("DENY");
}

// Maps each switch code to the switch it sets and the value to set. For example, INOF turns
// "internet" off.
const std::map<std::string, std::pair<std::string, bool>>& SwitchCodes() {
    static const std::map<std::string, std::pair<std::string, bool>> codes = {
        {"INON", {"internet", true}},  {"INOF", {"internet", false}},  {"IRON", {"intranet", true}},
        {"IROF", {"intranet", false}}, {"UFON", {"urlfilter", true}},  {"UFOF", {"urlfilter", false}},
        {"DRON", {"printers", true}},  {"DROF", {"printers", false}},
    };
    return codes;
}

ojson Answer(const std::string& text) { return ojson{{"ANTWORT", text}}; }

}  // namespace

ServerService::ServerService(World& world, Journal& journal, Faults& faults, WorkFolder& work)
    : world_(world), journal_(journal), faults_(faults), work_(work) {
    listener_.OnAccept = [this](int fd, const std::string& peer) { Accept(fd, peer); };
}

// OnClosed is cleared first so that closing during destruction does not run the callback, which
// writes to the journal.
ServerService::~ServerService() {
    listener_.Close();
    for (auto& [key, client] : clients_) {
        client->conn->OnClosed = nullptr;
        client->conn->CloseNow();
    }
}

bool ServerService::Listen(const std::string& ip, std::uint16_t port, int& err) {
    return listener_.Listen(ip, port, err);
}

void ServerService::Accept(int fd, const std::string& peer) {
    // Closed clients are pruned here, the only place entries are erased, so they do not count
    // against the limit.
    for (auto it = clients_.begin(); it != clients_.end();)
        it = it->second->conn->Closed() ? clients_.erase(it) : std::next(it);
    // The descriptor is adopted even when the client is rejected, so CloseNow closes it.
    auto conn = Connection::Adopt(fd, peer);
    if (clients_.size() >= kMaxClients) {
        conn->CloseNow();
        return;
    }
    auto client = std::make_unique<Client>();
    client->conn = conn;
    Client* c = client.get();
    // The raw pointer c stays valid while the Client remains in clients_. It is erased only after
    // its connection has closed.
    conn->OnData = [this, c](std::string_view bytes) { Receive(*c, bytes); };
    conn->OnClosed = [this, peer] { journal_.Write("close", {{"peer", "server"}, {"from", peer}}); };
    clients_[conn.get()] = std::move(client);
    journal_.Write("connect", {{"peer", "server"}, {"from", peer}});
    conn->Start();
}

void ServerService::Receive(Client& c, std::string_view bytes) {
    c.buffer.append(bytes);
    std::string object;
    // Takes complete objects out of the buffer one at a time. The loop stops when the buffer holds
    // only an unfinished object, or when handling closed the connection, as a drop fault does.
    while (!c.conn->Closed()) {
        Frame f = NextObject(c.buffer, object);
        if (f == Frame::Incomplete) break;
        if (f == Frame::Garbage) {
            journal_.Write("invalid", {{"peer", "server"}, {"from", c.conn->Peer()}, {"reason", "kein JSON-Objekt"},
                                       {"bytes", object.size()}});
            continue;
        }
        Handle(c, object);
    }
    // Only the unfinished remainder left after extraction is measured. A client that never
    // completes an object beyond the limit is disconnected.
    if (!c.conn->Closed() && c.buffer.size() > kMaxRequestBytes) {
        journal_.Write("invalid", {{"peer", "server"}, {"from", c.conn->Peer()}, {"reason", "Anfrage zu lang"},
                                   {"bytes", c.buffer.size()}});
        c.conn->CloseNow();
    }
}

// Invalid requests are only logged, without an answer, and the connection stays open.
void ServerService::Handle(Client& c, const std::string& text) {
    Request r;
    std::string why;
    if (!ParseRequest(text, r, why)) {
        journal_.Write("invalid", {{"peer", "server"}, {"from", c.conn->Peer()}, {"reason", why}, {"bytes", text.size()}});
        return;
    }
    journal_.Write("request", {{"peer", "server"},
                               {"from", c.conn->Peer()},
                               {"code", r.code},
                               {"members", Journal::Masked(r.members)},
                               {"layout_ok", r.layoutOk}});
    const FaultSetup* fault = faults_.Match("server", r.code, nullptr);
    // no_answer and drop skip Dispatch entirely, so the request changes no state. drop also closes
    // the connection at once.
    if (fault && (fault->kind == "no_answer" || fault->kind == "drop")) {
        journal_.Write("fault", {{"peer", "server"}, {"code", r.code}, {"fault", fault->kind}});
        if (fault->kind == "drop") c.conn->CloseNow();
        return;
    }
    // Set before Dispatch so that every state change it makes is attributed to this request's
    // code.
    world_.SetCause("server", r.code);
    Dispatch(c, r, fault);
}

// Only peers that have asked GKEY get the key. The empty key for others makes Scramble plain
// Base64, since XorWithKey leaves bytes alone for keys under two bytes.
std::string ServerService::KeyFor(const Client& c) const {
    return keyed_.count(c.conn->Peer()) ? world_.scenario().key : std::string();
}

// Returns "" when issuing is off. token_valid_ms wins over token_minutes. Otherwise a token lives
// one minute longer than token_minutes, so 30 gives 31; 0 gives no expiry at all.
std::string ServerService::NewToken(const std::string& user) {
    if (!world_.scenario().issueTokens) return {};
    Token t;
    t.user = user;
    const auto& s = world_.scenario();
    auto now = std::chrono::steady_clock::now();
    if (s.tokenValidMs)
        t.expires = now + std::chrono::milliseconds(*s.tokenValidMs);
    else if (s.tokenMinutes > 0)
        t.expires = now + std::chrono::minutes(s.tokenMinutes + 1);
    std::string token = RandomToken();
    // Past 10000 tokens the whole table is cleared, so every earlier token becomes unknown.
    if (tokens_.size() > 10000) tokens_.clear();
    tokens_[token] = t;
    return token;
}

// A TOKEN member decides the path on its own. A known, unexpired token of the same user passes
// without any teacher-account check. Without a token the user must be a teacher, and then either
// PASS or client_login decides.
bool ServerService::CheckCredentials(const Client& c, const Request& r, std::string& reason) {
    if (!r.Has("BENUTZER") || r.Get("BENUTZER").empty()) {
        reason = "BENUTZER fehlt";
        return false;
    }
    const std::string user = r.Get("BENUTZER");
    if (r.Has("TOKEN")) {
        if (r.code == "GTOK") {
            reason = "GTOK mit TOKEN";
            return false;
        }
        auto it = tokens_.find(r.Get("TOKEN"));
        if (it == tokens_.end()) {
            reason = "unbekanntes Token";
            return false;
        }
        if (it->second.user != user) {
            reason = "Token eines anderen Benutzers";
            return false;
        }
        if (it->second.expires && std::chrono::steady_clock::now() >= *it->second.expires) {
            reason = "Token abgelaufen";
            return false;
        }
        return true;
    }
    const TeacherSetup* teacher = world_.Teacher(user);
    if (!teacher) {
        reason = "kein Lehrerkonto";
        return false;
    }
    if (r.Has("PASS")) {
        const std::string pass = r.Get("PASS");
        // A teacher without a configured password can never log in with PASS, whatever is sent.
        if (teacher->password.empty() || pass.empty()) {
            reason = "Passwort fehlt";
            return false;
        }
        bool ok;
        // A keyed peer must send the key-scrambled form. Other peers may send Base64 or the plain
        // password.
        if (keyed_.count(c.conn->Peer()))
            ok = SameSecret(pass, Scramble(teacher->password, world_.scenario().key));
        else
            ok = SameSecret(pass, Base64(teacher->password)) || SameSecret(pass, teacher->password);
        if (!ok) reason = "Passwort falsch";
        return ok;
    }
    if (!teacher->clientLogin) {
        reason = "Anmeldung ohne Passwort nicht erlaubt";
        return false;
    }
    return true;
}

// The whole reply is journaled once, masked when secret. Text held by an earlier hold fault is
// sent in front of this reply.
void ServerService::Reply(Client& c, const Request& r, ojson reply, const FaultSetup* fault, bool secret) {
    std::string text = Journal::Dump(reply);
    journal_.Write("reply", {{"peer", "server"}, {"to", c.conn->Peer()}, {"code", r.code},
                             {"reply", Journal::Masked(reply, secret)}});
    std::string out = c.held + text;
    c.held.clear();
    if (!fault) {
        c.conn->Write(out);
        return;
    }
    journal_.Write("fault", {{"peer", "server"}, {"code", r.code}, {"fault", fault->kind}});
    if (fault->kind == "hold") {
        // hold keeps the text, held part included, until the next reply on this connection.
        c.held = out;
    } else if (fault->kind == "double") {
        // The held prefix appears once, then the reply twice.
        c.conn->Write(out + text);
    } else if (fault->kind == "delay") {
        c.conn->Write(out, static_cast<unsigned>(fault->ms));
    } else if (fault->kind == "split") {
        // Parts are capped at the text length so that no part is empty. Each part takes the
        // remaining bytes divided by the parts left, so 10 bytes in 3 parts give 3, 3 and 4.
        std::size_t parts = std::min<std::size_t>(static_cast<std::size_t>(fault->parts), out.size());
        // The first part is written with no delay. Later parts use the fault's ms, or 100 when
        // that is 0.
        unsigned gap = fault->ms > 0 ? static_cast<unsigned>(fault->ms) : 100;
        std::size_t pos = 0;
        for (std::size_t i = 0; i < parts; ++i) {
            std::size_t len = (out.size() - pos) / (parts - i);
            c.conn->Write(out.substr(pos, len), i == 0 ? 0 : gap);
            pos += len;
        }
    } else {
        c.conn->Write(out);
    }
}

void ServerService::Refuse(Client& c, const Request& r, const std::string& reason, const FaultSetup* fault) {
    journal_.Write("refused", {{"peer", "server"}, {"from", c.conn->Peer()}, {"code", r.code}, {"reason", reason}});
    // A refused DISC gets no answer; the connection closes after pending writes.
    if (r.code == "DISC") {
        c.conn->CloseAfterWrites();
        return;
    }
    Reply(c, r, Answer(RefusalAnswer(r.code)), fault);
}

// Lookup order: RAUM, then the room of the PC whose address is the peer, then client_rooms.
// Returns nullptr if none matches or the named room does not exist.
RoomState* ServerService::RoomFor(const Client& c, const Request& r) {
    std::string name = r.Get("RAUM");
    if (!name.empty()) return world_.Room(name);
    if (PcState* pc = world_.PcByIp(c.conn->Peer())) return world_.Room(pc->setup.room);
    auto it = world_.scenario().clientRooms.find(c.conn->Peer());
    return it == world_.scenario().clientRooms.end() ? nullptr : world_.Room(it->second);
}

std::string ServerService::RoomStatus(const RoomState& room) const {
    // Name, three on/off switches and the reset minutes, for example "R1,on,off,off,45".
    return room.setup.name + "," + (room.internet ? "on" : "off") + "," + (room.intranet ? "on" : "off") + "," +
           (room.urlfilter ? "on" : "off") + "," + std::to_string(room.setup.resetMinutes);
}

std::vector<PcState*> ServerService::PcsFromIpList(const std::string& list) {
    std::vector<PcState*> out;
    // Addresses of no known PC are skipped silently.
    for (const auto& ip : SplitList(list))
        if (PcState* pc = world_.PcByIp(ip)) out.push_back(pc);
    return out;
}

std::string ServerService::Switch(const Request& r, const std::string& what, bool on) {
    // USERLIST takes precedence over RAUM. Invalid names are skipped, and the answer is "OK" even
    // if none was valid.
    if (r.Has("USERLIST")) {
        for (const auto& user : SplitList(r.Get("USERLIST")))
            if (ValidListName(user)) world_.SetUserSwitch(user, what, on);
        return "OK";
    }
    const std::string raum = r.Get("RAUM");
    if (IsIpList(raum)) {
        auto pcs = PcsFromIpList(raum);
        for (PcState* pc : pcs) world_.SetPcSwitch(*pc, what, on);
        // "OK" if at least one listed address is a known PC.
        return pcs.empty() ? "FEHLER" : "OK";
    }
    bool any = false;
    // RAUM and RAUM2 are both tried. The printer switch is skipped for rooms without printers, so
    // such a room alone gives "FEHLER".
    for (const std::string& name : {raum, r.Get("RAUM2")}) {
        RoomState* room = name.empty() ? nullptr : world_.Room(name);
        if (!room || (what == "printers" && room->printers == "KEINE")) continue;
        world_.SetRoomSwitch(*room, what, on);
        any = true;
    }
    return any ? "OK" : "FEHLER";
}

std::string ServerService::PcAction(const Request& r) {
    auto pcs = PcsFromIpList(r.Get("RAUM"));
    std::string text;
    ojson extra = ojson::object();
    // TEXT is decoded only for message and command codes; the other codes need just the address
    // list.
    if (r.code == "NAPC" || r.code == "EXPC") {
        // TEXT is Base64; whether it was the standard form without line
        // breaks shows in the journal.
        const std::string encoded = r.Get("TEXT");
        text = Unbase64(encoded);
        // True only if re-encoding the decoded bytes gives exactly the text that was sent.
        extra["base64_ok"] = Base64(text) == encoded;
    }
    for (PcState* pc : pcs) {
        if (r.code == "SLPU") world_.SetLock(*pc, "clock");
        else if (r.code == "SLPC") world_.SetLock(*pc, "lock");
        else if (r.code == "SUPC") world_.SetLock(*pc, "none");
        else if (r.code == "LOPC") world_.Logout(*pc);
        else if (r.code == "REPC") world_.Reboot(*pc);
        else if (r.code == "POPC") world_.PowerOff(*pc);
        else if (r.code == "NAPC") world_.Message(*pc, text, extra);
        else if (r.code == "EXPC") world_.Command(*pc, text, extra);
    }
    return pcs.empty() ? "FEHLER" : "OK";
}

// Hands out (AARA) or collects (EARC: moving, EARA: copying) the files of
// the users named in USERLIST, or without it of the pupils logged in in the
// room (not on the teacher PC, not the teacher himself).
std::string ServerService::FileAction(const Request& r) {
    const std::string& code = r.code;
    const std::string teacher = r.Get("BENUTZER");
    const std::string raum = r.Get("RAUM");
    // An unknown room gives "FEHLER" even when USERLIST names users.
    if (!world_.Room(raum)) return "FEHLER";
    std::vector<std::string> users;
    if (r.Has("USERLIST")) {
        users = SplitList(r.Get("USERLIST"));
    } else {
        for (PcState* pc : world_.PcsOf(raum))
            if (!pc->setup.teacher && !pc->user.empty() && pc->user != teacher) users.push_back(pc->user);
    }
    const bool lmn7 = world_.scenario().lmn7;
    // The journal name of the action; EARA keeps the collected files, EARC deletes them.
    const char* action = code == "AARA" ? "distributed" : code == "EARC" ? "collected_deleted" : "collected_kept";
    for (const auto& u : users) {
        // Names from the request become folder names: only a user's own
        // folder is touched, never a path.
        if (!SafeFolderName(u) || !work_.HasUser(u)) {
            journal_.Write("warning", {{"peer", "server"}, {"code", code}, {"reason", "kein Ordner für den Benutzer"},
                                       {"user", u}});
            continue;
        }
        auto outcome = code == "AARA" ? work_.HandOut(teacher, u, lmn7) : work_.Collect(teacher, u, lmn7, code == "EARA");
        world_.Files(u, raum, action, outcome);
    }
    return "OK";
}

void ServerService::Dispatch(Client& c, const Request& r, const FaultSetup* fault) {
    const std::string& code = r.code;
    const auto& s = world_.scenario();
    // GKEY and GCLR need no credentials. Credentials sent with them only draw a warning.
    if (code == "GKEY" || code == "GCLR") {
        if (r.Has("BENUTZER") || r.Has("PASS") || r.Has("TOKEN"))
            journal_.Write("warning", {{"peer", "server"}, {"code", code}, {"reason", "Anmeldedaten in " + code}});
        if (code == "GKEY") {
            // From now on this peer's password values are scrambled with the key, both in replies
            // and when read from its requests.
            keyed_.insert(c.conn->Peer());
            Reply(c, r, Answer(s.key), fault, true);
        } else {
            std::vector<std::string> names;
            // GCLR lists only rooms whose configured answer is empty, the rooms that report their
            // status.
            for (const auto& room : world_.Rooms())
                if (room.setup.answer.empty()) names.push_back(room.setup.name);
            Reply(c, r, Answer(Join(names, ",")), fault);
        }
        return;
    }
    std::string reason;
    // Every code from here on, unknown ones included, first needs valid credentials.
    if (!CheckCredentials(c, r, reason)) {
        Refuse(c, r, reason, fault);
        return;
    }
    const std::string user = r.Get("BENUTZER");
    const std::string raum = r.Get("RAUM");

    if (code == "AUTH") {
        journal_.Write("state", {{"by", "server"}, {"code", code}, {"what", "teacher_login"}, {"scope", "teacher"},
                                 {"target", user}, {"value", "ok"}});
        // TOKEN is empty when issuing is off. TOKENTIME is the configured minutes, not the extra
        // minute the token actually gets.
        ojson reply{{"ANTWORT", "OK"}, {"TOKEN", NewToken(user)}, {"TOKENTIME", s.tokenMinutes}, {"LMN7", s.lmn7}};
        Reply(c, r, reply, fault);
    } else if (code == "GTOK") {
        Reply(c, r, Answer(NewToken(user)), fault, true);
    } else if (code == "GKDP") {
        // Password values are scrambled with the key for keyed peers and are plain Base64
        // otherwise.
        Reply(c, r, Answer(Scramble(world_.ServicePassword(), KeyFor(c))), fault, true);
    } else if (code == "GVTP") {
        Reply(c, r, Answer(Scramble(world_.VncText(), KeyFor(c))), fault, true);
    } else if (code == "GVPP") {
        Reply(c, r, Answer(Scramble(s.vncFile, KeyFor(c))), fault, true);
    } else if (code == "GRST" || code == "SRST") {
        RoomState* room = RoomFor(c, r);
        // A room that cannot be found is answered like a DENY room. Only a room with an empty
        // answer setting is reset, and only by SRST.
        if (!room || room->setup.answer == "DENY") {
            Reply(c, r, Answer("DENY"), fault);
        } else if (room->setup.answer == "NO") {
            Reply(c, r, ojson{{"ANTWORT", "NO"}, {"RAUM", room->setup.name}}, fault);
        } else {
            if (code == "SRST") world_.ResetRoom(*room);
            Reply(c, r, Answer(RoomStatus(*room)), fault);
        }
    } else if (code == "GROO" || code == "GLIN" || code == "GIPS") {
        std::vector<std::string> records;
        for (PcState* pc : world_.PcsOf(raum)) {
            if (code == "GROO")
                records.push_back(pc->setup.name + "," + pc->setup.ip + "," + pc->setup.mac);
            else if (code == "GLIN")
                records.push_back(pc->setup.name + "," + (pc->user.empty() ? "-" : pc->user));
            else
                records.push_back(pc->setup.ip);
        }
        // GIPS gives addresses joined by commas. GROO and GLIN records contain commas themselves,
        // so they are joined by blanks.
        Reply(c, r, Answer(Join(records, code == "GIPS" ? "," : " ")), fault);
    } else if (code == "GDST") {
        RoomState* room = world_.Room(raum);
        Reply(c, r, Answer(room ? room->printers : "KEINE"), fault);
    } else if (code == "GDRU") {
        RoomState* room = world_.Room(raum);
        Reply(c, r, Answer(room && !room->setup.printerNames.empty() ? Join(room->setup.printerNames, ",") : "KEINE"),
              fault);
    } else if (code == "GDAT") {
        // The server's local time, formatted as "YYYY-MM-DD HH:MM:SS".
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
        Reply(c, r, Answer(text), fault);
    } else if (code == "GGRP") {
        std::vector<std::string> names;
        // A group without owners is shown to every teacher.
        for (const auto& g : s.groups)
            if (g.owners.empty() || std::find(g.owners.begin(), g.owners.end(), user) != g.owners.end())
                names.push_back(g.name);
        Reply(c, r, Answer(Join(names, ",")), fault);
    } else if (code == "GKLI") {
        const GroupSetup* g = world_.Group(raum);
        Reply(c, r, Answer(g ? Join(g->members, ",") : ""), fault);
    } else if (code == "SPWD") {
        const GroupSetup* g = world_.Group(raum);
        const std::string pass = r.Get("NEWPASS");
        if (!g || pass.empty()) {
            Reply(c, r, Answer("FEHLER"), fault);
            return;
        }
        // USERLIST entries that are not members of the group are skipped. "FEHLER" means no
        // password was set.
        std::vector<std::string> users = r.Has("USERLIST") ? SplitList(r.Get("USERLIST")) : g->members;
        int set = 0;
        for (const auto& u : users) {
            if (std::find(g->members.begin(), g->members.end(), u) == g->members.end()) continue;
            world_.PupilPassword(u, g->name, pass);
            ++set;
        }
        Reply(c, r, Answer(set ? "OK" : "FEHLER"), fault);
    } else if (code == "SKDP") {
        const std::string kdpw = r.Get("KDPW"), digest = r.Get("KDP5");
        std::string plain;
        // An unkeyed peer's value is first tried as Base64. If that digest does not match KDP5,
        // the raw text is used instead.
        if (keyed_.count(c.conn->Peer())) {
            plain = Unscramble(kdpw, s.key);
        } else {
            // Without a key the console sends Base64, or the plain value when
            // it does not use the key at all.
            plain = Unbase64(kdpw);
            if (Md5Hex(plain) != digest) plain = kdpw;
        }
        // An empty password is refused even when its digest matches.
        if (plain.empty() || Md5Hex(plain) != digest) {
            journal_.Write("refused", {{"peer", "server"}, {"from", c.conn->Peer()}, {"code", code},
                                       {"reason", "KDP5 ist nicht die MD5-Summe von KDPW"}});
            Reply(c, r, Answer("FEHLER"), fault);
            return;
        }
        world_.SetServicePassword(plain);
        Reply(c, r, Answer("OK"), fault);
    } else if (code == "SVTP") {
        const std::string v = r.Get("VNCTextPW");
        std::string pairSwapped;
        if (keyed_.count(c.conn->Peer())) {
            pairSwapped = Unscramble(v, s.key);
        } else {
            // Base64 is assumed when the length is a multiple of 4 and only alphabet characters
            // appear. A plain value that fits this pattern is decoded as well.
            bool base64 = !v.empty() && v.size() % 4 == 0 &&
                          v.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") ==
                              std::string::npos;
            pairSwapped = base64 ? Unbase64(v) : v;
        }
        world_.SetVncText(pairSwapped);
        Reply(c, r, Answer("OK"), fault);
    } else if (SwitchCodes().count(code)) {
        const auto& [what, on] = SwitchCodes().at(code);
        Reply(c, r, Answer(Switch(r, what, on)), fault);
    } else if (code == "SLPU" || code == "SLPC" || code == "SUPC" || code == "LOPC" || code == "REPC" ||
               code == "POPC" || code == "NAPC" || code == "EXPC") {
        Reply(c, r, Answer(PcAction(r)), fault);
    } else if (code == "RWOL") {
        RoomState* room = world_.Room(raum);
        // Every PC of the room is woken, including ones that are already on.
        if (room)
            for (PcState* pc : world_.PcsOf(raum)) world_.Wake(*pc);
        Reply(c, r, Answer(room ? "OK" : "FEHLER"), fault);
    } else if (code == "AARA" || code == "EARC" || code == "EARA") {
        Reply(c, r, Answer(FileAction(r)), fault);
    } else if (code == "WLON" || code == "WLOF") {
        const GroupSetup* g = world_.Group(raum);
        if (g) world_.SetWlan(g->name, code == "WLON");
        Reply(c, r, Answer(g ? "OK" : "FEHLER"), fault);
    } else if (code == "DISC") {
        // No answer; the connection closes once queued writes are sent.
        c.conn->CloseAfterWrites();
    } else {
        // Unknown codes are answered "FEHLER" after the credential check, so an unauthenticated
        // client gets a refusal instead.
        journal_.Write("warning", {{"peer", "server"}, {"code", code}, {"reason", "unbekannter Befehl"}});
        Reply(c, r, Answer("FEHLER"), fault);
    }
}

}  // namespace kora::sim
