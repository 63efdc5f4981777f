// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/korasim.h"

#include <glib-unix.h>
#include <glibmm/main.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "sim/faults.h"
#include "sim/files.h"
#include "sim/journal.h"
#include "sim/pc_service.h"
#include "sim/server_service.h"
#include "sim/tls_front.h"
#include "sim/wol.h"
#include "sim/world.h"

namespace kora::sim {

namespace {

// 4 MiB; Run reads one byte more to tell a larger file apart.
constexpr std::size_t kMaxScenarioBytes = 4 << 20;

bool Port(const std::string& text, int& out) {
    // At most five digits, so stoi cannot overflow; "00080" passes as 80 and "70000" is refused by
    // the range check.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(text);
    return out <= 65535;
}

gboolean Quit(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    // Keeps the signal source; Run removes both sources once the loop has returned.
    return G_SOURCE_CONTINUE;
}

// The text goes to path.tmp first and is then renamed over path, so a reader never sees a
// half-written file. On failure the .tmp file can stay behind.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& error) {
    std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f << text;
        if (!f) {
            error = "kann " + tmp + " nicht schreiben";
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        error = "kann " + path + " nicht anlegen: " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the option and advances i past it; the error names the option.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " braucht einen Wert";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--scenario") {
            if (!value(o.scenario)) return false;
        } else if (a == "--journal") {
            if (!value(o.journal)) return false;
        } else if (a == "--ready-file") {
            if (!value(o.readyFile)) return false;
        } else if (a == "--server-addr") {
            if (!value(o.serverAddr)) return false;
            if (!IsLoopbackIpv4(o.serverAddr)) {
                error = "--server-addr: nur Adressen in 127.0.0.0/8, nicht \"" + o.serverAddr + "\"";
                return false;
            }
        } else if (a == "--work-dir") {
            if (!value(o.workDir)) return false;
            if (o.workDir.empty()) {
                error = "--work-dir: Ordner erwartet";
                return false;
            }
        } else if (a == "--ssl-cert") {
            if (!value(o.sslCert)) return false;
        } else if (a == "--ssl-key") {
            if (!value(o.sslKey)) return false;
        } else if (a == "--server-port" || a == "--pc-port" || a == "--wol-port" || a == "--ssl-port") {
            if (!value(v)) return false;
            // The ternary picks the Options field that matches the option.
            if (!Port(v, a == "--server-port" ? o.serverPort
                         : a == "--pc-port"   ? o.pcPort
                         : a == "--ssl-port"  ? o.sslPort
                                              : o.wolPort)) {
                error = a + ": Port 0..65535 erwartet";
                return false;
            }
        } else if (a == "--pc-net") {
            if (!value(o.pcNet)) return false;
            std::uint32_t ip;
            if (!ParseIpv4(o.pcNet + ".0", ip) || (ip >> 24) != 127) {
                error = "--pc-net: \"127.A.B\" erwartet";
                return false;
            }
        } else {
            error = "unbekannte Option " + a;
            return false;
        }
    }
    if (o.scenario.empty()) {
        error = "--scenario DATEI fehlt";
        return false;
    }
    // Both or neither: a certificate without a key, or a key without a certificate, is refused.
    if (o.sslCert.empty() != o.sslKey.empty()) {
        error = "--ssl-cert und --ssl-key nur zusammen";
        return false;
    }
    return true;
}

