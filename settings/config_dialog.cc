// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/config_dialog.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include "base/text_util.h"
#include "settings/ini_file.h"

namespace kora {

namespace {

using S = KonfigSeite;
using A = FeldArt;
using St = Settings;

// The field of a switch, a number or a text: the kind follows the type of
// the Settings field.
KonfigFeld F(const char* name, S seite, const char* label, bool Settings::*m) {
    // The overload is chosen by the type of the member pointer, so a bool member always becomes a
    // switch.
    return {name, seite, A::Schalter, label, m};
}
// ersatz is the value Werte stores when the text is no number; without it the key's own default is
// used.
KonfigFeld F(const char* name, S seite, const char* label, int Settings::*m, std::optional<int> ersatz = {}) {
    return {name, seite, A::Zahl, label, m, ersatz};
}
// sichtbar false gives a field that Fuellen hides and that the setters then refuse to change.
KonfigFeld F(const char* name, S seite, const char* label, std::string Settings::*m, bool sichtbar = true) {
    return {name, seite, A::Text, label, m, {}, sichtbar};
}
// A caption has no member, so the key lookup below skips it and Fuellen and Werte leave it alone.
KonfigFeld Caption(const char* name, S seite, const char* label) { return {name, seite, A::Ueberschrift, label}; }

// Every field page by page. The keys behind the fields are the rows of the
// key table; the tests check that every key the dialog writes has exactly
// one field here.
std::vector<KonfigFeld> Tabelle() {
    // The order of this table matters: felder_ holds one FeldZustand per row at the same index,
    // and NeustartNoetig lists its labels in this order.
    std::vector<KonfigFeld> f;
    // ---- User Interface: every user ----
    f.push_back(Caption("LB_Reihenfolge", S::UserInterface, "Angezeigte Button-Reihenfolge (0 = deaktivieren):"));
    // The tool-bar positions: each becomes a number field, with 0 switching the button off as the
    // caption says.
    struct Platz {
        const char* name;
        const char* label;
        int Settings::*member;
    };
    static const Platz plaetze[] = {
        {"ED_IN", "Internetsperre", &St::InternetButton},     {"Ed_IR", "Intranetsperre", &St::IntranetButton},
        {"ED_UR", "URL-Filter", &St::URLFilterButton},        {"ED_LO", "Bildschirmsperre", &St::ScreenLockButton},
        {"ED_DR", "Druckersperre", &St::DruckerButton},       {"Ed_WLAN", "WLAN-Sperre", &St::WLANButton},
        {"ED_A", "Austeilen", &St::AusteilenButton},          {"Ed_E", "Einsammeln", &St::EinsammelnButton},
        {"ED_N", "Nachricht", &St::NachrichtButton},          {"ED_P", "Power-Aktionen", &St::PowerButton},
        {"Ed_B", "Befehl / URL", &St::BefehlButton},          {"ED_PC", "PC Liste", &St::PCListButton},
    };
    for (const Platz& p : plaetze) f.push_back(F(p.name, S::UserInterface, p.label, p.member));
    f.push_back(F("ED_Skalierung", S::UserInterface, "Skalierung (in %):", &St::Skalierung));
    // An unreadable column count falls back to 1, not to the key's default.
    f.push_back(F("ED_Spalten", S::UserInterface, "Spaltenanzahl:", &St::Spalten, 1));
    f.push_back(F("CB_FixPos", S::UserInterface, "Desktop-Position automatisch fixieren", &St::FixedPosition));
    f.push_back(F("Ed_Xpos", S::UserInterface, "x-Position:", &St::xpos));
    f.push_back(F("Ed_Ypos", S::UserInterface, "y-Position:", &St::ypos));
    f.push_back(Caption("LB_Thumbnails", S::UserInterface, "Screen Thumbnails"));
    f.push_back(F("Ed_SC_Breite", S::UserInterface, "Breite:", &St::ThumbnailWidth));
    f.push_back(F("Ed_SC_Hoehe", S::UserInterface, "Höhe:", &St::ThumbnailHeight));

    // ---- Sichtbarkeit ----
    const S sb = S::Sichtbarkeit;
    f.push_back(F("CB_Statusbar", sb, "Statusbar anzeigen", &St::StatusBarVisible));
    f.push_back(F("CB_RMenue", sb, "Raum Menü anzeigen", &St::MenueVisible));
    f.push_back(F("CB_RaumWechseln", sb, "Raum Menü \"Raum Wechseln\" anzeigen", &St::WechselnVisible));
    f.push_back(F("CB_Zweitraum", sb, "Raum Menü \"Zweitraum\" anzeigen", &St::ZweitraumVisible));
    f.push_back(F("CB_Nachricht", sb, "Raum Menü \"Nachricht senden\" anzeigen", &St::SendeNachrichtVisible));
    f.push_back(F("CB_befehl", sb, "Raum Menü \"Befehl senden\" anzeigen", &St::SendeBefehlVisible));
    f.push_back(F("CB_WOL", sb, "Raum Menü \"WakeOnLAN\" anzeigen", &St::WakeOnLANVisible));
    f.push_back(F("CB_PCVNC", sb, "PC Menü \"zeigen, verbinden\" anzeigen", &St::PCMenueVNCVisible));
    f.push_back(F("CB_PCSperr", sb, "PC Menü \"sperren, freigeben\" anzeigen", &St::PCMenueSperrVisible));
    f.push_back(F("CB_PCPower", sb, "PC Menü \"power, logout, reboot\" anzeigen", &St::PCMenuePowerVisible));
    f.push_back(F("CB_PCShot", sb, "PC Menü \"Screen Shot\" anzeigen", &St::PCMenueShotVisible));
    f.push_back(F("CB_PCEigener", sb, "PC Menü \"Eigener PC\" anzeigen", &St::PCMenueEigenerPCVisible));
    f.push_back(F("CB_GetLogin", sb, "Nutzernamen beim Server abfragen", &St::LoginsAbfragen));
    f.push_back(F("CB_Getinfo", sb, "Nutzernamen beim Client abfragen", &St::GetinfoAbfragen));
    f.push_back(F("CB_getscreen", sb, "Screen-Thumbnails beim Client abfragen", &St::GetScreenAbfragen));
    f.push_back(F("CB_ScreenVNC", sb, "Screen-Thumbnails mit Kontext-Menü \"Zeigen, verbinden\"",
                  &St::ScreenMenueVNCVisible));
    f.push_back(F("CB_StartWithScreens", sb, "Screen-Thumbnails bei Programmstart ausklappen", &St::StartWithScreens));
    f.push_back(F("CB_ScreenSperr", sb, "Screen-Thumbnails mit Kontext-Menü zum \"Sperren, Freigeben\"",
                  &St::ScreenMenueSperrVisible));
    f.push_back(F("CB_ScreenPower", sb, "Screen-Thumbnails mit Kontext-Menü  \"Power, Logout, Reboot\"",
                  &St::ScreenMenuePowerVisible));
    f.push_back(F("CB_ScreenShot", sb, "Screen-Thumbnails mit Kontext-Menü  \"Screen Shot\"",
                  &St::ScreenMenueScreenShotVisible));
    f.push_back(F("CB_nureingeblendete", sb, "nur eingeblendete Screens abfragen", &St::NurEingeblendeteScreens));
    f.push_back(F("CB_nurNutzernamen", sb, "nur Nutzernamen anzeigen", &St::NurNutzernamenAnzeigen));

    // ---- Raumsteuerung ----
    const S rs = S::Raumsteuerung;
    f.push_back(F("CB_RRonstart", rs, "Reset Raum beim Starten der Kora-SK", &St::ResetRoomOnStart));
    f.push_back(F("CB_RRonEnd", rs, "Reset Raum beim Beenden der Kora-SK", &St::ResetRoomOnEnd));
    f.push_back(F("CB_mitUhr", rs, "Sperrbild mit Uhr anzeigen", &St::mitUhr));
    f.push_back(F("CB_ServerWOL", rs, "WOL über Server ausführen ", &St::ServerWOL));
    f.push_back(F("Ed_WOLDelay", rs, "WOL Delay (in ms):", &St::WOLDelay));
    f.push_back(F("CB_ServerProxy", rs,
                  "Aktionen an Clients über Server ausführen (Sperren/Nachricht/Befehl/URL)", &St::ServerProxy));
    f.push_back(F("CB_ServerProxy2", rs,
                  "Power Aktionen an Clients über Server ausführen (Logout/Reboot/Power off)", &St::ServerProxyPower));

    // ---- Clients ----
    const S cl = S::Clients;
    f.push_back(F("ED_UltraVNC", cl, "Pfad UltraVNC-Viewer:", &St::UltraVNCPfad));
    f.push_back(Caption("LB_WindowsPfade", cl, "Pfade im Windows-Dateisystem absolut angeben."));
    f.push_back(F("ED_HeightWin", cl, "Fensterhöhe (Windows in +/- Pixel):", &St::HeightOffset_Win));
    f.push_back(F("ED_HeightLin", cl, "Fensterhöhe (Linux in +/- Pixel):", &St::HeightOffset_Lin));
    f.push_back(F("ED_WOLPfad", cl, "Pfad WOL-Programm (ggf. relative Angabe):", &St::WOLPfad));
    f.push_back(F("ED_ScreenShotSize", cl, "Screen-Shot Size:", &St::ScreenShotSize));
    f.push_back(F("CB_InternetSperreClients", cl, "Internet Sperre direkt an Clients senden",
                  &St::InternetSperreClients));
    // A choice between two clients on a string member: Fuellen shows "vncviewer" as 0 and any
    // other text as 1, and Werte writes back "vncviewer" or "remmina".
    f.push_back({"RG_VNCClient", cl, A::Auswahl, "VNC-Client Ubuntu", &St::VNCClient});
    // Both VNC text fields are hidden, and Fuellen disables them too.
    f.push_back(F("ED_VNCText", cl, "VNC-Text-Datei:", &St::VNCTextPfad, false));
    f.push_back(F("ED_VNCTextWin", cl, "VNC-Text-Datei (Windows):", &St::VNCTextWinPfad, false));

    // ---- Extras ----
    const S ex = S::Extras;
    f.push_back(F("ED_ServerIP", ex, "Server-Adresse (leer = aus der eigenen Adresse):", &St::ServerIP));
    f.push_back(F("CB_debug", ex, "Debug Fenster", &St::debug));
    f.push_back(F("CB_DebugLog", ex, "Debug-Log:", &St::DebugLog));
    f.push_back(F("Ed_DebugLog", ex, "Lin:", &St::DebugLogPfad));
    f.push_back(F("Ed_DebugWinLog", ex, "Win:", &St::DebugLogWindowsPfad));
    f.push_back(F("CB_GetPassServer", ex, "Passwörter vom Server-Daemon laden", &St::PassVomServer));
    f.push_back(F("ED_DelayTime", ex, "Netzwerk-Verzögerung (in ms):", &St::Netzwerk_delayTime));
    // This switch has no member: Fuellen derives it from the two personal-file paths, and Werte
    // uses it to keep or clear them.
    f.push_back({"CB_HomeIni", ex, A::Schalter, "Individuelle Konfigurationsdatei der Benutzer aktivieren:"});
    f.push_back(F("ED_HomeIni", ex, "Lin:", &St::HomeIniPfad));
    f.push_back(F("ED_HomeIniWin", ex, "Win:", &St::HomeIniWindowsPfad));
    f.push_back(F("ED_SET1", ex, "Timeout 1 - Socket - zum Server (in ms):", &St::SocketTimeout_SE));
    f.push_back(F("ED_SET2", ex, "Timeout 2 - Daten -  zum Server (in ms):", &St::TCPTimeout_SE));
    f.push_back(F("ED_CLT1", ex, "Timeout 1 - Socket - zum Schüler PC (in ms):", &St::SocketTimeout_CL));
    f.push_back(F("ED_CLT2", ex, "Timeout 2 - Daten - zum Schüler PC (in ms):", &St::TCPTimeout_CL));
    f.push_back(F("ED_LoginLoop", ex, "Intervall Login Abfrage vom Server (in ms):", &St::LoginLoop));
    f.push_back(F("ED_GetInfoLoop", ex, "Intervall Getinfo Abfrage der Clients (in ms):", &St::GetInfoLoop));
    f.push_back(F("CB_ParallelAbfrage", ex, "Schüler-PCs gleichzeitig abfragen (parallele Abfrage)",
                  &St::ParallelAbfrage));
    f.push_back(F("ED_ParallelAnzahl", ex, "Gleichzeitige Abfragen (1 bis 64):", &St::ParallelAnzahl));
    f.push_back(F("ED_ParallelMinAbstand", ex, "Mindestabstand je PC (in ms):", &St::ParallelMinAbstand));
    f.push_back(F("ED_ParallelBandbreite", ex, "Bandbreite (in KB/s, 0 = unbegrenzt):", &St::ParallelBandbreite));
    f.push_back(F("CB_useSSL", ex, "use SSL", &St::UseSSL));
    f.push_back(F("ED_SSLCAFile", ex, "SSL: CA-Datei der Schule (PEM, leer = nur Systemzertifikate):", &St::SSLCAFile));
    f.push_back(Caption("LB_SSLNeustart", ex, "SSL-Einstellungen wirken erst nach einem Neustart des Programms."));
    f.push_back(F("CB_Offline", ex, "Offline Modus (Kora2)", &St::OfflineMode));

    // Section, key and effect from the key table.
    for (KonfigFeld& feld : f) {
        // Captions and the member-less switch have no member to look up.
        if (!feld.feld) continue;
        feld.einstellung = FindSettingKey(*feld.feld);
        // Such a field keeps an empty section and key, and Fuellen, Werte and NeustartNoetig skip
        // it.
        if (!feld.einstellung) continue;  // a field that is no key: the tests say so
        feld.section = feld.einstellung->section;
        feld.key = feld.einstellung->key;
        feld.wirkung = feld.einstellung->wirkung;
    }
    return f;
}

// Fields that only show their setting and are never enabled.
bool NurAnzeige(std::string_view name) { return name == "CB_GetPassServer"; }

// The check boxes of the first page that a teacher may not change either
// (listed with the pages 2 to 5 in the rules).
bool FuerLehrerGesperrt(std::string_view name) {
    // Fuellen disables these names only for a non-administrator; the check is a linear search over
    // the 14 entries.
    static const std::array<std::string_view, 14> gesperrt = {
        "CB_Statusbar", "CB_RMenue", "CB_RaumWechseln", "CB_Zweitraum", "CB_Nachricht", "CB_befehl", "CB_WOL",
        "CB_PCVNC", "CB_PCSperr", "CB_PCPower", "CB_GetLogin", "CB_Getinfo", "CB_GetPassServer", "CB_StartWithScreens"};
    return std::find(gesperrt.begin(), gesperrt.end(), name) != gesperrt.end();
}

std::string ZahlText(int v) { return std::to_string(v); }

// Returns fallback whenever ParseInt rejects the text; for example, "abc" with fallback 0 gives 0.
int Zahl(const std::string& text, int fallback) {
    int v = 0;
    return ParseInt(text, v) ? v : fallback;
}

// Compares device and inode, so two paths that reach the same file through a symbolic or hard link
// count as equal. stat follows links; when either path cannot be examined, for example because it
// does not exist, the files count as different.
bool GleicheDatei(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The advice to an administrator after the first copy and after a save:
// where the file must go so that every teacher PC reads it.
std::string KopierHinweis(const std::string& hauptDatei) {
    // With no system file behind the main file, the advice names the server's program folder;
    // otherwise it names the resolved system path. The lines are joined with "\r".
    const std::string system = SystemKonfigDatei(hauptDatei);
    if (system.empty())
        return std::string("Um die neue Konfiguration für alle wirksam zu machen,") + "\r" +
               "muss die Konfigurationsdatei am Server in das Programmverzeichnis" + "\r" + "der KoraSK kopiert werden.";
    return std::string("Um die neue Konfiguration für alle wirksam zu machen,") + "\r" +
           "muss die Konfigurationsdatei nach " + system + " kopiert werden" + "\r" +
           "(auf jedem Lehrer-PC, oder in die zentrale Datei der Schule," + "\r" + "auf die " + system +
           " verweist).";
}

// An empty path or an existing folder counts as success; only the last level is created, readable
// by its owner alone, so a missing parent makes it fail.
bool MakeFolder(const std::string& dir) {
    if (dir.empty() || DirectoryExists(dir)) return true;
    return mkdir(dir.c_str(), 0700) == 0;
}

}  // namespace

// Returns the target only when the main file is a symbolic link whose normalized target lies
// directly in a folder named korask inside a folder named etc. A relative target is resolved
// against the link's folder. For example, /home/x/kora.ini → ../../etc/korask/kora.ini becomes
// /etc/korask/kora.ini, which is returned.
std::string SystemKonfigDatei(const std::string& hauptDatei) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path link(hauptDatei);
    // The error_code overloads never throw: a missing file is no link and gives "".
    if (hauptDatei.empty() || !fs::is_symlink(link, ec)) return "";
    fs::path ziel = fs::read_symlink(link, ec);
    if (ec) return "";
    if (ziel.is_relative()) ziel = link.parent_path() / ziel;
    ziel = ziel.lexically_normal();
    const fs::path ordner = ziel.parent_path();
    if (ordner.filename() != "korask" || ordner.parent_path().filename() != "etc") return "";
    return ziel.string();
}

const std::vector<KonfigFeld>& KonfigFelder() {
    // Built once, on the first call; the rows never move afterwards, so pointers from
    // FindeKonfigFeld stay valid for the whole run.
    static const std::vector<KonfigFeld> felder = Tabelle();
    return felder;
}

// A linear search by name that returns the first match; an unknown name gives nullptr, which makes
// Aendern refuse.
const KonfigFeld* FindeKonfigFeld(std::string_view name) {
    for (const auto& f : KonfigFelder())
        if (name == f.name) return &f;
    return nullptr;
}

// basis_ starts as the settings in force and is the base from which BT_SpeichernClick writes only
// the keys that changed. felder_ gets one default state per table row.
KonfigDialog::KonfigDialog(const Settings& inForce, KonfigUmgebung umgebung, DialogPort& dialogs)
    : inForce_(inForce), basis_(inForce), umgebung_(std::move(umgebung)), dialogs_(dialogs),
      felder_(KonfigFelder().size()) {}

// An unknown name is a programming error and throws, unlike the setters, which check with Aendern
// first.
FeldZustand& KonfigDialog::Zustand(std::string_view name) {
    const auto& felder = KonfigFelder();
    for (std::size_t i = 0; i < felder.size(); ++i)
        if (name == felder[i].name) return felder_[i];
    throw std::logic_error("config dialog: no field " + std::string(name));
}

const FeldZustand& KonfigDialog::Feld(std::string_view name) const {
    // Shares the lookup of Zustand and throws the same way for an unknown name.
    return const_cast<KonfigDialog*>(this)->Zustand(name);
}

// A non-administrator can change only the UserInterface page.
bool KonfigDialog::SeiteAktiv(KonfigSeite seite) const {
    return umgebung_.istAdmin || seite == KonfigSeite::UserInterface;
}

// Returns false when the dialog must not open: the administrator declined the copy or the copy
// failed. Otherwise the fields are filled from the settings in force.
bool KonfigDialog::FormShow() {
    // 1. The personal file; its folder is made when missing (one level).
    datei_ = PersoenlicheDateiZumSchreiben(inForce_, umgebung_.homeDir);
    MakeFolder(DirectoryOf(datei_));

    // 2. An administrator may start from a copy of the main file, so that
    // the keys the dialog does not handle are in the file too. Without a
    // main file (standard configuration) there is nothing to copy.
    const std::string& haupt = inForce_.IniFilePfad;
    // The main file must exist, and it must not be the personal file itself, or it would be copied
    // onto itself.
    if (umgebung_.istAdmin && !inForce_.Standardkonfiguration && FileExists(haupt) && !GleicheDatei(haupt, datei_)) {
        auto antwort = dialogs_.Ask(
            "Konfigurations-Datei",
            "In Ihrem Home-Verzeichnis wird eine neue Konfigurations-Datei abgelegt, die Sie editieren "
            "können.\r\r" + KopierHinweis(haupt),
            {{DialogButton::Yes, {}}, {DialogButton::Cancel, {}}}, DialogButton::Yes);
        if (antwort != DialogButton::Yes) return false;
        std::string text, fehler;
        // Files larger than 4 MiB are refused and reported as a failed copy.
        bool ok = ReadSmallFile(haupt, 4 * 1024 * 1024, text, &fehler);
        // Written like every file of the console: a linked personal file
        // stays a link, a failed copy leaves it as it was.
        if (ok) ok = IniFile(text).Save(datei_, &fehler);
        if (!ok) {
            dialogs_.ShowMessage("Kopieren fehlgeschlagen:\r" + fehler + "\r\rQuelle: " + haupt + "\rZiel: " + datei_);
            return false;
        }
    }
    Fuellen();
    return true;
}

// Each state is reset first, so a repeated call starts from the settings in force again, not from
// earlier edits.
void KonfigDialog::Fuellen() {
    const Settings& s = inForce_;
    const auto& felder = KonfigFelder();
    for (std::size_t i = 0; i < felder.size(); ++i) {
        const KonfigFeld& f = felder[i];
        FeldZustand& z = felder_[i];
        z = FeldZustand{};
        z.visible = f.sichtbar;
        if (!f.feld || !f.einstellung) continue;
        // Dispatches on the member's type: a bool becomes the check mark, an int its decimal text,
        // and a string either the choice index or the text.
        std::visit(
            [&](auto m) {
                using T = std::remove_cvref_t<decltype(s.*m)>;
                if constexpr (std::is_same_v<T, bool>)
                    z.an = s.*m;
                else if constexpr (std::is_same_v<T, int>)
                    z.text = ZahlText(s.*m);
                else if (f.art == FeldArt::Auswahl)
                    z.auswahl = s.*m == "vncviewer" ? 0 : 1;
                else
                    z.text = s.*m;
            },
            *f.feld);
        // Disabled when the page is closed to a non-administrator, when a non-administrator meets
        // a locked name, or when the field only shows its value.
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
        // Outside LMN7, the switch for sending the internet lock straight to the clients is
        // hidden.
        Zustand("CB_InternetSperreClients").visible = false;
    } else {
        Zustand("CB_PCEigener").visible = false;
        // The cleared switch is the value Werte reads back for the own-PC menu.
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
    // Only an administrator may toggle it or edit the paths.
    cb.enabled = umgebung_.istAdmin;
    Zustand("ED_HomeIni").enabled = homeIni && umgebung_.istAdmin;
    Zustand("ED_HomeIniWin").enabled = homeIni && umgebung_.istAdmin;
    if (!homeIni) {
        Zustand("ED_HomeIni").text = kHomeIniStandard;
        Zustand("ED_HomeIniWin").text = kHomeIniWinStandard;
    }
}

// Guards every setter: an unknown name, a disabled or hidden field, or a caption is ignored
// without a message.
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
    // Any index other than 0 selects the second client.
    Zustand(name).auswahl = index == 0 ? 0 : 1;
}

// Keeps the dependencies between switches. The dependent switch is set directly, without Aendern,
// so it changes even when it is disabled.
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
        // The edits follow the switch; switching on fills an empty edit with its standard path.
        lin.enabled = win.enabled = on;
        if (on && lin.text.empty()) lin.text = kHomeIniStandard;
        if (on && win.text.empty()) win.text = kHomeIniWinStandard;
    }
}

