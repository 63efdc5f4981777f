// SPDX-License-Identifier: GPL-3.0-or-later
// Side-by-side benchmark of the live room's two refresh modes on korasim:
// the sequential polling (one PC per info tick, one exchange at a time) and
// the concurrent refresh (ParallelAbfrage: ParallelAnzahl exchanges in
// flight, ParallelMinAbstand per PC), with the console's channel, poller and
// thumbnail decoder (ThumbnailDecoder, drawn into 200 x 130 tile bitmaps) on
// the real main loop.
//
// For 10, 20, 40 and 80 PCs, with 320 x 240 and 1920 x 1080 thumbnails, each
// with and without a 30 ms answer delay of every PC (korasim fault "delay"),
// it prints:
//   - the time until every thumbnail is fresh (from the first poll to the
//     last thumbnail drawn): sequential at the default GetInfoLoop of
//     2600 ms (computed as (N - 1) x 2600 ms + one exchange, unless
//     --measure-default), sequential at the smallest clean GetInfoLoop (the
//     smallest tick above the longest exchange measured, raised until a
//     cycle drops no poll), and concurrent with the default settings;
//   - the polls dropped in those cycles;
//   - with the concurrent refresh at one refresh per PC per second (the
//     default ParallelMinAbstand) for a few seconds: the console's CPU time
//     per thumbnail and in % of one core (process time, all threads), the
//     bytes per PC per second on the wire, the time-outs;
//   - the peak resident memory of the case (each case runs in a process of
//     its own);
//   - the longest main-loop stall of each phase: a 5 ms timer of high
//     priority notes the time the main thread ran or was blocked between
//     two of its ticks, its waits for a CPU left out (and the wall time,
//     which on a loaded machine includes those waits).
//
//   build/bench/bench_refresh                      the table (a few minutes)
//   build/bench/bench_refresh --steady-s 10        longer steady phase
//   build/bench/bench_refresh --measure-default    also run the 2600 ms cycles
//   build/bench/bench_refresh --only 40            one room size
//   build/bench/bench_refresh --soak-min 10        memory of 40 PCs (1920 x 1080)
//                                                  refreshed once a second
//   build/bench/bench_refresh --budget 200 --budget-s 60
//                                                  bytes per second of 40 PCs
//                                                  (1920 x 1080) under a budget
#include "bench/live_room.h"
#include "bench/room.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace kora;
using bench::Clock;
using bench::LiveRoom;
using bench::Ms;
using bench::ProcessCpuMs;
using bench::PeakRssKiB;
using bench::RssKiB;
using bench::StallProbe;

struct Options {
    std::vector<int> sizes = {10, 20, 40, 80};
    double steadyS = 4;
    bool measureDefault = false;
    double soakMin = 0;
    int budget = 0;
    double budgetS = 60;
};

struct Result {
    bool ok = false;
    double exchangeMs = 0;      // longest sequential exchange (poll to file)
    double seqDefaultMs = 0;    // time to all fresh, GetInfoLoop 2600
    bool seqDefaultMeasured = false;
    long seqDefaultDropped = 0;
    int cleanLoopMs = 0;        // smallest clean GetInfoLoop
    double seqCleanMs = 0;
    long seqCleanDropped = 0;
    double concMs = 0;          // concurrent: time to all fresh
    long concDropped = 0;
    double cpuPerThumbMs = 0;   // steady concurrent phase
    double cpuPercent = 0;
    double thumbsPerS = 0;
    double bytesPerPcS = 0;
    long timeouts = 0;
    long peakRssKiB = 0;
    double stallSeq = 0, stallSeqWall = 0;
    double stallRound = 0, stallRoundWall = 0;
    double stallSteady = 0, stallSteadyWall = 0;
};

