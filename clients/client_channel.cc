// SPDX-License-Identifier: GPL-3.0-or-later
#include "clients/client_channel.h"

#include "base/temp_files.h"

#include "protocol/codes.h"
#include "protocol/json_data.h"
#include "protocol/masking.h"
#include "protocol/request.h"
#include "roomview/room_state.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace kora {

namespace {

bool IstAbfrageCode(std::string_view s) { return s == cmd::GINF || s == cmd::GSCR; }
bool WartetAufAntwort(std::string_view s) { return IstAbfrageCode(s) || s == cmd::SHOT; }

}  // namespace

ClientChannel::ClientChannel(const Settings& settings, const Credentials& credentials, RoomState& room,
                             PollTimers& timers, ClientView& view, LogPort& log, ChannelLimits limits)
    : settings_(settings),
      limits(limits),
      credentials_(credentials),
      room_(room),
      timers_(timers),
      view_(view),
      log_(log),
      pc_(settings, credentials, log, this->limits),
      tcp_(pc_.Tcp()),
      timerGetinfoTimeout_(TCPTimeout()),
      timerVerbindungsaufbauTimeout_(pc_.VerbindungsFrist()) {
    tcp_.OnConnect = [this] { LTCP_ClientConnect(); };
    tcp_.OnReceive = [this](std::string_view bytes) { LTCP_ClientReceive(bytes); };
    tcp_.OnError = [this](const std::string& message) { LTCP_ClientError(message); };
    tcp_.OnDisconnect = [this] { LTCP_ClientDisconnect(); };
    timerGetinfoTimeout_.OnTimer = [this] { Timer_GetinfoTimeoutTimer(); };
    timerVerbindungsaufbauTimeout_.OnTimer = [this] { Timer_VerbindungsaufbauTimeoutTimer(); };
}

ClientChannel::~ClientChannel() {
    if (schritt_.connected()) schritt_.disconnect();
    tcp_.OnConnect = nullptr;
    tcp_.OnReceive = nullptr;
    tcp_.OnError = nullptr;
    tcp_.OnDisconnect = nullptr;
    tcp_.Disconnect();
    SchliesseStream();
    LoescheTmpDatei();
}

void ClientChannel::Beenden() {
    if (schritt_.connected()) schritt_.disconnect();
    folge_.aktiv = false;
    timerGetinfoTimeout_.Stop();
    timerVerbindungsaufbauTimeout_.Stop();
    pc_.Trennen();
    SchliesseStream();
    LoescheTmpDatei();
}

std::string ClientChannel::Baue(const std::string& code, const std::string& data) const {
    return JSON_Client(credentials_, code, data);
}

std::string ClientChannel::OhnePass(const std::string& nachricht) const { return MaskSecrets(nachricht); }

bool ClientChannel::IstAbfrage(const std::string& s) const { return IstAbfrageCode(s); }

PCKanalZustand& ClientChannel::K() const { return room_.kanal; }

// ---------------------------------------------------------------------------
// Sending

bool ClientChannel::BefehlGeparkt() const { return !K().WarteBefehl.empty(); }

ClientChannel::SendResult ClientChannel::Sende_Client_Befehl(const std::vector<std::string>& ips,
                                                             const std::string& code, const std::string& data) {
    if (ips.empty()) return SendResult::Empty;  // nothing to send, nothing to pause
    const std::string nachricht = Baue(code, data);
    const std::string status = K().SendeStatus_client;

    // Busy: an exchange is under way, or the sequence of a previous call is
    // still handing its message to its PCs. A connect that never completed
    // after its sequence ended leaves the channel free.
    if ((!status.empty() && !K().VerbindungsaufbauLaeuft) || folge_.aktiv) {
        if (!IstAbfrage(code) && (IstAbfrage(status) || status == flow::EMPFANGE)) {
            log_.Log(">>>>> WARTE (" + code + "): wegen SendeStatus_client: " + status);
            std::string text;
            for (const auto& ip : ips) {
                if (!text.empty()) text += "\n";
                text += ip;
            }
            K().WarteBefehl = code;
            K().WarteDaten = data;
            K().WarteIPs = text;
            return SendResult::Parked;
        }
        log_.Log(">>>>> ABBRUCH (" + code + "): wegen SendeStatus_client: " + status);
        if (!WartetAufAntwort(code))
            sendReport_.emit(SendReport{code, data, ips, std::vector<Outcome>(ips.size(), Outcome::NotSent)});
        return SendResult::Dropped;
    }

    K().ClientNachricht = nachricht;

    if (code == cmd::SHOT) {
        view_.BildschirmButtonsAktiv(false);
        timers_.BeideStoppen();
        log_.Log("GetInfo+GetLoginsTimer -> disabled für Screenshot");
    } else if (!IstAbfrage(code) && settings_.GetinfoAbfragen) {
        timers_.Timer_GetinfoAbfragen.Stop();
        log_.Log("GetInfoTimer -> disabled");
    }

    if (ips.size() == 1) {
        if (IstAbfrage(code))
            log_.Log("Befehl " + code + " wird an 1 PCs ausgeführt.");
        else
            log_.Log("Befehl " + code + " wird an " + ips.front() + " ausgeführt.");
    }

    folge_ = Sendefolge{true, ips, 0, code, nachricht, data, std::vector<Outcome>(ips.size(), Outcome::NotSent),
                        std::vector<bool>(ips.size(), false), 0};
    if (WartetAufAntwort(code)) {
        abfrageZeile_ = IstAbfrage(code) ? K().getinfo_zaehler : -1;
        abfrageIP_ = ips.front();
    }
    NaechstesZiel();
    return SendResult::Started;
}

