#pragma once
// Stand-ins for the window and the log-on dialog in server-link tests.
#include "serverlink/login_dialog_port.h"
#include "serverlink/server_ui.h"

#include <sigc++/connection.h>

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kora::test {

// Records what the server link does to the window.
class RecorderUi : public ServerLinkUi {
public:
    RecorderUi();

    void AktualisiereToolbar(const std::string& text) override { status.push_back(text); }
    void AktualisiereMenue() override { ++menueUpdates; }
    bool HasToolPlace(ToolFunction function) const override { return places.count(function) > 0; }
    void SetMenuEnabled(ServerMenu item, bool enabled) override { menus[item] = enabled; }
    void SetPcMenu(const std::vector<PcMenuEntry>& entries) override { pcMenu = entries; ++pcMenuBuilds; }
    void CloseMainWindow() override { ++closed; }
    void StartAfterShow() override { ++startAfterShow; }
    void EnableFlowTimer(FlowTimer t) override { flowTimers.push_back(t); }
    void SetFileFlowUsers(bool austeilen, const std::string& users, const std::string& raum) override {
        fileFlow = {austeilen, users, raum};
    }
    void SetPollingEnabled(bool on) override { polling.push_back(on); }
    void SetResetRaumInterval(unsigned ms) override { resetRaumMs = ms; }
    void SetResetWlanInterval(unsigned ms) override { resetWlanMs = ms; }

    std::set<ToolFunction> places;  // functions with a place in the tool bar (default: all twelve)
    std::vector<std::string> status;
    std::map<ServerMenu, bool> menus;
    std::vector<PcMenuEntry> pcMenu;
    int pcMenuBuilds = 0;
    int menueUpdates = 0;
    int closed = 0;
    int startAfterShow = 0;
    std::vector<FlowTimer> flowTimers;
    struct FileFlow {
        bool austeilen = false;
        std::string users;
        std::string raum;
        bool operator==(const FileFlow&) const = default;
    };
    std::optional<FileFlow> fileFlow;
    std::vector<bool> polling;
    unsigned resetRaumMs = 0;
    unsigned resetWlanMs = 0;
};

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