// The sequential poll of each row: when it was sent; the longest exchange
// (poll to picture) since the last Clear.
struct Exchanges {
    explicit Exchanges(LiveRoom& live) : askedAt(static_cast<std::size_t>(live.room->Anzahl())) {
        live.onTick = [this, &live] {
            const int naechste = live.room->kanal.getinfo_zaehler + 1;
            if (!live.settings.ParallelAbfrage && naechste >= 0 && naechste < live.room->Anzahl())
                askedAt[static_cast<std::size_t>(naechste)] = Clock::now();
        };
        live.grid->onArrived = [this](int index) {
            longestMs = std::max(longestMs, Ms(Clock::now() - askedAt[static_cast<std::size_t>(index)]));
        };
    }
    std::vector<Clock::time_point> askedAt;
    double longestMs = 0;
};

// One concurrent round with the settings in force, until every tile was
// drawn (korasim draws each PC's desktop once); the time-outs in it.
long WarmUp(LiveRoom& live) {
    const bool parallel = live.settings.ParallelAbfrage;
    const int budget = live.settings.ParallelBandbreite;
    live.settings.ParallelAbfrage = true;
    live.settings.ParallelBandbreite = 0;
    const auto t0 = live.poller->Parallel().Zahlen().zeitueberschreitungen;
    live.timers->Wiederherstellen();
    live.poller->Timer_GetinfoAbfragenTimer();
    const auto w0 = Clock::now();
    while (!live.grid->AllFresh(w0)) live.Iterate();
    live.timers->BeideStoppen();
    live.Settle();
    live.settings.ParallelAbfrage = parallel;
    live.settings.ParallelBandbreite = budget;
    return static_cast<long>(live.poller->Parallel().Zahlen().zeitueberschreitungen - t0);
}

// One sequential cycle at that tick: from the tick that polls row 0 to
// every tile drawn; the polls dropped meanwhile.
double SequentialCycle(LiveRoom& live, int loopMs, long& dropped) {
    live.settings.ParallelAbfrage = false;
    live.settings.GetInfoLoop = loopMs;
    live.timers->IntervalleSetzen();
    live.room->kanal.getinfo_zaehler = -1;
    const long d0 = live.log.dropped;
    const auto t0 = Clock::now();
    live.timers->Timer_GetinfoAbfragen.OnTimer();  // polls row 0 now
    live.timers->Timer_GetinfoAbfragen.Restart();
    while (live.room->kanal.getinfo_zaehler != -1) live.Iterate();
    live.timers->BeideStoppen();
    live.Settle();
    dropped = live.log.dropped - d0;
    return Ms(live.grid->LastDrawn() - t0);
}

