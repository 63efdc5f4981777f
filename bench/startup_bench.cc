// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark of the console's start-up: the real program (korask, copied
// with its glyphs into a folder of its own, beside a kora_sk.cfg for the
// simulated classroom R101 with 12 PCs) is started several times; its
// main-loop probe (KORA_STALL_PROBE) reports, once the room is shown,
//   - the time from the program's start to the room shown,
//   - the longest stall of the main loop until then (the gap between two
//     ticks of a 2 ms high-priority timer beyond its period) and when it
//     happened,
//   - when the loop first turned (toolkit start before it).
// The run needs a display (xvfb-run).
//
//   build/bench/bench_startup [runs]
#include "tests/support/korasim_runner.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::map<std::string, double> ReadProbe(const std::string& path) {
    std::map<std::string, double> values;
    std::ifstream in(path);
    std::string word;
    while (in >> word) {
        auto eq = word.find('=');
        if (eq != std::string::npos) values[word.substr(0, eq)] = std::atof(word.c_str() + eq + 1);
    }
    return values;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    kora::test::KorasimRunner sim(kora::test::KorasimRunner::File("sim/scenarios/default.json"));
    if (!sim.Ready()) {
        std::fprintf(stderr, "korasim: %s\n", sim.Error().c_str());
        return 1;
    }
    char tmpl[] = "/tmp/kora-startup-bench-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    const fs::path program = dir / "korask-bench";
    fs::copy_file(KORA_BINARY, program);
    fs::copy(fs::path(KORA_BINARY).parent_path() / "glyphs", dir / "glyphs", fs::copy_options::recursive);
    std::ofstream(dir / "kora_sk.cfg") << "[Programm]\nName=KoraSK\nServerIP=" << sim.ServerAddress()
                                       << "\nPort=" << sim.ServerPort()
                                       << "\nUseAuth=2\nFixedPosition=0\nxpos=10\nypos=10\n[KoraDienst]\nPort="
                                       << sim.PcPort() << "\n";
    fs::create_directories(dir / "home");

    std::printf("start-up of korask, room R101 with 12 PCs on korasim, %d runs\n", runs);
    std::printf("%4s %14s %18s %14s %14s\n", "run", "room shown ms", "longest stall ms", "stall at ms",
                "first tick ms");
    std::vector<double> roomMs, stallMs;
    for (int run = 1; run <= runs; ++run) {
        const std::string probe = (dir / ("probe" + std::to_string(run))).string();
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            if (entry.rfind("USER=", 0) != 0 && entry.rfind("HOME=", 0) != 0 && entry.rfind("KORA_", 0) != 0)
                env.push_back(entry);
        }
        env.push_back("USER=lehrer1");
        env.push_back("HOME=" + (dir / "home").string());
        env.push_back("KORA_STALL_PROBE=" + probe);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string path = program.string();
        char* args[] = {path.data(), nullptr};
        pid_t pid = -1;
        if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, args, envp.data()) != 0) {
            std::fprintf(stderr, "cannot start %s\n", path.c_str());
            return 1;
        }
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        std::map<std::string, double> values;
        while (Clock::now() < deadline) {
            values = ReadProbe(probe);
            if (values.count("first_tick_ms")) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!values.count("first_tick_ms")) {
            std::printf("%4d   the room was not shown within 20 s\n", run);
            continue;
        }
        roomMs.push_back(values["room_ms"]);
        stallMs.push_back(values["longest_stall_ms"]);
        std::printf("%4d %14.0f %18.1f %14.0f %14.0f\n", run, values["room_ms"], values["longest_stall_ms"],
                    values["stall_at_ms"], values["first_tick_ms"]);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    if (!roomMs.empty())
        std::printf("median: room shown %.0f ms, longest stall %.1f ms (worst run %.1f ms)\n", Median(roomMs),
                    Median(stallMs), *std::max_element(stallMs.begin(), stallMs.end()));
    fs::remove_all(dir);
    return roomMs.empty() ? 1 : 0;
}
