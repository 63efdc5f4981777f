// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/lock_switches.h"

#include <glib.h>

#include <algorithm>
#include <ctime>

#include "actions/action_log.h"
#include "actions/outcome.h"
#include "actions/timed_lock.h"

#include "base/text_util.h"
#include "clients/client_channel.h"
#include "protocol/codes.h"
#include "protocol/request.h"
#include "roomview/room_state.h"
#include "roomview/selection.h"
#include "serverlink/server_link.h"

namespace kora {

namespace {

// One network switch: the tag its button pair carries, the function in the switch model, and the
// command for each visible side. Green means the function is on, so the green code turns it off.
struct Schalter {
    int tag;
    ToolFunction function;
    const char* codeGruen;  // sent when the green side shows (the function is on)
    const char* codeRot;    // sent when the red side shows
};

// BT_Click looks a press up here by tag. Example: tag 10 with green showing sends INOF.
constexpr Schalter kSchalter[] = {
    {10, ToolFunction::Internet, cmd::INOF, cmd::INON},
    {11, ToolFunction::Intranet, cmd::IROF, cmd::IRON},
    {12, ToolFunction::URLFilter, cmd::UFOF, cmd::UFON},
    {13, ToolFunction::Drucker, cmd::DROF, cmd::DRON},
};

}  // namespace

LockSwitches::LockSwitches(const Settings& settings, RoomState& room, ServerLink& server,
                           ClientChannel& channel, LockSwitchView& view, DialogPort& dialogs, LogPort& log)
    : settings_(settings),
      room_(room),
      server_(server),
      channel_(channel),
      view_(view),
      dialogs_(dialogs),
      log_(log) {
    // Each tick of the reset timer puts the network switches back to the last room status.
    ResetRaum_Timer.OnTimer = [this] { ResetRaum_TimerTimer(); };
    // The channel reports the end of every send sequence, not only ours; FolgeBeendet works out
    // which wait it closes.
    folgeEnde_ = channel_.signal_sequence_ended().connect([this] { FolgeBeendet(); });
    // A room status set the network switches anew: the fall-back waits for
    // the next press.
    raumStatus_ = room_.switches.signal_room_status().connect([this] { ResetRaum_Timer.Stop(); });
    // Every poll reply about a screen feeds the enforced lock.
    screenReport_ = room_.signal_screen_reported().connect([this](int row, bool locked) { ScreenReported(row, locked); });
}

// The lambdas capture this, so every connection is cut here before the members go.
LockSwitches::~LockSwitches() {
    tick_.disconnect();
    screenReport_.disconnect();
    relock_.disconnect();
    if (warte_.connected()) warte_.disconnect();
    folgeEnde_.disconnect();
    raumStatus_.disconnect();
}

// A sequence counts as running while the channel reports SendefolgeLaeuft or BefehlGeparkt.
bool LockSwitches::FolgeLaeuft() const { return channel_.SendefolgeLaeuft() || channel_.BefehlGeparkt(); }

// Both a network wait and a screen wait can be closed by the same sequence end.
void LockSwitches::FolgeBeendet() {
    if (FolgeLaeuft()) return;  // another sequence ended; ours is still to come
    // Clearing netzFolge_ first lets NetzFertig go ahead; it still holds back while the time-out
    // has not passed.
    if (netzFolge_) {
        netzFolge_ = false;
        NetzFertig();
    }
    if (bildschirmFolge_) BildschirmFertig();
}

void LockSwitches::NetzFertig() {
    // Runs only when both halves are over: the time-out continuation clears wartet_ and the
    // sequence end clears netzFolge_, and whichever comes second passes this check.
    if (wartet_ || netzFolge_) return;
    room_.switches.SetWaiting(netzFunktion_, false);
    SperrButtonsAktiv(true);
    ResetRaum_Timer.Start();  // a running timer keeps its countdown
    if (netzVerworfen_) {  // the channel logged why
        netzVerworfen_ = false;
        return;
    }
    // The side that was visible at the press is passed in, so the opposite one shows now.
    Tausche(netzFunktion_, netzSeite_);
}

// Clears the waiting mark and enables the screen group before deciding whether to close the window
// or run a queued press.
void LockSwitches::BildschirmFertig() {
    bildschirmFolge_ = false;
    room_.switches.SetWaiting(ToolFunction::ScreenLock, false);
    BildschirmButtonsAktiv(true);
    // A release chosen in MayClose ends with closing the window; a queued press is then dropped.
    if (closeAfterRelease_) {
        closeAfterRelease_ = false;
        if (closeWindow_) closeWindow_();
        return;
    }
    // A press that arrived during the send runs now and reads the side that is already swapped.
    if (bildschirmNochmal_) {
        bildschirmNochmal_ = false;
        BT_L_Click();
    }
}

// The selected PCs' addresses, with the dialog port passed on to getSelectedIPs.
std::vector<std::string> LockSwitches::Auswahl() const {
    return getSelectedIPs(room_, &dialogs_);
}

// Every server request goes through here, so listeners of signal_server_sent see its code and
// targets. The first argument to Sende_Server_Befehl is left empty.
void LockSwitches::SendeServer(const std::string& nachricht, const std::string& code,
                               const std::vector<std::string>& ziele) {
    server_.Sende_Server_Befehl("", nachricht);
    serverSent_.emit(code, ziele);
}

void LockSwitches::Tausche(ToolFunction function, Side warSichtbar) {
    room_.switches.Show(function, Other(warSichtbar));
    view_.FocusToolButton(function, Other(warSichtbar));
}

// In offline mode the lock buttons stay enabled throughout, which is why BT_Click also checks
// wartet_.
void LockSwitches::SperrButtonsAktiv(bool on) {
    if (!settings_.OfflineMode) room_.switches.EnableLocks(on);
}

// Shared through the header: the model part is skipped offline, while the view's menu entries
// always follow.
void BildschirmButtonsAktiv(const Settings& settings, RoomState& room, LockSwitchView& view, bool on) {
    if (!settings.OfflineMode) room.switches.EnableScreenGroup(on);
    view.BildschirmButtonsAktiv(on);
}

void LockSwitches::BildschirmButtonsAktiv(bool on) {
    kora::BildschirmButtonsAktiv(settings_, room_, view_, on);
}

void LockSwitches::BT_Click(int tag) {
    const Schalter* s = nullptr;
    for (const auto& k : kSchalter)
        if (k.tag == tag) s = &k;
    // Tags outside 10..13 are ignored.
    if (!s) return;
    // The buttons are disabled during the wait; a press that still gets
    // through (offline mode leaves them enabled) is not started twice.
    if (wartet_) return;

    // Read before the send and kept in netzSeite_; NetzFertig swaps from this side after the wait.
    const Side seite = room_.switches.Shown(s->function);
    // The code follows the model's side, not the button that was pressed, because both buttons of
    // a pair call here with the same tag.
    const std::string code = seite == Side::Green ? s->codeGruen : s->codeRot;
    SperrButtonsAktiv(false);
    log_.Log("Befehl " + code + " wird gestartet..  ");

    const Credentials& c = server_.credentials();
    const bool internet = code == cmd::INON || code == cmd::INOF;
    std::vector<std::string> raum{room_.Raumname};
    if (!room_.Zweitraum.empty()) raum.push_back(room_.Zweitraum);
    // Without the LMN7 environment, the whole room (and the second room when one is set) is
    // switched on the server.
    if (!server_.LMN7Umgebung()) {
        SendeServer(JSON_Server_Raeume(c, code, room_.Raumname, room_.Zweitraum), code, raum);
    } else if (!settings_.InternetSperreClients || !internet) {
        // With LMN7 the room is switched as a whole until its view is built, and after that only
        // for the selected users. Nothing is sent when no user is selected.
        if (!room_.AnsichtAufgebaut()) {
            SendeServer(JSON_Server_Raeume(c, code, room_.Raumname, room_.Zweitraum), code, raum);
        } else {
            const std::string users = getSelectedUser(room_, &dialogs_);
            if (!users.empty())
                SendeServer(JSON_Server_Userlist(c, code, room_.Raumname, room_.Zweitraum, users), code, {users});
        }
    } else {
        // What is left is the client-side internet lock with an internet code. It goes to the
        // selected PCs directly or, with ServerProxy, through the server as a comma-separated
        // list.
        const std::vector<std::string> ips = Auswahl();
        if (!settings_.ServerProxy) {
            // The pair stays disabled until the command has reached every
            // PC; a command the busy channel dropped does not swap it.
            const auto r = channel_.Sende_Client_Befehl(ips, code);
            netzVerworfen_ = r == ClientChannel::SendResult::Dropped;
            // A send that was not dropped but finished at once leaves netzFolge_ false, so only
            // the time-out is waited for.
            netzFolge_ = !netzVerworfen_ && FolgeLaeuft();
        } else {
            const std::string liste = JoinWithCommas(ips);
            log_.Log("Befehl " + code + " wird ausgeführt für: " + liste);
            SendeServer(JSON_Server(c, code, liste), code, ips);
        }
    }

    // The wait starts on every path, server requests included, so the pair stays disabled for
    // SocketTimeout_SE.
    wartet_ = true;
    netzFunktion_ = s->function;
    netzSeite_ = seite;
    room_.switches.SetWaiting(netzFunktion_, true);
    // A negative time-out counts as zero; the continuation then runs as soon as the loop is back.
    const unsigned ms = static_cast<unsigned>(settings_.SocketTimeout_SE > 0 ? settings_.SocketTimeout_SE : 0);
    warte_ = RunLater(ms, [this] {
        wartet_ = false;
        NetzFertig();
    });
}

void LockSwitches::BT_L_Click() {
    if (bildschirmFolge_) {
        // The pair is disabled until the send has reached every PC; a press
        // that still gets through runs once the send has ended.
        bildschirmNochmal_ = true;
        return;
    }
    const Side seite = room_.switches.Shown(ToolFunction::ScreenLock);
    // Releasing by hand while a timed lock runs ends that lock, so its timer will not send a
    // release later.
    if (seite == Side::Red && TimedLockRuns()) StopTimedLock("Zeitsperre von Hand beendet");
    BildschirmButtonsAktiv(false);
    SendeBildschirm(Auswahl(), seite);
}

bool LockSwitches::SendeBildschirm(const std::vector<std::string>& ips, Side seite) {
    const bool gruen = seite == Side::Green;
    if (settings_.ServerProxy) {
        // Through the server the send is over at once: there is no sequence to wait for, so the
        // pair swaps below straight away.
        const std::string code = gruen ? (settings_.mitUhr ? cmd::SLPU : cmd::SLPC) : cmd::SUPC;
        const std::string liste = JoinWithCommas(ips);
        log_.Log("Befehl " + code + " wird ausgeführt für: " + liste);
        SendeServer(JSON_Server(server_.credentials(), code, liste), code, ips);
    } else {
        // mitUhr picks SPEU over SPER here, and SLPU over SLPC on the server path above.
        const std::string code = gruen ? (settings_.mitUhr ? cmd::SPEU : cmd::SPER) : cmd::FREI;
        const auto r = channel_.Sende_Client_Befehl(ips, code);
        if (r == ClientChannel::SendResult::Dropped) {
            // The busy channel dropped it (and logged why): the pair keeps
            // showing the room.
            BildschirmButtonsAktiv(true);
            return false;
        }
        // The lock is recorded as soon as the channel has accepted it, before the sequence ends,
        // so enforcement already knows these PCs.
        MerkeSperre(ips, gruen);
        // While the sequence runs, the pair already shows the new side but stays disabled and
        // waiting; BildschirmFertig enables it again.
        if (FolgeLaeuft()) {
            bildschirmFolge_ = true;
            room_.switches.SetWaiting(ToolFunction::ScreenLock, true);
            Tausche(ToolFunction::ScreenLock, seite);
            return true;
        }
    }
    BildschirmButtonsAktiv(true);
    Tausche(ToolFunction::ScreenLock, seite);
    // The immediate path also carries out a close requested by MayClose.
    if (closeAfterRelease_) {
        closeAfterRelease_ = false;
        if (closeWindow_) closeWindow_();
    }
    return true;
}

// ---------------------------------------------------------- timed screen lock

namespace {

// Monotonic microseconds, so changes to the wall clock do not move the timed lock's end.
std::int64_t Now() { return g_get_monotonic_time(); }

std::string MinutesText(int minutes) {
    return std::to_string(minutes) + (minutes == 1 ? " Minute" : " Minuten");
}

}  // namespace

void LockSwitches::LockFor(int minutes) {
    if (bildschirmFolge_) return;  // the pair is disabled while a send runs
    if (minutes <= 0) {
        // Until further notice: the plain lock, also when red shows.
        if (TimedLockRuns()) StopTimedLock("Zeitsperre in Sperre bis auf Weiteres gewandelt");
        // Red showing means the screens are already locked, so nothing more is sent.
        if (room_.switches.Shown(ToolFunction::ScreenLock) == Side::Red) return;
        BT_L_Click();
        return;
    }
    const std::vector<std::string> ips = Auswahl();
    // With nothing selected, no timed lock starts and a running one keeps going.
    if (ips.empty()) return;
    if (TimedLockRuns()) StopTimedLock("Zeitsperre durch eine neue ersetzt");
    BildschirmButtonsAktiv(false);
    const std::string name = "Bildschirme sperren für " + MinutesText(minutes);
    const std::string code = settings_.ServerProxy ? (settings_.mitUhr ? cmd::SLPU : cmd::SLPC)
                                                   : (settings_.mitUhr ? cmd::SPEU : cmd::SPER);
    // The action log gets the name only on the channel path.
    if (actionLog_ && !settings_.ServerProxy) actionLog_->NameNext(code, ips, name);
    // If the channel dropped the lock, no timer starts, and a timed lock stopped above stays
    // stopped.
    if (!SendeBildschirm(ips, Side::Green)) return;
    // Clamped to 1..60, so a setting of 0 or 90 gives a minute of 1 or 60 seconds.
    const std::int64_t minute = std::clamp(settings_.SperrMinuteSekunden, 1, 60);
    timedIps_ = ips;
    // Example: 5 minutes with SperrMinuteSekunden 60 gives 5 × 60 × 1,000,000 = 300,000,000 µs;
    // with 6 it gives 30,000,000 µs.
    timedEnd_ = Now() + minutes * minute * 1000000;
    log_.Log(name + " (" + std::to_string(ips.size()) + " PCs)");
    // The 200 ms ticker updates the countdown, and its connection is the flag that TimedLockRuns
    // reads.
    tick_ = Glib::signal_timeout().connect(
        [this] {
            TimedTick();
            return true;
        },
        200);
    // One tick at once, so the countdown shows without waiting 200 ms.
    TimedTick();
}

void LockSwitches::LockUntilLessonEnd() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // Minutes since local midnight (10:35 is 635). An empty result brings the message below
    // instead of a lock.
    const auto minutes = MinutesToLessonEnd(settings_.Stundenenden, local.tm_hour * 60 + local.tm_min);
    if (!minutes) {
        dialogs_.ShowMessage(settings_.Stundenenden.empty()
                                 ? "Es sind keine Stundenenden eingestellt (Stundenenden)."
                                 : "Heute endet keine Stunde mehr.");
        return;
    }
    LockFor(*minutes);
}

