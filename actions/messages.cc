// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/messages.h"

#include "actions/lock_switches.h"
#include "base/text_util.h"
#include "clients/client_channel.h"
#include "protocol/codes.h"
#include "protocol/json_data.h"
#include "protocol/request.h"
#include "protocol/scramble.h"
#include "roomview/room_state.h"
#include "roomview/selection.h"
#include "serverlink/server_link.h"

namespace kora {

Messages::Messages(const Settings& settings, RoomState& room, ServerLink& server, ClientChannel& channel,
                   LockSwitchView& view, DialogPort& dialogs, LogPort& log)
    : settings_(settings),
      room_(room),
      server_(server),
      channel_(channel),
      view_(view),
      dialogs_(dialogs),
      log_(log) {}

// Walks the memo one line at a time: each line runs from start to the next '\n' or to the end. A
// trailing '\r' is dropped, the line goes through EntferneQuotes, and lines are joined by the two
// characters backslash and n. Example: "Hallo\r\nWelt\n" becomes Hallo\nWelt with a literal
// backslash. The final '\n' moves start past the end, so no empty last line is added. An empty
// memo gives an empty string.
std::string Messages::NachrichtenText(const std::string& memo) {
    std::string text;
    std::size_t start = 0;
    bool erste = true;
    while (start < memo.size()) {
        std::size_t end = memo.find('\n', start);
        if (end == std::string::npos) end = memo.size();
        std::string_view zeile(memo.data() + start, end - start);
        // Strips the '\r' of a CRLF line ending so it never reaches the clients.
        if (!zeile.empty() && zeile.back() == '\r') zeile.remove_suffix(1);
        if (!erste) text += "\\n";
        text += EntferneQuotes(zeile);
        erste = false;
        // When end is memo.size(), start becomes memo.size()+1 and the loop stops.
        start = end + 1;
    }
    return text;
}

std::string Messages::HilfeText() {
    return std::string("Bei Eingabe einer URL wird diese an den Clients mit Firefox geöffnet,\rz.B.:\r") +
           "      www.example.org\r      http://www.example.org/schule/" +
           "\r\rAn den Linux-Clients wird bei Eingabe eines Befehls dieser entweder im User-Kontext ausgeführt "
           "oder mit root-Rechten, wenn der Begriff \"root\" vorangestellt wird.\r" +
           "Grafische Programme brauchen zusätzlich die Angabe des Bildschirms (DISPLAY=:0)." +
           "\rz.B.:\r      killall firefox\r      root apt-get update\r      root apt-get -y install audacity\r"
           "      DISPLAY=:0 lowriter\r\rAn den Windows-Clients wird bei Eingabe eines Befehls dieser immer im "
           "User-Kontext ausgeführt.\rz.B.:\r      C:\\Windows\\write.exe\r\rBei gemischten Linux-Windows-Clients "
           "ist ein Konsolenbefehl an alle wenig sinnvoll, da die verschiedenen Systeme unterschiedliche Syntax "
           "besitzen!";
}

void Messages::BildschirmButtonsAktiv(bool on) {
    kora::BildschirmButtonsAktiv(settings_, room_, view_, on);
}

// The lock-switch buttons are off while sending and on again afterwards. Without ServerProxy the
// direct code and raw text go through the channel to each selected address. With it, one server
// request carries the server code, the comma-joined addresses and the Base64 text.
void Messages::Sende(const char* direkt, const char* server, const std::string& text) {
    BildschirmButtonsAktiv(false);
    const std::vector<std::string> ips = getSelectedIPs(room_, &dialogs_);
    if (!settings_.ServerProxy) {
        channel_.Sende_Client_Befehl(ips, direkt, text);
    } else {
        const std::string liste = JoinWithCommas(ips);
        log_.Log(std::string("Befehl ") + server + " wird ausgeführt für: " + liste);
        server_.Sende_Server_Befehl("", JSON_Server(server_.credentials(), server, liste, Base64Encode(text)));
        // Listeners get the server code and the address list only after the request has been
        // handed to the server link.
        serverSent_.emit(server, ips);
    }
    BildschirmButtonsAktiv(true);
}

void Messages::IT_NachrichtClick() {
    if (!forms_) return;
    // Returns on cancel, but memo_ already holds the edited text, so it is kept for the next use.
    // xpos < 1 picks right-edge placement.
    if (!forms_->NachrichtenForm(memo_, settings_.xpos < 1)) return;
    Sende(cmd::NACH, cmd::NAPC, NachrichtenText(memo_));
}

void Messages::IT_BefehlClick() {
    if (!forms_) return;
    if (!forms_->BefehlsForm(befehl_, settings_.xpos < 1)) return;
    // Only leading and trailing blanks are trimmed; the stored befehl_ stays untrimmed.
    Sende(cmd::BEFE, cmd::EXPC, TrimCopy(befehl_));
}

Messages::Messages(ActionContext& c)
    : Messages(c.settings, c.room, c.link, c.channel, c.lockView, c.dialogs, c.log) {}

// The button and the menu item of each action share one handler. Only the message has a shortcut.
// The forms arrive later through SetForms, and until then both handlers return at once.
void Messages::Register(ActionRegistry& r) {
    r.Button(ButtonId::BT_Nachricht, [this] { IT_NachrichtClick(); });
    r.Menu(MenuId::IT_nachricht, [this] { IT_NachrichtClick(); });
    r.Shortcut(MenuId::IT_nachricht, "<Control>m", "Nachricht an die ausgewählten PCs");
    r.Button(ButtonId::BT_Befehl, [this] { IT_BefehlClick(); });
    r.Menu(MenuId::IT_Befehl, [this] { IT_BefehlClick(); });
    r.Form<MessageFormPort>([this](MessageFormPort* f) { SetForms(f); });
    r.ServerSent(serverSent_);
}

}  // namespace kora
