// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/live_room.h"

#include "base/thread_clock.h"

#include <algorithm>

namespace kora::bench {

// drawnAt starts with one default (earliest) time point per tile, so AllFresh stays false until
// every tile has been drawn after the time asked for. Each tile gets its own RGB24 surface of
// kBreite x kHoehe, and the destructor destroys each one.
BenchGrid::BenchGrid(int tiles, Decode decode) : drawnAt(static_cast<std::size_t>(tiles)), decode_(decode) {
    for (int i = 0; i < tiles; ++i) bitmaps_.push_back(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kBreite, kHoehe));
}

BenchGrid::~BenchGrid() {
    for (auto* s : bitmaps_) cairo_surface_destroy(s);
}

// The whole picture decoded on the loop (the plain path the worker decoder
// is measured against); null when it is not a picture.
static GdkPixbuf* PixbufFromBytes(const std::string& jpeg) {
    // The loader is closed on both paths, and a failed write still ends in a close. The pixbuf is
    // reffed before the loader is unreffed because the loader holds it. The caller owns the
    // result.
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GdkPixbuf* full = nullptr;
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(jpeg.data()), jpeg.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        if (GdkPixbuf* p = gdk_pixbuf_loader_get_pixbuf(loader)) full = GDK_PIXBUF(g_object_ref(p));
    } else {
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
    return full;
}

// The one place the grid takes a picture from the channel.
void BenchGrid::ZeigeBild(int index, std::shared_ptr<const std::string> jpeg, bool) {
    // An index outside the tiles is ignored without counting anything.
    if (index < 0 || index >= static_cast<int>(bitmaps_.size())) return;
    // A null or empty picture counts as cleared and is passed to the decoder's Verwerfen for that
    // tile. Nothing is drawn.
    if (!jpeg || jpeg->empty()) {
        ++cleared;
        decoder_.Verwerfen(index);
        return;
    }
    // The hook runs before any decoding, so a benchmark can stamp the arrival apart from the draw.
    if (onArrived) onArrived(index);
    // This is the main thread's CPU time. On the worker path it covers only the request, and the
    // callback adds its own drawing time.
    const double start = ThreadCpuMs();
    // The size is taken now so that bytes counts the JPEG that produced the drawn tile.
    const std::size_t size = jpeg->size();
    if (decode_ == Decode::Worker) {
        // The callback captures this, so the grid must outlive every pending request.
        decoder_.Anfordern(index, jpeg, kBreite, kHoehe, [this, index, size](const DecodedThumbnail& v) {
            const double t = ThreadCpuMs();
            // Failures are tallied per reason text from the decoder.
            if (!v.ok) {
                ++failures;
                ++reasons[v.fehler];
            } else if (v.bild) {
                Draw(index, v.bild.get(), v.rechteck, size);
            }
            decodeDrawMs += ThreadCpuMs() - t;
        });
    } else if (GdkPixbuf* full = PixbufFromBytes(*jpeg)) {
        const auto rect = BildRechteckFuer(kBreite, kHoehe, gdk_pixbuf_get_width(full), gdk_pixbuf_get_height(full));
        // With no rectangle nothing is drawn, and this is not counted as a failure.
        if (rect) {
            if (GdkPixbuf* picture = gdk_pixbuf_scale_simple(full, rect->width, rect->height, GDK_INTERP_BILINEAR)) {
                Draw(index, picture, *rect, size);
                g_object_unref(picture);
            }
        }
        g_object_unref(full);
    } else {
        ++failures;
        ++reasons["not decoded on the loop"];
    }
    // On the loop path this includes the full decode, the scaling and the drawing.
    decodeDrawMs += ThreadCpuMs() - start;
}

void BenchGrid::Draw(int index, GdkPixbuf* picture, const Rechteck& rect, std::size_t size) {
    PaintTile(bitmaps_[static_cast<std::size_t>(index)], picture, rect);
    // This stamp is what AllFresh and LastDrawn read.
    drawnAt[static_cast<std::size_t>(index)] = Clock::now();
    ++shown;
    bytes += size;
    if (onDrawn) onDrawn(index);
}

bool BenchGrid::AllFresh(Clock::time_point t) const {
    // An empty grid counts as fresh.
    return std::all_of(drawnAt.begin(), drawnAt.end(), [&](Clock::time_point d) { return d >= t; });
}

