// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window as the server link (the recording double) and the lock
// switches see it: it renders
// the room's switch model (which side of each pair shows, enabled state),
// records the focus and the calls of the screen group and the room
// statuses the model applied.
#include "actions/lock_switches.h"
#include "roomview/switch_state.h"
#include "serverlink/login_dialog_port.h"
#include "serverlink/server_ui.h"
#include "tests/support/recording_ui.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kora::test {

class TestWindow : public RecorderUi, public LockSwitchView {
public:
    TestWindow() = default;
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    ~TestWindow() override {
        changed_.disconnect();
        roomStatus_.disconnect();
    }

    // Renders this model from now on. Every button starts enabled, as in
    // a room whose status is known.
    void Watch(SwitchState& model) {
        changed_.disconnect();
        roomStatus_.disconnect();
        model_ = &model;
        for (ToolFunction f : kToolFunctions) model.EnableBoth(f, true);
        sperrAktiv_ = model.Enabled(ToolFunction::Internet, Side::Green);
        changed_ = model.signal_changed().connect([this](ToolFunction f) {
            // The lock group's enabled state, as the eight buttons change together.
            if (f != ToolFunction::Internet) return;
            const bool on = model_->Enabled(ToolFunction::Internet, Side::Green);
            if (on == sperrAktiv_) return;
            sperrAktiv_ = on;
            sperrButtons.push_back(on);
            if (beiSperrButtons) beiSperrButtons(on);
        });
        roomStatus_ = model.signal_room_status().connect([this] { resetRaumButtons.push_back(model_->RoomStatus()); });
    }

    // Lock switches.
    void FocusToolButton(ToolFunction function, Side side) override { focus = {function, side}; }
    void BildschirmButtonsAktiv(bool on) override {
        bildschirmButtons.push_back(on);
        if (beiBildschirmButtons) beiBildschirmButtons(on);
    }

    // The green (0) or red (1) button of a pair that is shown.
    int Shown(ToolFunction function) const { return model_->Shown(function) == Side::Red ? 1 : 0; }
    // The enabled state the model gives a button.
    bool Enabled(ToolFunction function, bool alternate) const {
        return model_->Enabled(function, alternate ? Side::Red : Side::Green);
    }

    std::optional<std::pair<ToolFunction, Side>> focus;
    std::vector<std::string> resetRaumButtons;
    std::vector<bool> sperrButtons;
    std::vector<bool> bildschirmButtons;
    void ShowLockRemaining(const std::string& remaining) override { lockRemaining.push_back(remaining); }
    // Every remaining time of a timed screen lock shown ("" when it ended).
    std::vector<std::string> lockRemaining;
    // Told of every change of the two control groups, when set.
    std::function<void(bool)> beiSperrButtons;
    std::function<void(bool)> beiBildschirmButtons;

private:
    SwitchState* model_ = nullptr;
    bool sperrAktiv_ = true;
    sigc::connection changed_;
    sigc::connection roomStatus_;
};

class NoLogin : public LoginDialogPort {
public:
    std::optional<LoginFields> RunLogin(const LoginFields&) override { return std::nullopt; }
};

}  // namespace kora::test
