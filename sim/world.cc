// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/world.h"

#include <glib.h>
#include <glibmm/main.h>

#include <algorithm>

namespace kora::sim {

// Each room keeps its setup so that ResetRoom can restore the switches later; PCs are numbered in
// one sequence across all rooms, and that index is what the timers capture.
World::World(Scenario scenario, Journal& journal) : scenario_(std::move(scenario)), journal_(journal) {
    for (const auto& room : scenario_.rooms) {
        RoomState r;
        r.setup = room;
        r.internet = room.internet;
        r.intranet = room.intranet;
        r.urlfilter = room.urlfilter;
        r.printers = room.printers;
        rooms_.push_back(r);
        for (const auto& setup : room.pcs) {
            PcState pc;
            pc.setup = setup;
            pc.index = static_cast<int>(pcs_.size());
            // A PC that starts powered off has no user and no lock, whatever the setup says.
            pc.user = setup.powered ? setup.user : std::string();
            pc.reg = setup.reg;
            pc.power = setup.powered ? Power::On : Power::Off;
            pc.lock = setup.powered ? setup.lock : "none";
            pcs_.push_back(pc);
        }
    }
    servicePassword_ = scenario_.servicePassword;
    vncText_ = SwapPairs(scenario_.vncPassword);
}

World::~World() {
    // Pending reboot and wake timers capture this, so they are disconnected before the world goes
    // away.
    for (auto& t : timers_) t.disconnect();
}

// Linear search; the first PC with that IP wins, and nullptr is returned when none has it.
PcState* World::PcByIp(const std::string& ip) {
    for (auto& pc : pcs_)
        if (pc.setup.ip == ip) return &pc;
    return nullptr;
}

PcState* World::PcByName(const std::string& name) {
    for (auto& pc : pcs_)
        if (pc.setup.name == name) return &pc;
    return nullptr;
}

RoomState* World::Room(const std::string& name) {
    for (auto& r : rooms_)
        if (r.setup.name == name) return &r;
    return nullptr;
}

std::vector<PcState*> World::PcsOf(const std::string& room) {
    std::vector<PcState*> out;
    for (auto& pc : pcs_)
        if (pc.setup.room == room) out.push_back(&pc);
    return out;
}

const GroupSetup* World::Group(const std::string& name) const {
    for (const auto& g : scenario_.groups)
        if (g.name == name) return &g;
    return nullptr;
}

const TeacherSetup* World::Teacher(const std::string& user) const {
    for (const auto& t : scenario_.teachers)
        if (t.user == user) return &t;
    return nullptr;
}

// Every state line is tagged with the peer and code last set by SetCause; fields with the keys
// "by" or "code" overwrite those tags because they are copied after.
void World::State(ojson fields) {
    ojson line;
    line["by"] = causePeer_;
    line["code"] = causeCode_;
    for (auto& [k, v] : fields.items()) line[k] = v;
    journal_.Write("state", std::move(line));
}

void World::SetRoomSwitch(RoomState& room, const std::string& what, bool on) {
    if (what == "printers") {
        // A room whose printers value is "KEINE" is left alone, and no state line is written for
        // it.
        if (room.printers == "KEINE") return;
        room.printers = on ? "ACCEPT" : "REJECT";
    } else if (what == "internet") {
        room.internet = on;
    } else if (what == "intranet") {
        room.intranet = on;
    } else if (what == "urlfilter") {
        room.urlfilter = on;
    } else {
        return;
    }
    State({{"what", what}, {"scope", "room"}, {"target", room.setup.name}, {"value", on ? "on" : "off"}});
}

void World::SetUserSwitch(const std::string& user, const std::string& what, bool on) {
    userSwitches_[user][what] = on;
    State({{"what", what}, {"scope", "user"}, {"target", user}, {"value", on ? "on" : "off"}});
}

// nullopt means no override for that user or switch, which callers can tell apart from an override
// set to false.
std::optional<bool> World::UserSwitch(const std::string& user, const std::string& what) const {
    auto u = userSwitches_.find(user);
    if (u == userSwitches_.end()) return std::nullopt;
    auto s = u->second.find(what);
    if (s == u->second.end()) return std::nullopt;
    return s->second;
}

void World::SetPcSwitch(PcState& pc, const std::string& what, bool on) {
    pc.switches[what] = on;
    State({{"what", what}, {"scope", "pc"}, {"target", pc.setup.name}, {"ip", pc.setup.ip}, {"value", on ? "on" : "off"}});
}

// Restores all four room switches from the setup and drops the overrides of the room's PCs and of
// the users logged in on them now. The value line reads like "on,off,on,ACCEPT".
void World::ResetRoom(RoomState& room) {
    room.internet = room.setup.internet;
    room.intranet = room.setup.intranet;
    room.urlfilter = room.setup.urlfilter;
    room.printers = room.setup.printers;
    // Overrides of the room's PCs and of the users logged in there end with
    // the reset as well.
    for (PcState* pc : PcsOf(room.setup.name)) {
        pc->switches.clear();
        // Users who are not logged in on one of these PCs keep their overrides.
        if (!pc->user.empty()) userSwitches_.erase(pc->user);
    }
    State({{"what", "room_reset"},
           {"scope", "room"},
           {"target", room.setup.name},
           {"value", std::string(room.internet ? "on" : "off") + "," + (room.intranet ? "on" : "off") + "," +
                         (room.urlfilter ? "on" : "off") + "," + room.printers}});
}

void World::SetWlan(const std::string& group, bool on) {
    wlan_[group] = on;
    State({{"what", "wlan"}, {"scope", "group"}, {"target", group}, {"value", on ? "on" : "off"}});
}

// A group never set counts as off.
bool World::Wlan(const std::string& group) const {
    auto it = wlan_.find(group);
    return it != wlan_.end() && it->second;
}

void World::SetLock(PcState& pc, const std::string& mode) {
    // An unreachable PC keeps its lock and gets no state line.
    if (!Reachable(pc)) return;
    pc.lock = mode;
    State({{"what", "lock"}, {"scope", "pc"}, {"target", pc.setup.name}, {"ip", pc.setup.ip}, {"value", mode}});
}

void World::Logout(PcState& pc) {
    if (!Reachable(pc)) return;
    pc.user.clear();
    pc.lock = "none";
    State({{"what", "login"}, {"scope", "pc"}, {"target", pc.setup.name}, {"ip", pc.setup.ip}, {"value", ""}});
}

const char* World::PowerName(Power p) {
    switch (p) {
        case Power::On: return "on";
        case Power::Off: return "off";
        case Power::Rebooting: return "rebooting";
        case Power::Booting: return "booting";
    }
    return "?";
}

void World::SetPower(PcState& pc, Power power) {
    pc.power = power;
    // Any state other than On ends the session: user, lock and PC overrides are cleared before the
    // line is written.
    if (power != Power::On) {
        pc.user.clear();
        pc.lock = "none";
        pc.switches.clear();
    }
    State({{"what", "power"}, {"scope", "pc"}, {"target", pc.setup.name}, {"ip", pc.setup.ip}, {"value", PowerName(power)}});
    // Listeners hear of the change only after the state line is in the journal.
    if (OnPowerChanged) OnPowerChanged(pc);
}

void World::Reboot(PcState& pc) {
    if (!Reachable(pc)) return;
    // A rebooted PC comes back with its screen free (as after a logout,
    // part of the power change, not a state line of its own).
    pc.lock = "none";
    SetPower(pc, Power::Rebooting);
    // The index is captured instead of a reference, and the timer looks the PC up again when it
    // fires.
    int index = pc.index;
    timers_.push_back(Glib::signal_timeout().connect(
        [this, index] {
            auto& p = pcs_[static_cast<std::size_t>(index)];
            // The PC comes up only if it is still rebooting; a power-off or another change in the
            // meantime cancels the boot.
            if (p.power == Power::Rebooting) {
                SetCause("sim", "boot");
                SetPower(p, Power::On);
            }
            // False makes the timeout fire only once.
            return false;
        },
        static_cast<unsigned>(scenario_.rebootMs)));
}

void World::PowerOff(PcState& pc) {
    if (!Reachable(pc)) return;
    SetPower(pc, Power::Off);
}

void World::Wake(PcState& pc) {
    // Only a PC that is off can be woken; booting, rebooting or running PCs are left as they are.
    if (pc.power != Power::Off) return;
    if (scenario_.wakeMs == 0) {
        SetPower(pc, Power::On);
        return;
    }
    SetPower(pc, Power::Booting);
    int index = pc.index;
    // The cause is copied now so that the later "on" line names whoever sent the wake, not
    // whatever cause is current when the timer fires.
    std::string peer = causePeer_, code = causeCode_;
    timers_.push_back(Glib::signal_timeout().connect(
        [this, index, peer, code] {
            auto& p = pcs_[static_cast<std::size_t>(index)];
            if (p.power == Power::Booting) {
                SetCause(peer, code);
                SetPower(p, Power::On);
            }
            return false;
        },
        static_cast<unsigned>(scenario_.wakeMs)));
}

namespace {

// The first bytes of a text, not cutting a UTF-8 sequence.
std::string Excerpt(const std::string& text, std::size_t max) {
    if (text.size() <= max) return text;
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
    return text.substr(0, end);
}

// Each PC keeps at most this many messages and this many commands; the oldest is dropped first.
constexpr std::size_t kKeptTexts = 100;

}  // namespace

void World::Text(PcState& pc, const char* what, std::vector<std::string>& list, const std::string& text,
                 const ojson& extra) {
    if (!Reachable(pc)) return;
    if (list.size() >= kKeptTexts) list.erase(list.begin());
    list.push_back(text);
    // The journal gets at most kJournalTextBytes of the text, with the full byte count, and a
    // truncated flag when it was cut.
    ojson line{{"what", what}, {"scope", "pc"}, {"target", pc.setup.name}, {"ip", pc.setup.ip},
               {"value", Excerpt(text, kJournalTextBytes)}, {"bytes", text.size()}};
    if (text.size() > kJournalTextBytes) line["truncated"] = true;
    // Extra fields are copied last, so they can overwrite the standard ones.
    for (const auto& [k, v] : extra.items()) line[k] = v;
    State(std::move(line));
}

void World::Message(PcState& pc, const std::string& text, const ojson& extra) {
    Text(pc, "message", pc.messages, text, extra);
}

void World::Command(PcState& pc, const std::string& text, const ojson& extra) {
    Text(pc, "command", pc.commands, text, extra);
}

void World::Files(const std::string& user, const std::string& room, const std::string& action,
                  const WorkFolder::Outcome& outcome) {
    ojson line{{"what", "files"}, {"scope", "user"}, {"target", user}, {"room", room}, {"value", action},
               {"files", outcome.files}, {"entries", outcome.entries}};
    // The skipped list is written only when something was skipped.
    if (!outcome.skipped.empty()) line["skipped"] = outcome.skipped;
    State(std::move(line));
}

void World::PupilPassword(const std::string& user, const std::string& group, const std::string& password) {
    pupilPasswords_[user] = password;
    // The journal gets only the length and the SHA-256 hex of "user:password", never the password;
    // the password itself stays in pupilPasswords_.
    const std::string salted = user + ":" + password;
    gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, salted.data(), static_cast<gssize>(salted.size()));
    State({{"what", "password"}, {"scope", "user"}, {"target", user}, {"group", group}, {"value", "set"},
           {"length", password.size()}, {"digest", digest}});
    g_free(digest);
}

void World::SetServicePassword(const std::string& password) {
    servicePassword_ = password;
    // Only the fact that the password changed is written to the journal.
    State({{"what", "service_password"}, {"scope", "server"}, {"target", ""}, {"value", "set"}});
}

// The argument is stored as it is; unlike the constructor, no SwapPairs is applied here.
void World::SetVncText(const std::string& pairSwapped) {
    vncText_ = pairSwapped;
    State({{"what", "vnc_password"}, {"scope", "server"}, {"target", ""}, {"value", "set"}});
}

}  // namespace kora::sim
