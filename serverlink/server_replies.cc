// Reply handling: framing, validation, masked logging and the dispatch on
// the awaited exchange; room status, PC list, printer state and login lists.
#include "protocol/json_data.h"
#include "protocol/masking.h"
#include "protocol/request.h"
#include "roomview/comma_text.h"
#include "roomview/pc_menu.h"
#include "roomview/room_state.h"
#include "roomview/selection.h"
#include "serverlink/server_link.h"

#include <algorithm>
#include <charconv>

namespace kora {

namespace {

// Exchanges whose reply carries a secret in "ANTWORT".
bool SecretReply(const std::string& status) {
    return status == "GKEY" || status == "GTOK" || status == "GKDP" || status == "GVTP" || status == "GVPP";
}

// A decimal number of minutes; 0 when the text is not one.
int Minuten(const std::string& text) {
    auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return 0;
    auto last = text.find_last_not_of(' ');
    const char* b = text.data() + first;
    const char* e = text.data() + last + 1;
    if (b < e && *b == '+') ++b;
    long long v = 0;
    auto [p, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || p != e) return 0;
    return static_cast<int>(std::clamp<long long>(v, -1000000, 1000000));
}

// Largest number of minutes that still fits a timer interval in ms.
constexpr int kMaxMinuten = 71582;

}  // namespace

void ServerLink::LTCP_ServerReceive(std::string_view bytes) {
    Log("LTCP_ServerReceive START");
    if (bytes.empty()) {
        Log("LTCP_ServerReceive GM=0");
        Log("LTCP_ServerReceive END");
        return;
    }
    framer_.Feed(bytes);
    for (std::size_t n = framer_.TakeOverflows(); n > 0; --n) {
        Log("FEHLER: Antwort länger als " + std::to_string(framer_.Limit()) + " Bytes wird verworfen");
        badReply_ = true;
    }
    if (!framer_.HasFrame() && framer_.Pending() > 0)
        Log("LTCP_ServerReceive: Antwort unvollständig (" + std::to_string(framer_.Pending()) +
            " Bytes), warte auf den Rest");
    // The server answers each request once: a backlog far beyond that is a
    // flood, whose surplus is dropped so that memory and work stay bounded.
    if (framer_.Frames() > kMaxReplyBacklog) {
        std::string frame;
        std::size_t dropped = 0;
        while (framer_.Frames() > kMaxReplyBacklog && framer_.Next(frame)) ++dropped;
        Log("FEHLER: " + std::to_string(dropped) + " Antworten verworfen (der Server sendet mehr, als angefragt)");
    }
    HandleQueuedReplies();
    Log("LTCP_ServerReceive END");
}

void ServerLink::HandleQueuedReplies() {
    // A handler may show a dialog whose nested event loop delivers more
    // bytes: those are queued by the framer and handled here in order. A
    // handler that drops or replaces the connection empties the framer, so
    // the rest of a read of the old connection is not handled. At most
    // kRepliesPerTurn replies are handled before the main loop gets its
    // turn again; the rest follow from a continuation.
    if (handling_) return;
    handling_ = true;
    std::weak_ptr<bool> alive = alive_;
    std::string frame;
    for (std::size_t n = 0; n < kRepliesPerTurn && framer_.Next(frame); ++n) {
        // Bytes outside an object: the stream lost the replies' bounds.
        if (!frame.empty() && frame.front() != '{') badReply_ = true;
        HandleReply(frame);
        if (auto a = alive.lock(); !a || !*a) return;
    }
    handling_ = false;
    if (badReply_) {
        badReply_ = false;
        ReconnectAfterBadReply();
        return;
    }
    if (framer_.HasFrame() && !continuation_) {
        continuation_ = true;
        Pause(0, [this] {
            continuation_ = false;
            HandleQueuedReplies();
        });
    }
}

namespace {

// A reply text that is no valid JSON cannot be masked member by member: in
// an exchange whose answer is a secret it is logged by its length only.
std::string InvalidReplyLogText(std::string_view text, std::string_view exchange) {
    if (IsSecretAnswerExchange(exchange))
        return std::string(kSecretMask) + " (" + std::to_string(text.size()) + " Bytes)";
    return MaskedLogText(text, exchange);
}

}  // namespace

void ServerLink::DropUnfinishedReply() {
    if (framer_.Pending() > 0 && !framer_.Discarding()) {
        // It may be the reply to a request whose reply carries a secret.
        const bool secret = SecretReply(SendeStatus) || !secretRequests_.empty();
        Log("FEHLER: JDATA not valid: " + InvalidReplyLogText(framer_.PendingBytes(), secret ? "GKDP" : SendeStatus));
    }
    framer_.Reset();
}

void ServerLink::HandleReply(const std::string& text) {
    const std::string status = SendeStatus;
    const bool maybeSecret = NoteReply();
    // A token renewal whose slot was taken over never gets its reply.
    if (gtokOpen_ && status != "GTOK") RetryTokenRenewal("Antwort verloren (" + status + ")");
    // Whatever exchange the reply is handled as, it may be the answer to a
    // request whose reply carries a secret (pushed out of the slot, or late):
    // then it is logged as such.
    const bool secret = SecretReply(status);
    replyMaybeSecret_ = !secret && maybeSecret;
    const std::string maskAs = replyMaybeSecret_ ? std::string("GKDP") : status;

    myTJSONData jdata(text);
    if (!jdata.Gueltig) {
        Log("FEHLER: JDATA not valid: " + InvalidReplyLogText(text, maskAs));
        return;
    }
    // A new token is a secret before anything logs it.
    if (status == "GTOK") Secret(jdata.getANTWORT());
    Log("Receive (" + status + "): " + MaskedLogText(text, maskAs));

    if (status == "GKEY") {
        KeyReceived(jdata);
    } else if (status == "AUTH") {
        AuthAnswered(jdata);
    } else if (status == "GCLR") {
        RoomListReceived(jdata);
    } else if (status == "GGRP") {
        Timer_ReceiveTimeout.Stop();
        GruppenAntwort = jdata.getANTWORT();
        ui_.EnableFlowTimer(FlowTimer::WLAN_Timer);
    } else if (status == "GetPasswordGruppen") {
        Timer_ReceiveTimeout.Stop();
        GruppenAntwort = jdata.getANTWORT();
        ui_.EnableFlowTimer(FlowTimer::Password_Timer);
    } else if (status == "GetPasswordListe") {
        Timer_ReceiveTimeout.Stop();
        MitgliederAntwort = jdata.getANTWORT();
        ui_.EnableFlowTimer(FlowTimer::Password2_Timer);
    } else if (status == "GetPassEinzelListe") {
        Timer_ReceiveTimeout.Stop();
        MitgliederAntwort = jdata.getANTWORT();
        ui_.EnableFlowTimer(FlowTimer::Password3_Timer);
    } else if (status == "GKDP") {
        ServicePasswordReceived(jdata);
    } else if (status == "GTOK") {
        TokenReceived(jdata);
    } else if (status == "GVPP" || status == "GVTP") {
        VncPasswordReceived(jdata);
    } else if (status == "GRST" || status == "SRST") {
        RoomStatus(jdata);
    } else if (status == "BEENDE") {
        Timer_ReceiveTimeout.Stop();
        SendeStatus.clear();
        ui_.CloseMainWindow();
    } else if (status == "GetPC-start" || status == "GetZweitraum") {
        PcList(jdata);
    } else if (status == "GDST") {
        PrinterState(jdata);
    } else if (status == "Einsammeln-start" || status == "Austeilen-start") {
        LoginsForFiles(jdata);
    } else if (status == "GLIN" || status == "GLIN2") {
        LoginList(jdata);
    } else if (status.empty()) {
        Log("Status-Fehler (ohne SendeStatus?): " + MaskedLogText(text, maskAs));
    } else {
        Log("Status-Fehler (" + status + "): " + MaskedLogText(text, maskAs));
        SendeStatus.clear();
    }
}

void ServerLink::RoomStatus(const myTJSONData& reply) {
    Timer_ReceiveTimeout.SetInterval(ReceiveTimeoutMs());
    Timer_ReceiveTimeout.Stop();
    SendeStatus.clear();
    const std::string a = reply.getANTWORT();

    if (a == "DENY" || a == "NO") {
        if (a == "DENY") {
            dialogs_.ShowMessage("FEHLER!\r\rAktueller Raum nicht ermittelbar!");
            room_.Raumname.clear();
            room_.RaumBekannt = false;
        } else {
            dialogs_.ShowMessage("WARNUNG!\r\rAktueller Raum ist kein Computerraum!");
            room_.RaumBekannt = false;
            room_.Raumname = reply.getRAUM();
        }
        logonRunning_ = false;  // the server answered: the log-on ends here
        logonRetries_ = 0;
        ui_.AktualisiereToolbar("");
        if (ui_.HasToolPlace(toolfn::WLAN)) ui_.EnableToolButton(toolfn::WLAN, false, true);
        ui_.AktualisiereMenue();
        return;
    }

    const std::vector<std::string> fields = TeileKommaText(a);
    const std::string name = fields.empty() ? a : fields[0];
    if (fields.size() == 5) {
        // The fields as split here, joined again with quotes where needed:
        // a room name with a blank or a comma cannot shift the states.
        ui_.ResetRaumButtons(KommaTextVerbinden(fields));
        if (ui_.HasToolPlace(toolfn::ScreenLock)) {
            ui_.ShowToolButton(toolfn::ScreenLock, false, true);
            ui_.ShowToolButton(toolfn::ScreenLock, true, false);
            ui_.EnableToolButton(toolfn::ScreenLock, false, true);
            ui_.EnableToolButton(toolfn::ScreenLock, true, true);
        }
        for (int k = toolfn::WLAN; k <= toolfn::PCList; ++k)
            if (ui_.HasToolPlace(k)) ui_.EnableToolButton(k, false, true);
        ui_.SetResetWlanInterval(2700000);
        RaumResetMinuten = Minuten(fields[4]);
        if (RaumResetMinuten > 0) {
            const unsigned ms = static_cast<unsigned>(std::min(RaumResetMinuten, kMaxMinuten)) * MinuteMs;
            ui_.SetResetRaumInterval(ms);
            ui_.SetResetWlanInterval(ms);
        }
        RaumStatusListe = KommaTextVerbinden(fields);
    } else {
        Log("FEHLER: Raumstatus nicht ermittelbar");
    }
    room_.RaumBekannt = true;
    room_.Raumname = name;
    ui_.SetMenuEnabled(ServerMenu::Menu_Raum, true);
    ui_.SetMenuEnabled(ServerMenu::Menu_debug, true);
    ui_.AktualisiereToolbar("Get PC List ...");
    SendeFolgebefehl("GetPC-start", "GROO", room_.Raumname, "ERROR(002):LTCP_Server nicht verbunden!");
}

void ServerLink::PcList(const myTJSONData& reply) {
    Timer_ReceiveTimeout.Stop();
    room_.CLB_Clear();
    const bool hauptraum = SendeStatus == "GetPC-start";
    if (hauptraum) {
        room_.ClearPCs();
        room_.AnzahlPCErstraum = 0;
        room_.EigenerPCName.clear();
    } else if (room_.Anzahl() > room_.AnzahlPCErstraum) {
        room_.TruncatePCs(room_.AnzahlPCErstraum);
    }

    for (const std::string& record : TeileListe(reply.getANTWORT())) {
        const std::vector<std::string> f = TeileKommaText(record);
        if (f.size() != 3) continue;
        if (f[1] == room_.MeineIP) {
            room_.EigenerPCName = f[0];
            continue;
        }
        // The table takes only dotted IPv4 addresses and a bounded number of rows.
        if (!room_.AddPC(f[0], f[1], f[2])) Log("FEHLER: PC-Eintrag übergangen: " + KommaTextVerbinden(f));
    }
    if (hauptraum) {
        room_.AnzahlPCErstraum = room_.Anzahl();
        logonRunning_ = false;  // the room and its PCs are known: the log-on has ended
        logonRetries_ = 0;
    }
    Log(KommaTextVerbinden(room_.PCNamen()));
    Log(KommaTextVerbinden(room_.PCIPs()));
    RebuildPcMenu();

    if (hauptraum) {
        if (!ui_.HasToolPlace(toolfn::Drucker)) {
            SendeStatus.clear();
            ui_.AktualisiereMenue();
        } else {
            ui_.AktualisiereToolbar("Get Drucker Status ...");
            SendeFolgebefehl("GDST", "GDST", room_.Raumname, "ERROR(003):LTCP_Server nicht verbunden!");
        }
    } else {
        SendeStatus.clear();
    }
    ui_.AktualisiereToolbar("");
}

void ServerLink::RebuildPcMenu() {
    using H = PcMenuEntry::Handler;
    std::vector<PcMenuEntry> entries;
    const int rows = room_.Anzahl();
    if (rows == 0) entries.push_back({kKeinePCEintrag, 0, true, true, H::None, {}});
    if (room_.EigenerPCMenue() && !LMN7Umgebung) {
        PcMenuEntry eigen{kEigenerPCMenue, 0, true, true, H::None, {}};
        for (const auto& e : EigenerPCEintraege())
            eigen.children.push_back({e.caption, e.tag, true, true, H::IT_PCEigClick, {}});
        entries.push_back(std::move(eigen));
    }
    const bool sichtbar = PCMenuItemSichtbar(room_.settings());
    const std::vector<PCMenueEintrag> aktionen = PCMenueEintraege(room_.settings());
    for (int i = 0; i < rows; ++i) {
        PcMenuEntry item{room_.PCNamen()[i], i, true, sichtbar, H::None, {}, i};
        for (const auto& a : aktionen)
            item.children.push_back({a.caption, PCAktionTag(i, a.aktion), a.enabled, true, H::IT_PCClick, {}});
        entries.push_back(std::move(item));
    }
    ui_.SetPcMenu(entries);
}

void ServerLink::PrinterState(const myTJSONData& reply) {
    Timer_ReceiveTimeout.Stop();
    const std::string a = reply.getANTWORT();
    if (a == "KEINE") {
        ui_.EnableToolButton(toolfn::Drucker, false, false);
        ui_.EnableToolButton(toolfn::Drucker, true, false);
        DruckerStatusText = "Keine Drucker im Raum vorhanden.";
        Log(DruckerStatusText);
    } else {
        ui_.EnableToolButton(toolfn::Drucker, false, true);
        ui_.EnableToolButton(toolfn::Drucker, true, true);
        const bool gruenSichtbar = ui_.ToolButtonShown(toolfn::Drucker, false);
        if (a == "ACCEPT" && !gruenSichtbar) {
            ui_.ShowToolButton(toolfn::Drucker, false, true);
            ui_.ShowToolButton(toolfn::Drucker, true, false);
        } else if (a == "REJECT" && gruenSichtbar) {
            ui_.ShowToolButton(toolfn::Drucker, false, false);
            ui_.ShowToolButton(toolfn::Drucker, true, true);
        }
        DruckerStatusText = LMN7Umgebung ? "Drucker: Managementgroup LMN7" : "Drucker im Raum erkannt (LMN 6)";
    }
    SendeStatus.clear();
    ui_.AktualisiereMenue();
}

void ServerLink::LoginsForFiles(const myTJSONData& reply) {
    Timer_ReceiveTimeout.Stop();
    ui_.SetPollingEnabled(false);
    LoginTimeoutZaehler = 0;
    std::string users;
    for (const std::string& record : TeileListe(reply.getANTWORT())) {
        const std::vector<std::string> f = TeileKommaText(record);
        if (f.size() != 2 || f[1] == "-" || f[1] == credentials.Benutzer) continue;
        if (!users.empty()) users += ',';
        users += f[1];
    }
    Log("Aktuelle-Logins: " + users);
    const std::string liste = room_.AnsichtAufgebaut() ? getSelectedUser(room_, &dialogs_) : users;
    const bool austeilen = SendeStatus == "Austeilen-start";
    ui_.SetFileFlowUsers(austeilen, liste, room_.Raumname);
    ui_.EnableFlowTimer(austeilen ? FlowTimer::Austeil_Timer : FlowTimer::Einsammel_Timer);
    SendeStatus.clear();
}

void ServerLink::LoginList(const myTJSONData& reply) {
    std::string neu;
    LoginTimeoutZaehler = 0;
    Timer_ReceiveTimeout.Stop();
    const std::vector<std::string> records = TeileListe(reply.getANTWORT());
    Log("Logins: " + (replyMaybeSecret_ ? std::string(kSecretMask) : KommaTextVerbinden(records)));
    for (const std::string& record : records) {
        const std::vector<std::string> f = TeileKommaText(record);
        if (f.size() != 2) continue;
        for (int i = 0; i < room_.Anzahl(); ++i) {
            if (room_.PCNamen()[i] != f[0]) continue;
            if (f[1] != "-" && config.CheckNewLogin && room_.BenutzerServer()[i] != f[1]) {
                if (!neu.empty()) neu += ',';
                neu += f[1];
            }
            room_.SetBenutzerServer(i, f[1]);  // "-" is stored as empty
            room_.CLB_PC_setKennung(i);
        }
    }
    if (!neu.empty()) {
        const char* code = ui_.ToolButtonShown(toolfn::Internet, false) ? "INON" : "INOF";
        if (config.debug) Log("New User Detected für INTERNET: " + neu);
        Sende_Server_Befehl("", JSON_Server_Userlist(credentials, code, room_.Raumname, room_.Zweitraum, neu));
    }
    if (SendeStatus == "GLIN2") {
        SendeStatus = "GLIN";
        ServerNachricht = JSON_Server(credentials, "GLIN", room_.Zweitraum);
        Log("Sende: " + MaskSecrets(ServerNachricht));
        Timer_ReceiveTimeout.Start();
        SendeSchritt("ERROR(004):LTCP_Server nicht verbunden!");
    } else {
        SendeStatus.clear();
    }
}

void ServerLink::EinzelBefehl(const std::string& code) {
    static const struct {
        const char* code;
        bool mitRaum;
        bool timeout;
    } kBefehle[] = {{"GIPS", true, false}, {"GROO", true, false}, {"GLIN", true, false},
                    {"GDRU", true, false}, {"GKDP", false, true}, {"GDAT", false, true},
                    {"GCLR", false, true}, {"GTOK", false, true}, {"GKEY", false, true}};
    for (const auto& b : kBefehle) {
        if (code != b.code) continue;
        if (b.timeout) Timer_ReceiveTimeout.Start();
        Sende_Server_Befehl(code, JSON_Server(credentials, code, b.mitRaum ? room_.Raumname : std::string()));
        return;
    }
}

void ServerLink::IT_ResetClick() {
    for (int k = toolfn::Internet; k <= toolfn::PCList; ++k) {
        if (!ui_.HasToolPlace(k)) continue;
        ui_.EnableToolButton(k, false, false);
        const bool hatAlternative = k <= toolfn::WLAN || k == toolfn::PCList;
        if (hatAlternative) ui_.EnableToolButton(k, true, false);
    }
    ui_.AktualisiereToolbar("Set Room defaults");
    Log("Set Room defaults ...");
    Sende_Server_Befehl("SRST", JSON_Server(credentials, "SRST", room_.Raumname));
}

}  // namespace kora
