#pragma once
// KoraConsole: the application object. It owns the settings, the log, the
// room state and the server link, runs the start-up steps of the main
// window's creation and first show, and the closing steps. It has no
// widgets: the main window (THauptfenster) shows its state and forwards
// the teacher's actions; tests drive it without a display.
//
// Start-up (FormCreate), in this order:
//   1. start-up state, time-out defaults;
//   2. the configuration file (kora_sk.cfg, mini_sk.cfg or the standard
//      configuration with its message);
//   3. the log file (rotated) when DebugLog is on;
//   4. the own IPv4 address (ConsoleOptions::eigeneIP overrides it);
//   5. (offline rooms file: joins with the room editor);
//   6. StartWithScreens remembered for the first menu update;
//   7. single-instance check: "pgrep -x <program name>"; more than one
//      process line ends start-up with StartResult::ZweiteInstanz after the
//      warning (the caller exits with code 0, no closing steps);
//   8. the personal configuration;
//   9. the layout file;
//  11. derived paths, the service password;
//  13. the server address (ServerIP, derived or kDefaultServerIP);
//  14. the time-outs.
// Steps 10 and 12 (menu items, tool bar and window geometry) belong to the
// window, which runs them after FormCreate from Layout().
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/about.h"
#include "app/host.h"
#include "app/log.h"
#include "settings/settings.h"
#include "app/startup.h"
#include "roomview/toolbar_layout.h"
#include "base/dialog_port.h"
#include "base/timer.h"
#include "roomview/room_state.h"
#include "serverlink/login_dialog_port.h"
#include "serverlink/server_link.h"
#include "serverlink/server_ui.h"

namespace kora {

struct ConsoleOptions {
    std::string programDir;    // with a trailing "/"; empty: the program file's folder
    std::string programName = "korask";  // the name the single-instance check looks for
    std::string homeDir;       // empty: HomeVerzeichnis()
    std::string benutzerName;  // empty: the USER variable
    // The own IPv4 address to use instead of asking the system (KORA_EIGENE_IP).
    std::string eigeneIP;
    SystemPrograms programs;
    // Runs the single-instance check; empty: RunCommand. Tests stand in.
    std::function<std::string(const std::vector<std::string>& argv)> runCommand;
    Glib::RefPtr<Glib::MainContext> context;
};

// Reads the options a real start uses: program folder and name from
// /proc/self/exe, KORA_EIGENE_IP from the environment.
ConsoleOptions OptionsFromEnvironment();

class KoraConsole {
public:
    enum class StartResult { Ok, ZweiteInstanz };

    KoraConsole(DialogPort& dialogs, ConsoleOptions options);
    ~KoraConsole();
    KoraConsole(const KoraConsole&) = delete;
    KoraConsole& operator=(const KoraConsole&) = delete;

    StartResult FormCreate();

    // Creates the server link once the main window exists (it is the
    // link's window). Offline the link exists too but never connects.
    void AttachWindow(ServerLinkUi& ui, LoginDialogPort& login);

    // First show, online: the log-on starts (200 ms later the connect).
    void StartLogon();

    // Close request: with ResetRoomOnEnd, a known room and a logged-on
    // teacher the room is reset first (SRST under "BEENDE") and the close
    // is refused; the link closes the window when the answer arrives.
    bool FormCloseQuery();
    // Closing: stops the timers, sends DISC when connected and after the
    // pauses (200 ms, then 300 ms) calls done. Never blocks.
    void FormClose(std::function<void()> done);

    // Tool bar and window geometry for the settings in force (step 12).
    ToolbarLayout Layout(int statusZeileHoehe) const;

    // ---- state ----
    Settings& settings() { return settings_; }
    const Settings& settings() const { return settings_; }
    DebugLog& log() { return log_; }
    RoomState& room() { return room_; }
    const RoomState& room() const { return room_; }
    ServerLink* server() { return server_.get(); }
    const ServerLink* server() const { return server_.get(); }
    // The server link's exchange under way (empty without a link).
    std::string SendeStatus() const;
    DialogPort& dialogs() { return dialogs_; }
    const ConsoleOptions& options() const { return options_; }
    const std::string& MeineIP() const { return meineIP_; }
    const std::string& MeinHostname() const { return meinHostname_; }
    const std::string& OSRelease() const { return osRelease_; }
    const std::string& LayoutDateiPfad() const { return layoutDatei_; }
    const Timeouts& timeouts() const { return timeouts_; }
    bool StartWithScreensOffen() const { return startWithScreens_; }
    void StartWithScreensErledigt() { startWithScreens_ = false; }
    const std::string& ProgramDir() const { return options_.programDir; }
    const std::string& HomeDir() const { return options_.homeDir; }

    std::string StartLogText;
    std::string PassLogText;

    // The About box text (IT_InfoClick) from the state in force.
    std::string InfoText() const;
    AboutInfo Info() const;

    // The debug item "myIP": shown and logged.
    std::string MyIPText() const;

private:
    DialogPort& dialogs_;
    ConsoleOptions options_;
    Settings settings_;
    DebugLog log_;
    std::string meineIP_;
    std::string meinHostname_;
    std::string osRelease_;
    std::string layoutDatei_;
    Timeouts timeouts_{3000, 500, 1000, 500, 20000, 2600};
    bool startWithScreens_ = false;
    std::optional<std::string> kdPasswort_;
    RoomState room_;
    std::unique_ptr<ServerLink> server_;
    ServerLinkUi* ui_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kora
