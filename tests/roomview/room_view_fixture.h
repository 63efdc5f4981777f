// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small room for the room-view tests and a sink that records what the
// core tells the window.
#include "roomview/room_state.h"

#include <string>
#include <vector>

namespace kora::test {

class RecordingSink : public RoomViewSink {
public:
    void KennungAnzeigen(const KennungAnzeige& a) override { kennungen.push_back(a); }
    void AnsichtGeleert(bool liste, bool screens) override { geleert.push_back({liste, screens}); }
    void HakenGeaendert() override { ++hakenGeaendert; }

    std::vector<KennungAnzeige> kennungen;
    std::vector<std::pair<bool, bool>> geleert;
    int hakenGeaendert = 0;
};

// Rows pc01..pcNN at 127.0.1.1 .. 127.0.1.N.
inline void FuellePCs(RoomState& room, int n) {
    for (int i = 1; i <= n; ++i) {
        const std::string nr = (i < 10 ? "0" : "") + std::to_string(i);
        room.AddPC("pc" + nr, "127.0.1." + std::to_string(i), "00:11:22:33:44:" + nr);
    }
}

}  // namespace kora::test
