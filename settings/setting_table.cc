// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/setting_table.h"

#include <type_traits>

#include "base/text_util.h"

namespace kora {

namespace {

// Short names for the two section names, so each row stays on one line; the reference later
// compares section texts, not these pointers.
const char* const P = kSectionProgramm;
const char* const K = kSectionKoraDienst;

// Numbers far outside anything meaningful (times in milliseconds, sizes,
// positions) count as unreadable, so that the arithmetic done with them
// (doubled time-outs, scaled sizes) cannot overflow.
constexpr Bounds kAnyNumber{-1000000, 100000000};
// Port rows replace the wide number bounds with this range, so a port of 0 or 70000 read from the
// file counts as unreadable and the row's default is used instead.
constexpr Bounds kPort{1, 65535};

// One row, written as a call: section, key, field, default, writer,
// effect, meaning; the rarer columns by name afterwards.
struct Row : SettingKey {
    // The overload is chosen by the type of the member pointer, and each one pairs that type with
    // a matching default type (bool, int, const char*). SetDefault therefore always finds the
    // default in the alternative it looks for. The arguments fill SettingKey's first seven fields
    // in their declared order.
    Row(const char* s, const char* k, bool Settings::*m, bool d, Writer w, Wirkung e, const char* text)
        : SettingKey{s, k, m, d, w, e, text} {}
    // Every number row starts with kAnyNumber as its reading bounds. A file value such as
    // 500000000 therefore falls back to the default unless Port() narrows the bounds further.
    Row(const char* s, const char* k, int Settings::*m, int d, Writer w, Wirkung e, const char* text)
        : SettingKey{s, k, m, d, w, e, text} {
        file = kAnyNumber;
    }
    Row(const char* s, const char* k, std::string Settings::*m, const char* d, Writer w, Wirkung e,
        const char* text)
        : SettingKey{s, k, m, d, w, e, text} {}