// Starts from the settings in force, so every skipped field keeps its in-force value.
Settings KonfigDialog::Werte() const {
    Settings s = inForce_;
    const auto& felder = KonfigFelder();
    for (std::size_t i = 0; i < felder.size(); ++i) {
        const KonfigFeld& f = felder[i];
        const FeldZustand& z = felder_[i];
        // Fields without a key and the display-only field contribute nothing.
        if (!f.feld || !f.einstellung || NurAnzeige(f.name)) continue;
        // Written only, never stored in the running program; the personal
        // file's keys follow the switch below; the VNC text file below.
        // The server connection's TLS keys take effect at the next start.
        if (*f.feld == SettingMember(&Settings::OfflineMode) || *f.feld == SettingMember(&Settings::HomeIniPfad) ||
            *f.feld == SettingMember(&Settings::UseSSL) || *f.feld == SettingMember(&Settings::SSLCAFile) ||
            *f.feld == SettingMember(&Settings::HomeIniWindowsPfad) || *f.feld == SettingMember(&Settings::VNCTextPfad))
            continue;
        // The offline and TLS values are picked up only into the written copy in
        // BT_SpeichernClick.
        std::visit(
            [&](auto m) {
                using T = std::remove_cvref_t<decltype(s.*m)>;
                if constexpr (std::is_same_v<T, bool>) {
                    s.*m = z.an;
                } else if constexpr (std::is_same_v<T, int>) {
                    const int* standard = std::get_if<int>(&f.einstellung->standard);
                    // An unreadable number falls back to the field's ersatz, then to the key's int
                    // default, then to 0; for example, Spalten "x" gives 1.
                    s.*m = Zahl(z.text, f.ersatz.value_or(standard ? *standard : 0));
                } else if (f.art == FeldArt::Auswahl) {
                    s.*m = z.auswahl == 0 ? "vncviewer" : "remmina";
                } else {
                    s.*m = z.text;
                }
            },
            *f.feld);
    }
    // The dialog's bounds of the key table (TCPTimeout_SE, Spalten, Skalierung).
    for (const auto& k : SettingKeys()) {
        // Only the keys with active dialog bounds are adjusted; Apply gets the current value and
        // the key's default.
        if (!k.dialog.Active()) continue;
        auto* member = std::get_if<int Settings::*>(&k.member);
        const int* standard = std::get_if<int>(&k.standard);
        if (member && standard) s.**member = k.dialog.Apply(s.**member, *standard);
    }
    // Surrounding blanks are removed from the WOL path and the server address before they are
    // used.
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
    // A teacher's result is rebuilt from the settings in force, and only keys writable by everyone
    // are copied over, so any other edit computed above is dropped.
    if (!umgebung_.istAdmin) {
        // A teacher changes only the look of the window; everything else
        // stays as it is in force.
        Settings t = inForce_;
        for (const auto& k : SettingKeys())
            if (k.writer == Writer::Everyone)
                std::visit([&](auto m) { t.*m = s.*m; }, k.member);
        return t;
    }
    return s;
}

