// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Power actions for the room: log out the users of the selected PCs,
// reboot them, power them off, or wake every PC of the room. BT_Power
// opens the chooser "Aktion auswählen"; the menu "Raum" has the four
// actions as entries (their Tag is the action's index). Logout, reboot and
// power-off go to each selected PC ("LOUT", "REBO", "POFF", empty data) or,
// with ServerProxyPower, to the server once with the addresses as comma
// text ("LOPC", "REPC", "POPC"). Wake-on-LAN is the Wake class's.
#include "actions/action.h"
#include "actions/chooser.h"
#include "actions/wake.h"
#include "base/dialog_port.h"
#include "base/log_port.h"
#include "settings/settings.h"

#include <sigc++/signal.h>

#include <string>
#include <vector>

namespace kora {

class ClientChannel;
class LockSwitchView;
class RoomState;
class ServerLink;

// The window's part of the power actions: the chooser and the wake-up's
// progress. Texts are plain text.
class PowerFormPort : public WakeProgressPort {
public:
    // TPowerwahlform, modal, no item selected: the chosen action's index
    // (0 logout, 1 reboot, 2 power off, 3 wake) when it ends with
    // "Ausführen" and an item is chosen, -1 otherwise.
    virtual int Powerwahl(Placement placement) = 0;
};

class Power : public RoomAction {
public:
    // Built from the context every action is given (the program's way).
    explicit Power(ActionContext& c);
    void Register(ActionRegistry& r) override;
    enum Aktion { Logout = 0, Reboot = 1, Poweroff = 2, WakeOnLan = 3 };
    // From BT_Power: the chooser decides.
    static constexpr int kWahl = -1;

    struct Eintrag {
        const char* wahl;     // the chooser's item
        const char* menue;    // the menu entry's caption
        const char* titel;    // the confirmation's caption
        const char* direkt;   // the code to each PC (none for the wake-up)
        const char* server;   // the code to the server
    };
    static const Eintrag& Tabelle(int aktion);

    Power(const Settings& settings, RoomState& room, ServerLink& server, ClientChannel& channel,
          LockSwitchView& view, DialogPort& dialogs, LogPort& log);
    Power(const Power&) = delete;
    Power& operator=(const Power&) = delete;

    // The window's chooser and progress; without them BT_Power does nothing
    // and the wake-up shows its progress in the status line only.
    void SetForms(PowerFormPort* forms) {
        forms_ = forms;
        wake_.SetProgress(forms);
    }

    // IT_Power_Click: aktion is the menu entry's Tag, kWahl for BT_Power.
    void IT_PowerClick(int aktion);

    // The confirmation text of logout, reboot or power-off for n PCs.
    static std::string Frage(int aktion, std::size_t n);
    // The confirmation text of logout, reboot or power-off for one PC,
    // named by its label ("name (user)").
    static std::string FrageEinPC(int aktion, const std::string& kennung);

    Wake& wake() { return wake_; }

    // A request went to the server for PCs: its code and the addresses.
    sigc::signal<void(const std::string&, const std::vector<std::string>&)>& signal_server_sent() {
        return serverSent_;
    }

private:
    void BildschirmButtonsAktiv(bool on);

    const Settings& settings_;
    RoomState& room_;
    ServerLink& server_;
    ClientChannel& channel_;
    LockSwitchView& view_;
    DialogPort& dialogs_;
    LogPort& log_;
    PowerFormPort* forms_ = nullptr;
    Wake wake_;
    sigc::signal<void(const std::string&, const std::vector<std::string>&)> serverSent_;
};

}  // namespace kora
