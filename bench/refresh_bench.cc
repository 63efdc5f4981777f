// Side-by-side benchmark of the live room's two refresh modes on korasim:
// the sequential polling (one PC per info tick, one exchange at a time) and
// the concurrent refresh (ParallelAbfrage: ParallelAnzahl exchanges in
// flight, ParallelMinAbstand per PC), with the console's channel, poller and
// thumbnail decoder (VorschauDecoder, drawn into 200 x 130 tile bitmaps) on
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
//     priority notes the main thread's CPU time between two of its ticks
//     (and the wall time, which on a loaded machine includes waiting for a
//     CPU).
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
#include "bench/room.h"
#include "clients/client_channel.h"
#include "clients/poller.h"
#include "roomview/room_state.h"
#include "roomview/vorschau_decoder.h"
#include "roomview/vorschaubild.h"
#include "serverlink/server_link.h"
#include "tests/clients/channel_settings.h"
#include "tests/clients/test_window.h"
#include "tests/support/korasim_runner.h"
#include "tests/support/scripted_dialogs.h"

#include <cairo.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using kora::test::KanalEinstellungen;

namespace {

using namespace kora;
using Clock = std::chrono::steady_clock;
using bench::ThreadCpuMs;
using bench::ProcessCpuMs;
using bench::PeakRssKiB;
using bench::RssKiB;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The main loop's longest stretch between two ticks of a 5 ms timer of high
// priority: the main thread's CPU time and the wall time.
class StallProbe {
public:
    StallProbe() {
        tick_ = Glib::signal_timeout().connect([this] { return Tick(); }, 5, Glib::PRIORITY_HIGH);
        Reset();
    }
    ~StallProbe() { tick_.disconnect(); }
    void Reset() {
        lastCpu_ = ThreadCpuMs();
        lastWall_ = Clock::now();
        cpu = wall = 0;
    }
    double cpu = 0, wall = 0;

private:
    bool Tick() {
        const double c = ThreadCpuMs();
        const auto w = Clock::now();
        cpu = std::max(cpu, c - lastCpu_);
        wall = std::max(wall, Ms(w - lastWall_));
        lastCpu_ = c;
        lastWall_ = w;
        return true;
    }
    sigc::connection tick_;
    double lastCpu_ = 0;
    Clock::time_point lastWall_;
};

// The screens grid without widgets: one bitmap per tile, each thumbnail
// decoded by the window's decoder and painted when its result arrives.
class BenchGrid : public ClientView {
public:
    explicit BenchGrid(int tiles) : drawnAt(static_cast<std::size_t>(tiles)), askedAt(static_cast<std::size_t>(tiles)) {
        for (int i = 0; i < tiles; ++i)
            bitmaps_.push_back(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kBreite, kHoehe));
    }
    ~BenchGrid() override {
        for (auto* s : bitmaps_) cairo_surface_destroy(s);
    }
    void ZeigeBild(int index, std::shared_ptr<const std::string> file, bool) override {
        if (index < 0 || index >= static_cast<int>(bitmaps_.size())) return;
        if ((!file || file->empty())) {
            ++ohneBild;
            return;
        }
        arrivedAt = Clock::now();
        longestExchangeMs = std::max(longestExchangeMs, Ms(arrivedAt - askedAt[static_cast<std::size_t>(index)]));
        decoder_.Anfordern(index, file, kBreite, kHoehe, [this, index](const Vorschaubild& v) {
            if (!v.ok || !v.bild) return;
            bench::PaintTile(bitmaps_[static_cast<std::size_t>(index)], v.bild.get(), v.rechteck);
            drawnAt[static_cast<std::size_t>(index)] = Clock::now();
            ++shown;
        });
    }
    void SpeichereScreenshot(const std::string&, std::int64_t, const std::string&) override {}
    void BildschirmButtonsAktiv(bool) override {}
    bool Leerlauf() const { return decoder_.Leerlauf(); }
    // Every tile drawn at or after t.
    bool AllFresh(Clock::time_point t) const {
        return std::all_of(drawnAt.begin(), drawnAt.end(), [&](Clock::time_point d) { return d >= t; });
    }
    Clock::time_point LastDrawn() const { return *std::max_element(drawnAt.begin(), drawnAt.end()); }

    static constexpr int kBreite = 200;
    static constexpr int kHoehe = 130;
    std::vector<Clock::time_point> drawnAt;
    std::vector<Clock::time_point> askedAt;  // the sequential poll of that row was sent
    Clock::time_point arrivedAt;
    double longestExchangeMs = 0;
    long shown = 0;
    long ohneBild = 0;

private:
    std::vector<cairo_surface_t*> bitmaps_;
    VorschauDecoder decoder_;
};

// Counts the polls the busy channel dropped.
class CountingLog : public LogPort {
public:
    void Log(const std::string& line) override {
        if (line.rfind(">>>>> ABBRUCH (GSCR", 0) == 0) ++dropped;
    }
    long dropped = 0;
};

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
    double stallSeqCpu = 0, stallSeqWall = 0;
    double stallRoundCpu = 0, stallRoundWall = 0;
    double stallSteadyCpu = 0, stallSteadyWall = 0;
};