// Lists the labels of fields marked as needing a restart whose values differ between alt and neu.
// A trailing colon or space is stripped, so "Skalierung (in %):" becomes "Skalierung (in %)".
std::vector<std::string> KonfigDialog::NeustartNoetig(const Settings& alt, const Settings& neu) {
    std::vector<std::string> liste;
    for (const auto& f : KonfigFelder()) {
        if (!f.feld || !f.einstellung || f.wirkung != Wirkung::Neustart) continue;
        const bool anders = std::visit([&](auto member) { return alt.*member != neu.*member; }, *f.feld);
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

// Returns false when the save is aborted before anything is stored. It returns true once
// OnGespeichert has had the new values, even when the file could not be written; schreibenOk_ and
// geschrieben_ tell what reached the file.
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
    // An empty address is allowed for an administrator, since the field's label has it derived
    // from the own address.
    if (umgebung_.istAdmin && !ip.empty() && !IPv4Zerlegen(ip)) {
        dialogs_.ShowMessage("ABBRUCH!\r\rDie Server-Adresse ist keine IPv4-Adresse:\r" + ip);
        return false;
    }
    // The product is formed in long long so that a large g cannot overflow. For example, l = 1000
    // and g = 600 gives 1000 <= 1200 and a warning, and the save continues.
    if (static_cast<long long>(l) <= 2LL * g)
        dialogs_.ShowMessage(
            "Warnung zu den Intervall-Werten:\r\rDas Intervall der Login-Abfrage zum Server\rsollte deutlich größer "
            "sein als das Intervall zur Abfrage der Clients.");

    // 4. Stored in the running program.
    Settings neu = Werte();
    // The written copy additionally carries the offline and TLS values, which the running program
    // does not take over. For a teacher they stay as in force.
    Settings geschrieben = neu;
    if (umgebung_.istAdmin) {
        geschrieben.OfflineMode = Feld("CB_Offline").an;
        geschrieben.UseSSL = Feld("CB_useSSL").an;
        geschrieben.SSLCAFile = TrimCopy(Feld("ED_SSLCAFile").text);
    }
    // Compared against the written copy, so a changed TLS or offline setting is reported as
    // needing a restart.
    const std::vector<std::string> neustart = NeustartNoetig(inForce_, geschrieben);
    // Called before the file is written, so the running program holds the new values even when
    // writing fails.
    if (OnGespeichert) OnGespeichert(neu);

    // 3. and 5. The personal file: only what changed; never the main file.
    std::optional<std::string> fehler;
    // The personal file is never written when it is the program's own file, checked by device and
    // inode.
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
    // Moving the base forward means a second save in the same dialog writes only the changes made
    // after this one.
    basis_ = geschrieben;

    // 6. Where it went, and what needs a restart.
    std::string text;
    // An empty geschrieben_ means nothing differed from the base, so the file was left as it was.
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
    // The copy advice goes to administrators only, based on the program's main file.
    if (umgebung_.istAdmin)
        text += "\r\r" + KopierHinweis(inForce_.IniFilePfad);
    dialogs_.ShowMessage(text);
    return true;
}

}  // namespace kora
