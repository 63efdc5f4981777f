#pragma once
// The live room as the application object owns it: the polling timers, the
// pupil-PC channel, the poller, the per-PC actions and the lock switches,
// built from the console's settings and wired to the room state, the server
// link and the window. The window implements ClientView and LockSwitchView
// and forwards its events:
//   tool-bar buttons Tag 10..13      -> locks.BT_Click(tag)
//   BT_L_green / BT_L_red            -> locks.BT_L_Click()
//   "PC freigeben"                   -> locks.IT_freigebenClick()
//   "Monitore Sperren"/"Freigeben"   -> locks.BT_SperrenClick(0 / 1)
//   own-PC entries (tags 1..6)       -> locks.IT_PCEigClick(tag)
//   "Internet-Freigabe"              -> locks.IT_InternetfreigabeClick()
//   per-PC entries (row + 100 x k)   -> remote.IT_PCClick(tag)
//   "Stop Abfrage Timer"             -> poller.IT_StopTimerClick(dialogs)
//   polling on/off (ServerLinkUi)    -> timers.Wiederherstellen() / BeideStoppen()
//   ResetRaum_Timer interval         -> locks.ResetRaum_Timer.SetInterval(ms)
//   ResetRaumButtons stops the timer -> locks.ResetRaum_Timer.Stop()
//   closing                          -> Beenden()
#include "actions/action_settings.h"
#include "actions/lock_switches.h"
#include "actions/remote_view.h"
#include "settings/settings.h"
#include "clients/client_channel.h"
#include "clients/client_settings.h"
#include "clients/poll_timers.h"
#include "clients/poller.h"

#include <string>

namespace kora {

class RoomState;
class ServerLink;

// The channel's and the poller's settings from the console's settings.
ClientSettings ClientSettingsAus(const Settings& s);
// The lock switches' and the remote view's settings.
ActionSettings ActionSettingsAus(const Settings& s, const std::string& programmVerzeichnis,
                                 const std::string& homeVerzeichnis);

class LiveRaum {
public:
    LiveRaum(const Settings& settings, const std::string& programmVerzeichnis, const std::string& homeVerzeichnis,
             RoomState& room, ServerLink& server, ClientView& clientView, LockSwitchView& lockView,
             DialogPort& dialogs, LogPort& log);
    LiveRaum(const LiveRaum&) = delete;
    LiveRaum& operator=(const LiveRaum&) = delete;

    // After the configuration dialog: the new values take effect (the info
    // tick's interval at once, the logins tick's at its next tick).
    void EinstellungenUebernehmen(const Settings& settings);

    // Program end: both polling timers and the reset timer stopped, the PC
    // connection dropped, the temporary VNC password file deleted.
    void Beenden();

    ClientSettings clientSettings;
    ActionSettings actionSettings;
    PollTimers timers;
    ClientChannel channel;
    Poller poller;
    RemoteView remote;
    LockSwitches locks;

private:
    std::string programmVerzeichnis_;
    std::string homeVerzeichnis_;
};

}  // namespace kora