void ClientChannel::NaechstesZiel() {
    if (!folge_.aktiv) return;
    if (folge_.naechste >= folge_.ips.size()) {
        FolgeAbschliessen();
        return;
    }
    const std::string ip = folge_.ips[folge_.naechste++];
    if (!IstAbfrage(folge_.code)) timers_.Timer_GetinfoAbfragen.Stop();
    if (tcp_.Connected()) {
        log_.Log("LTCP_Client Statusfehler: Connected=True beim Verbindungsaufbau!");
        tcp_.Disconnect();
        if (schritt_.connected()) schritt_.disconnect();
        schritt_ = RunLater(static_cast<unsigned>(std::max(0, settings_.Netzwerk_delayTime)),
                            [this, ip] { Verbinde(ip); });
        return;
    }
    Verbinde(ip);
}

void ClientChannel::Verbinde(const std::string& ip) {
    if (timerVerbindungsaufbauTimeout_.Enabled() && folge_.code != cmd::SHOT) {
        // A single screenshot whose connect never came up is given up now,
        // before its time-out could reset the exchange that starts here.
        timerVerbindungsaufbauTimeout_.Stop();
        PollingUndButtonsNachShot("Reset all Timer (after Verbindungsaufbau)");
    }
    folge_.aktuell = folge_.naechste - 1;
    K().SendeStatus_client = folge_.code;
    K().VerbindungsaufbauLaeuft = true;
    if (folge_.code == cmd::SHOT) timerVerbindungsaufbauTimeout_.Restart();
    K().ClientNachricht = folge_.nachricht;
    if (!pc_.Verbinde(folge_.code, ip)) {
        Ergebnis(Outcome::Failed);
        ZielFertig(0);
        return;
    }
    // The connect event normally writes the message well within this wait;
    // a PC that does not answer the connect in time is left behind.
    if (schritt_.connected()) schritt_.disconnect();
    const unsigned warte = static_cast<unsigned>(2 * std::max(1, settings_.Netzwerk_delayTime));
    schritt_ = RunLater(warte, [this] {
        Ergebnis(Outcome::TimedOut);
        ZielFertig(0);
    });
}

void ClientChannel::ZielFertig(unsigned nachMs) {
    if (schritt_.connected()) schritt_.disconnect();
    if (!folge_.aktiv) return;
    if (folge_.naechste >= folge_.ips.size()) {
        // The last PC had its turn: the channel is free at once.
        FolgeAbschliessen();
        return;
    }
    // The next connect starts from the loop, never inside a socket event.
    schritt_ = RunLater(nachMs, [this] { NaechstesZiel(); });
}

void ClientChannel::Ergebnis(Outcome o) {
    if (!folge_.aktiv || folge_.aktuell >= folge_.ergebnis.size() || folge_.gesetzt[folge_.aktuell]) return;
    folge_.ergebnis[folge_.aktuell] = o;
    folge_.gesetzt[folge_.aktuell] = true;
}