int LockSwitches::RemainingSeconds() const {
    if (!TimedLockRuns()) return 0;
    const std::int64_t minute = std::clamp(settings_.SperrMinuteSekunden, 1, 60);
    const std::int64_t left = timedEnd_ - Now();
    // Example: SperrMinuteSekunden 30 with 15,000,000 µs left gives 15,000,000 × 60 / 30 =
    // 30,000,000, which rounds up to 30 seconds. Any part of a second left counts as a whole one.
    if (left <= 0) return 0;
    // Shown in the lock's own minutes: a shortened minute still counts 60.
    return static_cast<int>((left * 60 / minute + 999999) / 1000000);
}

void LockSwitches::TimedTick() {
    const int left = RemainingSeconds();
    // From zero on, every tick tries the release until the channel lets it through.
    if (left <= 0) {
        TimeUp();
        return;
    }
    view_.ShowLockRemaining(RemainingText(left));
}

void LockSwitches::TimeUp() {
    // The channel is busy (or our own send still runs): the next tick tries again.
    if (bildschirmFolge_ || FolgeLaeuft()) return;
    // Taken out before StopTimedLock clears the list.
    const std::vector<std::string> ips = std::move(timedIps_);
    StopTimedLock("Zeitsperre abgelaufen");
    if (actionLog_ && !settings_.ServerProxy)
        actionLog_->NameNext(cmd::FREI, ips, "Bildschirme freigeben (Zeit abgelaufen)");
    // Red is passed, so SendeBildschirm sends the release and swaps the pair to green.
    BildschirmButtonsAktiv(false);
    SendeBildschirm(ips, Side::Red);
}

