/*
 * Joins the live room to the main window: it creates the LiveRaum and fills the window's hooks
 * with lambdas that send clicks, menu items, polling switches and the closing step to the room's
 * locks, remote, poller and timers. Going the other way, the room calls this object's ClientView
 * and LockSwitchView methods, and each of these passes on to the matching THauptfenster method.
 * The hooks and the two button connections refer to this object and to the LiveRaum it owns. For
 * that reason the destructor disconnects the buttons and clears every hook it set, so that the
 * window calls nothing after this object is gone.
 */
#include "actions/gtk/live_raum_fenster.h"

namespace kora {

LiveRaumFenster::LiveRaumFenster(KoraConsole& console, THauptfenster& window)
    : console_(console), window_(window) {
    // The viewer's password file and remmina's connection file belong in the
    // local home ($HOME), not in the teacher's network folder (HomeDir):
    // an empty folder lets the remote view take HOME when it needs it.
    live_ = std::make_unique<LiveRaum>(console.settings(), console.ProgramDir(), std::string(), console.room(),
                                       *console.server(), *this, *this, console.dialogs(), console.log());
    // The hooks capture this LiveRaum by reference; it lives as long as live_, which this object
    // owns.
    LiveRaum& l = *live_;
    auto& h = window.hooks;
    h.Button = [this](ButtonId id) { Button(id); };
    h.Menu = [this](MenuId id) { Menu(id); };
    h.PCAktion = [&l](int tag) { l.remote.IT_PCClick(tag); };
    h.EigenerPCAktion = [&l](int tag) { l.locks.IT_PCEigClick(tag); };
    h.Polling = [&l](bool logins, bool getinfo) {
        l.timers.Timer_LoginsAbfragen.SetEnabled(logins);
        l.timers.Timer_GetinfoAbfragen.SetEnabled(getinfo);
    };
    h.LoginTimerStoppen = [&l] { l.timers.Timer_LoginsAbfragen.Stop(); };
    h.LoginPollJetzt = [&l] { l.poller.Timer_LoginsAbfragenTimer(); };
    h.ResetRaumInterval = [&l](unsigned ms) { l.locks.ResetRaum_Timer.SetInterval(ms); };
    // Every ResetRaumButtons, from the room status as from the timer itself,
    // stops the room-reset timer: the switches show the room status again.
    h.ResetRaumTimerStoppen = [&l] { l.locks.ResetRaum_Timer.Stop(); };
    h.BeimSchliessen = [&l] { l.Beenden(); };
    // Sperren passes 0 and freigeben passes 1. The connections are kept for the destructor.
    connections_.push_back(window.BT_Sperren.signal_clicked().connect([&l] { l.locks.BT_SperrenClick(0); }));
    connections_.push_back(window.BT_freigeben.signal_clicked().connect([&l] { l.locks.BT_SperrenClick(1); }));
}

LiveRaumFenster::~LiveRaumFenster() {
    // After this runs, the window no longer reaches this object, which the hooks and connections
    // capture.
    for (auto& c : connections_) c.disconnect();
    auto& h = window_.hooks;
    h.Button = nullptr;
    h.Menu = nullptr;
    h.PCAktion = nullptr;
    h.EigenerPCAktion = nullptr;
    h.Polling = nullptr;
    h.LoginTimerStoppen = nullptr;
    h.LoginPollJetzt = nullptr;
    h.ResetRaumInterval = nullptr;
    h.ResetRaumTimerStoppen = nullptr;
    h.BeimSchliessen = nullptr;
}

void LiveRaumFenster::Button(ButtonId id) {
    // Both colours of each switch lead to the same action. The codes 10 to 13 go to BT_Click, and
    // the L switch has its own handler. Any other id is ignored here.
    switch (id) {
        case ButtonId::BT_I_green:
        case ButtonId::BT_I_red: live_->locks.BT_Click(10); break;
        case ButtonId::BT_IR_green:
        case ButtonId::BT_IR_red: live_->locks.BT_Click(11); break;
        case ButtonId::BT_U_aktiv:
        case ButtonId::BT_U_frei: live_->locks.BT_Click(12); break;
        case ButtonId::BT_D_Green:
        case ButtonId::BT_D_red: live_->locks.BT_Click(13); break;
        case ButtonId::BT_L_green:
        case ButtonId::BT_L_red: live_->locks.BT_L_Click(); break;
        default: break;  // other subsystems
    }
}

void LiveRaumFenster::Menu(MenuId id) {
    // Only these three menu ids are handled; any other id does nothing.
    if (id == MenuId::IT_freigeben) live_->locks.IT_freigebenClick();
    if (id == MenuId::IT_StopTimer) live_->poller.IT_StopTimerClick(console_.dialogs());
    if (id == MenuId::IT_Internetfreigabe) live_->locks.IT_InternetfreigabeClick();
}

void LiveRaumFenster::ZeigeBild(int index, const std::string& file, bool locked) {
    window_.ZeigeBild(index, file, locked);
}

void LiveRaumFenster::SpeichereScreenshot(const std::string& file, std::int64_t size, const std::string& peer) {
    window_.SpeichereScreenshot(file, size, peer);
}

void LiveRaumFenster::BildschirmButtonsAktiv(bool on) { window_.BildschirmButtonsAktiv(on); }

bool LiveRaumFenster::ToolButtonShown(int function, bool alternate) const {
    return window_.ToolButtonShown(function, alternate);
}

void LiveRaumFenster::ShowToolButton(int function, bool alternate, bool shown) {
    window_.ShowToolButton(function, alternate, shown);
}

void LiveRaumFenster::FocusToolButton(int function, bool alternate) {
    // For the alternate button, ToolButtonAlt may return nothing, and then no focus moves.
    std::optional<ButtonId> id = alternate ? ToolButtonAlt(function) : std::optional<ButtonId>(ToolButton(function));
    if (id) window_.Button(*id).grab_focus();
}

void LiveRaumFenster::SperrButtonsAktiv(bool on) { window_.SperrButtonsAktiv(on); }

void LiveRaumFenster::ResetRaumButtons(const std::string& status) { window_.ResetRaumButtons(status); }

}  // namespace kora
