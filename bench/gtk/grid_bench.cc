// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark of the thumbnail grid appearing: the console with its main
// window (GetScreenAbfragen=1, tiles of the configured 200 x 150) and a room
// of N PCs; the teacher's click on the expand button runs inside the main
// loop, the grid is built, mapped and drawn. The project's loop probe
// (tests/support/loop_probe.h: a 5 ms high-priority timer, the main
// thread's CPU time between two ticks) gives the longest stall of the loop
// from the click until half a second after the grid was first drawn; also
// the main thread's CPU time over that span and the wall time from the
// click to the first frame with the grid.
//
// Every case runs in a process of its own, so that each grid is the first
// the process draws (caches of the theme and the fonts start cold, as for
// the teacher), with all PCs ticked (as every grid starts) and with none
// ticked (the grid rebuilt after "Keine" is not a case: the ticks start
// set; this row shows what the tick mark itself costs).
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/bench_grid [runs=3]
#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/application.h>
#include <sys/utsname.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/gtk/console_rig.h"
#include "tests/support/event_loop.h"
#include "tests/support/loop_probe.h"

namespace {

using namespace kora;
using namespace kora::test;
using Clock = std::chrono::steady_clock;

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Result {
    double longestStallMs = -1;
    double cpuMs = -1;
    int windowHeight = 0;
    double mappedAfterMs = -1;
    int tiles = 0;
};

Result Run(int pcs, bool ticked) {
    Result r;
    g_setenv("GSETTINGS_BACKEND", "memory", FALSE);
    int argc = 0;
    char** argv = nullptr;
    if (!gtk_init_check(&argc, &argv)) return r;
    auto app = Gtk::Application::create("org.korask.bench", Gio::APPLICATION_NON_UNIQUE);

    RigOptions o;
    o.programm = {"GetScreenAbfragen=1", "MenueVisible=1", "ypos=0"};
    ConsoleRig rig(o);
    for (int i = 1; i <= pcs; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "pc%02d", i);
        rig.room().AddPC(name, "127.0.9." + std::to_string(i), "02:00:00:00:09:01");
    }
    rig.Show();
    THauptfenster& w = rig.window();

    LoopProbe probe;
    Clock::time_point clicked = Clock::now();
    double cpuStart = 0;
    bool gezeichnet = false;
    Clock::time_point drawn;
    // The click arrives through the loop, as the teacher's does; the loop
    // runs on (and the probe counts) until half a second after the first
    // frame that shows the grid.
    Glib::signal_timeout().connect_once(
        [&] {
            clicked = Clock::now();
            cpuStart = ThreadCpuMs();
            w.BT_untenClick();
            if (!ticked) w.BT_Keine.clicked();
            w.signal_draw().connect(
                [&](const Cairo::RefPtr<Cairo::Context>&) {
                    if (!gezeichnet && w.Tiles.size() == static_cast<std::size_t>(pcs) &&
                        w.Tiles.back().check->get_mapped()) {
                        gezeichnet = true;
                        drawn = Clock::now();
                    }
                    return false;
                },
                true);
        },
        50);
    if (!RunUntil([&] { return gezeichnet && Clock::now() - drawn > std::chrono::milliseconds(500); }, 20000))
        return r;
    r.mappedAfterMs = std::chrono::duration<double, std::milli>(drawn - clicked).count();
    r.longestStallMs = probe.LongestStallMs();
    r.cpuMs = ThreadCpuMs() - cpuStart;
    r.windowHeight = w.get_allocated_height();
    r.tiles = static_cast<int>(w.Tiles.size());
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    utsname u{};
    uname(&u);
    std::printf("grid appearing, %ld cores, Linux %s, %d runs per case (each its own process)\n",
                sysconf(_SC_NPROCESSORS_ONLN), u.release, runs);
    std::printf("%-4s %-6s %20s %18s %16s\n", "PCs", "ticks", "longest stall (ms)", "loop CPU (ms)",
                "drawn after");
    std::printf("%-4s %-6s %20s %18s %16s\n", "", "", "median / max", "median", "median (ms)");
    for (int pcs : {40, 80}) {
        for (bool ticked : {true, false}) {
            std::vector<double> stalls, mapped, cpu;
            for (int k = 0; k < runs; ++k) {
                int fds[2];
                if (pipe(fds) != 0) return 1;
                std::fflush(stdout);
                pid_t pid = fork();
                if (pid == 0) {
                    close(fds[0]);
                    Result mine = Run(pcs, ticked);
                    ssize_t n = write(fds[1], &mine, sizeof mine);
                    _exit(n == static_cast<ssize_t>(sizeof mine) ? 0 : 1);
                }
                close(fds[1]);
                Result res;
                if (read(fds[0], &res, sizeof res) != static_cast<ssize_t>(sizeof res) || res.tiles != pcs)
                    std::fprintf(stderr, "case %d PCs failed\n", pcs);
                close(fds[0]);
                waitpid(pid, nullptr, 0);
                stalls.push_back(res.longestStallMs);
                mapped.push_back(res.mappedAfterMs);
                cpu.push_back(res.cpuMs);
                if (std::getenv("KORA_BENCH_VERBOSE"))
                    std::fprintf(stderr, "  %d PCs: stall %.1f ms, cpu %.1f ms, window height %d\n", pcs,
                                 res.longestStallMs, res.cpuMs, res.windowHeight);
            }
            std::sort(stalls.begin(), stalls.end());
            std::sort(mapped.begin(), mapped.end());
            std::sort(cpu.begin(), cpu.end());
            std::printf("%-4d %-6s %11.1f / %6.1f %18.1f %16.1f\n", pcs, ticked ? "all" : "none",
                        stalls[stalls.size() / 2], stalls.back(), cpu[cpu.size() / 2], mapped[mapped.size() / 2]);
            std::fflush(stdout);
        }
    }
    return 0;
}
