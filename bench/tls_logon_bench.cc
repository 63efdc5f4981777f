// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark of the log-on with and without TLS, in one run: the server
// link logs on at the simulated classroom (korasim with its TLS port, a
// certificate of a school CA made with certtool) alternately over plain TCP
// and over TLS (UseSSL=1, SSLCAFile), and prints per way the time from the
// log-on's start to the room's PC list, and the longest main-loop stall.
//
//   build/bench/bench_tls_logon [runs per way]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "roomview/room_state.h"
#include "serverlink/server_link.h"
#include "tests/serverlink/link_test_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/korasim_runner.h"
#include "tests/support/loop_probe.h"
#include "tests/support/recording_ui.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_certificates.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* kScenario = R"({
  "key": "Schluessel-42", "token_minutes": 30, "service_password": "Dienst-Pw-16zei", "vnc_password": "vnc-geheim",
  "teachers": [{"user": "lehrer1", "password": "Lehrer-Pw1"}],
  "client_rooms": {"127.0.0.1": "R1"},
  "rooms": [{"name": "R1", "pcs": [{"name": "r1-pc1"}, {"name": "r1-lehrer", "user": "lehrer1", "teacher": true}]}]
})";

struct Figures {
    std::vector<double> ms;
    double stallMs = 0;
    int failed = 0;
};

// One log-on; false when it did not end within 15 s.
bool LogOn(kora::test::KorasimRunner& sim, const std::string& caFile, bool tls, Figures& f) {
    kora::Settings cfg;
    cfg.ServerIP = sim.ServerAddress();
    cfg.Port = sim.ServerPort();
    cfg.SSLPort = sim.SslPort();
    cfg.UseSSL = tls;
    cfg.SSLCAFile = caFile;
    kora::Settings roomSettings;
    kora::RoomState room{roomSettings};
    room.MeineIP = sim.PcIp("r1-lehrer");
    kora::test::RecordingLog log;
    kora::test::ScriptedDialogs dialogs;
    kora::test::RecorderUi ui;
    kora::test::ScriptedLogin login;
    login.answers.push_back(kora::LoginFields{"lehrer1", "Lehrer-Pw1", false});
    kora::ServerLink link(cfg, "lehrer1", "", room, ui, dialogs, login, log);
    kora::test::LoopProbe probe;
    const auto start = Clock::now();
    link.StartLogon();
    const bool done = kora::test::RunUntil([&] { return ui.menueUpdates > 0 && link.SendeStatus().empty(); }, 15000);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!done || (tls && !link.ServerCertificate().verified)) {
        ++f.failed;
        return false;
    }
    f.ms.push_back(ms);
    f.stallMs = std::max(f.stallMs, probe.LongestStallMs());
    return true;
}

void Print(const char* way, Figures f) {
    std::sort(f.ms.begin(), f.ms.end());
    if (f.ms.empty()) {
        std::printf("%-6s no log-on succeeded (%d failed)\n", way, f.failed);
        return;
    }
    std::printf("%-6s runs %zu  median %7.1f ms  min %7.1f ms  max %7.1f ms  longest loop stall %5.1f ms  failed %d\n",
                way, f.ms.size(), f.ms[f.ms.size() / 2], f.ms.front(), f.ms.back(), f.stallMs, f.failed);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    kora::test::TestCertificates certs;
    if (!certs.Error().empty()) {
        std::fprintf(stderr, "certificates: %s\n", certs.Error().c_str());
        return 1;
    }
    kora::test::KorasimRunner::Options o;
    o.scenarioJson = kScenario;
    o.sslCert = certs.Path("gut.pem");
    o.sslKey = certs.Path("gut.key");
    kora::test::KorasimRunner sim(o);
    if (!sim.Ready()) {
        std::fprintf(stderr, "korasim: %s\n", sim.Error().c_str());
        return 1;
    }
    // Each log-on has the 200 ms pause after each of its connects (the key
    // on a connection of its own): the difference between the ways is the
    // handshakes' cost.
    Figures plain, tls;
    for (int i = 0; i < runs; ++i) {
        LogOn(sim, "", false, plain);
        LogOn(sim, certs.Path("ca.pem"), true, tls);
    }
    std::printf("log-on at korasim (GKEY ... GDST), %d runs per way, alternating\n", runs);
    Print("plain", plain);
    Print("TLS", tls);
    return plain.failed + tls.failed == 0 ? 0 : 1;
}
