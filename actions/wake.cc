// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/wake.h"

#include "actions/lock_switches.h"
#include "actions/program.h"
#include "base/text_util.h"
#include "protocol/codes.h"
#include "protocol/json_data.h"
#include "protocol/request.h"
#include "roomview/room_state.h"
#include "serverlink/server_link.h"

#include <glibmm/main.h>

namespace kora {

namespace {
// The program name, also used as argv[0] for every wakeonlan call.
constexpr char kProgramm[] = "wakeonlan";
}  // namespace

// rwolReply_ keeps the do-nothing RWOL handler registered for as long as this object lives.
Wake::Wake(const Settings& settings, RoomState& room, ServerLink& server, LockSwitchView& view, DialogPort& dialogs,
           LogPort& log)
    : settings_(settings), room_(room), server_(server), view_(view), dialogs_(dialogs), log_(log) {
    // The server's answer to RWOL is only logged (the link logs every reply).
    rwolReply_ = server_.OnReply(cmd::RWOL, [](const myTJSONData&) {});
}

// The pause timer and the running program's completion callback both capture this, so both are cut
// off before the object goes.
Wake::~Wake() {
    pause_.disconnect();
    if (run_) run_->Forget();
    // The progress window's stop must not outlive the wake-up.
    if ((phase_ == Phase::Senden || phase_ == Phase::Pause) && progress_) progress_->WeckenEnde();
}

// The sign is split off first and the value negated as long. -1500 gives "1" with rest 500, padded
// "500", stripped to "5", so "-1,5". 5 ms gives rest "005", so "0,005".
std::string Wake::Sekunden(int delayMs) {
    const bool minus = delayMs < 0;
    const long ms = minus ? -static_cast<long>(delayMs) : delayMs;
    std::string text = std::to_string(ms / 1000);
    long rest = ms % 1000;
    if (rest != 0) {
        std::string nach = std::to_string(rest);
        nach.insert(0, 3 - nach.size(), '0');
        while (!nach.empty() && nach.back() == '0') nach.pop_back();
        text += "," + nach;
    }
    return minus ? "-" + text : text;
}

std::string Wake::Frage(int delayMs, std::size_t anzahl, const std::string& debugListe) {
    return "Wollen Sie alle PCs des Raumes aufwecken?\rWartezeit jeweils " + Sekunden(delayMs) + " Sekunden." +
           "\r" + "(" + std::to_string(anzahl) + " Stück)" + "\r" + debugListe;
}

// An address with no MAC at its index gets an empty MAC, which is then checked like any other.
std::string Wake::DebugListe(const std::vector<std::string>& ips, const std::vector<std::string>& macs) {
    std::string liste;
    for (std::size_t k = 0; k < ips.size(); ++k) {
        const std::string mac = k < macs.size() ? macs[k] : std::string();
        liste += ips[k] + " --- " + mac;
        if (!MACGueltig(mac)) liste += " --- Ungültige MAC ?";
        liste += "\r";
    }
    return liste;
}

std::string Wake::FortschrittText(std::size_t k, std::size_t n) {
    return "PC " + std::to_string(k) + " von " + std::to_string(n) + " geweckt";
}

void Wake::BildschirmButtonsAktiv(bool on) {
    kora::BildschirmButtonsAktiv(settings_, room_, view_, on);
}

// Laeuft covers only the direct path. The server path never leaves Ruhe, so it can be started
// again at any time.
void Wake::RaumAufwecken() {
    if (Laeuft()) {
        log_.Log("WakeOnLan: das Wecken läuft schon");
        return;
    }
    if (settings_.ServerWOL)
        UeberServer();
    else
        Direkt();
}

// The screen buttons are off only while the RWOL command is handed to the link. signal_server_sent
// then reports the code and the room.
void Wake::UeberServer() {
    const auto antwort = dialogs_.Ask(
        "Wake On LAN", "Wollen Sie alle PCs des Raumes aufwecken?\r\r(Die Aktion wird über dem Server ausgeführt.)",
        {{DialogButton::Yes, ""}, {DialogButton::No, ""}}, DialogButton::Yes);
    if (antwort != DialogButton::Yes) return;
    BildschirmButtonsAktiv(false);
    log_.Log("WakeOnLan Room über Server ...");
    server_.Sende_Server_Befehl(cmd::RWOL, JSON_Server(server_.credentials(), cmd::RWOL, room_.Raumname, "*"));
    serverSent_.emit(cmd::RWOL, {room_.Raumname});
    BildschirmButtonsAktiv(true);
}

// run_ is reset before done runs, so done may call Starte again and store the next program in
// run_.
void Wake::Starte(const std::vector<std::string>& argv, std::function<void(const ProgramResult&)> done) {
    run_ = ProgramRun::Start(argv, [this, done = std::move(done)](const ProgramResult& r) {
        run_.reset();
        done(r);
    });
}

// Pruefen already makes Laeuft true during the package check, so a second click is refused.
void Wake::Direkt() {
    log_.Log("WakeOnLan Room direkt ...");
    phase_ = Phase::Pruefen;
    Starte({"dpkg", "-s", "wakeonlan"}, [this](const ProgramResult& r) { Geprueft(r); });
}

void Wake::Geprueft(const ProgramResult& r) {
    phase_ = Phase::Ruhe;
    if (r.out.find("install ok installed") == std::string::npos) {
        dialogs_.ShowMessage("FEHLER!\r\rDas Paket \"wakeonlan\" ist nicht installiert.");
        return;
    }
    const auto& ips = room_.PCIPs();
    const auto& macs = room_.PCMACs();
    // Unequal lists stop the wake-up before the question is asked.
    if (ips.size() != macs.size()) {
        dialogs_.ShowMessage("FEHLER!\r\rIP-Liste (" + std::to_string(ips.size()) + ") enthält andere Einträge wie" +
                             "\r" + "die MAC-Liste (" + std::to_string(macs.size()) + ").");
        return;
    }
    const std::string liste = settings_.debug ? DebugListe(ips, macs) : std::string();
    // The count shown comes from PCNamen, not from the address list.
    const auto antwort = dialogs_.Ask("Wake On LAN", Frage(settings_.WOLDelay, room_.PCNamen().size(), liste),
                                      {{DialogButton::Yes, ""}, {DialogButton::No, ""}}, DialogButton::Yes);
    if (antwort != DialogButton::Yes) return;
    // The room as it is now (the question may have let the list change).
    ziele_.clear();
    reihe_.clear();
    // A PC without a MAC stays in ziele_ as Skipped but is never queued in reihe_.
    for (std::size_t k = 0; k < room_.PCIPs().size(); ++k) {
        const std::string mac = k < room_.PCMACs().size() ? room_.PCMACs()[k] : std::string();
        ziele_.push_back({room_.PCIPs()[k], mac, Outcome::Skipped});
        if (!mac.empty()) reihe_.push_back(k);
    }
    if (reihe_.empty()) {
        dialogs_.ShowMessage("Problem!\r\rIn der Konfiguration des Raumes wurden keine MAC-Adressen gefunden.");
        return;
    }
    BildschirmButtonsAktiv(false);
    abgebrochen_ = false;
    pos_ = 0;
    phase_ = Phase::Senden;
    // A WOLDelay of 0 or below sends every MAC in one call with no pause.
    aufEinmal_ = settings_.WOLDelay <= 0;
    pauseMs_ = aufEinmal_ ? 0u : static_cast<unsigned>(settings_.WOLDelay);
    if (aufEinmal_)
        AlleAufEinmal();
    else {
        // Shows "PC 0 von N geweckt" before the first PC is sent.
        Fortschritt();
        Naechster();
    }
}

// Only queued entries reach this check, and their MAC is never empty, so front() has a character
// to read.
bool Wake::Auslassen(const Ziel& z) {
    // wakeonlan would read such a text as one of its options.
    if (z.mac.front() != '-') return false;
    log_.Log("WakeOnLan: " + z.ip + " übersprungen, MAC beginnt mit \"-\": " + z.mac);
    return true;
}

void Wake::AlleAufEinmal() {
    std::vector<std::string> argv{kProgramm};
    std::vector<std::size_t> gesendet;
    for (std::size_t k : reihe_) {
        if (Auslassen(ziele_[k])) continue;
        argv.push_back(ziele_[k].mac);
        gesendet.push_back(k);
    }
    // pos_ jumps to the full count, so the progress reads N of N once the single call ends.
    pos_ = reihe_.size();
    // If every MAC begins with "-", no program runs and the wake-up ends at once.
    if (gesendet.empty()) {
        Ende();
        return;
    }
    Starte(argv, [this, gesendet](const ProgramResult& r) { Gesendet(r, gesendet); });
}

void Wake::Naechster() {
    phase_ = Phase::Senden;
    // PCs with a "-" MAC are skipped in this loop without a program or pause. The stop flag is
    // checked only here and in Gesendet.
    while (pos_ < reihe_.size() && !abgebrochen_) {
        const std::size_t k = reihe_[pos_];
        if (Auslassen(ziele_[k])) {
            ++pos_;
            Fortschritt();
            continue;
        }
        // One wakeonlan runs at a time; Gesendet continues once it has finished.
        Starte({kProgramm, ziele_[k].mac}, [this, k](const ProgramResult& r) { Gesendet(r, {k}); });
        return;
    }
    Ende();
}

void Wake::Gesendet(const ProgramResult& r, const std::vector<std::size_t>& ziele) {
    if (!r.started)
        log_.Log(std::string("FEHLER: ") + kProgramm + " nicht gestartet: " + r.error);
    else
        log_.Log(r.MitFehlern());
    // In the single call every sent PC gets the same outcome from that one run.
    for (std::size_t k : ziele) ziele_[k].outcome = r.Ok() ? Outcome::Reached : Outcome::Failed;
    if (aufEinmal_) {
        Fortschritt();
        Ende();
        return;
    }
    ++pos_;
    Fortschritt();
    // A stop during a running program takes effect here, after that PC has been sent.
    if (abgebrochen_ || pos_ >= reihe_.size()) {
        Ende();
        return;
    }
    // The pause between two PCs; the window goes on meanwhile.
    phase_ = Phase::Pause;
    // Returning false makes the timer fire once. Naechster then sends the next PC.
    pause_ = Glib::signal_timeout().connect(
        [this] {
            Naechster();
            return false;
        },
        pauseMs_);
}

void Wake::Fortschritt() {
    const std::string text = FortschrittText(pos_, reihe_.size());
    progress_signal_.emit(text);
    // The stop callback is handed over again with every update.
    if (progress_) progress_->WeckenFortschritt(text, [this] { Abbrechen(); });
}

// The package check (Pruefen) cannot be stopped, and a second stop is ignored.
void Wake::Abbrechen() {
    if (phase_ != Phase::Senden && phase_ != Phase::Pause) return;
    if (abgebrochen_) return;
    abgebrochen_ = true;
    log_.Log("WakeOnLan abgebrochen nach " + std::to_string(pos_) + " von " + std::to_string(reihe_.size()) +
             " PCs");
    // A running wakeonlan ends its PC; a pause ends at once.
    if (phase_ == Phase::Pause) {
        pause_.disconnect();
        Ende();
    }
}

// The outcomes cover every PC of ziele_, including those without a MAC and those not reached after
// a stop.
void Wake::Ende() {
    pause_.disconnect();
    phase_ = Phase::Ruhe;
    BildschirmButtonsAktiv(true);
    if (progress_) progress_->WeckenEnde();
    std::vector<TargetOutcome> outcomes;
    for (const auto& z : ziele_) outcomes.push_back({z.ip, z.outcome, {}});
    woken_.emit(outcomes);
}

}  // namespace kora
