/*
 * Turns the console's Settings into the two narrower bundles the room machinery uses, builds the
 * live room's parts from them, and later refreshes those bundles or shuts the parts down. The
 * constructor hands the timers to the channel, and the channel to the poller, the remote view and
 * the lock switches, so each part is built after the parts it takes.
 */
#include "actions/live_raum.h"

#include "serverlink/server_link.h"

namespace kora {

ClientSettings ClientSettingsAus(const Settings& s) {
    ClientSettings c;
    c.ClientPort = s.KDPort;
    c.SocketTimeout_CL = s.SocketTimeout_CL;
    c.TCPTimeout_CL = s.TCPTimeout_CL;
    c.Netzwerk_delayTime = s.Netzwerk_delayTime;
    c.verbose = s.verbose;
    // Screen queries ride on the info poll, so asking for screens also turns the info query on,
    // even when GetinfoAbfragen is off.
    c.GetinfoAbfragen = s.GetinfoAbfragen || s.GetScreenAbfragen;
    c.GetScreenAbfragen = s.GetScreenAbfragen;
    c.NurEingeblendeteScreens = s.NurEingeblendeteScreens;
    c.LoginsAbfragen = s.LoginsAbfragen;
    c.GetInfoLoop = s.GetInfoLoop;
    c.LoginLoop = s.LoginLoop;
    return c;
}

ActionSettings ActionSettingsAus(const Settings& s, const std::string& programmVerzeichnis,
                                 const std::string& homeVerzeichnis) {
    ActionSettings a;
    a.InternetSperreClients = s.InternetSperreClients;
    a.ServerProxy = s.ServerProxy;
    a.SocketTimeout_SE = s.SocketTimeout_SE;
    a.CheckNewLogin = s.CheckNewLogin;
    a.mitUhr = s.mitUhr;
    a.OfflineMode = s.OfflineMode;
    a.VNCClient = s.VNCClient;
    a.VNCPort = s.VNCPort;
    a.PassVomServer = s.PassVomServer;
    a.VNCPassPfad = s.VNCPassPfad;
    a.ScreenShotSize = s.ScreenShotSize;
    a.Programmverzeichnis = programmVerzeichnis;
    a.HomeVerzeichnis = homeVerzeichnis;
    return a;
}

LiveRaum::LiveRaum(const Settings& settings, const std::string& programmVerzeichnis,
                   const std::string& homeVerzeichnis, RoomState& room, ServerLink& server,
                   ClientView& clientView, LockSwitchView& lockView, DialogPort& dialogs, LogPort& log)
    : clientSettings(ClientSettingsAus(settings)),
      actionSettings(ActionSettingsAus(settings, programmVerzeichnis, homeVerzeichnis)),
      timers(clientSettings),
      channel(clientSettings, server.credentials, room, timers, clientView, log),
      poller(clientSettings, room, timers, channel, server, clientView, log),
      remote(actionSettings, room, channel, server.VNCPasswort, log),
      locks(actionSettings, room, server, channel, lockView, dialogs, log),
      programmVerzeichnis_(programmVerzeichnis),
      homeVerzeichnis_(homeVerzeichnis) {}

void LiveRaum::EinstellungenUebernehmen(const Settings& settings) {
    clientSettings = ClientSettingsAus(settings);
    actionSettings = ActionSettingsAus(settings, programmVerzeichnis_, homeVerzeichnis_);
    // A GetInfoLoop of zero or below leaves the info timer's current interval as it was instead of
    // setting it to zero.
    if (clientSettings.GetInfoLoop > 0)
        timers.Timer_GetinfoAbfragen.SetInterval(static_cast<unsigned>(clientSettings.GetInfoLoop));
}

void LiveRaum::Beenden() {
    // The timers stop before the channel ends, so no poll tick starts a new exchange on it.
    timers.BeideStoppen();
    locks.ResetRaum_Timer.Stop();
    channel.Beenden();
    remote.Aufraeumen();
}

}  // namespace kora