// Disconnecting the ticker is what ends the timed lock, since TimedLockRuns reads that connection.
void LockSwitches::StopTimedLock(const std::string& why) {
    tick_.disconnect();
    timedIps_.clear();
    log_.Log(why);
    view_.ShowLockRemaining("");
}

// True lets the program close; the Cancel default keeps it open.
bool LockSwitches::MayClose() {
    if (!TimedLockRuns()) return true;
    const DialogButton b = dialogs_.Ask(
        "Zeitsperre läuft",
        "Die Bildschirme sind noch " + RemainingText(RemainingSeconds()) +
            " gesperrt.\rSollen sie jetzt freigegeben werden, bevor das Programm endet?",
        {{DialogButton::Yes, "Jetzt freigeben"}, {DialogButton::No, "Gesperrt lassen"},
         {DialogButton::Cancel, "Abbrechen"}},
        DialogButton::Cancel);
    // The lock may have ended while the question was open; then any answer except Cancel closes.
    if (!TimedLockRuns()) return b != DialogButton::Cancel;  // ended meanwhile
    if (b == DialogButton::Cancel) return false;
    if (b == DialogButton::No) {
        StopTimedLock("Programmende: Bildschirme bleiben gesperrt");
        return true;
    }
    if (bildschirmFolge_ || FolgeLaeuft()) {
        // Released as soon as the channel is free; the window closes then.
        closeAfterRelease_ = true;
        // Setting the end to now makes the next tick call TimeUp, which retries until the channel
        // is free.
        timedEnd_ = Now();
        return false;
    }
    closeAfterRelease_ = false;
    TimeUp();
    if (!bildschirmFolge_) return true;  // sent at once (through the server)
    closeAfterRelease_ = true;           // the window closes when the send has ended
    return false;
}

