// SPDX-License-Identifier: GPL-3.0-or-later
#include "roomview/layout_fuzz.h"

#include <cstdlib>
#include <string>

#include "roomview/layout_file.h"

namespace kora {

namespace {

// Aborts rather than asserts, so a broken check stops the fuzzer even in builds with NDEBUG set.
void Pruefe(bool bedingung) {
    if (!bedingung) std::abort();
}

// Both bounds are inclusive: 0 and kMaxLayoutKoordinate itself pass.
bool InGrenzen(int v) { return v >= 0 && v <= kMaxLayoutKoordinate; }

}  // namespace

int FuzzLayoutFile(const std::uint8_t* data, std::size_t size) {
    // The length is passed explicitly, so NUL bytes inside the input stay part of the file text.
    IniFile datei(std::string(reinterpret_cast<const char*>(data), size));
    const std::vector<std::string> pcs = {"pc01", "PC02", "r101-pc03"};
    for (const std::string raum : {"R101", "Raum 1"}) {
        LayoutDaten d = LayoutLesen(datei, raum, pcs, "lehrer");
        // A found layout must give one x and one y per PC; a room without a layout must give none.
        Pruefe(d.x.size() == (d.gefunden ? pcs.size() : 0) && d.y.size() == d.x.size());
        Pruefe(InGrenzen(d.breite) && InGrenzen(d.hoehe));
        Pruefe(d.thumbBreite >= 0 && d.thumbBreite <= kMaxTile && d.thumbHoehe >= 0 && d.thumbHoehe <= kMaxTile);
        for (size_t i = 0; i < d.x.size(); ++i) Pruefe(InGrenzen(d.x[i]) && InGrenzen(d.y[i]));
        if (d.eigenerImLayout && d.gefunden) Pruefe(InGrenzen(d.eigenerX) && InGrenzen(d.eigenerY));
    }
    return 0;
}

}  // namespace kora
