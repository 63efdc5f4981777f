// SPDX-License-Identifier: GPL-3.0-or-later
// Reply handling: framing, validation, masked logging and the dispatch on
// the awaited exchange; room status, PC list, printer state and login lists.
#include "protocol/codes.h"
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
        const bool secret = IsSecretAnswerExchange(sendeStatus_) || !secretRequests_.empty();
        Log("FEHLER: JDATA not valid: " + InvalidReplyLogText(framer_.PendingBytes(), secret ? std::string(cmd::GKDP) : sendeStatus_));
    }
    framer_.Reset();
}

void ServerLink::HandleReply(const std::string& text) {
    const std::string status = sendeStatus_;
    const bool maybeSecret = NoteReply();
    // A token renewal whose slot was taken over never gets its reply.
    if (gtokOpen_ && status != cmd::GTOK) RetryTokenRenewal("Antwort verloren (" + status + ")");
    // Whatever exchange the reply is handled as, it may be the answer to a
    // request whose reply carries a secret (pushed out of the slot, or late):
    // then it is logged as such.
    const bool secret = IsSecretAnswerExchange(status);
    replyMaybeSecret_ = !secret && maybeSecret;
    const std::string maskAs = replyMaybeSecret_ ? std::string(cmd::GKDP) : status;

    myTJSONData jdata(text);
    if (!jdata.Gueltig) {
        Log("FEHLER: JDATA not valid: " + InvalidReplyLogText(text, maskAs));
        return;
    }
    // A new token is a secret before anything logs it.
    if (status == cmd::GTOK) Secret(jdata.getANTWORT());
    Log("Receive (" + status + "): " + MaskedLogText(text, maskAs));

    // The awaited exchange's own handler, its reply time-out stopped (the
    // reply has come). A reply that none awaits is logged; one for an
    // exchange without handler ends that exchange.
    if (ReplyHandler handler = status.empty() ? nullptr : replies_.Reply(status)) {
        Timer_ReceiveTimeout.Stop();
        handler(jdata);
    } else if (status.empty()) {
        Log("Status-Fehler (ohne SendeStatus?): " + MaskedLogText(text, maskAs));
    } else {
        Log("Status-Fehler (" + status + "): " + MaskedLogText(text, maskAs));
        sendeStatus_.clear();
    }
}

void ServerLink::RegisterRoomReplies() {
    for (const char* slot : {cmd::GRST, cmd::SRST})
        own_.push_back(OnReply(slot, [this](const myTJSONData& r) { RoomStatus(r); }));
    own_.push_back(OnReply(flow::GetPC_start, [this](const myTJSONData& r) { PcList(r, true); }));
    own_.push_back(OnReply(flow::GetZweitraum, [this](const myTJSONData& r) { PcList(r, false); }));
    own_.push_back(OnReply(cmd::GDST, [this](const myTJSONData& r) { PrinterState(r); }));
    for (const char* slot : {cmd::GLIN, flow::GLIN2}) {
        own_.push_back(OnReply(slot, [this](const myTJSONData& r) { LoginList(r); }));
        own_.push_back(OnTimeout(slot, [this] { return LoginListTimeout(); }));
    }
    // The room reset at the end of the program: once answered, the window closes.
    own_.push_back(OnReply(flow::BEENDE, [this](const myTJSONData&) {
        sendeStatus_.clear();
        ui_.CloseMainWindow();
    }));
    TimeoutText(cmd::GRST, "Raum nicht ermittelbar!", true);
    TimeoutText(cmd::SRST, "Raum nicht auf Default gesetzt!", true);
    TimeoutText(flow::BEENDE, "Raum nicht auf Default gesetzt!");
    TimeoutText(flow::GetPC_start, "Raum PCs nicht ermittelbar!", true);
    TimeoutText(flow::GetZweitraum, "Zweitraum PCs nicht ermittelbar!");
    TimeoutText(cmd::GDST, "Drucker nicht ermittelbar!");
}

