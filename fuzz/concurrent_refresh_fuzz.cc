// SPDX-License-Identifier: GPL-3.0-or-later
// The concurrent refresh's exchange with a PC, in arbitrary pieces: the JSON
// header (GINF or GSCR), the announced picture size and the picture bytes.
// The announced size stays within its bound, a shown picture is never
// larger than the bound, the user columns keep their length, and the
// exchange ends at the latest when its bytes are used up or it is dropped.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "clients/concurrent_refresh.h"
#include "fuzz/support.h"
#include "protocol/credentials.h"
#include "roomview/room_state.h"
#include "tests/clients/channel_settings.h"

using kora::test::KanalEinstellungen;

namespace {

class View : public kora::ClientView {
public:
    void ZeigeBild(int zeile, std::shared_ptr<const std::string> jpeg, bool) override {
        kora::fuzz::Check(zeile == 0, "picture for a row never polled");
        if (jpeg)
            kora::fuzz::Check(static_cast<std::int64_t>(jpeg->size()) <= bound && !jpeg->empty(),
                              "picture beyond the bound");
        ++shown;
    }
    void SpeichereScreenshot(const std::string&, std::int64_t, const std::string&) override {
        kora::fuzz::Fail("the refresh saves no screenshot");
    }
    void BildschirmButtonsAktiv(bool) override {}
    std::int64_t bound = 0;
    int shown = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    KanalEinstellungen settings;
    settings.MaxDateiGroesse = 4096;  // small, so that the fuzzer reaches it
    settings.ParallelAbfrage = true;
    settings.ParallelAnzahl = 1;
    settings.GetScreenAbfragen = (data[0] & 1) != 0;
    settings.KDPort = 9;  // nothing is ever connected: the bytes come from the fuzzer
    kora::Credentials credentials;
    kora::Settings roomSettings;
    kora::RoomState room{roomSettings};
    room.AddPC("pc01", "127.0.0.2", "00:11:22:33:44:55");
    View view;
    view.bound = settings.MaxDateiGroesse;
    kora::fuzz::Log log;
    {
        kora::ConcurrentRefresh refresh(settings, credentials, room, view, log.log, settings, [] { return true; },
                                        [](int) { return true; });
        refresh.Pump();
        kora::fuzz::Check(refresh.Laufend() == 1, "no exchange started");
        const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
        for (auto piece : kora::fuzz::Pieces(bytes, data[1])) {
            if (!refresh.EmpfangFuerPruefung(0, piece)) break;
            kora::fuzz::Check(room.BenutzerClient().size() == 1 && room.DisplayListe().size() == 1,
                              "user columns changed length");
        }
        kora::fuzz::Check(view.shown <= 1, "more than one picture from one exchange");
        refresh.Beenden();
        kora::fuzz::Check(refresh.Laufend() == 0, "an exchange outlived the end");
    }
    return 0;
}
