#pragma once
// The lock switches of the tool bar: internet, intranet, URL filter,
// printers and screens, each a pair of buttons of which one is visible
// ("green": the function is on; "red": it is off). A press sends the
// matching command to the server (whole room, selected users or selected
// PCs) or straight to the selected PCs, and swaps the pair. The room's
// network switches fall back to the room status after ResetRaum_Timer.
//
// The wait after a press (SocketTimeout_SE) is a timer continuation: the
// lock buttons stay disabled meanwhile and the window keeps running.
#include "base/dialog_port.h"
#include "base/log_port.h"
#include "settings/settings.h"
#include "base/timer.h"

#include <sigc++/connection.h>
#include <string>
#include <vector>

namespace kora {

class ClientChannel;
class RoomState;
class ServerLink;

// What the lock switches need from the window. Functions are the tool-bar
// function numbers (toolfn in serverlink/server_ui.h); alternate = the red
// button of a pair (ToolButtonAlt), otherwise the green one (ToolButton).
class LockSwitchView {
public:
    virtual ~LockSwitchView() = default;
    virtual bool ToolButtonShown(int function, bool alternate) const = 0;
    virtual void ShowToolButton(int function, bool alternate, bool shown) = 0;
    virtual void FocusToolButton(int function, bool alternate) = 0;
    // The eight buttons of internet, intranet, URL filter and printers.
    virtual void SperrButtonsAktiv(bool on) = 0;
    // Screen-lock buttons, message, power, command and the logout, reboot,
    // power-off and WOL menu entries.
    virtual void BildschirmButtonsAktiv(bool on) = 0;
    // The network switches as a room status text says.
    virtual void ResetRaumButtons(const std::string& status) = 0;
};

class LockSwitches {
public:
    LockSwitches(const Settings& settings, RoomState& room, ServerLink& server, ClientChannel& channel,
                 LockSwitchView& view, DialogPort& dialogs, LogPort& log);
    ~LockSwitches();
    LockSwitches(const LockSwitches&) = delete;
    LockSwitches& operator=(const LockSwitches&) = delete;

    // The eight buttons with Tag 10 (internet), 11 (intranet), 12 (URL
    // filter), 13 (printers).
    void BT_Click(int tag);
    // BT_L_green / BT_L_red.
    void BT_L_Click();
    // "PC freigeben": release the selected screens.
    void IT_freigebenClick();
    // Offline "Monitore Sperren" (Tag 0) / "Monitore Freigeben" (Tag 1).
    void BT_SperrenClick(int tag);
    // "Eigener PC" entries, Tag 1..6.
    void IT_PCEigClick(int tag);
    // "Internet-Freigabe".
    void IT_InternetfreigabeClick();
    void ResetRaum_TimerTimer();

    // A press is waiting out SocketTimeout_SE, or the send of a press to
    // the PCs has not yet reached every PC.
    bool Wartet() const { return wartet_ || netzFolge_ || bildschirmFolge_; }

    // 45 minutes until the server's room status names another time.
    Timer ResetRaum_Timer{2700000};

private:
    void SendeServer(const std::string& nachricht);
    void Tausche(int function, bool gruenWarSichtbar);
    std::vector<std::string> Auswahl() const;
    static std::string KommaText(const std::vector<std::string>& items);

    const Settings& settings_;
    RoomState& room_;
    ServerLink& server_;
    ClientChannel& channel_;
    LockSwitchView& view_;
    DialogPort& dialogs_;
    LogPort& log_;
    // The wait of a network switch is over when both its time-out has
    // passed and its send to the PCs has ended: then the pair is enabled
    // again and swapped, unless the channel dropped the command.
    void NetzFertig();
    // The screen-lock send has reached every PC.
    void BildschirmFertig();
    void FolgeBeendet();
    bool FolgeLaeuft() const;

    bool wartet_ = false;
    bool netzFolge_ = false;        // a network switch's send to the PCs is under way
    bool netzVerworfen_ = false;    // the channel dropped it: no swap
    int netzFunktion_ = 0;
    bool netzGruen_ = false;
    bool bildschirmFolge_ = false;  // the screen lock's send to the PCs is under way
    bool bildschirmNochmal_ = false;  // a press came meanwhile: it runs after the send
    sigc::connection warte_;
    sigc::connection folgeEnde_;
};

}  // namespace kora
