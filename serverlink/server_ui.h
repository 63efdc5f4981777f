// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the server link needs from the main window and from the subsystems
// that continue its exchanges. The server link never touches a widget: it
// calls these operations, the main window implements them (tests record
// them). Every text passed here is plain text, never markup.
#include "roomview/pc_menu.h"
#include "roomview/switch_state.h"

#include <optional>
#include <string>
#include <vector>

namespace kora {

// Menus and menu items the server link switches on.
enum class ServerMenu { Menu_Raum, Menu_debug, IT_Prog_Konfig };

// One entry of the main menu "PC" as the server link builds it from a PC list.
struct PcMenuEntry {
    enum class Handler { None, IT_PCEigClick, IT_PCClick };
    std::string caption;
    int tag = 0;          // IT_PCEigClick: the own-PC command 1..6
    bool enabled = true;
    bool visible = true;
    Handler handler = Handler::None;
    std::vector<PcMenuEntry> children;  // sub-entries
    int row = -1;                       // PCMenuItem[row]: its caption follows the PC's label
    PCMenuTag pc{};                     // IT_PCClick: the PC's row and the action

    bool operator==(const PcMenuEntry&) const = default;
};

class ServerLinkUi {
public:
    virtual ~ServerLinkUi() = default;

    // Status line. An empty text restores its default content (teacher in room).
    virtual void AktualisiereToolbar(const std::string& text) = 0;
    // Refresh menus, tool bar and polling once the room is known.
    virtual void AktualisiereMenue() = 0;

    // Whether a tool-bar function has a place in the tool bar. The state of
    // its buttons is the room's SwitchState, which the window renders.
    virtual bool HasToolPlace(ToolFunction function) const = 0;

    virtual void SetMenuEnabled(ServerMenu item, bool enabled) = 0;
    // Replaces all entries of the main menu "PC".
    virtual void SetPcMenu(const std::vector<PcMenuEntry>& entries) = 0;

    // The program ends (log-on cancelled, room reset at the end answered).
    virtual void CloseMainWindow() = 0;
    // The log-on is about to connect: the window finishes its set-up (shows
    // itself and the status line, writes the buffered start-up notes).
    virtual void StartAfterShow() = 0;

    // Every operation is pure: a window that leaves one out does not compile.
    // The interval of ResetRaum_Timer. (The WLAN release derives its own
    // reset interval from RaumResetMinuten when it switches.)
    virtual void SetResetRaumInterval(unsigned ms) = 0;
};

}  // namespace kora
