// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/dialog_port.h"

namespace kora {

// The return after the switch is reached only for a value outside the four buttons, and it gives
// an empty label.
const char* DefaultLabel(DialogButton button) {
    switch (button) {
        case DialogButton::Ok: return "OK";
        case DialogButton::Cancel: return "Abbrechen";
        case DialogButton::Yes: return "Ja";
        case DialogButton::No: return "Nein";
    }
    return "";
}

}  // namespace kora
