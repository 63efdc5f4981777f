// Benchmark of the live room view: korasim with 40 pupil PCs, the console's
// PC channel and poller on the real main loop, thumbnails decoded and drawn
// as the screens grid does (into a 200 x 130 image control): either with
// the window's own decoder (VorschauDecoder: VorschaubildLaden on a worker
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
#include "bench/room.h"
#include "clients/client_channel.h"
#include "clients/poller.h"
#include "roomview/grid.h"
#include "roomview/room_state.h"
#include "roomview/vorschau_decoder.h"
#include "roomview/vorschaubild.h"
#include "serverlink/server_link.h"
#include "tests/clients/test_window.h"
#include "tests/support/korasim_runner.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/clients/channel_settings.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using kora::test::KanalEinstellungen;

namespace {

using namespace kora;
using Clock = std::chrono::steady_clock;

using bench::ThreadCpuMs;
using bench::ProcessCpuMs;
using bench::PeakRssKiB;

// The screens grid without widgets: one bitmap per tile, painted like the
// window's thumbnail (silver tile, picture in the aspect-kept rectangle).
class BenchGrid : public ClientView {
public:
    BenchGrid(int tiles, bool offTheLoop) : offTheLoop_(offTheLoop) {
        for (int i = 0; i < tiles; ++i)
            bitmaps_.push_back(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kBreite, kHoehe));
    }
    ~BenchGrid() override {
        for (auto* s : bitmaps_) cairo_surface_destroy(s);
    }

    void ZeigeBild(int index, std::shared_ptr<const std::string> file, bool) override {
        if (index < 0 || index >= static_cast<int>(bitmaps_.size()) || (!file || file->empty())) return;
        const Clock::time_point tick = lastTick;
        const double start = ThreadCpuMs();
        const std::size_t groesse = file->size();
        if (offTheLoop_) {
            decoder_.Anfordern(index, file, kBreite, kHoehe, [this, index, tick, groesse](const Vorschaubild& v) {
                const double t = ThreadCpuMs();
                if (v.ok && v.bild) Draw(index, v.bild.get(), v.rechteck, tick, groesse);
                decodeDrawMs += ThreadCpuMs() - t;
            });
            decodeDrawMs += ThreadCpuMs() - start;
            return;
        }
        GdkPixbuf* full = nullptr;
        if (GdkPixbufLoader* loader = gdk_pixbuf_loader_new()) {
            if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(file->data()), file->size(), nullptr) &&
                gdk_pixbuf_loader_close(loader, nullptr) && gdk_pixbuf_loader_get_pixbuf(loader))
                full = GDK_PIXBUF(g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader)));
            else
                gdk_pixbuf_loader_close(loader, nullptr);
            g_object_unref(loader);
        }
        if (full) {
            const auto rect = BildRechteckFuer(kBreite, kHoehe, gdk_pixbuf_get_width(full), gdk_pixbuf_get_height(full));
            if (rect) {
                GdkPixbuf* picture = gdk_pixbuf_scale_simple(full, rect->width, rect->height, GDK_INTERP_BILINEAR);
                if (picture) {
                    Draw(index, picture, *rect, tick, groesse);
                    g_object_unref(picture);
                }
            }
            g_object_unref(full);
        }
        decodeDrawMs += ThreadCpuMs() - start;
    }
    void Draw(int index, GdkPixbuf* picture, const Rechteck& rect, Clock::time_point tick, std::size_t groesse) {
        bench::PaintTile(bitmaps_[static_cast<std::size_t>(index)], picture, rect);
        latencyMs += std::chrono::duration<double, std::milli>(Clock::now() - tick).count();
        ++shown;
        bytes += groesse;
    }
    bool Leerlauf() const { return decoder_.Leerlauf(); }
    void SpeichereScreenshot(const std::string&, std::int64_t, const std::string&) override {}
    void BildschirmButtonsAktiv(bool) override {}

    static constexpr int kBreite = 200;  // ThumbnailWidth
    static constexpr int kHoehe = 130;   // ThumbnailHeight 150 minus the check box
    int shown = 0;
    double decodeDrawMs = 0;
    double latencyMs = 0;            // from the tick that asked to the picture drawn
    Clock::time_point lastTick;
    std::size_t bytes = 0;

private:
    bool offTheLoop_;
    std::vector<cairo_surface_t*> bitmaps_;
    VorschauDecoder decoder_;
};

