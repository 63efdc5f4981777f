// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// KoraConsole: the application object, the one owner. It owns the
// settings, the log, the room state, the server link, the pupil-PC channel,
// the polling timers and the poller, the action log and the list of room
// actions (actions/action.h: each registers its buttons, menu entries and
// forms; the list is in app/console_actions.cc); it runs the start-up steps of the main window's creation
// and first show, and the closing steps. It has no widgets: the main window
// (THauptfenster) shows its state and turns the teacher's clicks into calls
// on it; tests drive it without a display.
//
// Start-up (FormCreate), in this order; each step has a name that the code
// refers to:
//   defaults: start-up state, time-out defaults;
//   configuration: the configuration file (kora_sk.cfg, mini_sk.cfg or the
//      standard configuration with its message);
//   log file: rotated, when DebugLog is on;
//   own address: the own IPv4 address (ConsoleOptions::eigeneIP overrides it);
//   offline rooms: the rooms file read and the current room recognised
//      (RaeumeLaden, offline mode only);
//   screens at start: StartWithScreens remembered for the first menu update;
//   single instance: "pgrep -x <program name>" (asked for first, while
//      nothing is written yet; the answer counts here); more than one
//      process line ends start-up with StartResult::ZweiteInstanz after the
//      warning (the caller exits with code 0, no closing steps);
//   personal configuration;
//   layout file;
//   menu items: the window's (see below);
//   rules: every rule derived from the settings (ApplyRules: the forcing
//      rules, the offline overrides, the time-out defaults, the paths),
//      then the service password;
//   window geometry: the window's (see below);
//   server address: ServerIP, derived or kDefaultServerIP.
// The programs (pgrep, and the own address's fallbacks) run without holding
// up the main loop; the steps after them continue when their answer is in
// (FormCreate's continuation: NachInstanzFrage from the log file on,
// NachEigenerAdresse from the offline rooms on). Host name and release come
// from the system and a file.
// From then on the settings are read only: every subsystem reads the
// owner's one Settings object through a const reference. Replacing them
// (the configuration dialog) goes through ReplaceSettings, which applies
// the rules again and announces "settings changed".
// The steps "menu items" and "window geometry" (tool bar, status line,
// menus, window size and position) belong to the window, which runs them
// after FormCreate from Layout().
#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "actions/action.h"
#include "actions/action_log.h"
#include "actions/lock_switches.h"
#include "app/about.h"
#include "app/host.h"
#include "app/log.h"
#include "settings/settings.h"
#include "settings/config_dialog.h"
#include "app/startup.h"
#include "roomview/toolbar_layout.h"
#include "base/dialog_port.h"
#include "base/timer.h"
#include "clients/client_channel.h"
#include "clients/client_view.h"
#include "clients/poll_timers.h"
#include "clients/poller.h"
#include "rooms/offline_rooms.h"
#include "roomview/layout_file.h"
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
    // Runs the single-instance check at once; empty: the program pgrep,
    // without holding up the main loop. Tests stand in.
    std::function<std::string(const std::vector<std::string>& argv)> runCommand;
    Glib::RefPtr<Glib::MainContext> context;
    // The journal of teacher actions' folder; empty: homeDir/.local/state/korask.
    std::string journalDir;
    // The HOME variable (the hand-out folder without LMN7); empty: the environment's.
    std::string envHome;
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

    // The start-up steps above; done gets the outcome once they have run (at
    // once when no program is needed). The console must outlive the call
    // or done is never called.
    void FormCreate(std::function<void(StartResult)> done);
    // The same, turning the main context until the steps have run (tests
    // and tools without a window).
    StartResult FormCreate();
    // Creates the server link, the pupil-PC channel, the polling and the
    // room actions once the main window exists: it is the link's window,
    // the channel's view and the lock switches' view. Offline the link
    // exists too but never connects.
    void AttachWindow(ServerLinkUi& ui, ClientView& clientView, LockSwitchView& lockView, LoginDialogPort& login);

    // ---- the teacher's clicks, as the window hands them on ----
    // A tool-bar button other than BT_unten/BT_oben, and a menu item without
    // a handler of its own in the window: the registered action's handler
    // (nothing before AttachWindow).
    void Button(ButtonId id);
    void Menu(MenuId id);
    // Per-PC entries of the "PC" menu and the thumbnail popups, and the
    // own-PC submenu.
    void PCAktion(PCMenuTag tag);
    void EigenerPCAktion(int tag);
    // Offline "Monitore Sperren" (tag 0) and "Monitore Freigeben" (tag 1).
    void MonitoreSperren(int tag);
    // A single server command of the debug menu ("GIPS", ...).
    void EinzelBefehl(const std::string& code);
    // The program's forms (actions/action.h), handed to the actions that
    // registered for them, and kept for actions made later; among them the
    // configuration dialog's form (KonfigFormPort: "Konfiguration" ->
    // "Programm"; none: the item does nothing; a save replaces the settings
    // and afterwards the menu update runs once the room is known) and the
    // room editor's (RaumEditorForms).
    void SetForms(const FormSet& forms);
    // The room action of type A (null before AttachWindow or when there is none).
    template <class A>
    A* Action() {
        for (auto& a : actions_)
            if (auto* p = dynamic_cast<A*>(a.get())) return p;
        return nullptr;
    }
    // The switch model's part of the window's control changes: a button
    // made visible shows its side, the enabled state as given.
    void ApplySwitchChanges(const ControlChanges& changes);
    // The PC list's tool-bar function after the room view opened or closed
    // (online only: offline the tool bar is hidden).
    void PcListSwitch(bool open);
    // "Konfiguration → Räume" (offline): the room editor; afterwards the
    // room is recognised again against all own addresses and "rooms
    // changed" announced.
    void IT_RaeumeClick();
    // The offline show step's PC table: the current room's PCs in the
    // rooms file's order (the own PC never among them) and its name.
    // Returns whether a room is known.
    bool OfflineRaumUebernehmen();
    // "rooms changed": the room editor closed; the window shows the room anew.
    sigc::signal<void()>& signal_rooms_changed() { return roomsChanged_; }

    // ---- polling and the room-reset timer ----
    // Timer_LoginsAbfragen and Timer_GetinfoAbfragen enabled as given.
    void Polling(bool logins, bool getinfo);
    // Timer_LoginsAbfragen stopped (before the room view is built).
    void LoginTimerStoppen();
    // One login poll at once (after the room view was expanded).
    void LoginPollJetzt();
    void SetResetRaumInterval(unsigned ms);

    // First show, online: the log-on starts (200 ms later the connect).
    void StartLogon();
    // Writes the buffered start-up notes to the log (each buffer as one
    // entry) and empties them: when the log-on connects, or offline at the
    // first show.
    void SchreibeStartNotizen();

    // Close request: with ResetRoomOnEnd, a known room and a logged-on
    // teacher the room is reset first (SRST under "BEENDE") and the close
    // is refused; the link closes the window when the answer arrives.
    bool FormCloseQuery();
    // Closing: stops the timers, sends DISC when connected and after the
    // pauses (200 ms, then 300 ms) calls done. Never blocks.
    void FormClose(std::function<void()> done);

    // Tool bar and window geometry for the settings in force (the start-up
    // step "window geometry").
    ToolbarLayout Layout(int statusZeileHoehe) const;

    // ---- settings ----
    // The settings in force, read only; the subsystems hold this reference.
    const Settings& settings() const { return settings_; }
    // Replaces the settings (the configuration dialog): the rules are
    // applied to the new values, the server address and the service
    // password stay those of the start, the polling intervals and the reply
    // time-out are set anew, and "settings changed" is announced. The
    // subsystems see the new values at their next use.
    void ReplaceSettings(const Settings& neu);
    // "settings changed": emitted after the settings were replaced.
    sigc::signal<void()>& signal_settings_changed() { return settingsChanged_; }

    // ---- state ----
    DebugLog& log() { return log_; }
    RoomState& room() { return room_; }
    const RoomState& room() const { return room_; }
    ServerLink* server() { return server_.get(); }
    const ServerLink* server() const { return server_.get(); }
    // The live room (null before AttachWindow).
    PollTimers* timers() { return timers_.get(); }
    ClientChannel* channel() { return channel_.get(); }
    Poller* poller() { return poller_.get(); }
    // What the actions registered (their shortcuts); null before AttachWindow.
    const ActionRegistry* registry() const { return registry_.get(); }
    // What became of the teacher's last actions (null before AttachWindow).
    ActionLog* actionLog() { return actionLog_.get(); }
    // Offline mode's rooms: the rooms file's table and the room editor.
    OfflineRaeume& raeume() { return *raeume_; }
    const OfflineRaeume& raeume() const { return *raeume_; }
    // The server link's exchange under way (empty without a link).
    std::string SendeStatus() const;
    DialogPort& dialogs() { return dialogs_; }
    const ConsoleOptions& options() const { return options_; }
    const std::string& MeineIP() const { return meineIP_; }
    const std::string& OSRelease() const { return osRelease_; }
    const std::string& LayoutDateiPfad() const { return layoutDatei_; }
    // What the layout editor is handed when it opens (IT_LayoutClick): the
    // room, its PCs, the configured tile size and the room's entry of the
    // layout file (a warning when it is inconsistent).
    LayoutEditorEingabe LayoutEingabe(int fensterBreite, int verfuegbareHoehe);
    // The layout editor's logic; it switches the file in use to the
    // personal copy when it opens.
    LayoutEditor& layoutEditor();
    // The start-up notes, written to the log at the first show; the window
    // adds where its glyphs came from.
    std::string StartLogText;

    // The About box text (IT_InfoClick) from the state in force.
    std::string InfoText() const;
    AboutInfo Info() const;

    // The debug item "myIP": shown and logged.
    std::string MyIPText() const;