int Run(const Options& o) {
    ::signal(SIGPIPE, SIG_IGN);

    std::ifstream in(o.scenario, std::ios::binary);
    if (!in) {
        std::cerr << "korasim: kann " << o.scenario << " nicht lesen\n";
        return kExitUsage;
    }
    std::string text;
    // Reading one byte beyond the limit separates a file exactly at the limit from a larger one.
    text.resize(kMaxScenarioBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxScenarioBytes) {
        std::cerr << "korasim: Szenario zu groß\n";
        return kExitUsage;
    }
    std::string error;
    auto scenario = LoadScenario(text, o.pcNet, error);
    if (!scenario) {
        std::cerr << "korasim: " << o.scenario << ": " << error << "\n";
        return kExitUsage;
    }

    Journal journal;
    // Without a journal path the Journal stays unopened, and Write does nothing.
    if (!o.journal.empty() && !journal.Open(o.journal, error)) {
        std::cerr << "korasim: " << error << "\n";
        return kExitFailure;
    }
    // The server's home folders: from the command line, else from the
    // scenario (relative to the scenario file), else a temporary folder.
    std::string workDir = o.workDir;
    if (workDir.empty() && !scenario->workDir.empty()) {
        workDir = scenario->workDir;
        // A relative folder is taken from the scenario file's folder: tests/a.json with "home"
        // gives tests/home, and a.json gives ./home.
        if (workDir[0] != '/') {
            auto slash = o.scenario.rfind('/');
            workDir = (slash == std::string::npos ? std::string(".") : o.scenario.substr(0, slash)) + "/" + workDir;
        }
    }
    WorkFolder work;
    if (!work.Open(workDir, error)) {
        std::cerr << "korasim: " << error << "\n";
        return kExitFailure;
    }
    // The home folders exist before any service listens; AddUser skips names that cannot be folder
    // names.
    for (const auto& t : scenario->teachers) work.AddUser(t.user, true, scenario->lmn7);
    for (const auto& room : scenario->rooms)
        for (const auto& pc : room.pcs)
            if (!pc.user.empty()) work.AddUser(pc.user, false, scenario->lmn7);
    for (const auto& g : scenario->groups)
        for (const auto& m : g.members) work.AddUser(m, false, scenario->lmn7);

    // Faults copies the fault list before the scenario is moved into World on the next line.
    Faults faults(scenario->faults);
    World world(std::move(*scenario), journal);
    ServerService server(world, journal, faults, work);
    PcService pcs(world, journal, faults);

    int err = 0;
    if (!server.Listen(o.serverAddr, static_cast<std::uint16_t>(o.serverPort), err)) {
        std::cerr << "korasim: Server " << o.serverAddr << ":" << o.serverPort << ": " << std::strerror(err) << "\n";
        // A port already in use gets its own exit code, separate from other failures.
        return err == EADDRINUSE ? kExitInUse : kExitFailure;
    }
    // The TLS port: the same service behind a TLS handshake.
    TlsFront tls;
    if (!o.sslCert.empty()) {
        if (!tls.Load(o.sslCert, o.sslKey, error)) {
            std::cerr << "korasim: " << error << "\n";
            return kExitUsage;
        }
        // The lambdas hold server and journal by reference. Both are declared before tls, so they
        // outlive it.
        tls.OnPlain = [&server](int fd, const std::string& peer) { server.Accept(fd, peer); };
        tls.OnFailed = [&journal](const std::string& peer, const std::string& why) {
            journal.Write("tls", {{"from", peer}, {"failed", why}});
        };
        if (!tls.Listen(o.serverAddr, static_cast<std::uint16_t>(o.sslPort), err)) {
            std::cerr << "korasim: SSL " << o.serverAddr << ":" << o.sslPort << ": " << std::strerror(err) << "\n";
            return err == EADDRINUSE ? kExitInUse : kExitFailure;
        }
    }
    std::string failedIp;
    bool started = false;
    // With port 0 the port the kernel picks for the first PC may be taken at
    // another PC's address; then try again with a new one.
    for (int attempt = 0; attempt < (o.pcPort == 0 ? 20 : 1) && !started; ++attempt)
        started = pcs.Start(static_cast<std::uint16_t>(o.pcPort), err, failedIp);
    if (!started) {
        std::cerr << "korasim: PC " << failedIp << ":" << o.pcPort << ": " << std::strerror(err) << "\n";
        return err == EADDRINUSE ? kExitInUse : kExitFailure;
    }

    // Wake-on-LAN: a magic packet wakes the switched-off PCs with its MAC.
    WolReceiver wol;
    if (o.wolPort >= 0) {
        // Every PC whose normalised MAC equals the packet's is woken. A packet that matches none
        // is still journalled, with an empty "pcs".
        wol.OnMagic = [&](const std::string& mac, const std::string& from) {
            std::vector<PcState*> woken;
            for (auto& pc : world.Pcs())
                if (NormalMac(pc.setup.mac) == mac) woken.push_back(&pc);
            ojson line{{"from", from}, {"mac", mac}};
            ojson pcs = ojson::array();
            for (PcState* pc : woken)
                pcs.push_back({{"pc", pc->setup.name}, {"ip", pc->setup.ip}, {"power", World::PowerName(pc->power)}});
            line["pcs"] = pcs;
            journal.Write("wol", std::move(line));
            // The wol line is journalled before any wake, and the cause is set again before each
            // Wake.
            for (PcState* pc : woken) {
                world.SetCause("wol", "WOL");
                world.Wake(*pc);
            }
        };
        wol.OnInvalid = [&](const std::string& from, std::size_t bytes) {
            journal.Write("invalid", {{"peer", "wol"}, {"from", from}, {"reason", "kein Magic Packet"}, {"bytes", bytes}});
        };
        if (!wol.Listen(o.serverAddr, static_cast<std::uint16_t>(o.wolPort), err)) {
            std::cerr << "korasim: Wake-on-LAN " << o.serverAddr << ":" << o.wolPort << ": " << std::strerror(err) << "\n";
            return err == EADDRINUSE ? kExitInUse : kExitFailure;
        }
    }

    // Signals are caught before anyone learns that the services listen.
    auto loop = Glib::MainLoop::create();
    // The handlers are installed before the ready file and the READY line, so a test that signals
    // right after seeing them stops the loop cleanly.
    guint term = g_unix_signal_add(SIGTERM, Quit, loop->gobj());
    guint intr = g_unix_signal_add(SIGINT, Quit, loop->gobj());

    const std::string serverText = o.serverAddr + ":" + std::to_string(server.Port());
    journal.Write("start", {{"server", serverText}, {"pcport", pcs.Port()}, {"pcs", world.Pcs().size()},
                            {"wolport", wol.Port()}, {"work_dir", work.Path()}});
    if (!o.readyFile.empty()) {
        ojson ready{{"server_addr", o.serverAddr}, {"server_port", server.Port()}, {"pc_port", pcs.Port()},
                    {"wol_port", wol.Port()}, {"work_dir", work.Path()}, {"ssl_port", tls.Port()}};
        ojson list = ojson::array();
        for (const auto& pc : world.Pcs())
            list.push_back({{"name", pc.setup.name}, {"ip", pc.setup.ip}, {"mac", pc.setup.mac}, {"room", pc.setup.room},
                            {"teacher", pc.setup.teacher}});
        ready["pcs"] = list;
        // Written after every Listen has succeeded, so ports asked for as 0 appear here as the
        // ports actually bound.
        if (!WriteFileAtomically(o.readyFile, ready.dump(2) + "\n", error)) {
            std::cerr << "korasim: " << error << "\n";
            return kExitFailure;
        }
    }
    std::cout << "KORASIM READY server=" << serverText << " pcport=" << pcs.Port() << " pcs=" << world.Pcs().size();
    if (o.wolPort >= 0) std::cout << " wolport=" << wol.Port();
    if (!o.sslCert.empty()) std::cout << " sslport=" << tls.Port();
    // std::endl flushes, so a reader on a pipe sees the READY line at once.
    std::cout << std::endl;

    loop->run();
    g_source_remove(term);
    g_source_remove(intr);
    // The stop line is written after the loop has ended; the services and folders are destroyed
    // after it, when Run returns.
    journal.Write("stop", ojson::object());
    return kExitOk;
}

}  // namespace kora::sim
