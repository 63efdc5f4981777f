#pragma once
// What the server link needs from the main window and from the subsystems
// that continue its exchanges. The server link never touches a widget: it
// calls these operations, the main window implements them (tests record
// them). Every text passed here is plain text, never markup.
#include <optional>
#include <string>
#include <vector>

namespace kora {

// Tool-bar functions by their number (the index of ToolButton/ToolButtonAlt).
namespace toolfn {
inline constexpr int Internet = 1;
inline constexpr int Intranet = 2;
inline constexpr int URLFilter = 3;
inline constexpr int ScreenLock = 4;
inline constexpr int Drucker = 5;
inline constexpr int WLAN = 6;
inline constexpr int Austeilen = 7;
inline constexpr int Einsammeln = 8;
inline constexpr int Nachricht = 9;
inline constexpr int Power = 10;
inline constexpr int Befehl = 11;
inline constexpr int PCList = 12;
}  // namespace toolfn

// Menus and menu items the server link switches on.
enum class ServerMenu { Menu_Raum, Menu_debug, IT_Prog_Konfig };

// Timers of other subsystems that continue an exchange after its reply
// (each is a one-shot 300 ms timer that then shows a dialog).
enum class FlowTimer { WLAN_Timer, Password_Timer, Password2_Timer, Password3_Timer, Austeil_Timer, Einsammel_Timer };

// One entry of the main menu "PC" as the server link builds it from a PC list.
struct PcMenuEntry {
    enum class Handler { None, IT_PCEigClick, IT_PCClick };
    std::string caption;
    int tag = 0;
    bool enabled = true;
    bool visible = true;
    Handler handler = Handler::None;
    std::vector<PcMenuEntry> children;  // sub-entries
    int row = -1;                       // PCMenuItem[row]: its caption follows the PC's label

    bool operator==(const PcMenuEntry&) const = default;
};

class ServerLinkUi {
public:
    virtual ~ServerLinkUi() = default;

    // Status line. An empty text restores its default content (teacher in room).
    virtual void AktualisiereToolbar(const std::string& text) = 0;
    // Refresh menus, tool bar and polling once the room is known.
    virtual void AktualisiereMenue() = 0;
    // Set the network switches from a room status text ("R101,on,off,on,45").
    virtual void ResetRaumButtons(const std::string& raumStatus) = 0;

    // Tool bar: function numbers of namespace toolfn; alternate selects
    // ToolButtonAlt instead of ToolButton.
    virtual bool HasToolPlace(int function) const = 0;
    virtual bool ToolButtonShown(int function, bool alternate) const = 0;
    virtual void ShowToolButton(int function, bool alternate, bool shown) = 0;
    virtual void EnableToolButton(int function, bool alternate, bool enabled) = 0;

    virtual void SetMenuEnabled(ServerMenu item, bool enabled) = 0;
    // Replaces all entries of the main menu "PC".
    virtual void SetPcMenu(const std::vector<PcMenuEntry>& entries) = 0;

    // The program ends (log-on cancelled, room reset at the end answered).
    virtual void CloseMainWindow() = 0;
    // The log-on is about to connect: the window finishes its set-up (shows
    // itself and the status line, writes the buffered start-up notes).
    virtual void StartAfterShow() {}

    // Continuations owned by other subsystems. The defaults do nothing, so
    // that a window without those subsystems still works.
    virtual void EnableFlowTimer(FlowTimer) {}
    // Logins collected for distributing (austeilen) or collecting files:
    // the dialog's Benutzerliste and its room.
    virtual void SetFileFlowUsers(bool /*austeilen*/, const std::string& /*users*/, const std::string& /*raum*/) {}
    // on: Timer_GetinfoAbfragen and Timer_LoginsAbfragen enabled as the
    // configuration says; off: both stopped.
    virtual void SetPollingEnabled(bool /*on*/) {}
    // Intervals of ResetRaum_Timer and ResetWLAN_Timer.
    virtual void SetResetRaumInterval(unsigned /*ms*/) {}
    virtual void SetResetWlanInterval(unsigned /*ms*/) {}
};

}  // namespace kora
