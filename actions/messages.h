// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Messages and commands to the selected PCs: "Nachricht an die PC" shows a
// text on the pupils' screens, "Befehl an die PC" has the PC service run a
// console command or open a web page. Each has a small modal form; the
// text goes straight to each selected PC ("NACH", "BEFE") or, when actions
// go through the server (ServerProxy), to the server once with the target
// addresses as comma text and the text as Base64 ("NAPC", "EXPC").
//
// The memo's and the command's texts live here, so that they are kept
// between uses (also when a form is cancelled) until "Löschen".
//
// The message text: each memo line with every quote, backquote and
// backslash replaced by a blank, the lines joined by the two characters
// backslash and "n" (never a line break). The command is sent trimmed and
// unchanged otherwise. Empty texts are sent as well.
#include "actions/action.h"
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

// The two forms, as the window shows them. Texts are plain text.
class MessageFormPort {
public:
    virtual ~MessageFormPort() = default;
    // "Nachricht Senden" with the memo holding memo (lines separated by
    // "\n"), the memo focused; right: its right edge on the main window's
    // right edge, else its left edge on the main window's left edge.
    // Returns true for "Senden"; memo holds the memo's text on return
    // either way.
    virtual bool NachrichtenForm(std::string& memo, bool right) = 0;
    // "Befehl senden" with Ed_Befehl holding befehl; as above.
    virtual bool BefehlsForm(std::string& befehl, bool right) = 0;
};

class Messages : public RoomAction {
public:
    // Built from the context every action is given (the program's way).
    explicit Messages(ActionContext& c);
    void Register(ActionRegistry& r) override;
    Messages(const Settings& settings, RoomState& room, ServerLink& server, ClientChannel& channel,
             LockSwitchView& view, DialogPort& dialogs, LogPort& log);
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;

    // The window's forms; without them the actions do nothing.
    void SetForms(MessageFormPort* forms) { forms_ = forms; }

    // BT_Nachricht / IT_nachricht.
    void IT_NachrichtClick();
    // BT_Befehl / IT_Befehl.
    void IT_BefehlClick();

    // The texts kept for the next use.
    const std::string& Memo() const { return memo_; }
    const std::string& Befehl() const { return befehl_; }

    // The text sent for a memo (lines separated by "\n", a "\r" before it
    // ignored; a final line break ends the last line).
    static std::string NachrichtenText(const std::string& memo);
    // The command form's help text ("\r" between lines).
    static std::string HilfeText();

    // A request went to the server for PCs: its code and the addresses.
    sigc::signal<void(const std::string&, const std::vector<std::string>&)>& signal_server_sent() {
        return serverSent_;
    }

private:
    void Sende(const char* direkt, const char* server, const std::string& text);
    void BildschirmButtonsAktiv(bool on);

    const Settings& settings_;
    RoomState& room_;
    ServerLink& server_;
    ClientChannel& channel_;
    LockSwitchView& view_;
    DialogPort& dialogs_;
    LogPort& log_;
    MessageFormPort* forms_ = nullptr;
    std::string memo_;
    std::string befehl_;
    sigc::signal<void(const std::string&, const std::vector<std::string>&)> serverSent_;
};

}  // namespace kora
