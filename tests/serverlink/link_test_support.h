// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stand-ins for the window and the log-on dialog in server-link tests.
#include "serverlink/login_dialog_port.h"
#include "serverlink/server_ui.h"
#include "tests/support/recording_ui.h"

#include <sigc++/connection.h>

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kora::test {

// A button of the room's switch model as a window would render it.
struct ButtonState {
    bool shown = false;
    bool enabled = false;
};
ButtonState B(const SwitchState& model, ToolFunction function, bool alternate);

// Records every room status the switch model applied.
class RoomStatusLog {
public:
    explicit RoomStatusLog(SwitchState& model);
    ~RoomStatusLog();
    RoomStatusLog(const RoomStatusLog&) = delete;
    RoomStatusLog& operator=(const RoomStatusLog&) = delete;
    std::vector<std::string> statuses;

private:
    sigc::connection connection_;
};

// The model back to a new window's start state (green shown, all disabled).
void ResetSwitches(SwitchState& model);

// Answers the log-on dialog from a script and records what it was opened with.
class ScriptedLogin : public LoginDialogPort {
public:
    std::optional<LoginFields> RunLogin(const LoginFields& initial) override;

    std::deque<std::optional<LoginFields>> answers;  // none left: cancel
    std::vector<LoginFields> opened;
};

}  // namespace kora::test