void ClientChannel::FolgeAbschliessen() {
    folge_.aktiv = false;
    if (!WartetAufAntwort(folge_.code))
        sendReport_.emit(SendReport{folge_.code, folge_.daten, folge_.ips, folge_.ergebnis});
    if (!WartetAufAntwort(folge_.code)) {
        // A plain command: the channel is free again. Only the command's own
        // state is cleared; a reception that started meanwhile stays.
        if (K().SendeStatus_client == folge_.code) K().SendeStatus_client.clear();
        if (settings_.GetinfoAbfragen && !timers_.Timer_GetinfoAbfragen.Enabled()) {
            timers_.Timer_GetinfoAbfragen.Start();
            log_.Log("GetInfoTimer -> enabled");
        }
    }
    sequenceEnded_.emit();
}

// ---------------------------------------------------------------------------
// Socket events

void ClientChannel::LTCP_ClientConnect() {
    log_.Log("LTCP_ClientConnect START");
    const std::string status = K().SendeStatus_client;
    if (!K().VerbindungsaufbauLaeuft) {
        log_.Log("FEHLER! SendeStatus_client unklar: " + status + "---" + tcp_.PeerAddress());
        return;
    }
    timerVerbindungsaufbauTimeout_.Stop();
    K().VerbindungsaufbauLaeuft = false;
    const PcExchange::Anfrageergebnis anfrage = pc_.Anfrage(K().ClientNachricht);
    if (anfrage != PcExchange::Anfrageergebnis::NichtVerbunden)
        Ergebnis(anfrage == PcExchange::Anfrageergebnis::Gesendet ? Outcome::Reached : Outcome::Failed);
    if (WartetAufAntwort(status)) {
        K().PCErreicht = true;
        if (ZeileGueltig(abfrageZeile_)) room_.PCGeantwortet(abfrageZeile_);
        timerGetinfoTimeout_.SetInterval(TCPTimeout());
        timerGetinfoTimeout_.Restart();
        ZielFertig(0);
    } else {
        tcp_.Disconnect();
        ZielFertig(static_cast<unsigned>(std::max(0, settings_.Netzwerk_delayTime)));
    }
    log_.Log("LTCP_ClientConnect END");
}

void ClientChannel::LTCP_ClientReceive(std::string_view bytes) {
    log_.Log("LTCP_ClientReceive START (getinfo_zaehler: " + std::to_string(K().getinfo_zaehler) + ")");
    const std::string status = K().SendeStatus_client;
    if (WartetAufAntwort(status)) {
        std::string text;
        if (pc_.Kopf(bytes, text)) VerarbeiteKopf(text);
    } else if (status == flow::EMPFANGE) {
        VerarbeiteDaten(bytes);
    } else if (!bytes.empty()) {
        log_.Log("FEHLER! Empfang: " + MaskedLogText(bytes) + "(Status: " + status + ")");
    }
    log_.Log("LTCP_ClientReceive END");
}

void ClientChannel::LTCP_ClientError(const std::string& message) {
    log_.Log("LTCP_ClientError: " + message);
    // A failed connect has nothing left for the connect time-out to guard;
    // left running it would later reset whatever exchange runs by then.
    if (K().VerbindungsaufbauLaeuft) timerVerbindungsaufbauTimeout_.Stop();
    Ergebnis(tcp_.LastErrorRefused() ? Outcome::Refused : Outcome::Failed);
    if (K().SendeStatus_client == cmd::SHOT) {
        view_.BildschirmButtonsAktiv(true);
        K().SendeStatus_client.clear();
        log_.Log("Reset all Timer (after SHOT)");
        timers_.Wiederherstellen();
    }
    if (folge_.aktiv) ZielFertig(static_cast<unsigned>(std::max(0, settings_.Netzwerk_delayTime)));
}

void ClientChannel::LTCP_ClientDisconnect() {
    if (settings_.verbose > 0) log_.Log("LTCP_ClientDisconnect (Status: " + K().SendeStatus_client + ")");
}

void ClientChannel::LUDP_ClientReceive() { log_.Log("LUDP-Receive"); }

void ClientChannel::LUDP_ClientError(const std::string& message) { log_.Log("LUDP_ClientError: " + message); }

// ---------------------------------------------------------------------------
// Replies

bool ClientChannel::ZeileGueltig(int z) const {
    return z >= 0 && z < room_.Anzahl() && room_.PCIPs()[z] == abfrageIP_;
}