void ServerLink::RoomStatus(const myTJSONData& reply) {
    Timer_ReceiveTimeout.SetInterval(ReceiveTimeoutMs());
    sendeStatus_.clear();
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
        if (ui_.HasToolPlace(ToolFunction::WLAN)) room_.switches.Enable(ToolFunction::WLAN, Side::Green, true);
        ui_.AktualisiereMenue();
        return;
    }

    const std::vector<std::string> fields = TeileKommaText(a);
    const std::string name = fields.empty() ? a : fields[0];
    if (fields.size() == 5) {
        // The fields as split here, joined again with quotes where needed:
        // a room name with a blank or a comma cannot shift the states.
        room_.switches.ResetRaumButtons(KommaTextVerbinden(fields), &log_);
        if (ui_.HasToolPlace(ToolFunction::ScreenLock)) {
            room_.switches.Show(ToolFunction::ScreenLock, Side::Green);
            room_.switches.EnableBoth(ToolFunction::ScreenLock, true);
        }
        for (ToolFunction k : kToolFunctions)
            if (k >= ToolFunction::WLAN && ui_.HasToolPlace(k)) room_.switches.Enable(k, Side::Green, true);
        raumResetMinuten_ = Minuten(fields[4]);
        if (raumResetMinuten_ > 0) {
            const unsigned ms = static_cast<unsigned>(std::min(raumResetMinuten_, kMaxMinuten)) * MinuteMs;
            ui_.SetResetRaumInterval(ms);
        }
        raumStatusListe_ = KommaTextVerbinden(fields);
    } else {
        Log("FEHLER: Raumstatus nicht ermittelbar");
    }
    room_.RaumBekannt = true;
    room_.Raumname = name;
    ui_.SetMenuEnabled(ServerMenu::Menu_Raum, true);
    ui_.SetMenuEnabled(ServerMenu::Menu_debug, true);
    ui_.AktualisiereToolbar("Get PC List ...");
    SendeFolgebefehl(flow::GetPC_start, cmd::GROO, room_.Raumname, "ERROR(002):LTCP_Server nicht verbunden!");
}

void ServerLink::PcList(const myTJSONData& reply, bool hauptraum) {
    const std::vector<std::string> records = TeileListe(reply.getANTWORT());
    if (!hauptraum) {
        // Both rooms share the PC table: a second room that would not fit
        // is refused as a whole rather than shown in part.
        int neu = 0;
        for (const std::string& record : records) {
            const std::vector<std::string> f = TeileKommaText(record);
            if (f.size() == 3 && f[1] != room_.MeineIP) ++neu;
        }
        if (room_.AnzahlPCErstraum + neu > kMaxPCZeilen) {
            const std::string raum = room_.Zweitraum;
            Log("FEHLER: Zweitraum " + raum + " hat zu viele PCs (" + std::to_string(neu) + ")");
            room_.Zweitraum.clear();
            room_.CLB_Clear();
            room_.kanal.getinfo_zaehler = -1;
            room_.TruncatePCs(room_.AnzahlPCErstraum);
            RebuildPcMenu();
            sendeStatus_.clear();
            ui_.AktualisiereToolbar("");
            dialogs_.ShowMessage("Der Raum " + Klartext(raum) + " hat zu viele PCs: zusammen mit " +
                                 Klartext(room_.Raumname) + " wären es " +
                                 std::to_string(room_.AnzahlPCErstraum + neu) + ", die Konsole zeigt höchstens " +
                                 std::to_string(kMaxPCZeilen) + ".\rDer zweite Raum wird nicht gemanagt.");
            return;
        }
    }
    room_.CLB_Clear();
    if (hauptraum) {
        room_.ClearPCs();
        room_.AnzahlPCErstraum = 0;
        room_.EigenerPCName.clear();
    } else if (room_.Anzahl() > room_.AnzahlPCErstraum) {
        room_.TruncatePCs(room_.AnzahlPCErstraum);
    }

    for (const std::string& record : records) {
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
        if (!ui_.HasToolPlace(ToolFunction::Drucker)) {
            sendeStatus_.clear();
            ui_.AktualisiereMenue();
        } else {
            ui_.AktualisiereToolbar("Get Drucker Status ...");
            SendeFolgebefehl(cmd::GDST, cmd::GDST, room_.Raumname, "ERROR(003):LTCP_Server nicht verbunden!");
        }
    } else {
        sendeStatus_.clear();
    }
    ui_.AktualisiereToolbar("");
}

