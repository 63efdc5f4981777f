// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark of the live room view: korasim with 40 pupil PCs, the console's
// PC channel and poller on the real main loop, thumbnails decoded and drawn
// as the screens grid does (into a 200 x 130 image control): either with
// the window's own decoder (ThumbnailDecoder: LoadThumbnail on a worker
// thread, straight to the drawn rectangle's size, the picture drawn when
// its result reaches the main loop) or, for comparison, as before: the
// full picture decoded on the main loop, then scaled.
//
// Prints, per picture size and decode strategy:
//   - the wall time of one full polling cycle (40 PCs + the closing tick)
//     and how many thumbnails it brought,
//   - the console's CPU time per thumbnail: all of it (receive, decode,
//     draw; process user + system time of all threads over the cycles
//     divided by the thumbnails) and the main loop's part of decode + draw
//     (with the worker threads only the drawing),
//   - the peak memory (maximum resident set) with 40 thumbnails shown.
//
//   build/bench/bench_liveroom [GetInfoLoop-ms] [cycles]
#include "bench/live_room.h"
#include "bench/room.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace kora;
using bench::BenchGrid;
using bench::Clock;

struct Result {
    double cycleMs = 0;       // mean wall time of one cycle
    double latencyMs = 0;     // mean time from the poll's tick to its thumbnail drawn
    double thumbsPerCycle = 0;
    double cpuPerThumbMs = 0;
    double decodeDrawPerThumbMs = 0;
    double kibPerThumb = 0;
    long peakRssKiB = 0;
};

Result Run(const std::string& thumbnail, bool scaleWhileDecoding, int loopMs, int cycles) {
    Result result;
    bench::LiveRoom live(40, thumbnail, 0, scaleWhileDecoding ? BenchGrid::Decode::Worker : BenchGrid::Decode::FullOnLoop);
    if (!live.Ready()) {
        std::fprintf(stderr, "korasim: %s\n", live.sim.Error().c_str());
        return result;
    }
    live.settings.GetInfoLoop = loopMs;
    live.timers->IntervalleSetzen();
    BenchGrid& grid = *live.grid;
    RoomState& room = *live.room;
    // From the tick that asked to the picture drawn.
    Clock::time_point lastTick;
    std::vector<Clock::time_point> tickOf(static_cast<std::size_t>(room.Anzahl()));
    double latencyMs = 0;
    live.onTick = [&] { lastTick = Clock::now(); };
    grid.onArrived = [&](int index) { tickOf[static_cast<std::size_t>(index)] = lastTick; };
    grid.onDrawn = [&](int index) { latencyMs += bench::Ms(Clock::now() - tickOf[static_cast<std::size_t>(index)]); };

    // Warm-up cycle (first pictures drawn by korasim, caches filled).
    live.timers->Wiederherstellen();
    auto runCycle = [&]() -> double {
        // A cycle: from the tick that polls row 0 to the tick that ends it.
        while (room.kanal.getinfo_zaehler != 0) live.Iterate();
        auto t0 = Clock::now();
        while (room.kanal.getinfo_zaehler != -1) live.Iterate();
        return bench::Ms(Clock::now() - t0);
    };
    runCycle();
    // Let the last reception and decode of the warm-up finish.
    live.Settle();

    const long shown0 = grid.shown;
    const double latency0 = latencyMs;
    const double decode0 = grid.decodeDrawMs;
    const std::size_t bytes0 = grid.bytes;
    const double cpu0 = bench::ProcessCpuMs();
    double wall = 0;
    for (int c = 0; c < cycles; ++c) wall += runCycle();
    live.Settle();
    const double cpu = bench::ProcessCpuMs() - cpu0;
    live.timers->BeideStoppen();
    const long thumbs = grid.shown - shown0;

    result.cycleMs = wall / cycles;
    result.thumbsPerCycle = static_cast<double>(thumbs) / cycles;
    result.latencyMs = thumbs ? (latencyMs - latency0) / thumbs : 0;
    result.cpuPerThumbMs = thumbs ? cpu / thumbs : 0;
    result.decodeDrawPerThumbMs = thumbs ? (grid.decodeDrawMs - decode0) / thumbs : 0;
    result.kibPerThumb = thumbs ? static_cast<double>(grid.bytes - bytes0) / 1024.0 / thumbs : 0;
    result.peakRssKiB = bench::PeakRssKiB();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const int loopMs = argc > 1 ? std::atoi(argv[1]) : 50;
    const int cycles = argc > 2 ? std::atoi(argv[2]) : 3;
    std::printf("Live room benchmark: 40 PCs on korasim, GetInfoLoop %d ms, %d cycles each\n", loopMs, cycles);
    std::printf("Machine: %s\n\n", bench::Machine().c_str());
    std::printf("%-10s %-22s %9s %7s %10s %11s %11s %8s %9s\n", "picture", "decode", "cycle ms", "thumbs",
                "tick->pic", "CPU/thumb", "on loop", "KiB/pic", "peak RSS");
    struct Case {
        const char* thumbnail;
        bool scaleWhileDecoding;
    };
    const Case cases[] = {
        {"320x240", false}, {"320x240", true}, {"1920x1080", false}, {"1920x1080", true}};
    for (const auto& [thumbnail, scaled] : cases) {
        // Each case in a process of its own, so that its peak memory is its own.
        const Result r = bench::InChild<Result>([&] { return Run(thumbnail, scaled, loopMs, cycles); });
        std::printf("%-10s %-22s %9.0f %7.1f %7.1f ms %8.2f ms %8.2f ms %8.1f %5ld MiB\n", thumbnail,
                    scaled ? "worker, tile size" : "full, then scaled", r.cycleMs, r.thumbsPerCycle,
                    r.latencyMs, r.cpuPerThumbMs, r.decodeDrawPerThumbMs, r.kibPerThumb, r.peakRssKiB / 1024);
        std::fflush(stdout);
    }
    return 0;
}
