// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Wake-on-LAN of the whole room (RaumAufwecken), whatever is selected.
//
// With ServerWOL the server is asked once ("RWOL" with the room's name).
// Otherwise the console wakes the PCs itself with the program wakeonlan:
// it checks that the package is installed ("dpkg -s wakeonlan") and that
// the room has as many MACs as addresses, asks (in debug mode with the
// list of addresses and MACs), and then runs wakeonlan for each PC with a
// MAC in turn, pausing WOLDelay ms between two PCs, or once with every MAC
// when WOLDelay is 0. Both programs run from an argument vector and never
// hold up the main loop; the pause is a timer. While the room wakes the
// progress ("PC 3 von 40 geweckt") is announced and the teacher can stop:
// the remaining PCs are then not woken.
//
// A MAC text beginning with "-" would be taken by wakeonlan for an option:
// it is never passed on; the PC is logged and counts as not sent.
#include "actions/outcome.h"
#include "base/dialog_port.h"
#include "base/log_port.h"
#include "serverlink/reply_table.h"
#include "settings/settings.h"

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kora {

class LockSwitchView;
class ProgramRun;
struct ProgramResult;
class RoomState;
class ServerLink;

// Where the window shows a running wake-up with a way to stop it.
class WakeProgressPort {
public:
    virtual ~WakeProgressPort() = default;
    // Shows (or updates) the progress text; stop ends the wake-up.
    virtual void WeckenFortschritt(const std::string& text, std::function<void()> stop) = 0;
    // The wake-up has ended: the progress goes.
    virtual void WeckenEnde() = 0;
};

class Wake {
public:
    Wake(const Settings& settings, RoomState& room, ServerLink& server, LockSwitchView& view, DialogPort& dialogs,
         LogPort& log);
    ~Wake();
    Wake(const Wake&) = delete;
    Wake& operator=(const Wake&) = delete;

    // The window's progress; it must outlive this object.
    void SetProgress(WakeProgressPort* progress) { progress_ = progress; }

    // RaumAufwecken. Ignored (and logged) while a wake-up is under way.
    void RaumAufwecken();
    // Stops a direct wake-up: no further PC is woken.
    void Abbrechen();
    // A direct wake-up is under way (from the package check to the last PC).
    bool Laeuft() const { return phase_ != Phase::Ruhe; }

    // The direct wake-up's question; delayMs is shown in seconds.
    static std::string Frage(int delayMs, std::size_t anzahl, const std::string& debugListe);
    // The pause in seconds: "1", "0,5", "2,25".
    static std::string Sekunden(int delayMs);
    // The debug mode's list: per PC address " --- " MAC, marked when the MAC
    // is not valid, each line ending in "\r".
    static std::string DebugListe(const std::vector<std::string>& ips, const std::vector<std::string>& macs);
    // "PC 3 von 40 geweckt".
    static std::string FortschrittText(std::size_t k, std::size_t n);

    // The progress text while the room wakes (also for the status line).
    sigc::signal<void(const std::string&)>& signal_progress() { return progress_signal_; }
    // A request went to the server: its code and what it names (the room).
    sigc::signal<void(const std::string&, const std::vector<std::string>&)>& signal_server_sent() {
        return serverSent_;
    }
    // A direct wake-up ended: each PC of the room with its outcome (sent
    // with wakeonlan: Reached, the program failed: Failed, Skipped: no MAC,
    // a MAC beginning with "-", or stopped before its turn).
    sigc::signal<void(const std::vector<TargetOutcome>&)>& signal_woken() { return woken_; }

private:
    enum class Phase { Ruhe, Pruefen, Senden, Pause };
    struct Ziel {
        std::string ip, mac;
        Outcome outcome = Outcome::NotSent;
    };

    void UeberServer();
    void Direkt();
    void Geprueft(const ProgramResult& r);
    void AlleAufEinmal();
    void Naechster();
    void Gesendet(const ProgramResult& r, const std::vector<std::size_t>& ziele);
    void Fortschritt();
    void Ende();
    bool Auslassen(const Ziel& z);
    void BildschirmButtonsAktiv(bool on);
    void Starte(const std::vector<std::string>& argv, std::function<void(const ProgramResult&)> done);

    const Settings& settings_;
    RoomState& room_;
    ServerLink& server_;
    LockSwitchView& view_;
    DialogPort& dialogs_;
    LogPort& log_;
    WakeProgressPort* progress_ = nullptr;
    ReplyRegistration rwolReply_;

    Phase phase_ = Phase::Ruhe;
    bool abgebrochen_ = false;
    bool aufEinmal_ = false;  // one call with every MAC (WOLDelay 0)
    unsigned pauseMs_ = 0;
    std::vector<Ziel> ziele_;
    std::vector<std::size_t> reihe_;  // the PCs with a MAC, in room order
    std::size_t pos_ = 0;             // how many of reihe_ had their turn
    sigc::connection pause_;
    std::shared_ptr<ProgramRun> run_;

    sigc::signal<void(const std::string&)> progress_signal_;
    sigc::signal<void(const std::string&, const std::vector<std::string>&)> serverSent_;
    sigc::signal<void(const std::vector<TargetOutcome>&)> woken_;
};

}  // namespace kora