void LockSwitches::IT_freigebenClick() {
    // The red side shows: the press releases the selected screens.
    room_.switches.Show(ToolFunction::ScreenLock, Side::Red);
    BT_L_Click();
}

// Sent straight through the channel; the switch model is neither read nor swapped. Other tags do
// nothing.
void LockSwitches::BT_SperrenClick(int tag) {
    const std::vector<std::string> ips = Auswahl();
    if (tag == 0) {
        if (channel_.Sende_Client_Befehl(ips, settings_.mitUhr ? cmd::SPEU : cmd::SPER) !=
            ClientChannel::SendResult::Dropped)
            MerkeSperre(ips, true);
    } else if (tag == 1) {
        if (channel_.Sende_Client_Befehl(ips, cmd::FREI) != ClientChannel::SendResult::Dropped)
            MerkeSperre(ips, false);
    }
}

// ---------------------------------------------------------- enforced screen lock

void LockSwitches::MerkeSperre(const std::vector<std::string>& ips, bool gesperrt) {
    // A release also forgets the PC's last re-lock time and any pending re-lock.
    for (const auto& ip : ips) {
        if (gesperrt) {
            lockedIps_.insert(ip);
        } else {
            lockedIps_.erase(ip);
            relocked_.erase(ip);
            relockDue_.erase(ip);
        }
    }
}

