#pragma once
// The window as the server link and the lock switches see it: tool-bar
// pairs with their visibility, enabled states and focus, recorded calls.
#include "actions/lock_switches.h"
#include "roomview/toolbar_layout.h"
#include "roomview/selection.h"
#include "serverlink/login_dialog_port.h"
#include "serverlink/server_ui.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kora::test {

class TestWindow : public ServerLinkUi, public LockSwitchView {
public:
    TestWindow() {
        // Every switch starts "on": the green button of each pair is shown.
        for (int f = 1; f <= 12; ++f) {
            buttons[{f, false}] = {true, true};
            buttons[{f, true}] = {false, true};
        }
    }

    // Both interfaces.
    bool ToolButtonShown(int function, bool alternate) const override {
        auto it = buttons.find({function, alternate});
        return it != buttons.end() && it->second.shown;
    }
    void ShowToolButton(int function, bool alternate, bool shown) override { buttons[{function, alternate}].shown = shown; }
    void ResetRaumButtons(const std::string& status) override {
        resetRaumButtons.push_back(status);
        // Applies the room view's model as the main window does.
        std::array<int, kAnzahlFunktionen + 1> pos{};
        for (int f = 1; f <= 12; ++f) pos[static_cast<std::size_t>(f)] = f;
        Apply(kora::ResetRaumButtons(status, pos).aenderungen);
    }

    // Server link.
    void AktualisiereToolbar(const std::string& text) override { statusTexts.push_back(text); }
    void AktualisiereMenue() override {}
    bool HasToolPlace(int) const override { return true; }
    void EnableToolButton(int function, bool alternate, bool enabled) override {
        buttons[{function, alternate}].enabled = enabled;
    }
    void SetMenuEnabled(ServerMenu, bool) override {}
    void SetPcMenu(const std::vector<PcMenuEntry>&) override {}
    void CloseMainWindow() override {}

    // Lock switches.
    void FocusToolButton(int function, bool alternate) override { focus = {function, alternate}; }
    void SperrButtonsAktiv(bool on) override {
        sperrButtons.push_back(on);
        if (beiSperrButtons) beiSperrButtons(on);
        Apply(kora::SperrButtonsAktiv(on, offline));
    }
    void BildschirmButtonsAktiv(bool on) override {
        bildschirmButtons.push_back(on);
        if (beiBildschirmButtons) beiBildschirmButtons(on);
        Apply(kora::BildschirmButtonsAktiv(on, offline));
    }

    // The green (false) or red (true) button of a pair that is shown; -1 when
    // both or none are.
    int Shown(int function) const {
        bool g = ToolButtonShown(function, false), r = ToolButtonShown(function, true);
        return g == r ? -1 : (r ? 1 : 0);
    }
    bool Enabled(int function, bool alternate) const {
        auto it = buttons.find({function, alternate});
        return it != buttons.end() && it->second.enabled;
    }

    struct Button {
        bool shown = false;
        bool enabled = true;
    };
    std::map<std::pair<int, bool>, Button> buttons;
    std::pair<int, bool> focus{0, false};
    std::vector<std::string> resetRaumButtons;
    std::vector<std::string> statusTexts;  // AktualisiereToolbar
    std::vector<bool> sperrButtons;
    std::vector<bool> bildschirmButtons;
    bool offline = false;
    // Told of every change of the two control groups, when set.
    std::function<void(bool)> beiSperrButtons;
    std::function<void(bool)> beiBildschirmButtons;

private:
    void Apply(const ControlChanges& changes) {
        for (const auto& [id, change] : changes.buttons) {
            const int f = ButtonFunktion(id);
            const bool alternate = ToolButtonAlt(f) && *ToolButtonAlt(f) == id;
            auto& b = buttons[{f, alternate}];
            if (change.visible) b.shown = *change.visible;
            if (change.enabled) b.enabled = *change.enabled;
        }
    }
};

class NoLogin : public LoginDialogPort {
public:
    std::optional<LoginFields> RunLogin(const LoginFields&) override { return std::nullopt; }
};

}  // namespace kora::test