private:
    // The start-up step "offline rooms": in offline mode the rooms file is
    // read and the room of the own address recognised.
    void RaeumeLaden();
    // Removes the temporary files of saves a killed console left beside the
    // files it writes (older than kStaleTempAge).
    void AlteTempDateienEntfernen();
    // The start-up step "layout file": the room view reads the current
    // room's entry of the layout file in use whenever it builds the grid,
    // and the layout editor works on that file (app/console_layout.cc).
    void LayoutDateiEinrichten();
    // "Konfiguration" -> "Programm": the configuration dialog in the form given.
    void IT_Prog_KonfigClick();
    // The list of room actions, each made from the context and registered
    // (app/console_actions.cc), and the owner's own menu entries.
    void AddActions();
    void RegisterOwnEntries();
    std::string PassLogText;
    // The time the start-up's programs get before their answer counts as empty.
    static constexpr unsigned kStartProgrammFrist = 3000;
    // FormCreate's steps after the single-instance question and after the own address.
    void NachInstanzFrage(std::string pids, std::function<void(StartResult)> done);
    void NachEigenerAdresse(std::function<void(StartResult)> done);

    DialogPort& dialogs_;
    ConsoleOptions options_;
    Settings settings_;
    DebugLog log_;
    std::string meineIP_;
    std::string meinHostname_;
    std::string osRelease_;
    // pgrep's answer at start-up and whether it names another console.
    std::string andereProzesse_;
    bool zweiteInstanz_ = false;
    std::string layoutDatei_;
    std::unique_ptr<LayoutEditor> layoutEditor_;
    std::optional<std::string> kdPasswort_;
    // The room reset of a close request was sent: the next close closes.
    bool raumResetGesendet_ = false;
    sigc::signal<void()> settingsChanged_;
    FormSet forms_;
    std::unique_ptr<OfflineRaeume> raeume_;
    sigc::signal<void()> roomsChanged_;
    RoomState room_{settings_};
    std::unique_ptr<ServerLink> server_;
    ServerLinkUi* ui_ = nullptr;
    // The live room; built with the link, gone before it.
    std::unique_ptr<PollTimers> timers_;
    std::unique_ptr<ClientChannel> channel_;
    std::unique_ptr<Poller> poller_;
    std::unique_ptr<ActionLog> actionLog_;
    // What every action is given; the actions in the order made, and what
    // they registered. The actions go before the context and the log.
    std::unique_ptr<ActionContext> context_;
    std::unique_ptr<ActionRegistry> registry_;
    std::vector<std::unique_ptr<RoomAction>> actions_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kora
