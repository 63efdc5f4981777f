// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the live-room benchmarks (bench_liveroom, bench_soak, bench_refresh)
// run on: the screens grid without widgets (BenchGrid), the main-loop stall
// probe (StallProbe) and the console's live room on a korasim (LiveRoom: PC
// channel, poller and server link on the real main loop). A benchmark hooks
// into the grid and the poll tick for the figures of its own.
#include "bench/room.h"
#include "clients/client_channel.h"
#include "clients/client_view.h"
#include "clients/poller.h"
#include "roomview/room_state.h"
#include "roomview/thumbnail_decoder.h"
#include "roomview/thumbnail.h"
#include "serverlink/server_link.h"
#include "settings/settings.h"
#include "tests/clients/channel_settings.h"
#include "tests/support/korasim_runner.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_window.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glibmm/main.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kora::bench {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The screens grid without widgets: one bitmap per tile, painted like the
// window's thumbnail (silver tile, picture in the aspect-kept rectangle of a
// 200 x 130 image control).
class BenchGrid : public ClientView {
public:
    enum class Decode {
        Worker,      // as the window: ThumbnailDecoder, straight to the tile's size on a worker thread
        FullOnLoop,  // for comparison: the full picture decoded on the main loop, then scaled
    };
    explicit BenchGrid(int tiles, Decode decode = Decode::Worker);
    ~BenchGrid() override;
    BenchGrid(const BenchGrid&) = delete;
    BenchGrid& operator=(const BenchGrid&) = delete;

    void ZeigeBild(int index, std::shared_ptr<const std::string> jpeg, bool locked) override;
    void SpeichereScreenshot(const std::string&, std::int64_t, const std::string&) override {}
    void BildschirmButtonsAktiv(bool) override {}

    // No decode waiting or running.
    bool Leerlauf() const { return decoder_.Leerlauf(); }
    // Every tile drawn at or after t.
    bool AllFresh(Clock::time_point t) const;
    Clock::time_point LastDrawn() const;

    // A benchmark's hooks: a picture arrived for a tile (before it is
    // decoded); a tile was drawn.
    std::function<void(int index)> onArrived;
    std::function<void(int index)> onDrawn;

    static constexpr int kBreite = 200;  // ThumbnailWidth
    static constexpr int kHoehe = 130;   // ThumbnailHeight 150 minus the check box
    long shown = 0;                      // pictures drawn
    long cleared = 0;                    // exchanges that brought no picture
    long failures = 0;                   // pictures that did not decode, by reason
    std::map<std::string, long> reasons;
    std::size_t bytes = 0;               // JPEG bytes of the pictures drawn
    double decodeDrawMs = 0;             // the main thread's CPU time in decoding and drawing
    std::vector<Clock::time_point> drawnAt;

private:
    void Draw(int index, GdkPixbuf* picture, const Rechteck& rect, std::size_t size);

    Decode decode_;
    std::vector<cairo_surface_t*> bitmaps_;
    ThumbnailDecoder decoder_;
};

// The main loop's longest stretches between two ticks of a timer (from the
// probe's start or the last Reset), in ms: the time the main thread ran or
// was blocked, its waits for a CPU left out (the measure of the tests' loop
// probe, base/thread_clock.h), its CPU time alone, and the wall time, which
// on a loaded machine includes the waits for a CPU.
class StallProbe {
public:
    explicit StallProbe(unsigned periodMs = 5, int priority = Glib::PRIORITY_HIGH);
    ~StallProbe();
    StallProbe(const StallProbe&) = delete;
    StallProbe& operator=(const StallProbe&) = delete;
    void Reset();

    double stall = 0, cpu = 0, wall = 0;

private:
    bool Tick();
    sigc::connection tick_;
    std::int64_t lastOwnNs_ = 0;
    double lastCpu_ = 0;
    Clock::time_point lastWall_;
};

// Counts in the console's log lines the polls the busy channel dropped and
// the exchanges that ended by a time-out.
class CountingLog : public LogPort {
public:
    void Log(const std::string& line) override;
    long dropped = 0;
    long timeouts = 0;
};

// The console's live room on korasim: n PCs sending thumbnails of that
// size, every PC answering delayMs late; GSCR polling, no log-on polls.
// Nothing runs until the timers are started.
struct LiveRoom {
    LiveRoom(int n, const std::string& thumbnail, int delayMs = 0,
             BenchGrid::Decode decode = BenchGrid::Decode::Worker);
    bool Ready() const { return sim.Ready(); }
    void Iterate() { Glib::MainContext::get_default()->iteration(true); }
    void RunFor(double ms);
    // Until every picture received was decoded and no exchange is under way.
    void Settle();

    // A benchmark's hook: called at each info tick before the poll.
    std::function<void()> onTick;

    test::KorasimRunner sim;
    test::KanalEinstellungen settings;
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

}  // namespace kora::bench