class NullLog : public LogPort {
public:
    void Log(const std::string&) override {}
};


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
    test::KorasimRunner sim(bench::Scenario(40, thumbnail, "Bench"));
    if (!sim.Ready()) {
        std::fprintf(stderr, "korasim: %s\n", sim.Error().c_str());
        return result;
    }
    KanalEinstellungen settings;
    settings.KDPort = sim.PcPort();
    settings.GetinfoAbfragen = true;
    settings.GetScreenAbfragen = true;
    settings.LoginsAbfragen = false;
    settings.GetInfoLoop = loopMs;
    Credentials credentials;
    credentials.KDPasswort = "Bench-Dienst";
    Settings roomSettings;
    RoomState room{roomSettings};
    for (const auto& pc : sim.Pcs()) room.AddPC(pc.name, pc.ip, pc.mac);
    NullLog log;
    BenchGrid grid(room.Anzahl(), scaleWhileDecoding);
    PollTimers timers(settings);
    ClientChannel channel(settings, credentials, room, timers, grid, log, settings);
    test::TestWindow window;
    test::ScriptedDialogs dialogs;
    test::NoLogin login;
    const Settings linkSettings;
    ServerLink server(linkSettings, "", "", room, window, dialogs, login, log);
    Poller poller(settings, room, timers, channel, server, grid, log);
    timers.Timer_GetinfoAbfragen.OnTimer = [&] {
        grid.lastTick = Clock::now();
        poller.Timer_GetinfoAbfragenTimer();
    };

    auto context = Glib::MainContext::get_default();
    // Warm-up cycle (first pictures drawn by korasim, caches filled).
    timers.Wiederherstellen();
    auto runCycle = [&]() -> double {
        // A cycle: from the tick that polls row 0 to the tick that ends it.
        while (room.kanal.getinfo_zaehler != 0) context->iteration(true);
        auto t0 = Clock::now();
        while (room.kanal.getinfo_zaehler != -1) context->iteration(true);
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    runCycle();
    // Let the last reception and decode of the warm-up finish.
    while (!room.kanal.SendeStatus_client.empty() || !grid.Leerlauf()) context->iteration(true);

    const int shown0 = grid.shown;
    const double latency0 = grid.latencyMs;
    const double decode0 = grid.decodeDrawMs;
    const std::size_t bytes0 = grid.bytes;
    const double cpu0 = ProcessCpuMs();
    double wall = 0;
    for (int c = 0; c < cycles; ++c) wall += runCycle();
    while (!room.kanal.SendeStatus_client.empty() || !grid.Leerlauf()) context->iteration(true);
    const double cpu = ProcessCpuMs() - cpu0;
    timers.BeideStoppen();
    const int thumbs = grid.shown - shown0;

    result.cycleMs = wall / cycles;
    result.thumbsPerCycle = static_cast<double>(thumbs) / cycles;
    result.latencyMs = thumbs ? (grid.latencyMs - latency0) / thumbs : 0;
    result.cpuPerThumbMs = thumbs ? cpu / thumbs : 0;
    result.decodeDrawPerThumbMs = thumbs ? (grid.decodeDrawMs - decode0) / thumbs : 0;
    result.kibPerThumb = thumbs ? static_cast<double>(grid.bytes - bytes0) / 1024.0 / thumbs : 0;
    result.peakRssKiB = PeakRssKiB();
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
        Result r;
        int fds[2];
        if (pipe(fds) != 0) return 1;
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            Result mine = Run(thumbnail, scaled, loopMs, cycles);
            ssize_t n = write(fds[1], &mine, sizeof mine);
            _exit(n == static_cast<ssize_t>(sizeof mine) ? 0 : 1);
        }
        close(fds[1]);
        if (read(fds[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) std::fprintf(stderr, "case failed\n");
        close(fds[0]);
        waitpid(pid, nullptr, 0);
        std::printf("%-10s %-22s %9.0f %7.1f %7.1f ms %8.2f ms %8.2f ms %8.1f %5ld MiB\n", thumbnail,
                    scaled ? "worker, tile size" : "full, then scaled", r.cycleMs, r.thumbsPerCycle,
                    r.latencyMs, r.cpuPerThumbMs, r.decodeDrawPerThumbMs, r.kibPerThumb, r.peakRssKiB / 1024);
        std::fflush(stdout);
    }
    return 0;
}
