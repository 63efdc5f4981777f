// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The state of the simulated school: rooms and their switches, PCs with
// their logins, screen locks and power, per-user and per-PC overrides, WLAN
// per group, distributed files and new passwords. Every change is written to
// the journal as a "state" line.
#include <functional>
#include <sigc++/connection.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/files.h"
#include "sim/journal.h"
#include "sim/scenario.h"
#include "sim/scramble.h"

namespace kora::sim {

enum class Power { On, Off, Rebooting, Booting };

struct PcState {
    PcSetup setup;
    int index = 0;
    std::string user;
    bool reg = true;
    Power power = Power::On;
    std::string lock = "none";  // "none", "lock", "clock"
    std::map<std::string, bool> switches;  // per-PC overrides: "internet", ...
    std::vector<std::string> messages, commands;
};

struct RoomState {
    RoomSetup setup;
    bool internet = true, intranet = true, urlfilter = false;
    std::string printers;
};

class World {
public:
    World(Scenario scenario, Journal& journal);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    const Scenario& scenario() const { return scenario_; }
    std::vector<PcState>& Pcs() { return pcs_; }
    PcState* PcByIp(const std::string& ip);
    PcState* PcByName(const std::string& name);
    RoomState* Room(const std::string& name);
    std::vector<RoomState>& Rooms() { return rooms_; }
    std::vector<PcState*> PcsOf(const std::string& room);
    const GroupSetup* Group(const std::string& name) const;
    const TeacherSetup* Teacher(const std::string& user) const;

    // What caused the changes that follow: peer and code, for the journal.
    void SetCause(const std::string& peer, const std::string& code) { causePeer_ = peer, causeCode_ = code; }

    // Switches: what is "internet", "intranet", "urlfilter" or "printers".
    void SetRoomSwitch(RoomState& room, const std::string& what, bool on);
    void SetUserSwitch(const std::string& user, const std::string& what, bool on);
    void SetPcSwitch(PcState& pc, const std::string& what, bool on);
    void ResetRoom(RoomState& room);
    void SetWlan(const std::string& group, bool on);
    std::optional<bool> UserSwitch(const std::string& user, const std::string& what) const;
    bool Wlan(const std::string& group) const;

    // Pupil PCs; a PC that is not powered on ignores all of these.
    bool Reachable(const PcState& pc) const { return pc.power == Power::On; }
    static const char* PowerName(Power p);  // "on", "off", "rebooting", "booting"
    void SetLock(PcState& pc, const std::string& mode);
    void Logout(PcState& pc);
    void Reboot(PcState& pc);
    void PowerOff(PcState& pc);
    // A switched-off PC boots (for wake_ms); the state lines of the boot
    // carry the cause of the wake-up.
    void Wake(PcState& pc);
    // The text goes to the journal in full up to kJournalTextBytes, beyond
    // that its beginning; extra members are added to the state line.
    void Message(PcState& pc, const std::string& text, const ojson& extra = ojson::object());
    void Command(PcState& pc, const std::string& text, const ojson& extra = ojson::object());
    static constexpr std::size_t kJournalTextBytes = 4096;

    // Server-side records.
    void Files(const std::string& user, const std::string& room, const std::string& action,
               const WorkFolder::Outcome& outcome);
    // Stores a pupil's new password; the journal gets its length and a
    // digest (SHA-256 of "user:password"), never the password.
    void PupilPassword(const std::string& user, const std::string& group, const std::string& password);
    void SetServicePassword(const std::string& password);
    void SetVncText(const std::string& pairSwapped);
    const std::string& ServicePassword() const { return servicePassword_; }
    const std::string& VncText() const { return vncText_; }

    // Called after a PC's power state changed (the PC service opens or
    // closes its listening socket).
    std::function<void(PcState&)> OnPowerChanged;

private:
    void State(ojson fields);
    void Text(PcState& pc, const char* what, std::vector<std::string>& list, const std::string& text,
              const ojson& extra);
    void SetPower(PcState& pc, Power power);

    Scenario scenario_;
    Journal& journal_;
    std::vector<PcState> pcs_;
    std::vector<RoomState> rooms_;
    std::map<std::string, std::map<std::string, bool>> userSwitches_;
    std::map<std::string, bool> wlan_;
    std::map<std::string, std::string> pupilPasswords_;
    std::string servicePassword_, vncText_;
    std::string causePeer_, causeCode_;
    std::vector<sigc::connection> timers_;
};

}  // namespace kora::sim
