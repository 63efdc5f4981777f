// SPDX-License-Identifier: GPL-3.0-or-later
#include "roomview/thumbnail_decoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace kora {

// One decode request. The main loop, the worker thread and each posted source hold it through
// shared_ptr, so it lives until the last of them lets go. The destructor then closes fd, which
// keeps the descriptor open for as long as the worker may read it.
struct ThumbnailDecoder::Auftrag {
    int kachel = 0;
    int fd = -1;
    std::shared_ptr<const std::string> daten;  // the bytes, when not from fd
    int breite = 0;
    int hoehe = 0;
    Fertig fertig;
    // Taken from the decoder's rising counter. Liefern drops the result when this is at most the
    // tile's verworfenBis.
    std::uint64_t nummer = 0;
    // Atomic because the main loop sets it while the worker's progress monitor reads it. A set
    // flag ends the decode within one row of blocks.
    std::atomic<bool> abbruch{false};
    // Main loop only:
    bool gezaehlt = false;    // counts among the running decodes
    // Once set, Wache has already delivered a failure, so Zugestellt does not deliver the worker's
    // result as well.
    bool aufgegeben = false;  // the watchdog gave it up
    GSource* wache = nullptr;
    // Written by the worker before it hands the job back.
    DecodedThumbnail ergebnis;

    ~Auftrag() {
        if (fd >= 0) ::close(fd);
    }
};

// What the worker threads share with the main loop. It outlives the
// decoder as long as a thread or a posted result holds it.
struct ThumbnailDecoder::Kern {
    // Read and written only on the main loop, so it needs no lock. Every posted callback checks it
    // first, which turns results that arrive after the decoder is gone into no-ops.
    ThumbnailDecoder* decoder = nullptr;  // main loop only; null once the decoder is gone
    GMainContext* kontext = nullptr;
    std::mutex m;
    std::condition_variable cv;
    // Guarded by m. It is raised before a thread is created and lowered after its result is
    // posted, and the destructor waits on cv for it to reach zero.
    int threads = 0;

    ~Kern() {
        if (kontext) g_main_context_unref(kontext);
    }
};

namespace {

using Auftrag = ThumbnailDecoder::Auftrag;
using Kern = ThumbnailDecoder::Kern;

// The payload of each attached source. It keeps both Kern and the job alive until PostLoeschen
// deletes it, when the source is destroyed.
struct Post {
    std::shared_ptr<Kern> kern;
    std::shared_ptr<Auftrag> auftrag;
};

void PostLoeschen(gpointer p) { delete static_cast<Post*>(p); }

// Attaches a callback to the main loop's context (never runs it in the
// calling thread, unlike g_main_context_invoke).
GSource* Anhaengen(GSource* quelle, GMainContext* kontext, GSourceFunc f, Post* p) {
    // PostLoeschen is the destroy notify, so the Post is freed even when the source never fires.
    // The caller keeps its own reference from creation: it either unrefs it (idle sources) or
    // stores it (the watchdog).
    g_source_set_callback(quelle, f, p, PostLoeschen);
    g_source_attach(quelle, kontext);
    return quelle;
}

}  // namespace

// A parallel of 0 or less becomes 1. Every callback runs on the thread-default context of the
// constructing thread, captured here.
ThumbnailDecoder::ThumbnailDecoder(DecodeBudget budget, int parallel)
    : budget_(budget), parallel_(parallel < 1 ? 1 : parallel), kern_(std::make_shared<Kern>()) {
    kern_->decoder = this;
    kern_->kontext = g_main_context_ref_thread_default();
}

// Requests still waiting are dropped, running ones are called off, and their watchdogs are removed
// so none fires into a dead decoder.
ThumbnailDecoder::~ThumbnailDecoder() {
    kern_->decoder = nullptr;
    for (auto& [kachel, k] : kacheln_) {
        k.wartend.reset();
        if (k.laufend) {
            k.laufend->abbruch = true;
            if (k.laufend->wache) {
                g_source_destroy(k.laufend->wache);
                g_source_unref(k.laufend->wache);
                k.laufend->wache = nullptr;
            }
        }
    }
    // Called off, a decode ends within one row of blocks; a thread that
    // still runs is left to end on its own (it holds what it uses).
    std::unique_lock<std::mutex> lock(kern_->m);
    // Waits at most 50 ms. A thread still running afterwards keeps Kern alive through its own
    // shared_ptr.
    kern_->cv.wait_for(lock, std::chrono::milliseconds(50), [this] { return kern_->threads == 0; });
}

