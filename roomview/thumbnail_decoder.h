// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Thumbnails decoded off the main loop. The window asks for a tile's
// picture and gets it back later as an event of the main loop; it never
// waits for a decode.
//
//   - At most one decode per tile runs at a time. A picture that arrives
//     for a tile while its decode runs waits; a still newer one replaces
//     the waiting one (only the latest picture matters).
//   - At most `parallel` decodes run at once; further tiles wait in order.
//   - Each decode keeps to its budget (DecodeBudget: time, memory,
//     scans) inside the decoder, on its worker thread. Should a decode
//     still not return in time, a watchdog on the main loop gives it up:
//     its tile keeps its last picture and is told so once; the thread is
//     called off and left to end on its own, and its tile gets its next
//     decode only after that.
//   - Verwerfen drops what is waiting and running for a tile: its results
//     are not delivered (a newer state of the tile was shown meanwhile).
//
// A picture comes as bytes in memory (as the PC sent it; the decode holds
// them until it ends) or as a file, which is opened on the main loop when
// asked for and read through that descriptor, so its name may be removed
// right after the call.
#include "roomview/thumbnail.h"

#include <glib.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace kora {

class ThumbnailDecoder {
public:
    // Runs on the main loop with the tile's result. `v.melden` is set on
    // the first failure of a tile since its last picture.
    using Fertig = std::function<void(const DecodedThumbnail& v)>;

    explicit ThumbnailDecoder(DecodeBudget budget = {}, int parallel = 2);
    ~ThumbnailDecoder();
    ThumbnailDecoder(const ThumbnailDecoder&) = delete;
    ThumbnailDecoder& operator=(const ThumbnailDecoder&) = delete;

    // Decodes `datei` for the tile `kachel` (an image control of breite x
    // hoehe). A file that cannot be opened is reported at once.
    void Anfordern(int kachel, const std::string& datei, int breite, int hoehe, Fertig fertig);
    // The same for the JPEG bytes `jpeg`; null or empty ones are reported
    // at once.
    void Anfordern(int kachel, std::shared_ptr<const std::string> jpeg, int breite, int hoehe, Fertig fertig);
    void Verwerfen(int kachel);
    void AllesVerwerfen();

    // Nothing is waiting or running (running: not yet returned, also when
    // given up).
    bool Leerlauf() const;
    // Decodes given up by the watchdog whose threads have not returned yet.
    int Aufgegeben() const;
    const DecodeBudget& Budget() const { return budget_; }
    // How long (wall time) the watchdog waits for a decode: well above the
    // budget, which counts CPU time, since a loaded machine may keep a
    // good decode waiting for a CPU.
    unsigned WachzeitMs() const { return static_cast<unsigned>(budget_.zeitMs) * 5 + 1000; }

    struct Auftrag;
    struct Kern;

private:
    struct Tile {
        std::shared_ptr<Auftrag> laufend;
        std::shared_ptr<Auftrag> wartend;
        bool eingereiht = false;
        std::uint64_t verworfenBis = 0;  // results of requests up to this number are dropped
        bool fehlerGemeldet = false;
    };

    void Weiter();
    void Starte(int kachel, Tile& k);
    void Zugestellt(const std::shared_ptr<Auftrag>& a);
    void Wache(const std::shared_ptr<Auftrag>& a);
    void Liefern(Tile& k, const Auftrag& a, DecodedThumbnail v);
    void Einreihen(int kachel, std::shared_ptr<Auftrag> a, const char* fehler);

    DecodeBudget budget_;
    int parallel_;
    int aktiv_ = 0;  // running decodes not given up
    std::uint64_t nummer_ = 0;
    std::map<int, Tile> kacheln_;
    std::deque<int> reihe_;
    std::shared_ptr<Kern> kern_;

    friend struct Kern;
};

}  // namespace kora
