#include "settings/config_dialog.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <variant>

#include "base/text_util.h"
#include "settings/ini_file.h"

namespace kora {

namespace {

using S = KonfigSeite;
using A = FeldArt;
using W = Wirkung;
const char* const P = kSectionProgramm;
const char* const K = kSectionKoraDienst;

// Fields whose value lives in Settings member by member; the INI key names
// the member (see SettingsMember below).
std::vector<KonfigFeld> Tabelle() {
    std::vector<KonfigFeld> f;
    // ---- User Interface: every user ----
    f.push_back({"LB_Reihenfolge", S::UserInterface, A::Ueberschrift,
                 "Angezeigte Button-Reihenfolge (0 = deaktivieren):", nullptr, nullptr});
    static const std::array<const char*, 12> namen = {"ED_IN", "Ed_IR", "ED_UR", "ED_LO", "ED_DR", "Ed_WLAN",
                                                      "ED_A",  "Ed_E",  "ED_N",  "ED_P",  "Ed_B",  "ED_PC"};
    static const std::array<const char*, 12> labels = {"Internetsperre", "Intranetsperre", "URL-Filter",
                                                       "Bildschirmsperre", "Druckersperre", "WLAN-Sperre",
                                                       "Austeilen", "Einsammeln", "Nachricht",
                                                       "Power-Aktionen", "Befehl / URL", "PC Liste"};
    for (std::size_t i = 0; i < 12; ++i)
        f.push_back({namen[i], S::UserInterface, A::Zahl, labels[i], P, kToolPlaceKeys[i], static_cast<int>(i) + 1,
                     W::Sofort});
    f.push_back({"ED_Skalierung", S::UserInterface, A::Zahl, "Skalierung (in %):", P, "Skalierung", 100, W::Sofort});
    f.push_back({"ED_Spalten", S::UserInterface, A::Zahl, "Spaltenanzahl:", P, "Spalten", 1, W::Sofort});
    f.push_back({"CB_FixPos", S::UserInterface, A::Schalter, "Desktop-Position automatisch fixieren", P,
                 "FixedPosition", 0, W::Sofort});
    f.push_back({"Ed_Xpos", S::UserInterface, A::Zahl, "x-Position:", P, "xpos", -20, W::Sofort});
    f.push_back({"Ed_Ypos", S::UserInterface, A::Zahl, "y-Position:", P, "ypos", 30, W::Sofort});
    f.push_back({"LB_Thumbnails", S::UserInterface, A::Ueberschrift, "Screen Thumbnails", nullptr, nullptr});
    f.push_back({"Ed_SC_Breite", S::UserInterface, A::Zahl, "Breite:", P, "ThumbnailWidth", 200});
    f.push_back({"Ed_SC_Hoehe", S::UserInterface, A::Zahl, "Höhe:", P, "ThumbnailHeight", 150});

    // ---- Sichtbarkeit ----
    auto cb = [&](const char* name, const char* label, const char* section, const char* key, W w) {
        f.push_back({name, S::Sichtbarkeit, A::Schalter, label, section, key, 0, w});
    };
    cb("CB_Statusbar", "Statusbar anzeigen", P, "StatusBarVisible", W::Sofort);
    cb("CB_RMenue", "Raum Menü anzeigen", P, "MenueVisible", W::Sofort);
    cb("CB_RaumWechseln", "Raum Menü \"Raum Wechseln\" anzeigen", P, "WechselnVisible", W::Sofort);
    cb("CB_Zweitraum", "Raum Menü \"Zweitraum\" anzeigen", P, "ZweitraumVisible", W::Sofort);
    cb("CB_Nachricht", "Raum Menü \"Nachricht senden\" anzeigen", K, "SendeNachrichtVisible", W::Sofort);
    cb("CB_befehl", "Raum Menü \"Befehl senden\" anzeigen", K, "SendeBefehlVisible", W::Sofort);
    cb("CB_WOL", "Raum Menü \"WakeOnLAN\" anzeigen", P, "WakeOnLANVisible", W::Sofort);
    cb("CB_PCVNC", "PC Menü \"zeigen, verbinden\" anzeigen", P, "PCMenueVNCVisible", W::Neustart);
    cb("CB_PCSperr", "PC Menü \"sperren, freigeben\" anzeigen", P, "PCMenueSperrVisible", W::Neustart);
    cb("CB_PCPower", "PC Menü \"power, logout, reboot\" anzeigen", P, "PCMenuePowerVisible", W::Neustart);
    cb("CB_PCShot", "PC Menü \"Screen Shot\" anzeigen", P, "PCMenueShotVisible", W::Neustart);
    cb("CB_PCEigener", "PC Menü \"Eigener PC\" anzeigen", P, "PCMenueEigenerPCVisible", W::Neustart);
    cb("CB_GetLogin", "Nutzernamen beim Server abfragen", P, "LoginsAbfragen", W::Neustart);
    cb("CB_Getinfo", "Nutzernamen beim Client abfragen", P, "GetinfoAbfragen", W::Neustart);
    cb("CB_getscreen", "Screen-Thumbnails beim Client abfragen", P, "GetScreenAbfragen", W::Neustart);
    cb("CB_ScreenVNC", "Screen-Thumbnails mit Kontext-Menü \"Zeigen, verbinden\"", P, "ScreenMenueVNCVisible",
       W::Neustart);
    cb("CB_StartWithScreens", "Screen-Thumbnails bei Programmstart ausklappen", P, "StartWithScreens", W::Neustart);
    cb("CB_ScreenSperr", "Screen-Thumbnails mit Kontext-Menü zum \"Sperren, Freigeben\"", P,
       "ScreenMenueSperrVisible", W::Neustart);
    cb("CB_ScreenPower", "Screen-Thumbnails mit Kontext-Menü  \"Power, Logout, Reboot\"", P,
       "ScreenMenuePowerVisible", W::Neustart);
    cb("CB_ScreenShot", "Screen-Thumbnails mit Kontext-Menü  \"Screen Shot\"", P, "ScreenMenueScreenShotVisible",
       W::Neustart);
    cb("CB_nureingeblendete", "nur eingeblendete Screens abfragen", P, "NurEingeblendeteScreens", W::Neustart);
    cb("CB_nurNutzernamen", "nur Nutzernamen anzeigen", P, "NurNutzernamenAnzeigen", W::Neustart);

    // ---- Raumsteuerung ----
    auto rs = [&](const char* name, A art, const char* label, const char* section, const char* key, int fb, W w) {
        f.push_back({name, S::Raumsteuerung, art, label, section, key, fb, w});
    };
    rs("CB_RRonstart", A::Schalter, "Reset Raum beim Starten der Kora-SK", P, "ResetRoomOnStart", 0, W::Neustart);
    rs("CB_RRonEnd", A::Schalter, "Reset Raum beim Beenden der Kora-SK", P, "ResetRoomOnEnd", 0, W::Sofort);
    rs("CB_mitUhr", A::Schalter, "Sperrbild mit Uhr anzeigen", K, "mitUhr", 0, W::Sofort);
    rs("CB_ServerWOL", A::Schalter, "WOL über Server ausführen ", P, "ServerWOL", 0, W::Sofort);
    rs("Ed_WOLDelay", A::Zahl, "WOL Delay (in ms):", P, "WOLDelay", 1000, W::Sofort);
    rs("CB_ServerProxy", A::Schalter, "Aktionen an Clients über Server ausführen (Sperren/Nachricht/Befehl/URL)", P,
       "ServerProxy", 0, W::Sofort);
    rs("CB_ServerProxy2", A::Schalter, "Power Aktionen an Clients über Server ausführen (Logout/Reboot/Power off)",
       P, "ServerProxyPower", 0, W::Sofort);

    // ---- Clients ----
    auto cl = [&](const char* name, A art, const char* label, const char* key, int fb, W w, bool sichtbar = true) {
        f.push_back({name, S::Clients, art, label, P, key, fb, w, sichtbar});
    };
    cl("ED_UltraVNC", A::Text, "Pfad UltraVNC-Viewer:", "UltraVNCPfad", 0, W::Sofort);
    f.push_back({"LB_WindowsPfade", S::Clients, A::Ueberschrift, "Pfade im Windows-Dateisystem absolut angeben.",
                 nullptr, nullptr});
    cl("ED_HeightWin", A::Zahl, "Fensterhöhe (Windows in +/- Pixel):", "HeightOffset_Win", 0, W::Sofort);
    cl("ED_HeightLin", A::Zahl, "Fensterhöhe (Linux in +/- Pixel):", "HeightOffset_Lin", 0, W::Neustart);
    cl("ED_WOLPfad", A::Text, "Pfad WOL-Programm (ggf. relative Angabe):", "WOLPfad", 0, W::Sofort);
    cl("ED_ScreenShotSize", A::Text, "Screen-Shot Size:", "ScreenShotSize", 0, W::Sofort);
    cl("CB_InternetSperreClients", A::Schalter, "Internet Sperre direkt an Clients senden", "InternetSperreClients", 0,
       W::Sofort);
    cl("RG_VNCClient", A::Auswahl, "VNC-Client Ubuntu", "VNCClient", 0, W::Sofort);
    cl("ED_VNCText", A::Text, "VNC-Text-Datei:", "VNCTextPfad", 0, W::Neustart, false);
    cl("ED_VNCTextWin", A::Text, "VNC-Text-Datei (Windows):", "VNCTextWinPfad", 0, W::Neustart, false);

    // ---- Extras ----
    auto ex = [&](const char* name, A art, const char* label, const char* key, int fb, W w) {
        f.push_back({name, S::Extras, art, label, key ? P : nullptr, key, fb, w});
    };
    ex("ED_ServerIP", A::Text, "Server-Adresse (leer = aus der eigenen Adresse):", "ServerIP", 0, W::Sofort);
    ex("CB_debug", A::Schalter, "Debug Fenster", "debug", 0, W::Neustart);
    ex("CB_DebugLog", A::Schalter, "Debug-Log:", "DebugLog", 0, W::Neustart);
    ex("Ed_DebugLog", A::Text, "Lin:", "DebugLogPfad", 0, W::Neustart);
    ex("Ed_DebugWinLog", A::Text, "Win:", "DebugLogWindowsPfad", 0, W::Neustart);
    ex("CB_GetPassServer", A::Schalter, "Passwörter vom Server-Daemon laden", "PassVomServer", 0, W::Neustart);
    ex("ED_DelayTime", A::Zahl, "Netzwerk-Verzögerung (in ms):", "Netzwerk_delayTime", 100, W::Sofort);
    ex("CB_HomeIni", A::Schalter, "Individuelle Konfigurationsdatei der Benutzer aktivieren:", nullptr, 0,
       W::Neustart);
    ex("ED_HomeIni", A::Text, "Lin:", "HomeIniPfad", 0, W::Neustart);
    ex("ED_HomeIniWin", A::Text, "Win:", "HomeIniWindowsPfad", 0, W::Neustart);
    ex("ED_SET1", A::Zahl, "Timeout 1 - Socket - zum Server (in ms):", "SocketTimeout_SE", 500, W::Neustart);
    ex("ED_SET2", A::Zahl, "Timeout 2 - Daten -  zum Server (in ms):", "TCPTimeout_SE", 3000, W::Sofort);
    ex("ED_CLT1", A::Zahl, "Timeout 1 - Socket - zum Schüler PC (in ms):", "SocketTimeout_CL", 500, W::Neustart);
    ex("ED_CLT2", A::Zahl, "Timeout 2 - Daten - zum Schüler PC (in ms):", "TCPTimeout_CL", 1000, W::Neustart);
    ex("ED_LoginLoop", A::Zahl, "Intervall Login Abfrage vom Server (in ms):", "LoginLoop", 20000, W::Sofort);
    ex("ED_GetInfoLoop", A::Zahl, "Intervall Getinfo Abfrage der Clients (in ms):", "GetInfoLoop", 2600, W::Sofort);
    ex("CB_ParallelAbfrage", A::Schalter, "Schüler-PCs gleichzeitig abfragen (parallele Abfrage)",
       "ParallelAbfrage", 0, W::Neustart);
    ex("ED_ParallelAnzahl", A::Zahl, "Gleichzeitige Abfragen (1 bis 64):", "ParallelAnzahl", 8, W::Neustart);
    ex("ED_ParallelMinAbstand", A::Zahl, "Mindestabstand je PC (in ms):", "ParallelMinAbstand", 1000, W::Neustart);
    ex("ED_ParallelBandbreite", A::Zahl, "Bandbreite (in KB/s, 0 = unbegrenzt):", "ParallelBandbreite", 0,
       W::Neustart);
    ex("CB_useSSL", A::Schalter, "use SSL", "UseSSL", 0, W::Neustart);
    ex("CB_Offline", A::Schalter, "Offline Modus (Kora2)", "OfflineMode", 0, W::Neustart);
    return f;
}

// Fields that only show their setting and are never enabled.
bool NurAnzeige(std::string_view name) { return name == "CB_GetPassServer" || name == "CB_useSSL"; }

// The check boxes of the first page that a teacher may not change either
// (listed with the pages 2 to 5 in the rules).
bool FuerLehrerGesperrt(std::string_view name) {
    static const std::array<std::string_view, 14> gesperrt = {
        "CB_Statusbar", "CB_RMenue", "CB_RaumWechseln", "CB_Zweitraum", "CB_Nachricht", "CB_befehl", "CB_WOL",
        "CB_PCVNC", "CB_PCSperr", "CB_PCPower", "CB_GetLogin", "CB_Getinfo", "CB_GetPassServer", "CB_StartWithScreens"};
    return std::find(gesperrt.begin(), gesperrt.end(), name) != gesperrt.end();
}

using Member = std::variant<bool Settings::*, int Settings::*, std::string Settings::*>;

// The member behind an INI key of the dialog.
Member SettingsMember(std::string_view section, std::string_view key) {
    if (section == K) {
        if (key == "mitUhr") return &Settings::mitUhr;
        if (key == "SendeNachrichtVisible") return &Settings::SendeNachrichtVisible;
        if (key == "SendeBefehlVisible") return &Settings::SendeBefehlVisible;
    }
    static const std::vector<std::pair<std::string_view, Member>> members = {
        {"Skalierung", &Settings::Skalierung}, {"Spalten", &Settings::Spalten},
        {"FixedPosition", &Settings::FixedPosition}, {"xpos", &Settings::xpos}, {"ypos", &Settings::ypos},
        {"ThumbnailWidth", &Settings::ThumbnailWidth}, {"ThumbnailHeight", &Settings::ThumbnailHeight},
        {"StatusBarVisible", &Settings::StatusBarVisible}, {"MenueVisible", &Settings::MenueVisible},
        {"WechselnVisible", &Settings::WechselnVisible}, {"ZweitraumVisible", &Settings::ZweitraumVisible},
        {"WakeOnLANVisible", &Settings::WakeOnLANVisible}, {"PCMenueVNCVisible", &Settings::PCMenueVNCVisible},
        {"PCMenueSperrVisible", &Settings::PCMenueSperrVisible},
        {"PCMenuePowerVisible", &Settings::PCMenuePowerVisible},
        {"PCMenueShotVisible", &Settings::PCMenueShotVisible},
        {"PCMenueEigenerPCVisible", &Settings::PCMenueEigenerPCVisible},
        {"LoginsAbfragen", &Settings::LoginsAbfragen}, {"GetinfoAbfragen", &Settings::GetinfoAbfragen},
        {"GetScreenAbfragen", &Settings::GetScreenAbfragen},
        {"ScreenMenueVNCVisible", &Settings::ScreenMenueVNCVisible},
        {"StartWithScreens", &Settings::StartWithScreens},
        {"ScreenMenueSperrVisible", &Settings::ScreenMenueSperrVisible},
        {"ScreenMenuePowerVisible", &Settings::ScreenMenuePowerVisible},
        {"ScreenMenueScreenShotVisible", &Settings::ScreenMenueScreenShotVisible},
        {"NurEingeblendeteScreens", &Settings::NurEingeblendeteScreens},
        {"NurNutzernamenAnzeigen", &Settings::NurNutzernamenAnzeigen},
        {"ResetRoomOnStart", &Settings::ResetRoomOnStart}, {"ResetRoomOnEnd", &Settings::ResetRoomOnEnd},
        {"ServerWOL", &Settings::ServerWOL}, {"WOLDelay", &Settings::WOLDelay},
        {"ServerProxy", &Settings::ServerProxy}, {"ServerProxyPower", &Settings::ServerProxyPower},
        {"UltraVNCPfad", &Settings::UltraVNCPfad}, {"HeightOffset_Win", &Settings::HeightOffset_Win},
        {"HeightOffset_Lin", &Settings::HeightOffset_Lin}, {"WOLPfad", &Settings::WOLPfad},
        {"ScreenShotSize", &Settings::ScreenShotSize}, {"InternetSperreClients", &Settings::InternetSperreClients},
        {"VNCClient", &Settings::VNCClient}, {"VNCTextPfad", &Settings::VNCTextPfad},
        {"VNCTextWinPfad", &Settings::VNCTextWinPfad}, {"ServerIP", &Settings::ServerIP},
        {"debug", &Settings::debug}, {"DebugLog", &Settings::DebugLog}, {"DebugLogPfad", &Settings::DebugLogPfad},
        {"DebugLogWindowsPfad", &Settings::DebugLogWindowsPfad}, {"PassVomServer", &Settings::PassVomServer},
        {"Netzwerk_delayTime", &Settings::Netzwerk_delayTime}, {"HomeIniPfad", &Settings::HomeIniPfad},
        {"HomeIniWindowsPfad", &Settings::HomeIniWindowsPfad}, {"SocketTimeout_SE", &Settings::SocketTimeout_SE},
        {"TCPTimeout_SE", &Settings::TCPTimeout_SE}, {"SocketTimeout_CL", &Settings::SocketTimeout_CL},
        {"TCPTimeout_CL", &Settings::TCPTimeout_CL}, {"LoginLoop", &Settings::LoginLoop},
        {"GetInfoLoop", &Settings::GetInfoLoop}, {"ParallelAbfrage", &Settings::ParallelAbfrage},
        {"ParallelAnzahl", &Settings::ParallelAnzahl}, {"ParallelMinAbstand", &Settings::ParallelMinAbstand},
        {"ParallelBandbreite", &Settings::ParallelBandbreite}, {"UseSSL", &Settings::UseSSL},
        {"OfflineMode", &Settings::OfflineMode},
    };
    for (const auto& [name, m] : members)
        if (name == key) return m;
    for (std::size_t i = 0; i < kToolPlaceKeys.size(); ++i)
        if (key == kToolPlaceKeys[i]) {
            static const std::array<int Settings::*, 12> places = {
                &Settings::InternetButton, &Settings::IntranetButton, &Settings::URLFilterButton,
                &Settings::ScreenLockButton, &Settings::DruckerButton, &Settings::WLANButton,
                &Settings::AusteilenButton, &Settings::EinsammelnButton, &Settings::NachrichtButton,
                &Settings::PowerButton, &Settings::BefehlButton, &Settings::PCListButton};
            return places[i];
        }
    throw std::logic_error("config dialog: no setting for key " + std::string(key));
}

std::string ZahlText(int v) { return std::to_string(v); }

int Zahl(const std::string& text, int fallback) {
    int v = 0;
    return ParseInt(text, v) ? v : fallback;
}

bool GleicheDatei(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool MakeFolder(const std::string& dir) {
    if (dir.empty() || DirectoryExists(dir)) return true;
    return mkdir(dir.c_str(), 0700) == 0;
}

}  // namespace

const std::vector<KonfigFeld>& KonfigFelder() {
    static const std::vector<KonfigFeld> felder = Tabelle();
    return felder;
}

const KonfigFeld* FindeKonfigFeld(std::string_view name) {
    for (const auto& f : KonfigFelder())
        if (name == f.name) return &f;
    return nullptr;
}

KonfigDialog::KonfigDialog(const Settings& inForce, KonfigUmgebung umgebung, DialogPort& dialogs)
    : inForce_(inForce), basis_(inForce), umgebung_(std::move(umgebung)), dialogs_(dialogs),
      felder_(KonfigFelder().size()) {}

FeldZustand& KonfigDialog::Zustand(std::string_view name) {
    const auto& felder = KonfigFelder();
    for (std::size_t i = 0; i < felder.size(); ++i)
        if (name == felder[i].name) return felder_[i];
    throw std::logic_error("config dialog: no field " + std::string(name));
}

const FeldZustand& KonfigDialog::Feld(std::string_view name) const {
    return const_cast<KonfigDialog*>(this)->Zustand(name);
}

bool KonfigDialog::SeiteAktiv(KonfigSeite seite) const {
    return umgebung_.istAdmin || seite == KonfigSeite::UserInterface;
}

bool KonfigDialog::FormShow() {
    // 1. The personal file; its folder is made when missing (one level).
    datei_ = PersoenlicheDateiZumSchreiben(inForce_, umgebung_.homeDir);
    MakeFolder(DirectoryOf(datei_));

    // 2. An administrator may start from a copy of the main file, so that
    // the keys the dialog does not handle are in the file too. Without a
    // main file (standard configuration) there is nothing to copy.
    const std::string& haupt = inForce_.IniFilePfad;
    if (umgebung_.istAdmin && !inForce_.Standardkonfiguration && FileExists(haupt) && !GleicheDatei(haupt, datei_)) {
        auto antwort = dialogs_.Ask(
            "Konfigurations-Datei",
            "In Ihrem Home-Verzeichnis wird eine neue Konfigurations-Datei abgelegt, die Sie editieren "
            "können.\r\rUm die neue Konfiguration für alle wirksam zu machen,\rmuss die Datei am Server in das "
            "Programmverzeichnis\rder KoraSK kopiert werden.",
            {{DialogButton::Yes, {}}, {DialogButton::Cancel, {}}}, DialogButton::Yes);
        if (antwort != DialogButton::Yes) return false;
        std::string text, fehler;
        bool ok = ReadSmallFile(haupt, 4 * 1024 * 1024, text, &fehler);
        // Through a temporary file and a rename: a failed copy leaves the
        // personal file as it was.
        if (ok) ok = IniFile(text).Save(datei_, &fehler);
        if (!ok) {
            dialogs_.ShowMessage("Kopieren fehlgeschlagen:\r\rQuelle: " + haupt + "\rZiel: " + datei_);
            return false;
        }
    }
    Fuellen();
    return true;
}

void KonfigDialog::Fuellen() {
    const Settings& s = inForce_;
    const auto& felder = KonfigFelder();
    for (std::size_t i = 0; i < felder.size(); ++i) {
        const KonfigFeld& f = felder[i];
        FeldZustand& z = felder_[i];
        z = FeldZustand{};
        z.visible = f.sichtbar;
        if (!f.key) continue;
        Member m = SettingsMember(f.section, f.key);
        if (f.art == FeldArt::Schalter) z.an = s.*std::get<bool Settings::*>(m);
        if (f.art == FeldArt::Zahl) z.text = ZahlText(s.*std::get<int Settings::*>(m));
        if (f.art == FeldArt::Text) z.text = s.*std::get<std::string Settings::*>(m);
        if (f.art == FeldArt::Auswahl) z.auswahl = s.VNCClient == "vncviewer" ? 0 : 1;
        if (!SeiteAktiv(f.seite) || (!umgebung_.istAdmin && FuerLehrerGesperrt(f.name)) || NurAnzeige(f.name))
            z.enabled = false;
    }
    // The VNC text file as resolved; written back as VNCTextPfad only when changed.
    Zustand("ED_VNCText").text = s.VNCTextDatei;
    Zustand("ED_VNCText").enabled = false;
    Zustand("ED_VNCTextWin").enabled = false;

    // 3. The LMN7 environment locks the internet on the PCs through the
    // server; without it the own-PC menu is offered.
    if (!umgebung_.lmn7) {
        Zustand("CB_InternetSperreClients").visible = false;
    } else {
        Zustand("CB_PCEigener").visible = false;
        Zustand("CB_PCEigener").an = false;
        Zustand("CB_InternetSperreClients").visible = true;
    }

    // 7. Paths in red when the file they name does not exist.
    Zustand("ED_VNCText").rot = !FileExists(Feld("ED_VNCText").text);
    Zustand("ED_VNCTextWin").rot = !FileExists(s.VNCTextWinPfad);
    Zustand("ED_UltraVNC").rot = !FileExists(s.UltraVNCPfad);
    Zustand("ED_WOLPfad").rot = !FileExists(s.WOLProgramm);

    // 8. The personal file switch.
    const bool homeIni = !s.HomeIniPfad.empty() || !s.HomeIniWindowsPfad.empty();
    FeldZustand& cb = Zustand("CB_HomeIni");
    cb.an = homeIni;
    cb.enabled = umgebung_.istAdmin;
    Zustand("ED_HomeIni").enabled = homeIni && umgebung_.istAdmin;
    Zustand("ED_HomeIniWin").enabled = homeIni && umgebung_.istAdmin;
    if (!homeIni) {
        Zustand("ED_HomeIni").text = kHomeIniStandard;
        Zustand("ED_HomeIniWin").text = kHomeIniWinStandard;
    }
}

bool KonfigDialog::Aendern(std::string_view name) const {
    const KonfigFeld* f = FindeKonfigFeld(name);
    return f && Feld(name).enabled && Feld(name).visible && f->art != FeldArt::Ueberschrift;
}

void KonfigDialog::SetText(std::string_view name, const std::string& text) {
    if (!Aendern(name)) return;
    Zustand(name).text = text;
}

void KonfigDialog::SetAuswahl(std::string_view name, int index) {
    if (!Aendern(name)) return;
    Zustand(name).auswahl = index == 0 ? 0 : 1;
}

void KonfigDialog::SetChecked(std::string_view name, bool on) {
    if (!Aendern(name)) return;
    Zustand(name).an = on;
    // CB_GetinfoChange: no user names from the PCs, no thumbnails either.
    if (name == "CB_Getinfo" && !on) Zustand("CB_getscreen").an = false;
    // CB_getscreenChange: thumbnails need the user names from the PCs.
    if ((name == "CB_getscreen" || name == "CB_nureingeblendete" || name == "CB_nurNutzernamen") &&
        Feld("CB_getscreen").an)
        Zustand("CB_Getinfo").an = true;
    // CB_HomeIniChange.
    if (name == "CB_HomeIni") {
        FeldZustand& lin = Zustand("ED_HomeIni");
        FeldZustand& win = Zustand("ED_HomeIniWin");
        lin.enabled = win.enabled = on;
        if (on && lin.text.empty()) lin.text = kHomeIniStandard;
        if (on && win.text.empty()) win.text = kHomeIniWinStandard;
    }
}

Settings KonfigDialog::Werte() const {
    Settings s = inForce_;
    const auto& felder = KonfigFelder();
    for (std::size_t i = 0; i < felder.size(); ++i) {
        const KonfigFeld& f = felder[i];
        const FeldZustand& z = felder_[i];
        if (!f.key || NurAnzeige(f.name)) continue;
        const std::string_view key(f.key);
        // Written only, never stored in the running program; the personal
        // file's keys follow the switch below; the VNC text file below.
        if (key == "OfflineMode" || key == "HomeIniPfad" || key == "HomeIniWindowsPfad" || key == "VNCTextPfad")
            continue;
        Member m = SettingsMember(f.section, f.key);
        if (f.art == FeldArt::Schalter) s.*std::get<bool Settings::*>(m) = z.an;
        if (f.art == FeldArt::Zahl) s.*std::get<int Settings::*>(m) = Zahl(z.text, f.fallback);
        if (f.art == FeldArt::Text) s.*std::get<std::string Settings::*>(m) = z.text;
        if (f.art == FeldArt::Auswahl) s.VNCClient = z.auswahl == 0 ? "vncviewer" : "remmina";
    }
    if (s.TCPTimeout_SE < 1000) s.TCPTimeout_SE = 1000;
    s.Spalten = std::clamp(s.Spalten, 1, 12);
    if (s.Skalierung < 30 || s.Skalierung > 200) s.Skalierung = 100;
    s.WOLPfad = TrimCopy(s.WOLPfad);
    s.ServerIP = TrimCopy(s.ServerIP);
    if (Feld("ED_VNCText").text != inForce_.VNCTextDatei) s.VNCTextPfad = Feld("ED_VNCText").text;
    if (Feld("CB_HomeIni").an) {
        s.HomeIniPfad = TrimCopy(Feld("ED_HomeIni").text);
        s.HomeIniWindowsPfad = TrimCopy(Feld("ED_HomeIniWin").text);
    } else {
        s.HomeIniPfad.clear();
        s.HomeIniWindowsPfad.clear();
    }
    if (!umgebung_.istAdmin) {
        // A teacher changes only the look of the window; everything else
        // stays as it is in force.
        Settings t = inForce_;
        t.xpos = s.xpos;
        t.ypos = s.ypos;
        t.Skalierung = s.Skalierung;
        t.FixedPosition = s.FixedPosition;
        t.Spalten = s.Spalten;
        for (int k = 1; k <= 12; ++k) t.ToolPlace(k) = s.ToolPlace(k);
        t.ThumbnailWidth = s.ThumbnailWidth;
        t.ThumbnailHeight = s.ThumbnailHeight;
        return t;
    }
    return s;
}

std::vector<std::string> KonfigDialog::NeustartNoetig(const Settings& alt, const Settings& neu) {
    std::vector<std::string> liste;
    for (const auto& f : KonfigFelder()) {
        if (!f.key || f.wirkung != Wirkung::Neustart) continue;
        Member m = SettingsMember(f.section, f.key);
        const bool anders = std::visit([&](auto member) { return alt.*member != neu.*member; }, m);
        if (!anders) continue;
        std::string label = f.label;
        while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.pop_back();
        if (std::string_view(f.name) == "Ed_SC_Breite") label = "Thumbnail-Breite";
        if (std::string_view(f.name) == "Ed_SC_Hoehe") label = "Thumbnail-Höhe";
        if (std::string_view(f.name) == "Ed_DebugLog" || std::string_view(f.name) == "Ed_DebugWinLog")
            label = "Debug-Log-Pfad";
        if (std::string_view(f.name) == "ED_HomeIni" || std::string_view(f.name) == "ED_HomeIniWin")
            label = "Individuelle Konfigurationsdatei";
        if (std::find(liste.begin(), liste.end(), label) == liste.end()) liste.push_back(label);
    }
    return liste;
}

bool KonfigDialog::BT_SpeichernClick() {
    geschrieben_.clear();
    schreibenOk_ = false;
    // 1. Another log-on user than the PC's may lack the rights to write.
    if (umgebung_.istAdmin && umgebung_.benutzer != umgebung_.systemBenutzer) {
        auto antwort = dialogs_.Ask(
            "Verschiedene Benutzer",
            "Der am Client angemeldete Benutzer (" + umgebung_.systemBenutzer + ")" + "\r" +
                "ist verschieden mit dem bei der KoraSK angemeldete Benutzer (" + umgebung_.benutzer + ")." + "\r" +
                "Ggf. sind die Rechte zum Speichern der Konfiguration nicht ausreichend." + "\r" +
                "Möchten Sie trotzdem speichern?",
            {{DialogButton::Yes, {}}, {DialogButton::No, {}}}, DialogButton::No);
        if (antwort != DialogButton::Yes) return false;
    }
    // 2. The polling intervals.
    const int l = Zahl(Feld("ED_LoginLoop").text, 0);
    const int g = Zahl(Feld("ED_GetInfoLoop").text, 0);
    if (l < 10 || g < 10) {
        dialogs_.ShowMessage("ABBRUCH!\r\rUnbrauchbare oder zu kleine Werte bei den Intervallangaben!");
        return false;
    }
    // The server address: a blank would make every connect fail, anything
    // else than an IPv4 address cannot be connected to.
    const std::string ip = TrimCopy(Feld("ED_ServerIP").text);
    if (umgebung_.istAdmin && !ip.empty() && !IPv4Zerlegen(ip)) {
        dialogs_.ShowMessage("ABBRUCH!\r\rDie Server-Adresse ist keine IPv4-Adresse:\r" + ip);
        return false;
    }
    if (static_cast<long long>(l) <= 2LL * g)
        dialogs_.ShowMessage(
            "Warnung zu den Intervall-Werten:\r\rDas Intervall der Login-Abfrage zum Server\rsollte deutlich größer "
            "sein als das Intervall zur Abfrage der Clients.");

    // 4. Stored in the running program.
    Settings neu = Werte();
    Settings geschrieben = neu;
    if (umgebung_.istAdmin) geschrieben.OfflineMode = Feld("CB_Offline").an;
    const std::vector<std::string> neustart = NeustartNoetig(inForce_, geschrieben);
    if (OnGespeichert) OnGespeichert(neu);

    // 3. and 5. The personal file: only what changed; never the main file.
    std::optional<std::string> fehler;
    if (GleicheDatei(datei_, inForce_.IniFilePfad))
        fehler = "Die Datei ist die Konfigurationsdatei des Programms; sie wird von hier nie überschrieben.";
    else
        fehler = SchreibeGeaenderteKonfiguration(basis_, geschrieben, datei_, umgebung_.istAdmin,
                                                 Feld("CB_HomeIni").an, &geschrieben_);
    if (fehler) {
        // 7. The values stay in the running program; the file is not written.
        dialogs_.ShowMessage("Fehler bei Speichern:\r" + *fehler + "\r\r" +
                             "Konfigurationsdatei wurde nicht geschrieben:" + "\r\r" + datei_);
        return true;
    }
    schreibenOk_ = true;
    basis_ = geschrieben;

    // 6. Where it went, and what needs a restart.
    std::string text;
    if (geschrieben_.empty())
        text = "Keine Änderungen: die Konfigurationsdatei bleibt, wie sie ist:\r\r" + datei_;
    else
        text = "Konfigurationsdatei zum Programms wurde neu geschrieben:\r\r" + datei_;
    if (!neustart.empty()) {
        text += "\r\rÄnderungen werden erst durch einen Neustart des Programms wirksam:";
        for (const auto& n : neustart) text += "\r- " + n;
    } else if (!geschrieben_.empty()) {
        text += "\r\rDie Änderungen sind sofort wirksam.";
    }
    if (umgebung_.istAdmin)
        text += std::string("\r\r") + "Um die neue Konfiguration für alle wirksam zu machen," + "\r" +
                "muss die Konfigurationsdatei am Server in das Programmverzeichnis" + "\r" + "der KoraSK kopiert werden.";
    dialogs_.ShowMessage(text);
    return true;
}

}  // namespace kora