Result Run(int n, const std::string& thumbnail, int delayMs, const Options& o) {
    Result r;
    LiveRoom room(n, thumbnail, delayMs);
    if (!room.Ready()) {
        std::fprintf(stderr, "korasim: %s\n", room.sim.Error().c_str());
        return r;
    }
    StallProbe probe;
    Exchanges exchanges(room);

    // Warm-up: one concurrent round (korasim draws each PC's desktop once).
    WarmUp(room);

    // Sequential. A cycle with a generous tick measures the longest exchange.
    long dropped = 0;
    exchanges.longestMs = 0;
    SequentialCycle(room, 150 + 2 * delayMs, dropped);
    r.exchangeMs = exchanges.longestMs;
    probe.Reset();
    int loop = static_cast<int>(std::ceil(r.exchangeMs * 1.1)) + 1;
    for (int versuch = 0; versuch < 6; ++versuch) {
        r.seqCleanMs = SequentialCycle(room, loop, r.seqCleanDropped);
        if (r.seqCleanDropped == 0) break;
        loop = static_cast<int>(std::ceil(loop * 1.25));
    }
    r.cleanLoopMs = loop;
    r.stallSeq = probe.stall;
    r.stallSeqWall = probe.wall;
    if (o.measureDefault) {
        r.seqDefaultMs = SequentialCycle(room, 2600, r.seqDefaultDropped);
        r.seqDefaultMeasured = true;
    } else {
        r.seqDefaultMs = (n - 1) * 2600.0 + r.exchangeMs;
    }

    // Concurrent with the default settings: every PC is due (its last poll
    // lies more than ParallelMinAbstand back).
    room.RunFor(1100);
    room.settings.ParallelAbfrage = true;
    room.settings.GetInfoLoop = 2600;
    room.timers->IntervalleSetzen();
    const long d0 = room.log.dropped;
    probe.Reset();
    const auto t0 = Clock::now();
    room.timers->Wiederherstellen();
    room.poller->Timer_GetinfoAbfragenTimer();
    while (!room.grid->AllFresh(t0)) room.Iterate();
    r.concMs = Ms(room.grid->LastDrawn() - t0);
    r.concDropped = room.log.dropped - d0;
    r.stallRound = probe.stall;
    r.stallRoundWall = probe.wall;

    // Steady: one refresh per PC per second.
    probe.Reset();
    const long shown0 = room.grid->shown;
    const auto zahlen0 = room.poller->Parallel().Zahlen();
    const double cpu0 = ProcessCpuMs();
    const auto s0 = Clock::now();
    room.RunFor(o.steadyS * 1000.0);
    const double wall = Ms(Clock::now() - s0);
    const double cpu = ProcessCpuMs() - cpu0;
    const auto zahlen1 = room.poller->Parallel().Zahlen();
    const long thumbs = room.grid->shown - shown0;
    r.cpuPerThumbMs = thumbs ? cpu / static_cast<double>(thumbs) : 0;
    r.cpuPercent = cpu / wall * 100.0;
    r.thumbsPerS = static_cast<double>(thumbs) / (wall / 1000.0);
    r.bytesPerPcS = static_cast<double>(zahlen1.bytes - zahlen0.bytes) / n / (wall / 1000.0);
    r.timeouts = zahlen1.zeitueberschreitungen - zahlen0.zeitueberschreitungen;
    r.stallSteady = probe.stall;
    r.stallSteadyWall = probe.wall;
    room.timers->BeideStoppen();
    room.Settle();
    r.peakRssKiB = PeakRssKiB();
    r.ok = true;
    return r;
}

void Soak(double minutes) {
    LiveRoom room(40, "1920x1080", 0);
    if (!room.Ready()) return;
    const long warm = WarmUp(room);
    StallProbe probe;
    room.settings.ParallelAbfrage = true;
    room.timers->Wiederherstellen();
    room.poller->Timer_GetinfoAbfragenTimer();
    std::printf("Memory of 40 PCs (1920 x 1080) refreshed once a second, concurrent, %.0f min "
                "(after a warm-up round: %ld time-outs)\n", minutes, warm);
    std::printf("%8s %10s %10s %11s %9s %13s\n", "time", "RSS", "thumbs", "time-outs", "CPU %", "stall");
    const auto start = Clock::now();
    double cpu0 = ProcessCpuMs();
    auto last = start;
    for (int i = 0;; ++i) {
        const double t = Ms(Clock::now() - start) / 1000.0;
        const double cpu = ProcessCpuMs();
        const double w = Ms(Clock::now() - last);
        std::printf("%6.0f s %6ld KiB %10ld %11lld %8.1f %10.1f ms\n", t, RssKiB(), room.grid->shown,
                    static_cast<long long>(room.poller->Parallel().Zahlen().zeitueberschreitungen),
                    i ? (cpu - cpu0) / w * 100.0 : 0.0, probe.stall);
        std::fflush(stdout);
        cpu0 = cpu;
        last = Clock::now();
        probe.Reset();
        if (t >= minutes * 60) break;
        room.RunFor(std::min(30000.0, minutes * 60000 - t * 1000 + 1));
    }
}