void LockSwitches::ScreenReported(int row, bool locked) {
    // Only a report of a free screen counts, and only with SperreDurchsetzen and without
    // ServerProxy.
    if (locked || !settings_.SperreDurchsetzen || settings_.ServerProxy) return;
    // Rows outside the room or outside the address list are ignored.
    if (row < 0 || row >= room_.Anzahl() || static_cast<std::size_t>(row) >= room_.PCIPs().size()) return;
    const std::string& ip = room_.PCIPs()[static_cast<std::size_t>(row)];
    if (!lockedIps_.count(ip)) return;
    // At most once per poll period: one poll of every PC (sequential) or
    // the shortest period between two polls of one PC (concurrent).
    const std::int64_t period =
        1000 * static_cast<std::int64_t>(settings_.ParallelAbfrage
                                             ? settings_.ParallelMinAbstand
                                             : std::max(1, settings_.GetInfoLoop) * std::max(1, room_.Anzahl()));
    // Example: sequential polling with GetInfoLoop 2000 and 20 PCs gives a period of 1000 × 2000 ×
    // 20 = 40,000,000 µs, so a PC is re-locked at most once every 40 s.
    auto last = relocked_.find(ip);
    if (last != relocked_.end() && g_get_monotonic_time() - last->second < period) return;
    // A set, so several reports before the loop comes back make one entry per PC.
    relockDue_.insert(ip);
    // Not from within the reply's handling: once the loop is back.
    if (!relock_.connected()) relock_ = RunLater(0, [this] { Durchsetzen(); });
}