Clock::time_point BenchGrid::LastDrawn() const { return *std::max_element(drawnAt.begin(), drawnAt.end()); }

StallProbe::StallProbe(unsigned periodMs, int priority) {
    // Tick returns true, so the timeout repeats every periodMs. Reset then takes the baselines for
    // the first interval.
    tick_ = Glib::signal_timeout().connect([this] { return Tick(); }, periodMs, priority);
    Reset();
}

StallProbe::~StallProbe() { tick_.disconnect(); }

void StallProbe::Reset() {
    lastOwnNs_ = ThreadOwnTimeNs();
    lastCpu_ = ThreadCpuMs();
    lastWall_ = Clock::now();
    stall = cpu = wall = 0;
}

bool StallProbe::Tick() {
    const std::int64_t own = ThreadOwnTimeNs();
    const double c = ThreadCpuMs();
    const auto w = Clock::now();
    // Each clock keeps the longest interval since Reset. For example, 5 ms ticks with one 40 ms
    // block leave stall at about 40.
    stall = std::max(stall, static_cast<double>(own - lastOwnNs_) / 1e6);
    cpu = std::max(cpu, c - lastCpu_);
    wall = std::max(wall, Ms(w - lastWall_));
    lastOwnNs_ = own;
    lastCpu_ = c;
    lastWall_ = w;
    return true;
}

void CountingLog::Log(const std::string& line) {
    // rfind at position 0 is a prefix test, so a line counts only when it starts with the marker.
    if (line.rfind(">>>>> ABBRUCH (GSCR", 0) == 0) ++dropped;
    if (line.rfind("FEHLER, TIMEOUT!", 0) == 0) ++timeouts;
}

namespace {

// korasim with n PCs of that thumbnail size, every PC answering delayMs late.
std::string ScenarioFor(int n, const std::string& thumbnail, int delayMs) {
    auto s = nlohmann::json::parse(Scenario(n, thumbnail, "Bench"));
    // A single fault entry delays every pc answer to any code by delayMs. Zero adds no fault.
    if (delayMs > 0)
        s["faults"] = nlohmann::json::array({{{"peer", "pc"}, {"code", "*"}, {"kind", "delay"}, {"ms", delayMs}}});
    return s.dump();
}

}  // namespace

LiveRoom::LiveRoom(int n, const std::string& thumbnail, int delayMs, BenchGrid::Decode decode)
    : sim(ScenarioFor(n, thumbnail, delayMs)) {
    // If korasim did not start, the pointers stay null and only Ready and sim may be used.
    if (!sim.Ready()) return;
    settings.KDPort = sim.PcPort();
    settings.GetinfoAbfragen = true;
    settings.GetScreenAbfragen = true;
    settings.LoginsAbfragen = false;
    credentials.KDPasswort = "Bench-Dienst";
    room = std::make_unique<RoomState>(roomSettings);
    // The PCs are added in korasim's order, so a row index is also a tile index.
    for (const auto& pc : sim.Pcs()) room->AddPC(pc.name, pc.ip, pc.mac);
    grid = std::make_unique<BenchGrid>(room->Anzahl(), decode);
    timers = std::make_unique<PollTimers>(settings);
    channel = std::make_unique<ClientChannel>(settings, credentials, *room, *timers, *grid, log, settings);
    server = std::make_unique<ServerLink>(linkSettings, "", "", *room, window, dialogs, login, log);
    poller = std::make_unique<Poller>(settings, *room, *timers, *channel, *server, *grid, log);
    // This is set after the poller exists, so onTick always runs just before each info poll.
    timers->Timer_GetinfoAbfragen.OnTimer = [this] {
        if (onTick) onTick();
        poller->Timer_GetinfoAbfragenTimer();
    };
}

void LiveRoom::RunFor(double ms) {
    // The 5 ms wake-up keeps the blocking iteration from sleeping far past the end.
    auto wake = Glib::signal_timeout().connect([] { return true; }, 5);
    const auto end = Clock::now() + std::chrono::duration<double, std::milli>(ms);
    while (Clock::now() < end) Iterate();
    wake.disconnect();
}

void LiveRoom::Settle() {
    while (!room->kanal.SendeStatus_client.empty() || !grid->Leerlauf() || poller->Parallel().Laufend() > 0) Iterate();
}

}  // namespace kora::bench