void ClientChannel::VerarbeiteKopf(const std::string& text) {
    const std::string status = K().SendeStatus_client;
    const int z = abfrageZeile_;
    myTJSONData daten(text);
    // The PC's user and display; an empty or "???" user changes nothing.
    auto nutzer = [&]() -> bool {
        const std::string benutzer = daten.getBENUTZER();
        if (!daten.Gueltig || benutzer.empty() || benutzer == "???") return false;
        if (ZeileGueltig(z) && room_.ClientAntwort(z, benutzer, daten.getREG(), daten.getDISPLAY()))
            room_.CLB_PC_setKennung(z);
        return true;
    };
    auto benutzerZ = [&]() { return ZeileGueltig(z) ? room_.BenutzerClient()[z] : std::string(); };

    if (status == cmd::GINF) {
        timerGetinfoTimeout_.Stop();
        tcp_.Disconnect();
        K().SendeStatus_client.clear();
        nutzer();
        log_.Log("Login Received: " + benutzerZ());
        return;
    }

    // GSCR or SHOT: the header of a screenshot.
    if (text.empty()) return;
    if (!daten.Gueltig) {
        K().EmpfangsDateigroesse = 0;
        log_.Log("ERROR: JSON not valid!");
    } else if (status == cmd::GSCR) {
        K().ScreenGesperrt = daten.getGESPERRT();
        if (ZeileGueltig(z)) room_.signal_screen_reported().emit(z, K().ScreenGesperrt);
        K().EmpfangsDateigroesse = daten.getDATEI();
        if (nutzer())
            log_.Log("Login Received: " + benutzerZ() + " Filesize: " + std::to_string(K().EmpfangsDateigroesse));
    } else {
        K().ScreenGesperrt = daten.getGESPERRT();
        K().EmpfangsDateigroesse = daten.getDATEI();
        log_.Log("Screenshot Received: Filesize: " + std::to_string(K().EmpfangsDateigroesse));
    }
    K().EmpfangsDateigroesse = pc_.Begrenze(K().EmpfangsDateigroesse);

    SchliesseStream();
    LoescheTmpDatei();
    // A screenshot to be saved goes to a file; a thumbnail stays in memory.
    bool ohneBild = !pc_.BildAnnehmen(K().EmpfangsDateigroesse);
    if (!ohneBild && status == cmd::SHOT && !OeffneStream()) {
        ohneBild = true;
        log_.Log("Kein Bild von " + abfrageIP_ + " (Dateigröße " + std::to_string(K().EmpfangsDateigroesse) + ")");
    }
    if (ohneBild) {
        pc_.Trennen();
        timerGetinfoTimeout_.Stop();
        if (status == cmd::GSCR) {
            if (ZeileGueltig(z)) view_.ZeigeBild(z, {}, K().ScreenGesperrt);
        } else {
            PollingUndButtonsNachShot("Reset all Timer (after SHOT)");
        }
        K().SendeStatus_client.clear();
        return;
    }
    K().SendeStatus_screen = status;
    K().SendeStatus_client = flow::EMPFANGE;
    SendeTransfer(cmd::STARTE);
    timerGetinfoTimeout_.SetInterval(2 * TCPTimeout());
    timerGetinfoTimeout_.Restart();
}

void ClientChannel::VerarbeiteDaten(std::string_view bytes) {
    if (!pc_.Daten(bytes)) return;

    // Complete; "ENDE" is sent.
    K().SendeStatus_client.clear();
    const int z = abfrageZeile_;
    std::shared_ptr<const std::string> bild = pc_.Bild();
    if (K().SendeStatus_screen == cmd::GSCR) {
        if (ZeileGueltig(z)) view_.ZeigeBild(z, std::move(bild), K().ScreenGesperrt);
        tcp_.Disconnect();
        K().SendeStatus_client.clear();
        K().SendeStatus_screen.clear();
        K().ScreenGesperrt = false;
        timerGetinfoTimeout_.Stop();
    } else if (K().SendeStatus_screen == cmd::SHOT) {
        const std::string peer = tcp_.PeerAddress();
        tcp_.Disconnect();
        K().SendeStatus_client.clear();
        K().SendeStatus_screen.clear();
        timerGetinfoTimeout_.Stop();
        K().SendeStatus_client = flow::Save_Screenshot;
        if (bild) SchreibeStream(*bild);
        SchliesseStream();
        view_.SpeichereScreenshot(K().ScreenshotTmpDatei, K().EmpfangsDateigroesse, peer);
        K().SendeStatus_client.clear();
        PollingUndButtonsNachShot("Reset all Timer (after SHOT)");
    } else {
        log_.Log("ERROR(112): SendeStatus_screen nicht definiert!");
    }
    SchliesseStream();
    LoescheTmpDatei();
}

