// SPDX-License-Identifier: GPL-3.0-or-later
// Soak of the live room: korasim with 40 pupil PCs polled with GSCR for a
// long time (default 15 minutes) by the console's PC channel and poller on
// the real main loop, every thumbnail decoded by the window's decoder
// (ThumbnailDecoder, worker threads) and drawn into a tile bitmap.
//
// Every 10 s (or as given) one line: elapsed time, resident memory, open
// descriptors, threads, thumbnails drawn so far, polls that ended by a
// time-out, the longest the main loop was late for a 10 ms timer in that
// period (wall time: on a loaded machine this includes the time the
// process waited for a CPU), the longest the main thread ran or was blocked
// between two ticks of that timer (its waits for a CPU left out: the loop's
// own longest stall) and the most CPU time it spent between two ticks (its
// longest stretch of work). At the end: the range of each figure.
//
//   build/bench/bench_soak [minutes=15] [GetInfoLoop-ms=50] [sample-s=10] [thumbnail=320x240]
#include "bench/live_room.h"
#include "bench/room.h"

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace kora;
using bench::Clock;
using bench::RssKiB;

int CountEntries(const char* dir) {
    int n = 0;
    if (DIR* d = opendir(dir)) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const double minutes = argc > 1 ? std::atof(argv[1]) : 15.0;
    const int loopMs = argc > 2 ? std::atoi(argv[2]) : 50;
    const int sampleS = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10;
    const std::string thumbnail = argc > 4 ? argv[4] : "320x240";

    std::printf("Soak: 40 PCs on korasim, GSCR %s, GetInfoLoop %d ms, %.1f min, a sample every %d s\n",
                thumbnail.c_str(), loopMs, minutes, sampleS);
    std::printf("Machine: %s\n\n", bench::Machine().c_str());

    bench::LiveRoom live(40, thumbnail);
    if (!live.Ready()) {
        std::fprintf(stderr, "korasim: %s\n", live.sim.Error().c_str());
        return 1;
    }
    live.settings.GetInfoLoop = loopMs;
    live.timers->IntervalleSetzen();
    const bench::BenchGrid& grid = *live.grid;
    const bench::CountingLog& log = live.log;
    auto& timers = *live.timers;

    // How late the loop is for a 10 ms timer, how long the main thread ran
    // or was blocked and how much CPU it used between two of its ticks: the
    // largest per sample.
    bench::StallProbe probe(10, Glib::PRIORITY_DEFAULT);

    std::printf("%8s %9s %5s %8s %9s %9s %9s %10s %10s %10s\n", "time s", "RSS MiB", "fds", "threads", "thumbs",
                "failed", "timeouts", "late ms", "stall ms", "busy ms");
    auto context = Glib::MainContext::get_default();
    const auto start = Clock::now();
    const auto end = start + std::chrono::milliseconds(static_cast<long>(minutes * 60000));
    auto nextSample = start;
    long rssMin = 0, rssMax = 0, rssFirst = 0;
    int fdsMax = 0, threadsMax = 0;
    double lateMax = 0, stallMax = 0, busyMax = 0;
    bool first = true;
    timers.Wiederherstellen();
    for (;;) {
        context->iteration(true);
        const auto now = Clock::now();
        if (now < nextSample && now < end) continue;
        const long rss = RssKiB();
        const int fds = CountEntries("/proc/self/fd");
        const int threads = CountEntries("/proc/self/task");
        const double t = std::chrono::duration<double>(now - start).count();
        const double lateMs = std::max(0.0, probe.wall - 10);
        std::printf("%8.0f %9.1f %5d %8d %9ld %9ld %9ld %10.1f %10.1f %10.1f\n", t, rss / 1024.0, fds, threads,
                    grid.shown, grid.failures, log.timeouts, lateMs, probe.stall, probe.cpu);
        std::fflush(stdout);
        if (first) {
            rssFirst = rss;
            first = false;
        } else if (t > 29) {
            // The first half minute is warm-up (caches, pools); the range
            // counts from then on.
            rssMin = rssMin == 0 ? rss : std::min(rssMin, rss);
            rssMax = std::max(rssMax, rss);
        }
        fdsMax = std::max(fdsMax, fds);
        threadsMax = std::max(threadsMax, threads);
        lateMax = std::max(lateMax, lateMs);
        stallMax = std::max(stallMax, probe.stall);
        busyMax = std::max(busyMax, probe.cpu);
        probe.Reset();
        nextSample += std::chrono::seconds(sampleS);
        if (now >= end) break;
    }
    timers.BeideStoppen();
    std::printf("\nRSS %.1f MiB at start, %.1f .. %.1f MiB after 30 s; at most %d descriptors, %d threads; "
                "%ld thumbnails, %ld failed, %ld time-outs; main loop at most %.1f ms late, at most %.1f ms held up "
                "(%.1f ms CPU) between two 10 ms ticks\n",
                rssFirst / 1024.0, rssMin / 1024.0, rssMax / 1024.0, fdsMax, threadsMax, grid.shown, grid.failures,
                log.timeouts, lateMax, stallMax, busyMax);
    for (const auto& [reason, n] : grid.reasons) std::printf("  failed %ld x: %s\n", n, reason.c_str());
    return 0;
}
