// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The per-PC action entries of the main menu "PC" and of the thumbnail
// popup menus. An entry carries its PC's row and its action (PCMenuTag);
// the per-PC action handler tells the entries apart by them.
#include "roomview/room_state.h"

#include <string>
#include <vector>

namespace kora {

// Actions 0..7.
enum class PCAktion {
    Zeigen = 0,
    Verbinden = 1,
    Sperren = 2,
    Freigeben = 3,
    Logout = 4,
    Reboot = 5,
    PowerOff = 6,
    ScreenShot = 7,
};

struct PcActionEntry {
    std::string caption;
    PCAktion aktion;
    bool enabled = true;
};

// What a per-PC entry acts on: the PC's row in the room's table and the action.
struct PCMenuTag {
    int row = 0;
    PCAktion aktion = PCAktion::Zeigen;

    bool operator==(const PCMenuTag&) const = default;
};

// VNC is usable when either VNC menu switch is on.
bool VNCVerfuegbar(const Settings& cfg);
// PCMenuItem[i] is visible when any of the four PC-menu switches is on.
bool PCMenuItemSichtbar(const Settings& cfg);
// Sub-entries of PCMenuItem[i], in menu order.
std::vector<PcActionEntry> PcActionEntries(const Settings& cfg);
// Entries of a thumbnail's popup menu; empty: the tile gets no popup.
std::vector<PcActionEntry> TileActionEntries(const Settings& cfg);

// The own-PC submenu "Eigener PC" (tags 1..6), shown when
// PCMenueEigenerPCVisible is on outside an LMN7 environment.
struct OwnPcMenuEntry {
    std::string caption;
    int tag;
};
std::vector<OwnPcMenuEntry> OwnPcMenuEntries();
inline constexpr const char* kEigenerPCMenue = "Eigener PC";
inline constexpr const char* kKeinePCEintrag = "Keine PC!";

}  // namespace kora