void ClientChannel::SendeTransfer(const char* code) { pc_.Senden(code); }

void ClientChannel::PollingUndButtonsNachShot(const char* logzeile) {
    log_.Log(logzeile);
    timers_.Wiederherstellen();
    view_.BildschirmButtonsAktiv(true);
}

// ---------------------------------------------------------------------------
// Time-outs

void ClientChannel::Timer_GetinfoTimeoutTimer() {
    log_.Log("Timer GetInfoTimeout START");
    timerGetinfoTimeout_.Stop();
    log_.Log("FEHLER, TIMEOUT! Getinfo fehlgeschlagen! (" + std::to_string(timerGetinfoTimeout_.Interval()) + " ms)");
    tcp_.Disconnect();
    const std::string status = K().SendeStatus_client;
    // A single screenshot also when it timed out while its bytes arrived:
    // polling and the PC controls come back in either case.
    if (status == cmd::SHOT || (status == flow::EMPFANGE && K().SendeStatus_screen == cmd::SHOT)) {
        log_.Log("Reset all Timer (after SHOT)");
        timers_.Wiederherstellen();
        view_.BildschirmButtonsAktiv(true);
    }
    SchliesseStream();
    LoescheTmpDatei();
    pc_.Trennen();
    K().SendeStatus_screen.clear();
    K().SendeStatus_client.clear();
    K().VerbindungsaufbauLaeuft = false;
    timerGetinfoTimeout_.SetInterval(TCPTimeout());
    log_.Log("Timer GetInfoTimeout FINISH");
}

void ClientChannel::Timer_VerbindungsaufbauTimeoutTimer() {
    log_.Log("Timer VerbindungsTimeout START");
    timerVerbindungsaufbauTimeout_.Stop();
    log_.Log("FEHLER, TIMEOUT! Verbindungsaufbau fehlgeschlagen! (" +
             std::to_string(timerVerbindungsaufbauTimeout_.Interval()) + " ms)");
    tcp_.Disconnect();
    if (K().SendeStatus_client == cmd::SHOT) {
        log_.Log("Reset all Timer (after Verbindungsaufbau)");
        timers_.Wiederherstellen();
        view_.BildschirmButtonsAktiv(true);
    }
    K().SendeStatus_screen.clear();
    K().SendeStatus_client.clear();
    K().VerbindungsaufbauLaeuft = false;
    log_.Log("Timer VerbindungsTimeout FINISH");
}

// ---------------------------------------------------------------------------
// The file of a single screenshot to be saved

bool ClientChannel::OeffneStream() {
    // A new file of its own for every screenshot ("korask-sc-XXXXXX" in the
    // temp folder, see base/temp_files.h): at most one at a time, at most the
    // bounded picture size, removed on every path.
    std::string pfad, fehler;
    const int fd = CreateTempFile("sc", pfad, &fehler);
    if (fd < 0) {
        log_.Log("FEHLER: Temporäre Datei nicht anlegbar: " + fehler);
        return false;
    }
    K().ScreenshotTmpDatei = pfad;
    empfangsStream_ = fd;
    return true;
}

void ClientChannel::SchreibeStream(const std::string& bild) {
    std::size_t geschrieben = 0;
    while (empfangsStream_ >= 0 && geschrieben < bild.size()) {
        ssize_t w = ::write(empfangsStream_, bild.data() + geschrieben, bild.size() - geschrieben);
        if (w < 0) {
            if (errno == EINTR) continue;
            log_.Log(std::string("FEHLER: Schreiben von ") + K().ScreenshotTmpDatei + ": " + std::strerror(errno));
            break;
        }
        geschrieben += static_cast<std::size_t>(w);
    }
}

void ClientChannel::SchliesseStream() {
    if (empfangsStream_ >= 0) {
        ::close(empfangsStream_);
        empfangsStream_ = -1;
    }
}

void ClientChannel::LoescheTmpDatei() {
    if (!K().ScreenshotTmpDatei.empty()) {
        RemoveTempFile(K().ScreenshotTmpDatei);
        K().ScreenshotTmpDatei.clear();
    }
}

}  // namespace kora
