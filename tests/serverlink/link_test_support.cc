// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/serverlink/link_test_support.h"

namespace kora::test {

// The alternate button stands for the red side. It counts as shown when the model shows that side,
// and its enabled flag is asked of the same side.
ButtonState B(const SwitchState& model, ToolFunction function, bool alternate) {
    const Side side = alternate ? Side::Red : Side::Green;
    return {model.Shown(function) == side, model.Enabled(function, side)};
}

RoomStatusLog::RoomStatusLog(SwitchState& model)
    : connection_(model.signal_room_status().connect([this, &model] { statuses.push_back(model.RoomStatus()); })) {}

// Disconnecting keeps a later room-status signal from pushing into a log that is already
// destroyed.
RoomStatusLog::~RoomStatusLog() { connection_.disconnect(); }

void ResetSwitches(SwitchState& model) {
    for (ToolFunction f : kToolFunctions) {
        model.Show(f, Side::Green);
        model.EnableBoth(f, false);
        model.SetWaiting(f, false);
    }
    model.SetWlan(WlanState::Choose);
}

std::optional<LoginFields> ScriptedLogin::RunLogin(const LoginFields& initial) {
    opened.push_back(initial);
    // An empty script answers like a cancelled dialog.
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.pop_front();
    return a;
}

}  // namespace kora::test