// korasim with n PCs of that thumbnail size, every PC answering delayMs late.
std::string ScenarioFor(int n, const std::string& thumbnail, int delayMs) {
    auto s = nlohmann::json::parse(bench::Scenario(n, thumbnail, "Bench"));
    if (delayMs > 0)
        s["faults"] = nlohmann::json::array({{{"peer", "pc"}, {"code", "*"}, {"kind", "delay"}, {"ms", delayMs}}});
    return s.dump();
}

// The console's live room on a korasim.
struct Room {
    Room(int n, const std::string& thumbnail, int delayMs) : sim(ScenarioFor(n, thumbnail, delayMs)) {
        if (!sim.Ready()) return;
        settings.KDPort = sim.PcPort();
        settings.GetinfoAbfragen = true;
        settings.GetScreenAbfragen = true;
        settings.LoginsAbfragen = false;
        credentials.KDPasswort = "Bench-Dienst";
        room = std::make_unique<RoomState>(roomSettings);
        for (const auto& pc : sim.Pcs()) room->AddPC(pc.name, pc.ip, pc.mac);
        grid = std::make_unique<BenchGrid>(room->Anzahl());
        timers = std::make_unique<PollTimers>(settings);
        channel = std::make_unique<ClientChannel>(settings, credentials, *room, *timers, *grid, log, settings);
        server = std::make_unique<ServerLink>(linkSettings, "", "", *room, window, dialogs, login, log);
        poller = std::make_unique<Poller>(settings, *room, *timers, *channel, *server, *grid, log);
        timers->Timer_GetinfoAbfragen.OnTimer = [this] {
            const int naechste = room->kanal.getinfo_zaehler + 1;
            if (!settings.ParallelAbfrage && naechste >= 0 && naechste < room->Anzahl())
                grid->askedAt[static_cast<std::size_t>(naechste)] = Clock::now();
            poller->Timer_GetinfoAbfragenTimer();
        };
    }
    bool Ready() const { return sim.Ready(); }
    void Iterate() { Glib::MainContext::get_default()->iteration(true); }
    void RunFor(double ms) {
        auto stop = Glib::signal_timeout().connect([] { return true; }, 5);
        const auto end = Clock::now() + std::chrono::duration<double, std::milli>(ms);
        while (Clock::now() < end) Iterate();
        stop.disconnect();
    }
    // One concurrent round with the settings in force, until every tile
    // was drawn (korasim draws each PC's desktop once); the time-outs in it.
    long WarmUp() {
        const bool parallel = settings.ParallelAbfrage;
        const int budget = settings.ParallelBandbreite;
        settings.ParallelAbfrage = true;
        settings.ParallelBandbreite = 0;
        const auto t0 = poller->Parallel().Zahlen().zeitueberschreitungen;
        timers->Wiederherstellen();
        poller->Timer_GetinfoAbfragenTimer();
        const auto w0 = Clock::now();
        while (!grid->AllFresh(w0)) Iterate();
        timers->BeideStoppen();
        Settle();
        settings.ParallelAbfrage = parallel;
        settings.ParallelBandbreite = budget;
        return static_cast<long>(poller->Parallel().Zahlen().zeitueberschreitungen - t0);
    }
    void Settle() {
        while (!room->kanal.SendeStatus_client.empty() || !grid->Leerlauf() || poller->Parallel().Laufend() > 0)
            Iterate();
    }
    // One sequential cycle at that tick: from the tick that polls row 0 to
    // every tile drawn; the polls dropped meanwhile.
    double SequentialCycle(int loopMs, long& dropped) {
        settings.ParallelAbfrage = false;
        settings.GetInfoLoop = loopMs;
        timers->IntervalleSetzen();
        room->kanal.getinfo_zaehler = -1;
        const long d0 = log.dropped;
        const auto t0 = Clock::now();
        timers->Timer_GetinfoAbfragen.OnTimer();  // polls row 0 now
        timers->Timer_GetinfoAbfragen.Restart();
        while (room->kanal.getinfo_zaehler != -1) Iterate();
        timers->BeideStoppen();
        Settle();
        dropped = log.dropped - d0;
        return Ms(grid->LastDrawn() - t0);
    }

    test::KorasimRunner sim;
    KanalEinstellungen settings;
    Credentials credentials;
    Settings roomSettings;
    const Settings linkSettings;
    std::unique_ptr<RoomState> room;
    CountingLog log;
    std::unique_ptr<BenchGrid> grid;
    std::unique_ptr<PollTimers> timers;
    std::unique_ptr<ClientChannel> channel;
    test::TestWindow window;
    test::ScriptedDialogs dialogs;
    test::NoLogin login;
    std::unique_ptr<ServerLink> server;
    std::unique_ptr<Poller> poller;
};