void LockSwitches::Durchsetzen() {
    // A send under way (also the teacher's own): the next poll tries again.
    if (bildschirmFolge_ || FolgeLaeuft()) {
        // Pending PCs are dropped, not kept; their next free report adds them again.
        relockDue_.clear();
        return;
    }
    const std::string code = settings_.mitUhr ? cmd::SPEU : cmd::SPER;
    // Moved out and cleared, so reports that arrive during the sends start a fresh batch.
    const std::set<std::string> due = std::move(relockDue_);
    relockDue_.clear();
    for (const auto& ip : due) {
        // A PC released since its report is skipped.
        if (!lockedIps_.count(ip)) continue;
        std::string name = ip;
        const auto& ips = room_.PCIPs();
        // The PC's name replaces the address when one is found. The name list may be shorter, so
        // both bounds are checked.
        for (std::size_t k = 0; k < ips.size() && k < room_.PCNamen().size(); ++k)
            if (ips[k] == ip) name = room_.PCNamen()[k];
        name += " erneut gesperrt";
        if (actionLog_) actionLog_->NameNext(code, {ip}, name);
        // A dropped send moves on to the next due PC without recording a re-lock time.
        if (channel_.Sende_Client_Befehl({ip}, code) == ClientChannel::SendResult::Dropped) continue;
        relocked_[ip] = g_get_monotonic_time();
        log_.Log(name);
        // One PC at a time: the channel sends one sequence; the others wait
        // for their next poll reply.
        break;
    }
}

void LockSwitches::IT_PCEigClick(int tag) {
    static constexpr const char* kCodes[] = {cmd::INON, cmd::INOF, cmd::IRON, cmd::IROF, cmd::UFON, cmd::UFOF};
    if (tag < 1 || tag > 6) return;
    // Tags 1..6 pick INON, INOF, IRON, IROF, UFON or UFOF for the own PC's address.
    SendeServer(JSON_Server(server_.credentials(), kCodes[tag - 1], room_.MeineIP), kCodes[tag - 1], {room_.MeineIP});
}