    // The chainable setters return *this, so optional columns can follow the call, as in
    // Row(...).Port().Rules(...).
    Row& Port() {
        file = kPort;
        return *this;
    }
    Row& InPersonalFile(Personal p) {
        personal = p;
        return *this;
    }
    // Below min (above max) the default, or the bound when clamp.
    Row& Rules(int lo, int hi, bool c) {
        rules = {lo, hi, c};
        return *this;
    }
    // Bounds used only when the configuration dialog saves; they are separate from the rules
    // applied after reading.
    Row& Dialog(int lo, int hi, bool c) {
        dialog = {lo, hi, c};
        return *this;
    }
    Row& Secret() {
        secret = true;
        return *this;
    }
};

using W = Writer;
using E = Wirkung;
using S = Settings;
constexpr auto Main = Personal::MainValue;

// Row adds no data members to SettingKey, so pushing a Row into the vector of SettingKey slices
// off nothing but the setters. The order of the add calls is the writing order that SettingKeys()
// promises.
std::vector<SettingKey> MakeTable() {
    std::vector<SettingKey> t;
    auto add = [&](const Row& r) { t.push_back(r); };

    // ---- [Programm], edited in the file only ----
    add(Row(P, "Name", &S::Name, "KoraSK", W::None, E::Neustart,
            "Fenstertitel; im Offline-Modus ohne Wert „Classroommanagement Kora 0.94h“"));
    // "Port" also appears in [KoraDienst], bound to KDPort. The two rows differ only by section,
    // so every lookup must compare the section as well as the key.
    add(Row(P, "Port", &S::Port, 9731, W::None, E::Neustart, "Port des Konsolendienstes am Server").Port());
    add(Row(P, "SSLPort", &S::SSLPort, 9732, W::None, E::Neustart, "TLS-Port des Servers (mit UseSSL=1)")
            .Port());
    add(Row(P, "UseAuth", &S::UseAuth, 1, W::None, E::Neustart,
            "Anmeldeart: 1 = Benutzername und Passwort im Anmeldedialog"));
    add(Row(P, "UseToken", &S::UseToken, true, W::None, E::Neustart, "Anmelde-Token verwenden"));
    add(Row(P, "UseServerKey", &S::UseServerKey, true, W::None, E::Neustart,
            "Schlüssel des Servers vor der Anmeldung holen"));
    add(Row(P, "BorderStyle", &S::BorderStyle, "single", W::None, E::Neustart,
            "Fensterrahmen: „single“ (auch in Anführungszeichen) = einfacher Rahmen, sonst keiner"));
    add(Row(P, "Hintergrundfarbe", &S::Hintergrundfarbe, 536870912, W::None, E::Neustart,
            "Farbnummer des Hauptfensters (Standard: Farbe der Oberfläche)"));
    add(Row(P, "AdminUsers", &S::AdminUsers, "pgmadmin,global-admin", W::None, E::Neustart,
            "Programm-Administratoren, durch Kommas getrennt, oder „*“ für alle"));
    add(Row(P, "verbose", &S::verbose, 0, W::None, E::Neustart, "zusätzliche Protokollzeilen, wenn größer als 0"));
    add(Row(P, "MenuePasswordVisible", &S::MenuePasswordVisible, false, W::None, E::Neustart,
            "Menü „Passwörter“ anzeigen"));
    add(Row(P, "CheckNewLogin", &S::CheckNewLogin, true, W::None, E::Neustart,
            "Startwert der Prüfung auf neue Anmeldungen"));
    add(Row(P, "VNCPort", &S::VNCPort, 4711, W::None, E::Neustart, "VNC-Port der Schüler-PCs").Port());
    add(Row(P, "VNCPassPfad", &S::VNCPassPfad, "/home/samba/progs/koradienst/x11vnc.pass", W::None, E::Neustart,
            "VNC-Passwortdatei (relativ: im Programmverzeichnis)"));
    add(Row(P, "AuszuteilenPfad", &S::AuszuteilenPfad, "_auszuteilen", W::None, E::Neustart,
            "Ordnername für ausgeteilte Dateien"));

    // ---- [Programm] and [KoraDienst], written by administrators ----
    add(Row(P, "StatusBarVisible", &S::StatusBarVisible, true, W::Admin, E::Sofort, "Statuszeile anzeigen"));
    add(Row(P, "MenueVisible", &S::MenueVisible, false, W::Admin, E::Sofort, "Menü „Raum“ anzeigen"));
    add(Row(P, "WechselnVisible", &S::WechselnVisible, false, W::Admin, E::Sofort,
            "Menüpunkt „Raum wechseln“ anzeigen"));
    add(Row(P, "ZweitraumVisible", &S::ZweitraumVisible, false, W::Admin, E::Sofort,
            "Menüpunkt „Raum hinzufügen“ (Zweitraum) anzeigen"));
    add(Row(P, "PCMenueVNCVisible", &S::PCMenueVNCVisible, false, W::Admin, E::Neustart,
            "PC-Menü: VNC-Ansicht „zeigen, verbinden“"));
    add(Row(P, "ScreenMenueVNCVisible", &S::ScreenMenueVNCVisible, false, W::Admin, E::Neustart,
            "Thumbnail-Menü: VNC-Ansicht „zeigen, verbinden“"));
    add(Row(P, "ScreenMenueSperrVisible", &S::ScreenMenueSperrVisible, true, W::Admin, E::Neustart,
            "Thumbnail-Menü: sperren, freigeben"));
    add(Row(P, "ScreenMenuePowerVisible", &S::ScreenMenuePowerVisible, false, W::Admin, E::Neustart,
            "Thumbnail-Menü: Power, Logout, Reboot"));
    add(Row(P, "ScreenMenueScreenShotVisible", &S::ScreenMenueScreenShotVisible, false, W::Admin, E::Neustart,
            "Thumbnail-Menü: Screenshot"));
    add(Row(P, "ScreenShotSize", &S::ScreenShotSize, "800x600", W::Admin, E::Sofort,
            "Größe eines ganzen Screenshots (Breite x Höhe)"));
    add(Row(P, "PCMenueSperrVisible", &S::PCMenueSperrVisible, false, W::Admin, E::Neustart,
            "PC-Menü: sperren, freigeben"));
    add(Row(P, "PCMenuePowerVisible", &S::PCMenuePowerVisible, false, W::Admin, E::Neustart,
            "PC-Menü: Power, Logout, Reboot"));
    add(Row(P, "PCMenueShotVisible", &S::PCMenueShotVisible, false, W::Admin, E::Neustart, "PC-Menü: Screenshot"));
    add(Row(P, "PCMenueEigenerPCVisible", &S::PCMenueEigenerPCVisible, false, W::Admin, E::Neustart,
            "PC-Menü: „Eigener PC“"));
    add(Row(P, "LoginsAbfragen", &S::LoginsAbfragen, true, W::Admin, E::Neustart,
            "angemeldete Benutzer beim Server abfragen"));
    add(Row(P, "GetinfoAbfragen", &S::GetinfoAbfragen, false, W::Admin, E::Neustart,
            "Nutzernamen bei den PCs abfragen; an, wenn GetScreenAbfragen an ist"));
    add(Row(P, "GetScreenAbfragen", &S::GetScreenAbfragen, false, W::Admin, E::Neustart,
            "Thumbnails bei den PCs abfragen"));
    add(Row(P, "NurEingeblendeteScreens", &S::NurEingeblendeteScreens, false, W::Admin, E::Neustart,
            "nur die angezeigten Thumbnails abfragen"));
    add(Row(P, "NurNutzernamenAnzeigen", &S::NurNutzernamenAnzeigen, false, W::Admin, E::Neustart,
            "PCs nur mit dem Nutzernamen beschriften"));
    add(Row(P, "StartWithScreens", &S::StartWithScreens, false, W::Admin, E::Neustart,
            "Thumbnails beim Programmstart ausklappen"));
    add(Row(P, "PassVomServer", &S::PassVomServer, true, W::Admin, E::Neustart,
            "Dienst- und VNC-Passwörter vom Server statt aus den Passwortdateien; offline immer aus"));
    // [KoraDienst] rows are interleaved with [Programm] rows here, which keeps the writing order.
    // SettingKeyReference regroups them by section.
    add(Row(K, "SendeNachrichtVisible", &S::SendeNachrichtVisible, true, W::Admin, E::Sofort,
            "Menüpunkt „Nachricht an die PC“ anzeigen"));
    add(Row(K, "SendeBefehlVisible", &S::SendeBefehlVisible, false, W::Admin, E::Sofort,
            "Menüpunkt „Befehl an die PC“ anzeigen"));
    add(Row(P, "WakeOnLANVisible", &S::WakeOnLANVisible, true, W::Admin, E::Sofort,
            "Menüpunkt „Raum WakeOnLan“ anzeigen"));
    add(Row(P, "debug", &S::debug, false, W::Admin, E::Neustart, "Debug-Fenster und Menü „Debug“"));
    add(Row(P, "DebugLog", &S::DebugLog, false, W::Admin, E::Neustart, "Protokolldatei schreiben"));
    add(Row(P, "DebugLogPfad", &S::DebugLogPfad, "~/.kora/kora_sk.log", W::Admin, E::Neustart,
            "Pfad der Protokolldatei (~ = Home-Verzeichnis)"));
    // The doubled backslashes are C++ escapes; the file holds single backslashes, which the INI
    // reader keeps as ordinary characters.
    add(Row(P, "DebugLogWindowsPfad", &S::DebugLogWindowsPfad, "H:\\.kora\\kora_sk.log", W::Admin, E::Neustart,
            "Protokolldatei der Windows-Variante (unter Linux unbenutzt)"));
    add(Row(P, "OfflineMode", &S::OfflineMode, false, W::Admin, E::Neustart,
            "Offline-Modus: Räume aus kora_offline.cfg, kein Server"));
    add(Row(P, "UseSSL", &S::UseSSL, false, W::Admin, E::Neustart,
            "Verbindung zum Server über TLS an SSLPort, Zertifikat geprüft; nie ein Rückfall auf TCP"));
    add(Row(P, "SSLCAFile", &S::SSLCAFile, "", W::Admin, E::Neustart,
            "PEM-Datei der Schul-CA, zusätzlich zu den Systemzertifikaten; leer: nur diese"));
    add(Row(P, "SSLServerName", &S::SSLServerName, "", W::None, E::Neustart,
            "Name, den das Zertifikat des Servers tragen muss; leer: ServerIP"));
    add(Row(P, "SSLFingerprint", &S::SSLFingerprint, "", W::None, E::Neustart,
            "SHA-256-Fingerabdruck eines fest angenommenen Serverzertifikats (z. B. selbst erstellt); leer: keiner"));
    add(Row(P, "VNCTextWinPfad", &S::VNCTextWinPfad, "K:\\koradienst\\x11vnc.text", W::Admin, E::Neustart,
            "VNC-Textpasswortdatei der Windows-Variante"));
    add(Row(P, "VNCTextPfad", &S::VNCTextPfad, "/home/samba/progs/koradienst/x11vnc.text", W::Admin, E::Neustart,
            "VNC-Textpasswortdatei (relativ: im Programmverzeichnis)"));
    add(Row(P, "VNCClient", &S::VNCClient, "vncviewer", W::Admin, E::Sofort,
            "VNC-Betrachter: „vncviewer“ oder „remmina“"));
    add(Row(P, "UltraVNCPfad", &S::UltraVNCPfad, "C:\\Program Files\\uvnc bvba\\UltraVNC\\vncviewer.exe", W::Admin,
            E::Sofort, "UltraVNC-Betrachter der Windows-Variante"));
    add(Row(P, "WOLPfad", &S::WOLPfad, "wol.exe", W::Admin, E::Sofort,
            "Wake-on-LAN-Programm (relativ: im Programmverzeichnis); ohne Leerzeichen am Rand gelesen"));
    add(Row(K, "mitUhr", &S::mitUhr, true, W::Admin, E::Sofort, "Sperrbild mit Uhr"));
    add(Row(P, "ResetRoomOnStart", &S::ResetRoomOnStart, false, W::Admin, E::Neustart,
            "Sperren des Raums nach der Anmeldung zurücksetzen"));
    add(Row(P, "ResetRoomOnEnd", &S::ResetRoomOnEnd, false, W::Admin, E::Sofort,
            "Sperren des Raums beim Beenden zurücksetzen"));
    add(Row(P, "ServerWOL", &S::ServerWOL, false, W::Admin, E::Sofort, "Wake-on-LAN über den Server"));
    add(Row(P, "ServerProxy", &S::ServerProxy, false, W::Admin, E::Sofort,
            "Sperren, Nachricht und Befehl über den Server an die PCs senden; offline aus"));
    add(Row(P, "ServerProxyPower", &S::ServerProxyPower, false, W::Admin, E::Sofort,
            "Logout, Reboot und Power off über den Server senden; offline aus"));
    add(Row(P, "InternetSperreClients", &S::InternetSperreClients, false, W::Admin, E::Sofort,
            "Internetsperre auch direkt an die PCs senden (LMN7)"));
    // W::None with E::Sofort: only the file sets this key, yet a new value applies without a
    // restart. Rules clamp it, so 120 reads as 60 and 0 reads as 1.
    add(Row(P, "SperrMinuteSekunden", &S::SperrMinuteSekunden, 60, W::None, E::Sofort,
            "Sekunden einer Minute der zeitlich begrenzten Bildschirmsperre (kürzer nur für Tests und Vorführungen)")
            .Rules(1, 60, true));
    add(Row(P, "Stundenenden", &S::Stundenenden, "", W::None, E::Sofort,
            "Enden der Unterrichtsstunden für „Sperren bis Stundenende“, HH:MM durch Kommas getrennt; leer: keine"));
    add(Row(P, "SperreDurchsetzen", &S::SperreDurchsetzen, false, W::None, E::Sofort,
            "gesperrter Raum: einen PC, der seinen Bildschirm als frei meldet, erneut sperren"));
    add(Row(P, "SocketTimeout_SE", &S::SocketTimeout_SE, 500, W::Admin, E::Neustart,
            "Verbindungs-Timeout zum Server in ms"));
    // Reading turns 0 or a negative value into the default 3000. A dialog save instead raises
    // anything below 1000 to 1000. In the reference this shows as "ab 1 (sonst Standard); im
    // Dialog ab 1000 (sonst die Grenze)".
    add(Row(P, "TCPTimeout_SE", &S::TCPTimeout_SE, 3000, W::Admin, E::Sofort, "Antwort-Timeout des Servers in ms")
            .Rules(1, INT_MAX, false)
            .Dialog(1000, INT_MAX, true));
    add(Row(P, "SocketTimeout_CL", &S::SocketTimeout_CL, 500, W::Admin, E::Neustart,
            "Verbindungs-Timeout zu den Schüler-PCs in ms"));
    add(Row(P, "TCPTimeout_CL", &S::TCPTimeout_CL, 1000, W::Admin, E::Neustart,
            "Antwort-Timeout der Schüler-PCs in ms")
            .Rules(1, INT_MAX, false));
    add(Row(P, "Netzwerk_delayTime", &S::Netzwerk_delayTime, 100, W::Admin, E::Sofort,
            "Pause in ms zwischen den Sendungen an zwei PCs"));
    add(Row(P, "WOLDelay", &S::WOLDelay, 1000, W::Admin, E::Sofort, "Pause in ms zwischen zwei Weckrufen"));
    add(Row(P, "LoginLoop", &S::LoginLoop, 20000, W::Admin, E::Sofort,
            "Intervall in ms der Abfrage der Anmeldungen beim Server")
            .Rules(1, INT_MAX, false));
    add(Row(P, "GetInfoLoop", &S::GetInfoLoop, 2600, W::Admin, E::Sofort, "Intervall in ms der Abfrage der PCs")
            .Rules(1, INT_MAX, false));
    add(Row(P, "HeightOffset_Win", &S::HeightOffset_Win, 0, W::Admin, E::Sofort,
            "Korrektur der Fensterhöhe der Windows-Variante"));
    add(Row(P, "HeightOffset_Lin", &S::HeightOffset_Lin, 0, W::Admin, E::Neustart,
            "Korrektur der Fensterhöhe in Pixeln"));
    // AdminChanged: the dialog writes this key only when its value was changed, unlike plain Admin
    // keys.
    add(Row(P, "ServerIP", &S::ServerIP, "", W::AdminChanged, E::Sofort,
            "Adresse des Servers; leer: aus der eigenen Adresse abgeleitet"));
    add(Row(P, "ParallelAbfrage", &S::ParallelAbfrage, false, W::AdminChanged, E::Neustart,
            "Schüler-PCs gleichzeitig abfragen (aus: ein PC je GetInfoLoop)"));
    // Clamped, so 100 becomes 64 and 0 becomes 1, rather than falling back to 8.
    add(Row(P, "ParallelAnzahl", &S::ParallelAnzahl, 8, W::AdminChanged, E::Neustart,
            "gleichzeitige Abfragen bei paralleler Abfrage")
            .Rules(1, 64, true));
    // Clamped to 50 … 3600000; a configured 10 reads as 50.
    add(Row(P, "ParallelMinAbstand", &S::ParallelMinAbstand, 1000, W::AdminChanged, E::Neustart,
            "kürzester Abstand in ms zwischen zwei Abfragen eines PCs")
            .Rules(50, 3600000, true));
    // The lower bound 0 is clamped, so a negative bandwidth reads as 0, which means unlimited.
    add(Row(P, "ParallelBandbreite", &S::ParallelBandbreite, 0, W::AdminChanged, E::Neustart,
            "Bandbreite in KB/s für den ganzen Raum; 0 = unbegrenzt")
            .Rules(0, INT_MAX, true));
    add(Row(P, "HomeIniPfad", &S::HomeIniPfad, "", W::Admin, E::Neustart,
            "persönliche Konfigurationsdatei der Lehrkräfte (~ = Home-Verzeichnis); leer: keine"));
    add(Row(P, "HomeIniWindowsPfad", &S::HomeIniWindowsPfad, "", W::Admin, E::Neustart,
            "persönliche Konfigurationsdatei der Windows-Variante"));

    // ---- [Programm], the look of the window: every user, also in the personal file ----
    add(Row(P, "xpos", &S::xpos, -20, W::Everyone, E::Sofort, "linker Fensterrand; 0 oder weniger: vom rechten Rand")
            .InPersonalFile(Main));
    add(Row(P, "ypos", &S::ypos, 30, W::Everyone, E::Sofort, "oberer Fensterrand; 0 oder weniger: vom unteren Rand")
            .InPersonalFile(Main));
    // In the dialog an out-of-range scale such as 250 is not clamped; it becomes the default 100.
    add(Row(P, "Skalierung", &S::Skalierung, 100, W::Everyone, E::Sofort,
            "Skalierung der Werkzeugleiste in Prozent")
            .InPersonalFile(Main)
            .Dialog(30, 200, false));
    add(Row(P, "FixedPosition", &S::FixedPosition, true, W::Everyone, E::Sofort,
            "Fenster jede Sekunde an seine Position zurücksetzen")
            .InPersonalFile(Main));
    add(Row(P, "Spalten", &S::Spalten, 6, W::Everyone, E::Sofort, "Spalten der Werkzeugleiste")
            .InPersonalFile(Main)
            .Dialog(1, 12, true));
    // Describes one tool-bar button; the loop below turns each entry into a row with a generated
    // meaning.
    struct Place {
        const char* key;
        int Settings::*member;
        const char* label;
    };
    // The array order fixes the default places: InternetButton gets 1 and PCListButton gets 12.
    const Place places[] = {
        {"InternetButton", &S::InternetButton, "Internetsperre"},
        {"IntranetButton", &S::IntranetButton, "Intranetsperre"},
        {"URLFilterButton", &S::URLFilterButton, "URL-Filter"},
        {"ScreenLockButton", &S::ScreenLockButton, "Bildschirmsperre"},
        {"DruckerButton", &S::DruckerButton, "Druckersperre"},
        {"WLANButton", &S::WLANButton, "WLAN-Sperre"},
        {"AusteilenButton", &S::AusteilenButton, "Austeilen"},
        {"EinsammelnButton", &S::EinsammelnButton, "Einsammeln"},
        {"NachrichtButton", &S::NachrichtButton, "Nachricht"},
        {"PowerButton", &S::PowerButton, "Power-Aktionen"},
        {"BefehlButton", &S::BefehlButton, "Befehl / URL"},
        {"PCListButton", &S::PCListButton, "PC-Liste"},
    };
    // The rows keep only c_str() pointers into these strings, so the strings must live in a
    // static. Reserving 12 slots, one per entry of places, keeps push_back from reallocating and
    // moving strings whose pointers are already stored.
    static std::vector<std::string> placeTexts;  // the meanings outlive the table
    placeTexts.reserve(12);
    // Pre-incremented before each row, so the first button's default is 1, not 0 (0 means hidden).
    int function = 0;
    for (const Place& p : places) {
        placeTexts.push_back(std::string("Platz der Schaltfläche „") + p.label +
                             "“ in der Werkzeugleiste; 0 = ausgeblendet");
        add(Row(P, p.key, p.member, ++function, W::Everyone, E::Sofort, placeTexts.back().c_str()).InPersonalFile(Main));
    }
    // Personal::TableDefault: a personal file without this key resets it to 150, not to the main
    // file's value.
    add(Row(P, "ThumbnailHeight", &S::ThumbnailHeight, 150, W::Everyone, E::Neustart, "Höhe der Thumbnails in Pixeln")
            .InPersonalFile(Personal::TableDefault));
    add(Row(P, "ThumbnailWidth", &S::ThumbnailWidth, 200, W::Everyone, E::Neustart, "Breite der Thumbnails in Pixeln")
            .InPersonalFile(Personal::TableDefault));

    // ---- [KoraDienst], the service on the pupil PCs: edited in the file only ----
    add(Row(K, "Port", &S::KDPort, 9731, W::None, E::Neustart, "Port des Dienstes auf den Schüler-PCs").Port());
    add(Row(K, "KDPassPfad", &S::KDPassPfad, "", W::None, E::Neustart,
            "Dienst-Passwortdatei (relativ: im Programmverzeichnis); leer: /home/samba/progs/koradienst/kd.pass"));
    // Same key name as [Programm] UseAuth, but here it is a switch bound to KDUseAuth, while the
    // [Programm] one is a number.
    add(Row(K, "UseAuth", &S::KDUseAuth, true, W::None, E::Neustart, "der Dienst erwartet das Dienst-Passwort"));
    return t;
}

// Joins the reading bounds, the rules and the dialog bounds with "; ". The reading bounds appear
// only when they differ from kAnyNumber, so in practice only ports show them, as "1 … 65535".
std::string BoundsText(const SettingKey& k) {
    // An unset side (INT_MIN or INT_MAX) is left out. Example: Rules(1, INT_MAX, …) gives "ab 1".
    // Every caller first checks Active(), so at least one side is set and "bis " never stands
    // alone.
    auto range = [](const Bounds& b) {
        std::string lo = b.min == INT_MIN ? "" : std::to_string(b.min);
        std::string hi = b.max == INT_MAX ? "" : std::to_string(b.max);
        if (!lo.empty() && !hi.empty()) return lo + " … " + hi;
        if (!lo.empty()) return "ab " + lo;
        return "bis " + hi;
    };
    // Adds what happens outside the range, depending on clamp.
    auto rule = [&](const Bounds& b) { return range(b) + (b.clamp ? " (sonst die Grenze)" : " (sonst Standard)"); };
    std::vector<std::string> parts;
    if (k.file.Active() && (k.file.min != kAnyNumber.min || k.file.max != kAnyNumber.max))
        parts.push_back(range(k.file));
    if (k.rules.Active()) parts.push_back(rule(k.rules));
    if (k.dialog.Active()) parts.push_back("im Dialog " + rule(k.dialog));
    std::string text;
    for (const auto& p : parts) text += (text.empty() ? "" : "; ") + p;
    return text;
}

// Admin and AdminChanged share one label. None, and any value outside the listed cases, leaves the
// switch and gets "nur in der Datei".
std::string WriterText(Writer w) {
    switch (w) {
        case Writer::Everyone: return "alle (persönliche Datei)";
        case Writer::Admin:
        case Writer::AdminChanged: return "Administratoren";
        case Writer::None: break;
    }
    return "nur in der Datei";
}

// A table cell: "|" would end the cell.
std::string Cell(std::string text) {
    // After "|" at position at becomes "\|", the original pipe sits at at+1, so the search resumes
    // at at+2. Example: "a|b" becomes "a\|b", and the next search starts at 3.
    for (auto at = text.find('|'); at != std::string::npos; at = text.find('|', at + 2)) text.replace(at, 1, "\\|");
    return text;
}

}  // namespace

// Built on the first call only, through a function-local static, and shared by every later caller;
// the returned reference stays valid for the program's life.
const std::vector<SettingKey>& SettingKeys() {
    static const std::vector<SettingKey> keys = MakeTable();
    return keys;
}

// Variant equality compares the alternative first and then the member pointer, so a bool field and
// an int field never match. Returns the first matching row.
const SettingKey* FindSettingKey(const SettingMember& member) {
    for (const auto& k : SettingKeys())
        if (k.member == member) return &k;
    return nullptr;
}

// Only the arguments are trimmed; the table's names are lowercased but used untrimmed. Example: ("
// programm ", "PORT") finds the [Programm] Port row, not the [KoraDienst] one.
const SettingKey* FindSettingKey(std::string_view section, std::string_view key) {
    const std::string s = ToLowerAscii(Trim(section));
    const std::string n = ToLowerAscii(Trim(key));
    for (const auto& k : SettingKeys())
        if (ToLowerAscii(k.section) == s && ToLowerAscii(k.key) == n) return &k;
    return nullptr;
}

// Dispatches on the field's type. Example: the Port row with 9731 gives "9731", and a true switch
// gives "1".
std::string SettingText(const SettingKey& k, const Settings& s) {
    return std::visit(
        [&](auto member) -> std::string {
            using T = std::remove_cvref_t<decltype(s.*member)>;
            if constexpr (std::is_same_v<T, bool>)
                return s.*member ? "1" : "0";
            else if constexpr (std::is_same_v<T, int>)
                return std::to_string(s.*member);
            else
                return s.*member;
        },
        k.member);
}

// Each branch copies the default only when its alternative matches the field type. If it does not
// match, the field keeps its value.
void SetDefault(const SettingKey& k, Settings& s) {
    std::visit(
        [&](auto member) {
            using T = std::remove_cvref_t<decltype(s.*member)>;
            if constexpr (std::is_same_v<T, bool>) {
                if (auto* v = std::get_if<bool>(&k.standard)) s.*member = *v;
            } else if constexpr (std::is_same_v<T, int>) {
                if (auto* v = std::get_if<int>(&k.standard)) s.*member = *v;
            } else {
                if (auto* v = std::get_if<const char*>(&k.standard)) s.*member = *v;
            }
        },
        k.member);
}

// Works on a fresh Settings and sets only this row's field, so the output uses the same "0"/"1"
// and decimal form as SettingText.
std::string DefaultText(const SettingKey& k) {
    Settings s;
    SetDefault(k, s);
    return SettingText(k, s);
}

// The outer loop emits every [Programm] row, then every [KoraDienst] row, each section in table
// order; a row of any other section would not appear.
std::string SettingKeyReference() {
    std::string out =
        "| Abschnitt | Schlüssel | Standard | Grenzen | Ändern darf | Neustart nötig | Bedeutung |\n"
        "|---|---|---|---|---|---|---|\n";
    for (const char* section : {P, K})
        for (const auto& k : SettingKeys()) {
            // Compares the section text, so the order does not depend on the rows sharing the
            // pointers P and K.
            if (std::string_view(k.section) != section) continue;
            std::string standard = DefaultText(k);
            // An empty default would leave an empty cell, so it is written as "(leer)". Any other
            // default is shown as code.
            standard = standard.empty() ? "(leer)" : "`" + standard + "`";
            // The default, bounds and meaning pass through Cell so a "|" inside them cannot split
            // the row. Section, key and writer texts are inserted unescaped.
            out += "| " + std::string(k.section) + " | `" + k.key + "` | " + Cell(standard) + " | " +
                   Cell(BoundsText(k)) + " | " + WriterText(k.writer) + " | " +
                   (k.wirkung == Wirkung::Neustart ? "ja" : "nein") + " | " + Cell(k.meaning) +
                   (k.secret ? " (geheim: im Protokoll verdeckt)" : "") + " |\n";
        }
    return out;
}

}  // namespace kora
