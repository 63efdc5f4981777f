// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scenario of a simulated classroom: rooms, PCs, logins, groups,
// accounts, passwords and the faults to inject. Read from a JSON file whose
// members are described in docs/development.md ("The simulated classroom").
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kora::sim {

struct Size {
    int width = 0;
    int height = 0;
};

struct PcSetup {
    std::string name;
    std::string ip;
    std::string mac;
    std::string room;
    std::string user;  // empty: nobody logged in
    bool reg = true;   // a regular (server) account; "REG" : "reg"
    std::string display = ":0";
    bool teacher = false;  // the teacher PC of the room
    bool powered = true;
    std::string lock = "none";  // "none", "lock", "clock"
    bool screenshots = true;    // false: GSCR/SHOT announce no picture
    Size screen{1920, 1080};
    Size thumbnail{320, 240};
};

struct RoomSetup {
    std::string name;
    std::string answer;  // "" (room status), "DENY" or "NO"
    bool internet = true;
    bool intranet = true;
    bool urlfilter = false;
    std::string printers = "ACCEPT";  // "ACCEPT", "REJECT", "KEINE"
    std::vector<std::string> printerNames;
    int resetMinutes = 45;
    std::vector<PcSetup> pcs;
};

struct TeacherSetup {
    std::string user;
    std::string password;
    bool clientLogin = true;  // may log on by name alone (console UseAuth 2)
};

struct GroupSetup {
    std::string name;
    std::vector<std::string> members;
    std::vector<std::string> owners;  // teachers who see the group; empty: all
};

struct FaultSetup {
    std::string peer;  // "server" or "pc"
    std::string code;  // command code, "*" for every code
    std::string pc;    // PC name or address; empty: every PC
    std::string kind;  // no_answer, delay, split, double, hold, drop, refuse, slow, cut_jpeg, unplug
    int ms = 0;
    int parts = 2;
    int bytes = -1;  // cut_jpeg: bytes sent of the picture (-1: half)
    int chunk = 4096;
    int times = -1;  // how many matching requests it applies to (-1: all)
    int skip = 0;    // matching requests left alone before it applies
};

struct Scenario {
    std::string key;
    bool lmn7 = true;
    int tokenMinutes = 30;
    std::optional<std::int64_t> tokenValidMs;
    bool issueTokens = true;
    std::string servicePassword;
    bool pcAuth = false;
    std::string vncPassword;
    std::string vncFile;  // bytes of the VNC password file (GVPP)
    int rebootMs = 3000;
    int wakeMs = 0;
    std::string workDir;  // the server's home folders; empty: a temporary folder
    std::vector<TeacherSetup> teachers;
    std::map<std::string, std::string> clientRooms;
    std::vector<RoomSetup> rooms;
    std::vector<GroupSetup> groups;
    std::vector<FaultSetup> faults;
};

// Reads and checks a scenario. pcNet ("127.A.B", may be empty) gives the
// PCs the addresses 127.A.B.1, .2, ... in file order instead of their own.
// Returns nothing and sets error on any fault in the file.
std::optional<Scenario> LoadScenario(const std::string& text, const std::string& pcNet, std::string& error);

// Helpers shared with the services.
bool IsLoopbackIpv4(const std::string& ip);
bool ParseIpv4(const std::string& text, std::uint32_t& out);
bool ParseSize(const std::string& text, Size& out);  // "800x600"
// A name that can travel in the server's comma and blank separated lists.
bool ValidListName(const std::string& name);

}  // namespace kora::sim
