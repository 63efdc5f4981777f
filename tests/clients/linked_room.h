// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A live room with its server link: korasim, the pupil-PC channel (LiveRoom)
// and a ServerLink to the simulated server, logged on as lehrer1 in room R1
// (the password travels as plain Base64, no key was fetched). The rigs of
// the lock switches, the poller and the messages build on it.
#include "serverlink/server_link.h"
#include "tests/clients/live_room.h"
#include "tests/support/test_window.h"
#include "tests/support/link_probe.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace kora::test {

struct LinkedRoom {
    explicit LinkedRoom(const std::string& scenario, KanalEinstellungen s = LiveRoom::Kurz()) : r(scenario, s) {
        if (!r.sim.Ready()) return;
        config.ServerIP = r.sim.ServerAddress();
        config.Port = r.sim.ServerPort();
        server = std::make_unique<ServerLink>(config, "", "", r.room, window, dialogs, login, r.log);
        ServerLinkProbe::Creds(*server).Benutzer = "lehrer1";
        ServerLinkProbe::Creds(*server).Passwort = "Lehrer-Pw-1";
        r.room.Raumname = "R1";
    }
    // Builds the PC list with the given rows ticked.
    void Liste(std::initializer_list<int> ticked) {
        r.settings.GetScreenAbfragen = false;
        r.room.Ausklappen("");
        for (int i = 0; i < r.room.Anzahl(); ++i) r.room.SetHaken(i, false);
        for (int i : ticked) r.room.SetHaken(i, true);
    }
    // The requests with this code the simulated server received.
    std::vector<nlohmann::json> ServerAnfragen(const std::string& code) const {
        return r.sim.JournalLines([&](const nlohmann::json& j) {
            return j.value("kind", "") == "request" && j.value("peer", "") == "server" && j.value("code", "") == code;
        });
    }
    // Waits for the n-th such request and returns its members (null when it
    // did not come).
    nlohmann::json WarteServer(const std::string& code, std::size_t n = 1) {
        auto tick = Glib::MainContext::get_default()->signal_timeout().connect([] { return true; }, 10);
        RunUntil([&] { return ServerAnfragen(code).size() >= n; }, 5000);
        tick.disconnect();
        auto a = ServerAnfragen(code);
        return a.size() >= n ? a[n - 1]["members"] : nlohmann::json();
    }

    LiveRoom r;
    TestWindow window;
    ScriptedDialogs dialogs;
    NoLogin login;
    Settings config;
    std::unique_ptr<ServerLink> server;
};

}  // namespace kora::test
