// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A pupil-PC channel on a simulated classroom: korasim with one room "R1"
// whose PCs are given as JSON, the room state filled with them, and the
// channel with short time-outs.
#include "clients/client_channel.h"
#include "clients/poll_timers.h"
#include "roomview/room_state.h"
#include "tests/clients/recording_view.h"
#include "tests/support/channel_rig.h"
#include "tests/support/event_loop.h"
#include "tests/support/korasim_runner.h"
#include "tests/support/test_settings.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/clients/channel_settings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace kora::test {

inline constexpr const char* kDienstPasswort = "Dienst-Pass-7";

// A scenario of one LMN7 room "R1" with the given PCs and faults.
inline std::string Szenario(const nlohmann::json& pcs, const nlohmann::json& faults = nlohmann::json::array(),
                            const nlohmann::json& room = nlohmann::json::object()) {
    nlohmann::json r = room;
    r["name"] = "R1";
    r["pcs"] = pcs;
    nlohmann::json s = {
        {"key", "Sim-Key-42"},
        {"lmn7", true},
        {"service_password", kDienstPasswort},
        {"pc_auth", true},
        {"vnc_password", "vnc-42"},
        {"teachers", nlohmann::json::array({{{"user", "lehrer1"}, {"password", "Lehrer-Pw-1"}}})},
        {"rooms", nlohmann::json::array({r})},
        {"faults", faults},
    };
    return s.dump();
}

// Three PCs: pc1 with a regular user, pc2 with a local one, pc3 without.
inline nlohmann::json DreiPCs() {
    return nlohmann::json::array({
        {{"name", "pc1"}, {"ip", "127.0.1.1"}, {"user", "anna"}},
        {{"name", "pc2"}, {"ip", "127.0.1.2"}, {"user", "ben"}, {"reg", false}},
        {{"name", "pc3"}, {"ip", "127.0.1.3"}},
    });
}

// The simulated classroom, started before the channel and ended after it.
struct Classroom {
    explicit Classroom(const std::string& scenario) : sim(scenario) {}
    KorasimRunner sim;
};

class LiveRoom : public Classroom, public ChannelRig {
public:
    explicit LiveRoom(const std::string& scenario, KanalEinstellungen s = Kurz())
        : Classroom(scenario), ChannelRig(s, true) {
        if (!sim.Ready()) return;
        credentials.KDPasswort = kDienstPasswort;
        for (const auto& pc : sim.Pcs())
            if (!pc.teacher) room.AddPC(pc.name, pc.ip, pc.mac);
        room.SetLog(&log);
        Open(sim.PcPort());
    }

    // Short time-outs that still hold on a loaded machine.
    static KanalEinstellungen Kurz() {
        KanalEinstellungen s;
        static_cast<Settings&>(s) = ShortSettings();  // TCPTimeout_CL 600, Netzwerk_delayTime 20
        s.VerbindungsaufbauTimeout = 1500;
        return s;
    }

    std::string Ip(int row) const { return room.PCIPs()[static_cast<std::size_t>(row)]; }

    bool WarteBisFrei(unsigned ms = 5000) {
        return RunUntil([&] { return Frei(); }, ms);
    }

    // Journal lines of requests the PCs received with that code.
    std::vector<nlohmann::json> Anfragen(const std::string& code) const {
        return sim.JournalLines([&](const nlohmann::json& j) {
            return j.value("kind", "") == "request" && j.value("peer", "") == "pc" && j.value("code", "") == code;
        });
    }
    bool WarteAufAnfragen(const std::string& code, std::size_t n, unsigned ms = 5000) {
        auto tick = Glib::MainContext::get_default()->signal_timeout().connect([] { return true; }, 10);
        bool ok = RunUntil([&] { return Anfragen(code).size() >= n; }, ms);
        tick.disconnect();
        return ok;
    }
    // Index of the first log line containing part, -1 when none.
    int LogIndex(const std::string& part, int from = 0) const {
        for (std::size_t i = static_cast<std::size_t>(from); i < log.lines.size(); ++i)
            if (log.lines[i].find(part) != std::string::npos) return static_cast<int>(i);
        return -1;
    }
};

}  // namespace kora::test
