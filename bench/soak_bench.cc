// Soak of the live room: korasim with 40 pupil PCs polled with GSCR for a
// long time (default 15 minutes) by the console's PC channel and poller on
// the real main loop, every thumbnail decoded by the window's decoder
// (VorschauDecoder, worker threads) and drawn into a tile bitmap.
//
// Every 10 s (or as given) one line: elapsed time, resident memory, open
// descriptors, threads, thumbnails drawn so far, polls that ended by a
// time-out, the longest the main loop was late for a 10 ms timer in that
// period (wall time: on a loaded machine this includes the time the
// process waited for a CPU), and the most CPU time the main thread spent
// between two ticks of that timer (the loop's own longest stretch of
// work). At the end: the range of each figure.
//
//   build/bench/bench_soak [minutes=15] [GetInfoLoop-ms=50] [sample-s=10] [thumbnail=320x240]
#include "bench/room.h"
#include "clients/client_channel.h"
#include "clients/poller.h"
#include "roomview/grid.h"
#include "roomview/room_state.h"
#include "roomview/vorschau_decoder.h"
#include "serverlink/server_link.h"
#include "tests/clients/test_window.h"
#include "tests/support/korasim_runner.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/clients/channel_settings.h"

#include <cairo.h>
#include <ctime>
#include <dirent.h>
#include <gdk/gdk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using kora::test::KanalEinstellungen;

namespace {

using namespace kora;
using Clock = std::chrono::steady_clock;

using bench::ThreadCpuMs;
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

class Grid : public ClientView {
public:
    explicit Grid(int tiles) {
        for (int i = 0; i < tiles; ++i)
            bitmaps_.push_back(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kBreite, kHoehe));
    }
    ~Grid() override {
        for (auto* s : bitmaps_) cairo_surface_destroy(s);
    }
    void ZeigeBild(int index, std::shared_ptr<const std::string> file, bool) override {
        if (index < 0 || index >= static_cast<int>(bitmaps_.size())) return;
        if ((!file || file->empty())) {
            decoder_.Verwerfen(index);
            return;
        }
        decoder_.Anfordern(index, file, kBreite, kHoehe, [this, index](const Vorschaubild& v) {
            if (!v.ok) {
                ++failures;
                ++reasons[v.fehler];
                return;
            }
            if (!v.bild) return;
            bench::PaintTile(bitmaps_[static_cast<std::size_t>(index)], v.bild.get(), v.rechteck);
            ++shown;
        });
    }
    void SpeichereScreenshot(const std::string&, std::int64_t, const std::string&) override {}
    void BildschirmButtonsAktiv(bool) override {}

    static constexpr int kBreite = 200;
    static constexpr int kHoehe = 130;
    long shown = 0;
    long failures = 0;
    std::map<std::string, long> reasons;

private:
    std::vector<cairo_surface_t*> bitmaps_;
    VorschauDecoder decoder_;
};

class CountingLog : public LogPort {
public:
    void Log(const std::string& text) override {
        if (text.rfind("FEHLER, TIMEOUT!", 0) == 0) ++timeouts;
    }
    long timeouts = 0;
};


}  // namespace

int main(int argc, char** argv) {
    const double minutes = argc > 1 ? std::atof(argv[1]) : 15.0;
    const int loopMs = argc > 2 ? std::atoi(argv[2]) : 50;
    const int sampleS = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10;
    const std::string thumbnail = argc > 4 ? argv[4] : "320x240";

    std::printf("Soak: 40 PCs on korasim, GSCR %s, GetInfoLoop %d ms, %.1f min, a sample every %d s\n",
                thumbnail.c_str(), loopMs, minutes, sampleS);
    std::printf("Machine: %s\n\n", bench::Machine().c_str());

    test::KorasimRunner sim(bench::Scenario(40, thumbnail, "Soak"));
    if (!sim.Ready()) {
        std::fprintf(stderr, "korasim: %s\n", sim.Error().c_str());
        return 1;
    }
    KanalEinstellungen settings;
    settings.KDPort = sim.PcPort();
    settings.GetinfoAbfragen = true;
    settings.GetScreenAbfragen = true;
    settings.LoginsAbfragen = false;
    settings.GetInfoLoop = loopMs;
    Credentials credentials;
    credentials.KDPasswort = "Soak-Dienst";
    Settings roomSettings;
    RoomState room{roomSettings};
    for (const auto& pc : sim.Pcs()) room.AddPC(pc.name, pc.ip, pc.mac);
    CountingLog log;
    Grid grid(room.Anzahl());
    PollTimers timers(settings);
    ClientChannel channel(settings, credentials, room, timers, grid, log, settings);
    test::TestWindow window;
    test::ScriptedDialogs dialogs;
    test::NoLogin login;
    const Settings linkSettings;
    ServerLink server(linkSettings, "", "", room, window, dialogs, login, log);
    Poller poller(settings, room, timers, channel, server, grid, log);

    // How late the loop is for a 10 ms timer, and how much CPU the main
    // thread used between two of its ticks: the largest per sample.
    double lateMs = 0;
    double busyMs = 0;
    Clock::time_point expected = Clock::now() + std::chrono::milliseconds(10);
    double cpuBefore = ThreadCpuMs();
    auto probe = Glib::signal_timeout().connect(
        [&] {
            const auto now = Clock::now();
            const double cpu = ThreadCpuMs();
            lateMs = std::max(lateMs, std::chrono::duration<double, std::milli>(now - expected).count());
            busyMs = std::max(busyMs, cpu - cpuBefore);
            expected = now + std::chrono::milliseconds(10);
            cpuBefore = cpu;
            return true;
        },
        10);

    std::printf("%8s %9s %5s %8s %9s %9s %9s %10s %10s\n", "time s", "RSS MiB", "fds", "threads", "thumbs", "failed",
                "timeouts", "late ms", "busy ms");
    auto context = Glib::MainContext::get_default();
    const auto start = Clock::now();
    const auto end = start + std::chrono::milliseconds(static_cast<long>(minutes * 60000));
    auto nextSample = start;
    long rssMin = 0, rssMax = 0, rssFirst = 0;
    int fdsMax = 0, threadsMax = 0;
    double lateMax = 0, busyMax = 0;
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
        std::printf("%8.0f %9.1f %5d %8d %9ld %9ld %9ld %10.1f %10.1f\n", t, rss / 1024.0, fds, threads, grid.shown,
                    grid.failures, log.timeouts, lateMs, busyMs);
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
        busyMax = std::max(busyMax, busyMs);
        lateMs = 0;
        busyMs = 0;
        nextSample += std::chrono::seconds(sampleS);
        if (now >= end) break;
    }
    probe.disconnect();
    timers.BeideStoppen();
    std::printf("\nRSS %.1f MiB at start, %.1f .. %.1f MiB after 30 s; at most %d descriptors, %d threads; "
                "%ld thumbnails, %ld failed, %ld time-outs; main loop at most %.1f ms late, at most %.1f ms CPU "
                "between two 10 ms ticks\n",
                rssFirst / 1024.0, rssMin / 1024.0, rssMax / 1024.0, fdsMax, threadsMax, grid.shown, grid.failures,
                log.timeouts, lateMax, busyMax);
    for (const auto& [reason, n] : grid.reasons) std::printf("  failed %ld x: %s\n", n, reason.c_str());
    return 0;
}