void Budget(int kbs, double seconds) {
    LiveRoom room(40, "1920x1080", 0);
    if (!room.Ready()) return;
    const long warm = WarmUp(room);
    room.settings.ParallelAbfrage = true;
    room.settings.ParallelMinAbstand = 50;
    room.settings.ParallelBandbreite = kbs;
    room.timers->Wiederherstellen();
    const auto t0 = Clock::now();
    const auto b0 = room.poller->Parallel().Zahlen().bytes;
    room.poller->Timer_GetinfoAbfragenTimer();
    std::printf("Byte budget %d KB/s, 40 PCs (1920 x 1080), ParallelMinAbstand 50 ms, %.0f s "
                "(after a warm-up round: %ld time-outs)\n", kbs, seconds, warm);
    std::printf("%8s %12s %12s %10s\n", "time", "bytes", "KB/s", "of budget");
    for (double t = 10; t <= seconds + 0.01; t += 10) {
        room.RunFor(t * 1000 - Ms(Clock::now() - t0));
        const double s = Ms(Clock::now() - t0) / 1000.0;
        const auto b = room.poller->Parallel().Zahlen().bytes - b0;
        const double rate = static_cast<double>(b) / 1024.0 / s;
        std::printf("%6.0f s %12lld %12.1f %9.1f%%\n", s, static_cast<long long>(b), rate, rate / kbs * 100.0);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> double { return i + 1 < argc ? std::atof(argv[++i]) : 0; };
        if (a == "--steady-s") o.steadyS = std::max(1.0, next());
        else if (a == "--measure-default") o.measureDefault = true;
        else if (a == "--only") o.sizes = {static_cast<int>(next())};
        else if (a == "--soak-min") o.soakMin = next();
        else if (a == "--budget") o.budget = static_cast<int>(next());
        else if (a == "--budget-s") o.budgetS = next();
        else {
            std::fprintf(stderr, "usage: %s [--steady-s S] [--measure-default] [--only N] [--soak-min M] "
                                 "[--budget KBs [--budget-s S]]\n", argv[0]);
            return 2;
        }
    }
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("Machine: %s, load average %.1f\n", bench::Machine().c_str(), load[0]);
    if (o.soakMin > 0) {
        Soak(o.soakMin);
        return 0;
    }
    if (o.budget > 0) {
        Budget(o.budget, o.budgetS);
        return 0;
    }
    std::printf("Refresh modes side by side on korasim; concurrent: ParallelAnzahl 8, ParallelMinAbstand 1000 ms; "
                "steady phase %.0f s\n", o.steadyS);
    std::printf("(seq 2600: %s)\n\n", o.measureDefault ? "measured" : "computed as (N-1) x 2600 ms + one exchange");
    std::printf("%4s %-10s %5s | %9s | %5s %9s %4s | %9s %4s | %8s %6s %9s %5s | %7s | %s\n", "PCs", "picture",
                "delay", "seq 2600", "loop", "seq clean", "drop", "conc", "drop", "CPU/th", "core%", "B/PC/s", "t/o",
                "peak RSS", "longest stall (wall) seq / round / steady");
    struct Variant {
        const char* thumbnail;
        int delay;
    };
    const Variant variants[] = {{"320x240", 0}, {"1920x1080", 0}, {"320x240", 30}, {"1920x1080", 30}};
    for (const auto& v : variants) {
        for (int n : o.sizes) {
            const Result r = bench::InChild<Result>([&] { return Run(n, v.thumbnail, v.delay, o); });
            if (!r.ok) {
                std::printf("%4d %-10s %3d ms | failed\n", n, v.thumbnail, v.delay);
                continue;
            }
            std::printf("%4d %-10s %3d ms | %7.1f s | %5d %7.0f ms %4ld | %6.0f ms %4ld | %5.2f ms %5.1f%% %9.0f %5ld | %4ld MiB | "
                        "%.0f (%.0f) / %.0f (%.0f) / %.0f (%.0f) ms\n",
                        n, v.thumbnail, v.delay, r.seqDefaultMs / 1000.0, r.cleanLoopMs, r.seqCleanMs,
                        r.seqCleanDropped, r.concMs, r.concDropped, r.cpuPerThumbMs, r.cpuPercent, r.bytesPerPcS,
                        r.timeouts, r.peakRssKiB / 1024, r.stallSeq, r.stallSeqWall, r.stallRound,
                        r.stallRoundWall, r.stallSteady, r.stallSteadyWall);
            std::fflush(stdout);
        }
    }
    return 0;
}
