#pragma once
// Joins the live room (PC channel, polling, per-PC actions, lock switches)
// to the main window: the window is its ClientView and LockSwitchView, and
// the window's hooks lead the teacher's clicks, the polling switches and
// the closing steps to it. Create it after the console's server link exists
// (KoraConsole::AttachWindow) and keep it as long as the window.
#include "actions/live_raum.h"
#include "app/console.h"
#include "app/gtk/main_window.h"

#include <memory>
#include <sigc++/connection.h>
#include <vector>

namespace kora {

class LiveRaumFenster : public ClientView, public LockSwitchView {
public:
    LiveRaumFenster(KoraConsole& console, THauptfenster& window);
    ~LiveRaumFenster() override;
    LiveRaumFenster(const LiveRaumFenster&) = delete;
    LiveRaumFenster& operator=(const LiveRaumFenster&) = delete;

    LiveRaum& live() { return *live_; }

    // ClientView.
    void ZeigeBild(int index, const std::string& file, bool locked) override;
    void SpeichereScreenshot(const std::string& file, std::int64_t size, const std::string& peer) override;
    void BildschirmButtonsAktiv(bool on) override;
    // LockSwitchView.
    bool ToolButtonShown(int function, bool alternate) const override;
    void ShowToolButton(int function, bool alternate, bool shown) override;
    void FocusToolButton(int function, bool alternate) override;
    void SperrButtonsAktiv(bool on) override;
    void ResetRaumButtons(const std::string& status) override;

private:
    void Button(ButtonId id);
    void Menu(MenuId id);

    KoraConsole& console_;
    THauptfenster& window_;
    std::unique_ptr<LiveRaum> live_;
    std::vector<sigc::connection> connections_;
};

}  // namespace kora
