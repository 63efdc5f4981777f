// SPDX-License-Identifier: GPL-3.0-or-later
#include "roomview/switch_state.h"

#include "roomview/comma_text.h"
#include "roomview/room_state.h"

namespace kora {

// Implements the toolkit-free switch model. Functions, buttons and sides map onto each other
// through the tool-bar layout's button tables. SwitchState keeps one entry per function, indexed
// by number minus one, plus the WLAN state, its group and the last room status. The readers derive
// from these whether a given button shows and can be pressed. Each writer changes a field only
// when the new value differs, and then emits signal_changed once for that function.
std::optional<ToolFunction> FunctionOf(int number) {
    // Numbers outside 1..kAnzahlFunktionen give nothing, so an unchecked number is never cast.
    if (number < 1 || number > kAnzahlFunktionen) return std::nullopt;
    return static_cast<ToolFunction>(number);
}

ToolFunction FunctionOf(ButtonId id) { return static_cast<ToolFunction>(ButtonFunktion(id)); }

std::optional<ButtonId> ButtonOf(ToolFunction f, Side s) {
    if (s == Side::Green) return ToolButton(Number(f));
    return ToolButtonAlt(Number(f));
}

Side SideOf(ButtonId id) {
    const auto alt = ToolButtonAlt(ButtonFunktion(id));
    // A button is red only when it is its function's alternate button; every other button counts
    // as green.
    return alt && *alt == id ? Side::Red : Side::Green;
}

Side SwitchState::Shown(ToolFunction f) const {
    // WLAN's side is derived from its state: only Off is red.
    if (f == ToolFunction::WLAN) return wlan_ == WlanState::Off ? Side::Red : Side::Green;
    return At(f).side;
}

// Slot 0 holds the green button's enabled state, slot 1 the red one's.
bool SwitchState::Enabled(ToolFunction f, Side s) const { return At(f).enabled[s == Side::Red ? 1 : 0]; }

bool SwitchState::ButtonShown(ButtonId id) const {
    switch (id) {
        case ButtonId::bt_wlan_blau: return wlan_ == WlanState::Choose;
        case ButtonId::bt_wlan_green: return wlan_ == WlanState::On;
        case ButtonId::bt_wlan_red: return wlan_ == WlanState::Off;
        // Other buttons show when their side is the side shown for their function.
        default: return Shown(FunctionOf(id)) == SideOf(id);
    }
}

bool SwitchState::ButtonEnabled(ButtonId id) const {
    const ToolFunction f = FunctionOf(id);
    // A press still waiting disables the function's buttons, whatever their enabled slot says.
    return Enabled(f, SideOf(id)) && !Waiting(f);
}

void SwitchState::Show(ToolFunction f, Side s) {
    if (f == ToolFunction::WLAN) {
        // For WLAN, red locks it; green leaves On alone and turns Off back into Choose, never
        // straight into On.
        if (s == Side::Red)
            SetWlan(WlanState::Off);
        else if (wlan_ == WlanState::Off)
            SetWlan(WlanState::Choose);
        return;
    }
    Entry& e = At(f);
    if (e.side == s) return;
    e.side = s;
    changed_.emit(f);
}

void SwitchState::Enable(ToolFunction f, Side s, bool enabled) {
    bool& slot = At(f).enabled[s == Side::Red ? 1 : 0];
    if (slot == enabled) return;
    slot = enabled;
    changed_.emit(f);
}

void SwitchState::EnableBoth(ToolFunction f, bool enabled) {
    Entry& e = At(f);
    if (e.enabled[0] == enabled && e.enabled[1] == enabled) return;
    e.enabled = {enabled, enabled};
    changed_.emit(f);
}

void SwitchState::SetWaiting(ToolFunction f, bool waiting) {
    Entry& e = At(f);
    if (e.waiting == waiting) return;
    e.waiting = waiting;
    changed_.emit(f);
}

void SwitchState::SetWlan(WlanState state) {
    if (wlan_ == state) return;
    wlan_ = state;
    changed_.emit(ToolFunction::WLAN);
}

void SwitchState::SetWlanGruppe(const std::string& gruppe) {
    if (wlanGruppe_ == gruppe) return;
    wlanGruppe_ = gruppe;
    changed_.emit(ToolFunction::WLAN);
}

std::string SwitchHint(const SwitchState& state, ButtonId id) {
    std::string hint = ButtonHint(id);
    // Only the green and red WLAN buttons carry the group, made plain text; the blue choose button
    // keeps its bare hint.
    if ((id == ButtonId::bt_wlan_red || id == ButtonId::bt_wlan_green) && !state.WlanGruppe().empty())
        hint += " (" + Klartext(state.WlanGruppe()) + ")";
    return hint;
}

void SwitchState::EnableLocks(bool enabled) {
    for (ToolFunction f : {ToolFunction::Internet, ToolFunction::Intranet, ToolFunction::URLFilter,
                           ToolFunction::Drucker})
        EnableBoth(f, enabled);
}

void SwitchState::EnableScreenGroup(bool enabled) {
    EnableBoth(ToolFunction::ScreenLock, enabled);
    // The screen lock gets both of its buttons; message, power and command only their green one.
    for (ToolFunction f : {ToolFunction::Nachricht, ToolFunction::Power, ToolFunction::Befehl})
        Enable(f, Side::Green, enabled);
}

void SwitchState::ResetRaumButtons(const std::string& status, LogPort* log) {
    if (log != nullptr) log->Log("ResetRaumButtons START");
    // The text is stored before parsing, even when it changes no switch.
    roomStatus_ = status;
    const std::vector<std::string> items = KommaTextTeilen(status);
    for (ToolFunction f : {ToolFunction::Internet, ToolFunction::Intranet, ToolFunction::URLFilter}) {
        const auto k = static_cast<std::size_t>(Number(f));
        if (k < items.size()) {
            std::string wert = items[k];
            for (char& ch : wert)
                if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
            if (wert == "on") Show(f, Side::Green);
            if (wert == "off") Show(f, Side::Red);
        }
        // The pair is enabled whether or not its item could be read.
        EnableBoth(f, true);
    }
    // signal_room_status fires after any per-function signals, on every call.
    roomStatusSet_.emit();
    if (log != nullptr) log->Log("ResetRaumButtons END");
}

}  // namespace kora
