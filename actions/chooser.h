// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The general chooser dialog TAuswahlForm as the room actions see it: a
// titled list of radio items with a confirm and a cancel button. The WLAN
// group choice, the room switch, the second room and the class passwords
// fill it with their own caption, label, confirm caption and items and show
// it modally. Items are plain text as received (an underscore is shown as
// an underscore, never as a keyboard marker).
#include <string>
#include <vector>

namespace kora {

// Where the dialog is placed horizontally: its right edge on the main
// window's right edge, its left edge on the main window's left edge, or
// wherever the window manager puts it.
enum class Placement { None, RightEdge, LeftEdge };

// The placement the settings' xpos asks for: the right edge below 1, else
// the left edge.
inline Placement PlacementFor(int xpos) { return xpos < 1 ? Placement::RightEdge : Placement::LeftEdge; }

struct AuswahlRequest {
    std::string caption;             // window caption
    std::string label;               // Label1
    std::string confirm;             // caption of bt_setzen
    std::vector<std::string> items;  // rg_Auswahl, in this order
    int preselect = -1;              // index of the preselected item, -1 = none
    Placement placement = Placement::None;
};

struct AuswahlResult {
    bool confirmed = false;  // ended with bt_setzen (modal result Yes)
    int selected = -1;       // index of the selected item, -1 = none
};

class ChooserPort {
public:
    virtual ~ChooserPort() = default;
    // Shows the chooser modally and returns how it ended.
    virtual AuswahlResult Auswahl(const AuswahlRequest& request) = 0;
    // Whether the chooser is being shown (a second one is never opened).
    virtual bool Showing() const = 0;
};

}  // namespace kora
