// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/scenario.h"

#include <arpa/inet.h>
#include <glib.h>

#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

namespace kora::sim {

using nlohmann::json;

namespace {

// The message already carries the member's path; LoadScenario returns what() unchanged as the
// error.
struct Bad : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads the members of one object; unknown members are an error, so that a
// misspelt member does not pass unnoticed.
class Obj {
public:
    // Holds only a reference, so the json must outlive the Obj. Every accessor goes through Get,
    // which marks the name as used even when the member is absent; Done therefore rejects only
    // members that were never asked for.
    Obj(const json& j, std::string path) : j_(j), path_(std::move(path)) {
        if (!j_.is_object()) throw Bad(path_ + ": ein Objekt wird erwartet");
    }
    // Call when every member has been read.
    void Done() const {
        // A member named "comment" is always accepted, so files can carry notes at any level.
        for (const auto& [name, value] : j_.items())
            if (name != "comment" && !used_.count(name)) throw Bad(path_ + "." + name + ": unbekanntes Element");
    }
    // Has does not mark the name as used, so a member only tested with Has would still be reported
    // unknown by Done. Parse therefore reads token_valid_ms with Int after testing it.
    bool Has(const std::string& name) const { return j_.contains(name); }
    const json* Get(const std::string& name) {
        used_.insert(name);
        auto it = j_.find(name);
        return it == j_.end() ? nullptr : &*it;
    }
    std::string Path(const std::string& name) const { return path_ + "." + name; }
    // maxLen counts bytes of the UTF-8 text, not characters. An absent member returns def without
    // checking its length.
    std::string Str(const std::string& name, std::string def, std::size_t maxLen = 256) {
        const json* v = Get(name);
        if (!v) return def;
        if (!v->is_string()) throw Bad(Path(name) + ": Text erwartet");
        auto s = v->get<std::string>();
        if (s.size() > maxLen) throw Bad(Path(name) + ": zu lang");
        return s;
    }
    bool Bool(const std::string& name, bool def) {
        const json* v = Get(name);
        if (!v) return def;
        if (!v->is_boolean()) throw Bad(Path(name) + ": true oder false erwartet");
        return v->get<bool>();
    }
    // Only JSON integers are accepted: 3.0 is refused even though it is whole. Both bounds are
    // inclusive.
    std::int64_t Int(const std::string& name, std::int64_t def, std::int64_t lo, std::int64_t hi) {
        const json* v = Get(name);
        if (!v) return def;
        if (!v->is_number_integer()) throw Bad(Path(name) + ": ganze Zahl erwartet");
        auto n = v->get<std::int64_t>();
        if (n < lo || n > hi)
            throw Bad(Path(name) + ": außerhalb " + std::to_string(lo) + ".." + std::to_string(hi));
        return n;
    }
    // The default is passed in as its text, "on" or "off", so an absent member maps back to def
    // and never throws.
    bool OnOff(const std::string& name, bool def) {
        auto s = Str(name, def ? "on" : "off");
        if (s == "on") return true;
        if (s == "off") return false;
        throw Bad(Path(name) + ": \"on\" oder \"off\" erwartet");
    }
    // Every entry must be a string that passes ValidListName; an absent member gives an empty
    // list.
    std::vector<std::string> Names(const std::string& name) {
        std::vector<std::string> out;
        const json* v = Get(name);
        if (!v) return out;
        if (!v->is_array()) throw Bad(Path(name) + ": Liste erwartet");
        for (const auto& e : *v) {
            if (!e.is_string() || !ValidListName(e.get<std::string>()))
                throw Bad(Path(name) + ": ungültiger Name");
            out.push_back(e.get<std::string>());
        }
        return out;
    }

private:
    const json& j_;
    std::string path_;
    std::set<std::string> used_;
};

// An empty string counts as missing. With required set it throws; otherwise it returns "". A
// non-empty value must be a valid list name.
std::string Name(Obj& o, const std::string& member, bool required) {
    auto s = o.Str(member, "");
    if (s.empty()) {
        if (required) throw Bad(o.Path(member) + ": fehlt");
        return s;
    }
    if (!ValidListName(s)) throw Bad(o.Path(member) + ": ungültiger Name \"" + s + "\"");
    return s;
}

// The string must be exactly 17 characters: hex digits everywhere except positions 2, 5, 8, 11 and
// 14, which must be ':' or '-'. Separators may be mixed, so "aa:bb-cc:dd-ee:ff" passes.
bool ValidMac(const std::string& mac) {
    if (mac.size() != 17) return false;
    for (std::size_t i = 0; i < 17; ++i) {
        if (i % 3 == 2) {
            if (mac[i] != ':' && mac[i] != '-') return false;
        } else if (!isxdigit(static_cast<unsigned char>(mac[i]))) {
            return false;
        }
    }
    return true;
}

// An absent or empty member keeps def. Otherwise the text must parse as WIDTHxHEIGHT.
Size SizeMember(Obj& o, const std::string& member, Size def) {
    auto s = o.Str(member, "");
    if (s.empty()) return def;
    Size out;
    if (!ParseSize(s, out)) throw Bad(o.Path(member) + ": Größe wie \"320x240\" (16..4096) erwartet");
    return out;
}

// The room is taken from the enclosing room, not from the file. ip may stay empty here; Parse
// checks it only after --pc-net may have filled it in.
PcSetup ReadPc(const json& j, const std::string& path, const std::string& room) {
    Obj o(j, path);
    PcSetup pc;
    pc.room = room;
    pc.name = Name(o, "name", true);
    pc.ip = o.Str("ip", "");
    pc.mac = o.Str("mac", "");
    if (!pc.mac.empty() && !ValidMac(pc.mac)) throw Bad(o.Path("mac") + ": ungültige MAC-Adresse");
    pc.user = Name(o, "user", false);
    pc.reg = o.Bool("reg", true);
    pc.display = o.Str("display", ":0", 32);
    pc.teacher = o.Bool("teacher", false);
    pc.powered = o.Bool("powered", true);
    pc.lock = o.Str("lock", "none");
    // Any other lock value is refused. The three values are the only ones the rest of the
    // simulator is given.
    if (pc.lock != "none" && pc.lock != "lock" && pc.lock != "clock")
        throw Bad(o.Path("lock") + ": \"none\", \"lock\" oder \"clock\" erwartet");
    pc.screenshots = o.Bool("screenshots", true);
    pc.screen = SizeMember(o, "screen", pc.screen);
    pc.thumbnail = SizeMember(o, "thumbnail", pc.thumbnail);
    o.Done();
    return pc;
}

// Each PC is read with its path, such as Szenario.rooms[0].pcs[2], so errors name the exact entry.
RoomSetup ReadRoom(const json& j, const std::string& path) {
    Obj o(j, path);
    RoomSetup r;
    r.name = Name(o, "name", true);
    r.answer = o.Str("answer", "");
    if (!r.answer.empty() && r.answer != "DENY" && r.answer != "NO")
        throw Bad(o.Path("answer") + ": \"DENY\" oder \"NO\" erwartet");
    r.internet = o.OnOff("internet", true);
    r.intranet = o.OnOff("intranet", true);
    r.urlfilter = o.OnOff("urlfilter", false);
    r.printers = o.Str("printers", "ACCEPT");
    if (r.printers != "ACCEPT" && r.printers != "REJECT" && r.printers != "KEINE")
        throw Bad(o.Path("printers") + ": \"ACCEPT\", \"REJECT\" oder \"KEINE\" erwartet");
    r.printerNames = o.Names("printer_names");
    // Allowed range is 0 to 1440 minutes, one day; the default is 45.
    r.resetMinutes = static_cast<int>(o.Int("reset_minutes", 45, 0, 24 * 60));
    const json* pcs = o.Get("pcs");
    if (pcs) {
        if (!pcs->is_array()) throw Bad(o.Path("pcs") + ": Liste erwartet");
        for (std::size_t i = 0; i < pcs->size(); ++i)
            r.pcs.push_back(ReadPc((*pcs)[i], o.Path("pcs") + "[" + std::to_string(i) + "]", r.name));
    }
    o.Done();
    return r;
}

// The peer is checked before the other members because the pc filter and the allowed kinds both
// depend on it.
FaultSetup ReadFault(const json& j, const std::string& path) {
    Obj o(j, path);
    FaultSetup f;
    f.peer = o.Str("peer", "server");
    if (f.peer != "server" && f.peer != "pc") throw Bad(o.Path("peer") + ": \"server\" oder \"pc\" erwartet");
    f.code = o.Str("code", "*", 8);
    f.pc = o.Str("pc", "", 64);
    // A pc filter makes sense only for pupil-PC faults and is refused with peer "server".
    if (!f.pc.empty() && f.peer != "pc") throw Bad(o.Path("pc") + ": nur für \"peer\" : \"pc\"");
    f.kind = o.Str("kind", "");
    // "hold" exists only for the server; "refuse", "slow", "cut_jpeg" and "unplug" exist only for
    // the pupil PCs. The other four kinds exist for both.
    static const std::set<std::string> serverKinds = {"no_answer", "delay", "split", "double", "hold", "drop"};
    static const std::set<std::string> pcKinds = {"no_answer", "delay", "split", "double",
                                                  "drop",      "refuse", "slow",  "cut_jpeg",
                                                  "unplug"};
    const auto& kinds = f.peer == "server" ? serverKinds : pcKinds;
    if (!kinds.count(f.kind)) throw Bad(o.Path("kind") + ": unbekannte Störung \"" + f.kind + "\" für " + f.peer);
    // The default delay is 200 ms for "slow" and 0 for every other kind.
    f.ms = static_cast<int>(o.Int("ms", f.kind == "slow" ? 200 : 0, 0, 600000));
    f.parts = static_cast<int>(o.Int("parts", 2, 2, 64));
    f.bytes = static_cast<int>(o.Int("bytes", -1, -1, 1 << 30));
    f.chunk = static_cast<int>(o.Int("chunk", 4096, 1, 1 << 20));
    f.times = static_cast<int>(o.Int("times", -1, -1, 1 << 30));
    f.skip = static_cast<int>(o.Int("skip", 0, 0, 1 << 30));
    o.Done();
    return f;
}

std::string Ipv4Text(std::uint32_t a) {
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." + std::to_string((a >> 8) & 255) +
           "." + std::to_string(a & 255);
}

// All members are read and Done is called first. Only then come the checks across rooms and PCs:
// uniqueness, addresses and client_rooms targets.
void Parse(const json& doc, const std::string& pcNet, Scenario& s) {
    Obj o(doc, "Szenario");
    s.key = o.Str("key", "", 1024);
    s.lmn7 = o.Bool("lmn7", true);
    s.tokenMinutes = static_cast<int>(o.Int("token_minutes", 30, 0, 100000));
    // Set only when present. Otherwise it stays empty and token lifetimes fall back to
    // token_minutes.
    if (o.Has("token_valid_ms")) s.tokenValidMs = o.Int("token_valid_ms", 0, 0, std::int64_t{1} << 40);
    s.issueTokens = o.Bool("issue_tokens", true);
    s.servicePassword = o.Str("service_password", "", 1024);
    s.pcAuth = o.Bool("pc_auth", false);
    s.vncPassword = o.Str("vnc_password", "", 1024);
    auto vncFile = o.Str("vnc_file_base64", "", 8192);
    // Without vnc_file_base64 the file's bytes are the VNC password itself. Otherwise they are
    // replaced by the decoded bytes below.
    s.vncFile = vncFile.empty() ? s.vncPassword : std::string();
    if (!vncFile.empty()) {
        gsize n = 0;
        // The glib decoder does not report errors, so an invalid text yields whatever bytes it
        // could decode.
        guchar* raw = g_base64_decode(vncFile.c_str(), &n);
        s.vncFile.assign(reinterpret_cast<char*>(raw), n);
        g_free(raw);
    }
    s.rebootMs = static_cast<int>(o.Int("reboot_ms", 3000, 0, 600000));
    s.wakeMs = static_cast<int>(o.Int("wake_ms", 0, 0, 600000));
    s.workDir = o.Str("work_dir", "", 4096);

    if (const json* t = o.Get("teachers")) {
        if (!t->is_array()) throw Bad("Szenario.teachers: Liste erwartet");
        for (std::size_t i = 0; i < t->size(); ++i) {
            Obj to((*t)[i], "Szenario.teachers[" + std::to_string(i) + "]");
            TeacherSetup ts;
            ts.user = Name(to, "user", true);
            ts.password = to.Str("password", "", 1024);
            ts.clientLogin = to.Bool("client_login", true);
            to.Done();
            s.teachers.push_back(ts);
        }
    }
    if (const json* c = o.Get("client_rooms")) {
        if (!c->is_object()) throw Bad("Szenario.client_rooms: Objekt erwartet");
        // Each key must be a dotted IPv4 address and each value a string. Whether the named room
        // exists is checked only at the end, once all rooms are known.
        for (const auto& [ip, room] : c->items()) {
            std::uint32_t a;
            if (!ParseIpv4(ip, a) || !room.is_string())
                throw Bad("Szenario.client_rooms." + ip + ": Adresse und Raumname erwartet");
            s.clientRooms[ip] = room.get<std::string>();
        }
    }
    const json* rooms = o.Get("rooms");
    // "rooms" is the one required list; an absent member and a non-list are refused alike.
    if (!rooms || !rooms->is_array()) throw Bad("Szenario.rooms: Liste der Räume fehlt");
    for (std::size_t i = 0; i < rooms->size(); ++i)
        s.rooms.push_back(ReadRoom((*rooms)[i], "Szenario.rooms[" + std::to_string(i) + "]"));
    if (const json* g = o.Get("groups")) {
        if (!g->is_array()) throw Bad("Szenario.groups: Liste erwartet");
        for (std::size_t i = 0; i < g->size(); ++i) {
            Obj go((*g)[i], "Szenario.groups[" + std::to_string(i) + "]");
            GroupSetup gs;
            gs.name = Name(go, "name", true);
            gs.members = go.Names("members");
            gs.owners = go.Names("owners");
            go.Done();
            s.groups.push_back(gs);
        }
    }
    if (const json* f = o.Get("faults")) {
        if (!f->is_array()) throw Bad("Szenario.faults: Liste erwartet");
        for (std::size_t i = 0; i < f->size(); ++i)
            s.faults.push_back(ReadFault((*f)[i], "Szenario.faults[" + std::to_string(i) + "]"));
    }
    // Runs after every Get above, so only members that were never read count as unknown.
    o.Done();

    // Addresses: from the command line's block or from the file; loopback only.
    std::uint32_t base = 0;
    if (!pcNet.empty()) {
        // "127.A.B" is completed to "127.A.B.0" and parsed. For example, "127.5.1" gives the base
        // 127.5.1.0. Anything outside 127/8 is refused.
        if (!ParseIpv4(pcNet + ".0", base) || (base >> 24) != 127)
            throw Bad("--pc-net: \"127.A.B\" erwartet, nicht \"" + pcNet + "\"");
    }
    std::set<std::string> names, ips, roomNames;
    // Counts PCs across all rooms in file order, starting at 1. The count numbers both the
    // --pc-net addresses and the generated MACs, and it advances even without --pc-net.
    std::uint32_t next = 1;
    for (auto& room : s.rooms) {
        if (!roomNames.insert(room.name).second) throw Bad("Raum " + room.name + " doppelt");
        for (std::size_t i = 0; i < room.pcs.size(); ++i) {
            auto& pc = room.pcs[i];
            if (!pcNet.empty()) {
                // A block of the form 127.A.B leaves only the host numbers 1 to 254.
                if (next > 254) throw Bad("--pc-net: mehr als 254 PCs");
                pc.ip = Ipv4Text(base + next);
            }
            if (pc.mac.empty()) {
                char mac[18];
                // The last two MAC bytes are next's low 16 bits. For example, the 300th PC (next =
                // 0x12C) gets 02:00:00:00:01:2c.
                snprintf(mac, sizeof mac, "02:00:00:00:%02x:%02x", (next >> 8) & 255, next & 255);
                pc.mac = mac;
            }
            ++next;
            // Checked after a --pc-net address may have replaced the file's value.
            if (pc.ip.empty()) throw Bad("PC " + pc.name + ": \"ip\" fehlt (oder --pc-net angeben)");
            if (!IsLoopbackIpv4(pc.ip)) throw Bad("PC " + pc.name + ": nur Adressen in 127.0.0.0/8, nicht " + pc.ip);
            // PC names and addresses must be unique across all rooms, not only within one room.
            if (!names.insert(pc.name).second) throw Bad("PC-Name " + pc.name + " doppelt");
            if (!ips.insert(pc.ip).second) throw Bad("Adresse " + pc.ip + " doppelt");
        }
    }
    // ips holds one entry per PC once the loop has passed, so its size is the PC count.
    std::size_t pcCount = ips.size();
    if (pcCount > 1000) throw Bad("zu viele PCs");
    // Every client_rooms entry must name a room that exists.
    for (const auto& [ip, room] : s.clientRooms)
        if (!roomNames.count(room)) throw Bad("Szenario.client_rooms." + ip + ": unbekannter Raum " + room);
}

}  // namespace

bool ParseIpv4(const std::string& text, std::uint32_t& out) {
    in_addr a{};
    if (text.empty() || text.size() > 15 || inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    out = ntohl(a.s_addr);
    return true;
}

// Any address whose first octet is 127 counts as loopback.
bool IsLoopbackIpv4(const std::string& ip) {
    std::uint32_t a;
    return ParseIpv4(ip, a) && (a >> 24) == 127;
}

// At most 11 characters keeps both numbers far below int overflow. A second 'x' fails the digit
// test. Leading zeros are allowed, so "0320x240" gives 320 by 240.
bool ParseSize(const std::string& text, Size& out) {
    auto x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= text.size() || text.size() > 11) return false;
    int w = 0, h = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == x) continue;
        if (!isdigit(static_cast<unsigned char>(text[i]))) return false;
        (i < x ? w : h) = (i < x ? w : h) * 10 + (text[i] - '0');
    }
    if (w < 16 || h < 16 || w > 4096 || h > 4096) return false;
    out = {w, h};
    return true;
}

// Refuses empty names and names over 64 bytes. It also refuses control characters, blank, comma,
// both quotes, backslash, backtick and DEL. Bytes from 128 up pass if the whole name is valid
// UTF-8.
bool ValidListName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (unsigned char c : name)
        if (c <= ' ' || c == ',' || c == '"' || c == '\'' || c == '\\' || c == '`' || c == 127) return false;
    return g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr);
}

// nlohmann errors, from syntax or type access, get a "JSON: " prefix. Bad messages are passed
// through as they are. In both cases no scenario is returned.
std::optional<Scenario> LoadScenario(const std::string& text, const std::string& pcNet, std::string& error) {
    try {
        json doc = json::parse(text);
        Scenario s;
        Parse(doc, pcNet, s);
        return s;
    } catch (const json::exception& e) {
        error = std::string("JSON: ") + e.what();
    } catch (const Bad& e) {
        error = e.what();
    }
    return std::nullopt;
}

}  // namespace kora::sim