Result Run(int n, const std::string& thumbnail, int delayMs, const Options& o) {
    Result r;
    Room room(n, thumbnail, delayMs);
    if (!room.Ready()) {
        std::fprintf(stderr, "korasim: %s\n", room.sim.Error().c_str());
        return r;
    }
    StallProbe probe;

    // Warm-up: one concurrent round (korasim draws each PC's desktop once).
    room.WarmUp();

    // Sequential. A cycle with a generous tick measures the longest exchange.
    long dropped = 0;
    room.grid->longestExchangeMs = 0;
    room.SequentialCycle(150 + 2 * delayMs, dropped);
    r.exchangeMs = room.grid->longestExchangeMs;
    probe.Reset();
    int loop = static_cast<int>(std::ceil(r.exchangeMs * 1.1)) + 1;
    for (int versuch = 0; versuch < 6; ++versuch) {
        r.seqCleanMs = room.SequentialCycle(loop, r.seqCleanDropped);
        if (r.seqCleanDropped == 0) break;
        loop = static_cast<int>(std::ceil(loop * 1.25));
    }
    r.cleanLoopMs = loop;
    r.stallSeqCpu = probe.cpu;
    r.stallSeqWall = probe.wall;
    if (o.measureDefault) {
        r.seqDefaultMs = room.SequentialCycle(2600, r.seqDefaultDropped);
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
    r.stallRoundCpu = probe.cpu;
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
    r.stallSteadyCpu = probe.cpu;
    r.stallSteadyWall = probe.wall;
    room.timers->BeideStoppen();
    room.Settle();
    r.peakRssKiB = PeakRssKiB();
    r.ok = true;
    return r;
}

// Runs one case in a process of its own, so that its peak memory is its own.
Result InChild(int n, const char* thumbnail, int delayMs, const Options& o) {
    Result r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Result mine = Run(n, thumbnail, delayMs, o);
        ssize_t w = write(fds[1], &mine, sizeof mine);
        _exit(w == static_cast<ssize_t>(sizeof mine) ? 0 : 1);
    }
    close(fds[1]);
    if (read(fds[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) r = Result{};
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return r;
}

void Soak(double minutes) {
    Room room(40, "1920x1080", 0);
    if (!room.Ready()) return;
    const long warm = room.WarmUp();
    StallProbe probe;
    room.settings.ParallelAbfrage = true;
    room.timers->Wiederherstellen();
    room.poller->Timer_GetinfoAbfragenTimer();
    std::printf("Memory of 40 PCs (1920 x 1080) refreshed once a second, concurrent, %.0f min "
                "(after a warm-up round: %ld time-outs)\n", minutes, warm);
    std::printf("%8s %10s %10s %11s %9s %13s\n", "time", "RSS", "thumbs", "time-outs", "CPU %", "stall CPU");
    const auto start = Clock::now();
    double cpu0 = ProcessCpuMs();
    auto last = start;
    for (int i = 0;; ++i) {
        const double t = Ms(Clock::now() - start) / 1000.0;
        const double cpu = ProcessCpuMs();
        const double w = Ms(Clock::now() - last);
        std::printf("%6.0f s %6ld KiB %10ld %11lld %8.1f %10.1f ms\n", t, RssKiB(), room.grid->shown,
                    static_cast<long long>(room.poller->Parallel().Zahlen().zeitueberschreitungen),
                    i ? (cpu - cpu0) / w * 100.0 : 0.0, probe.cpu);
        std::fflush(stdout);
        cpu0 = cpu;
        last = Clock::now();
        probe.Reset();
        if (t >= minutes * 60) break;
        room.RunFor(std::min(30000.0, minutes * 60000 - t * 1000 + 1));
    }
}

void Budget(int kbs, double seconds) {
    Room room(40, "1920x1080", 0);
    if (!room.Ready()) return;
    const long warm = room.WarmUp();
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
                "peak RSS", "longest stall CPU (wall) seq / round / steady");
    struct Variant {
        const char* thumbnail;
        int delay;
    };
    const Variant variants[] = {{"320x240", 0}, {"1920x1080", 0}, {"320x240", 30}, {"1920x1080", 30}};
    for (const auto& v : variants) {
        for (int n : o.sizes) {
            const Result r = InChild(n, v.thumbnail, v.delay, o);
            if (!r.ok) {
                std::printf("%4d %-10s %3d ms | failed\n", n, v.thumbnail, v.delay);
                continue;
            }
            std::printf("%4d %-10s %3d ms | %7.1f s | %5d %7.0f ms %4ld | %6.0f ms %4ld | %5.2f ms %5.1f%% %9.0f %5ld | %4ld MiB | "
                        "%.0f (%.0f) / %.0f (%.0f) / %.0f (%.0f) ms\n",
                        n, v.thumbnail, v.delay, r.seqDefaultMs / 1000.0, r.cleanLoopMs, r.seqCleanMs,
                        r.seqCleanDropped, r.concMs, r.concDropped, r.cpuPerThumbMs, r.cpuPercent, r.bytesPerPcS,
                        r.timeouts, r.peakRssKiB / 1024, r.stallSeqCpu, r.stallSeqWall, r.stallRoundCpu,
                        r.stallRoundWall, r.stallSteadyCpu, r.stallSteadyWall);
            std::fflush(stdout);
        }
    }
    return 0;
}