// Only informs the teacher: CheckNewLogin decides whether new users join the internet release or
// lock.
void LockSwitches::IT_InternetfreigabeClick() {
    dialogs_.ShowMessage(settings_.CheckNewLogin
                             ? "Neue User werden in die Internetfreigabe/Sperre aufgenommen,"
                             : "Neue User werden in die Internetfreigabe/Sperre nicht aufgenommen,");
}

void LockSwitches::ResetRaum_TimerTimer() {
    log_.Log("Timer ResetRaum START");
    ResetRaum_Timer.Stop();
    // Stopped so that the fall-back runs once; the next network press starts the timer again.
    room_.switches.ResetRaumButtons(room_.switches.RoomStatus(), &log_);
    log_.Log("Timer ResetRaum FINISH");
}

// This path adds the action log and the window closing, which the plain constructor leaves unset.
LockSwitches::LockSwitches(ActionContext& c)
    : LockSwitches(c.settings, c.room, c.link, c.channel, c.lockView, c.dialogs, c.log) {
    actionLog_ = &c.actionLog;
    // Holds a reference to the context's ui, which must outlive these switches.
    closeWindow_ = [&ui = c.ui] { ui.CloseMainWindow(); };
}

void LockSwitches::Register(ActionRegistry& r) {
    // The green and the red button of a function do the same: switch it.
    const struct {
        ButtonId green, red;
        int tag;
    } pairs[] = {{ButtonId::BT_I_green, ButtonId::BT_I_red, 10},
                 {ButtonId::BT_IR_green, ButtonId::BT_IR_red, 11},
                 {ButtonId::BT_U_aktiv, ButtonId::BT_U_frei, 12},
                 {ButtonId::BT_D_Green, ButtonId::BT_D_red, 13}};
    // Both buttons of a pair get the same handler, and BT_Click reads the model to choose the
    // direction.
    for (const auto& p : pairs)
        for (ButtonId id : {p.green, p.red}) r.Button(id, [this, tag = p.tag] { BT_Click(tag); });
    for (ButtonId id : {ButtonId::BT_L_green, ButtonId::BT_L_red}) {
        r.Button(id, [this] { BT_L_Click(); });
        // Ctrl+L is registered for both screen buttons, as only one of the pair shows at a time.
        r.Shortcut(id, "<Control>l", "Bildschirme der ausgewählten PCs sperren oder freigeben");
    }
    for (ButtonId id : {ButtonId::BT_I_green, ButtonId::BT_I_red})
        r.Shortcut(id, "<Control>i", "Internet im Raum sperren oder freigeben");
    r.Menu(MenuId::IT_freigeben, [this] { IT_freigebenClick(); });
    r.Menu(MenuId::IT_Internetfreigabe, [this] { IT_InternetfreigabeClick(); });
    r.OwnPcEntry([this](int tag) { IT_PCEigClick(tag); });
    r.ScreenButtons([this](int tag) { BT_SperrenClick(tag); });
    r.ServerSent(serverSent_);
    // LockFor(0) is the plain lock until further notice.
    r.Menu(MenuId::IT_LockUntilFurther, [this] { LockFor(0); });
    r.Menu(MenuId::IT_Lock2, [this] { LockFor(2); });
    r.Menu(MenuId::IT_Lock5, [this] { LockFor(5); });
    r.Menu(MenuId::IT_Lock10, [this] { LockFor(10); });
    r.Menu(MenuId::IT_LockLessonEnd, [this] { LockUntilLessonEnd(); });
    r.CloseQuery([this] { return MayClose(); });
    // Stops the timers and the pending continuation that could call back into this object after
    // closing; warte_ is left to the destructor.
    r.OnClose([this] {
        ResetRaum_Timer.Stop();
        tick_.disconnect();
        relock_.disconnect();
    });
}

}  // namespace kora