void ThumbnailDecoder::Anfordern(int kachel, const std::string& datei, int breite, int hoehe, Fertig fertig) {
    auto a = std::make_shared<Auftrag>();
    a->kachel = kachel;
    a->breite = breite;
    a->hoehe = hoehe;
    a->fertig = std::move(fertig);
    a->nummer = ++nummer_;
    // Opening never waits (a FIFO would, for a writer); the reads happen
    // on the worker.
    a->fd = ::open(datei.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // Clears O_NONBLOCK again. Otherwise a read on a pipe with no data would fail with EAGAIN,
    // which the descriptor source treats as the end of the file.
    if (a->fd >= 0) ::fcntl(a->fd, F_SETFL, ::fcntl(a->fd, F_GETFL) & ~O_NONBLOCK);
    const bool lesbar = a->fd >= 0;
    // A failed open is delivered through fertig before this call returns, and any decode of the
    // tile that is already waiting is left as it was.
    Einreihen(kachel, std::move(a), lesbar ? nullptr : "Datei nicht lesbar");
}

void ThumbnailDecoder::Anfordern(int kachel, std::shared_ptr<const std::string> jpeg, int breite, int hoehe,
                                Fertig fertig) {
    auto a = std::make_shared<Auftrag>();
    a->kachel = kachel;
    a->breite = breite;
    a->hoehe = hoehe;
    a->fertig = std::move(fertig);
    a->nummer = ++nummer_;
    // A null pointer or zero bytes is reported at once as "keine Bilddaten".
    const bool da = jpeg && !jpeg->empty();
    a->daten = std::move(jpeg);
    Einreihen(kachel, std::move(a), da ? nullptr : "keine Bilddaten");
}

// The queue holds each tile at most once, and eingereiht marks whether it is in it.
void ThumbnailDecoder::Einreihen(int kachel, std::shared_ptr<Auftrag> a, const char* fehler) {
    Tile& k = kacheln_[kachel];
    if (fehler) {
        DecodedThumbnail v;
        v.fehler = fehler;
        Liefern(k, *a, std::move(v));
        return;
    }
    k.wartend = std::move(a);  // a picture still waiting is replaced
    // A tile whose decode is running is not queued here; Zugestellt queues it when that decode
    // returns.
    if (!k.laufend && !k.eingereiht) {
        reihe_.push_back(kachel);
        k.eingereiht = true;
    }
    Weiter();
}

// Setting verworfenBis to the current counter drops the results of every request made so far,
// while later requests get higher numbers and still arrive. A tile never seen is ignored.
void ThumbnailDecoder::Verwerfen(int kachel) {
    auto it = kacheln_.find(kachel);
    if (it == kacheln_.end()) return;
    Tile& k = it->second;
    k.verworfenBis = nummer_;
    k.wartend.reset();
    if (k.laufend) k.laufend->abbruch = true;  // its result would be dropped anyway
}

// Also resets fehlerGemeldet, so the next failure of each tile is reported again.
void ThumbnailDecoder::AllesVerwerfen() {
    for (auto& [kachel, k] : kacheln_) {
        (void)kachel;
        k.verworfenBis = nummer_;
        k.wartend.reset();
        k.fehlerGemeldet = false;
        if (k.laufend) k.laufend->abbruch = true;
    }
}

// A given-up decode still counts as running until its thread returns, since laufend is cleared
// only in Zugestellt.
bool ThumbnailDecoder::Leerlauf() const {
    for (const auto& [kachel, k] : kacheln_) {
        (void)kachel;
        if (k.laufend || k.wartend) return false;
    }
    return true;
}

int ThumbnailDecoder::Aufgegeben() const {
    int n = 0;
    for (const auto& [kachel, k] : kacheln_) {
        (void)kachel;
        if (k.laufend && k.laufend->aufgegeben) ++n;
    }
    return n;
}

// Starts tiles in queue order until parallel_ decodes are counted. Entries that are stale (the
// tile is running or has nothing waiting) are skipped.
void ThumbnailDecoder::Weiter() {
    while (aktiv_ < parallel_ && !reihe_.empty()) {
        const int kachel = reihe_.front();
        reihe_.pop_front();
        auto it = kacheln_.find(kachel);
        if (it == kacheln_.end()) continue;
        Tile& k = it->second;
        k.eingereiht = false;
        if (k.laufend || !k.wartend) continue;
        Starte(kachel, k);
    }
}

void ThumbnailDecoder::Starte(int kachel, Tile& k) {
    std::shared_ptr<Auftrag> a = std::move(k.wartend);
    k.wartend.reset();
    k.laufend = a;
    a->gezaehlt = true;
    ++aktiv_;
    // The watchdog timer is armed on the main context for WachzeitMs of wall time. Its reference
    // is kept in a->wache so that Zugestellt can remove it.
    a->wache = Anhaengen(
        g_timeout_source_new(WachzeitMs()), kern_->kontext,
        [](gpointer p) -> gboolean {
            auto* post = static_cast<Post*>(p);
            if (post->kern->decoder) post->kern->decoder->Wache(post->auftrag);
            return G_SOURCE_REMOVE;
        },
        new Post{kern_, a});
    {
        std::lock_guard<std::mutex> lock(kern_->m);
        ++kern_->threads;
    }
    try {
        // Captures kern and the job by value, so a thread left behind by the destructor still has
        // everything it touches.
        std::thread([kern = kern_, a, budget = budget_] {
            a->ergebnis =
                a->daten ? LoadThumbnailFromMemory(reinterpret_cast<const unsigned char*>(a->daten->data()),
                                                     a->daten->size(), a->breite, a->hoehe, budget, &a->abbruch)
                         : LoadThumbnailFromFd(a->fd, a->breite, a->hoehe, budget, &a->abbruch);
            GSource* idle = g_idle_source_new();
            Anhaengen(
                idle, kern->kontext,
                [](gpointer p) -> gboolean {
                    auto* post = static_cast<Post*>(p);
                    if (post->kern->decoder) post->kern->decoder->Zugestellt(post->auftrag);
                    return G_SOURCE_REMOVE;
                },
                new Post{kern, a});
            g_source_unref(idle);
            // Lowered only after the result is posted, so the destructor's wait covers the posting
            // as well.
            std::lock_guard<std::mutex> lock(kern->m);
            --kern->threads;
            kern->cv.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        {
            // No thread exists, so the count is undone. The failure still comes back through an
            // idle source, never from inside Anfordern.
            std::lock_guard<std::mutex> lock(kern_->m);
            --kern_->threads;
        }
        a->ergebnis.fehler = "kein Thread für das Dekodieren";
        // Delivered from the loop like any result.
        GSource* idle = g_idle_source_new();
        Anhaengen(
            idle, kern_->kontext,
            [](gpointer p) -> gboolean {
                auto* post = static_cast<Post*>(p);
                if (post->kern->decoder) post->kern->decoder->Zugestellt(post->auftrag);
                return G_SOURCE_REMOVE;
            },
            new Post{kern_, a});
        g_source_unref(idle);
    }
    (void)kachel;
}

void ThumbnailDecoder::Zugestellt(const std::shared_ptr<Auftrag>& a) {
    if (a->wache) {
        g_source_destroy(a->wache);
        g_source_unref(a->wache);
        a->wache = nullptr;
    }
    if (a->gezaehlt) {
        a->gezaehlt = false;
        --aktiv_;
    }
    auto it = kacheln_.find(a->kachel);
    // Delivery needs the job to still be its tile's running one and not given up. The slot is
    // freed in either case.
    const bool liefern = it != kacheln_.end() && it->second.laufend == a && !a->aufgegeben;
    if (it != kacheln_.end() && it->second.laufend == a) {
        Tile& k = it->second;
        k.laufend.reset();
        if (k.wartend && !k.eingereiht) {
            reihe_.push_back(a->kachel);
            k.eingereiht = true;
        }
    }
    Weiter();
    // Weiter runs first, so a request the callback makes while the tile has no running decode
    // starts at once. The map iterator is still valid because Weiter erases nothing.
    if (liefern) Liefern(it->second, *a, std::move(a->ergebnis));
}

// With zeitMs 200, this fires after 200*5+1000 = 2000 ms of wall time. Only the slot (aktiv_) is
// freed: the job stays laufend, so its tile gets no new decode until the thread returns.
void ThumbnailDecoder::Wache(const std::shared_ptr<Auftrag>& a) {
    if (a->wache) {
        // Firing removes the source, so only the reference held in wache is dropped here;
        // destroying it again is not needed.
        g_source_unref(a->wache);  // removed by returning G_SOURCE_REMOVE
        a->wache = nullptr;
    }
    a->abbruch = true;
    a->aufgegeben = true;
    if (a->gezaehlt) {
        a->gezaehlt = false;
        --aktiv_;
    }
    DecodedThumbnail v;
    v.fehler = "Dekodieren nach " + std::to_string(WachzeitMs()) + " ms aufgegeben";
    v.budgetUeberschritten = true;
    Weiter();
    auto it = kacheln_.find(a->kachel);
    if (it != kacheln_.end()) Liefern(it->second, *a, std::move(v));
}

void ThumbnailDecoder::Liefern(Tile& k, const Auftrag& a, DecodedThumbnail v) {
    // On failure, melden is set only for the first failure since the tile's last good picture.
    if (a.nummer <= k.verworfenBis || !a.fertig) return;
    if (v.ok) {
        k.fehlerGemeldet = false;
    } else {
        v.melden = !k.fehlerGemeldet;
        k.fehlerGemeldet = true;
    }
    // The callback may ask for the next picture at once.
    Fertig fertig = a.fertig;
    fertig(v);
}

}  // namespace kora