void ServerLink::RebuildPcMenu() {
    using H = PcMenuEntry::Handler;
    std::vector<PcMenuEntry> entries;
    const int rows = room_.Anzahl();
    if (rows == 0) entries.push_back({kKeinePCEintrag, 0, true, true, H::None, {}});
    if (room_.EigenerPCMenue() && !lmn7Umgebung_) {
        PcMenuEntry eigen{kEigenerPCMenue, 0, true, true, H::None, {}};
        for (const auto& e : OwnPcMenuEntries())
            eigen.children.push_back({e.caption, e.tag, true, true, H::IT_PCEigClick, {}, -1, {}});
        entries.push_back(std::move(eigen));
    }
    const bool sichtbar = PCMenuItemSichtbar(room_.settings());
    const std::vector<PcActionEntry> aktionen = PcActionEntries(room_.settings());
    for (int i = 0; i < rows; ++i) {
        PcMenuEntry item{room_.PCNamen()[i], i, true, sichtbar, H::None, {}, i, {}};
        for (const auto& a : aktionen)
            item.children.push_back({a.caption, 0, a.enabled, true, H::IT_PCClick, {}, -1, PCMenuTag{i, a.aktion}});
        entries.push_back(std::move(item));
    }
    ui_.SetPcMenu(entries);
}

void ServerLink::PrinterState(const myTJSONData& reply) {
    const std::string a = reply.getANTWORT();
    if (a == "KEINE") {
        room_.switches.EnableBoth(ToolFunction::Drucker, false);
        druckerStatusText_ = "Keine Drucker im Raum vorhanden.";
        Log(druckerStatusText_);
    } else {
        room_.switches.EnableBoth(ToolFunction::Drucker, true);
        if (a == "ACCEPT") room_.switches.Show(ToolFunction::Drucker, Side::Green);
        if (a == "REJECT") room_.switches.Show(ToolFunction::Drucker, Side::Red);
        druckerStatusText_ = lmn7Umgebung_ ? "Drucker: Managementgroup LMN7" : "Drucker im Raum erkannt (LMN 6)";
    }
    sendeStatus_.clear();
    ui_.AktualisiereMenue();
}

void ServerLink::LoginList(const myTJSONData& reply) {
    std::string neu;
    loginTimeoutZaehler_ = 0;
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
        const char* code = room_.switches.On(ToolFunction::Internet) ? cmd::INON : cmd::INOF;
        if (config.debug) Log("New User Detected für INTERNET: " + neu);
        Sende_Server_Befehl("", JSON_Server_Userlist(credentials_, code, room_.Raumname, room_.Zweitraum, neu));
    }
    // The second room's logins follow, unless new users were found (their
    // send took the slot).
    if (sendeStatus_ == flow::GLIN2) {
        sendeStatus_ = cmd::GLIN;
        serverNachricht_ = JSON_Server(credentials_, cmd::GLIN, room_.Zweitraum);
        Log("Sende: " + MaskSecrets(serverNachricht_));
        Timer_ReceiveTimeout.Start();
        SendeSchritt("ERROR(004):LTCP_Server nicht verbunden!");
    } else {
        sendeStatus_.clear();
    }
}

TimeoutOutcome ServerLink::LoginListTimeout() {
    // Only the second time-out in a row is shown (every one with debug).
    ++loginTimeoutZaehler_;
    if (loginTimeoutZaehler_ == 2 || config.debug) return TimeoutOutcome{"User-Logins nicht ermittelbar!"};
    return TimeoutOutcome{};
}

void ServerLink::EinzelBefehl(const std::string& code) {
    static const struct {
        const char* code;
        bool mitRaum;
        bool timeout;
    } kBefehle[] = {{cmd::GIPS, true, false}, {cmd::GROO, true, false}, {cmd::GLIN, true, false},
                    {cmd::GDRU, true, false}, {cmd::GKDP, false, true}, {cmd::GDAT, false, true},
                    {cmd::GCLR, false, true}, {cmd::GTOK, false, true}, {cmd::GKEY, false, true}};
    for (const auto& b : kBefehle) {
        if (code != b.code) continue;
        Request(code, JSON_Server(credentials_, code, b.mitRaum ? room_.Raumname : std::string()),
                b.timeout ? ReplyTimeout::Run : ReplyTimeout::None);
        return;
    }
}

void ServerLink::IT_ResetClick() {
    for (ToolFunction k : kToolFunctions) {
        if (!ui_.HasToolPlace(k)) continue;
        room_.switches.Enable(k, Side::Green, false);
        if (ButtonOf(k, Side::Red)) room_.switches.Enable(k, Side::Red, false);
    }
    ui_.AktualisiereToolbar("Set Room defaults");
    Log("Set Room defaults ...");
    Request(cmd::SRST, JSON_Server(credentials_, cmd::SRST, room_.Raumname), ReplyTimeout::None);
}

}  // namespace kora
