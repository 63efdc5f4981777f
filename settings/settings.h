// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The console's settings: a field for every key of the configuration file
// kora_sk.cfg (sections [Programm] and [KoraDienst]; each key with its
// default, bounds and writer declared once in SettingKeys(),
// settings/setting_table.h), the built-in
// standard configuration, the personal file, the values derived at start,
// the service password file and the writer used by the configuration
// dialog.
//
// Field names are the INI key names. The keys of [KoraDienst] carry the
// prefix KD where the name would clash ("KDPort", "KDUseAuth"); the others
// keep their names (mitUhr, SendeNachrichtVisible, SendeBefehlVisible,
// KDPassPfad).
//
// Switches are stored in the file as integers and are on when the lowest
// byte of the number is not zero. UseAuth of [Programm] is a number (1 =
// user name and password in the log-on dialog).
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/dialog_port.h"

namespace kora {

class IniFile;

inline constexpr const char* kSectionProgramm = "Programm";
inline constexpr const char* kSectionKoraDienst = "KoraDienst";

// Where the console looks for its files. programDir ends with "/"; homeDir
// is the teacher's home folder on the school network (HomeVerzeichnis), the
// meaning of "~" in configured paths.
struct AppPaths {
    std::string programDir;
    std::string homeDir;
};

// The folder of the running program file, with a trailing "/".
std::string ProgrammVerzeichnis();

struct Settings {
    // Every key at its default (the table in settings/setting_table.cc).
    Settings();

    // ---- keys of the file: defaults, bounds and writers in SettingKeys() ----
    // ---- [Programm] ----
    bool OfflineMode{};
    std::string Name{};
    bool PassVomServer{};
    int Port{};
    int SSLPort{};
    int UseAuth{};
    bool UseToken{};
    bool UseServerKey{};
    int xpos{};
    int ypos{};
    int Skalierung{};
    std::string BorderStyle{};
    int Hintergrundfarbe{};
    bool FixedPosition{};
    std::string AdminUsers{};
    std::string HomeIniPfad{};
    std::string HomeIniWindowsPfad{};
    bool debug{};
    int verbose{};
    bool DebugLog{};
    std::string DebugLogPfad{};
    std::string DebugLogWindowsPfad{};
    bool UseSSL{};
    std::string SSLCAFile{};
    std::string SSLServerName{};
    std::string SSLFingerprint{};
    bool StatusBarVisible{};
    bool MenueVisible{};
    bool WechselnVisible{};
    bool ZweitraumVisible{};
    bool PCMenueVNCVisible{};
    bool ScreenMenueVNCVisible{};
    bool ScreenMenueSperrVisible{};
    bool ScreenMenuePowerVisible{};
    bool ScreenMenueScreenShotVisible{};
    std::string ScreenShotSize{};
    bool PCMenueSperrVisible{};
    bool PCMenuePowerVisible{};
    bool PCMenueShotVisible{};
    bool PCMenueEigenerPCVisible{};
    bool MenuePasswordVisible{};
    bool ServerWOL{};
    int WOLDelay{};
    bool ServerProxy{};
    bool ServerProxyPower{};
    bool InternetSperreClients{};
    // Timed and enforced screen locks.
    int SperrMinuteSekunden{};   // seconds of a timed lock's minute (60; shorter for tests and demos)
    std::string Stundenenden{};  // the lessons' end times, "HH:MM" separated by commas
    bool SperreDurchsetzen{};    // a locked room's PC that reports its screen free is locked again
    bool LoginsAbfragen{};
    bool GetinfoAbfragen{};
    bool GetScreenAbfragen{};
    bool NurEingeblendeteScreens{};
    bool NurNutzernamenAnzeigen{};
    bool StartWithScreens{};
    bool CheckNewLogin{};  // the new-login check; read at start, never changed
    int LoginLoop{};
    int GetInfoLoop{};
    // Concurrent refresh of the live room (off: one PC per GetInfoLoop tick).
    bool ParallelAbfrage{};
    int ParallelAnzahl{};       // exchanges in flight at once
    int ParallelMinAbstand{};   // ms, shortest period between two polls of one PC
    int ParallelBandbreite{};   // KB/s for the whole room; 0 = no budget
    int VNCPort{};
    std::string VNCClient{};
    std::string VNCPassPfad{};
    std::string VNCTextPfad{};
    std::string VNCTextWinPfad{};
    std::string UltraVNCPfad{};
    std::string AuszuteilenPfad{};
    std::string WOLPfad{};
    bool ResetRoomOnStart{};
    bool ResetRoomOnEnd{};
    std::string ServerIP{};
    int SocketTimeout_SE{};
    int TCPTimeout_SE{};
    int SocketTimeout_CL{};
    int TCPTimeout_CL{};
    int Netzwerk_delayTime{};
    int InternetButton{};
    int IntranetButton{};
    int URLFilterButton{};
    int ScreenLockButton{};
    int DruckerButton{};
    int WLANButton{};
    int AusteilenButton{};
    int EinsammelnButton{};
    int NachrichtButton{};
    int PowerButton{};
    int BefehlButton{};
    int PCListButton{};
    int Spalten{};
    int HeightOffset_Win{};
    int HeightOffset_Lin{};
    int ThumbnailWidth{};
    int ThumbnailHeight{};
    bool WakeOnLANVisible{};

    // ---- [KoraDienst] ----
    int KDPort{};               // Port
    std::string KDPassPfad{};   // KDPassPfad
    bool KDUseAuth{};           // UseAuth
    bool mitUhr{};
    bool SendeNachrichtVisible{};
    bool SendeBefehlVisible{};

    // ---- set while reading ----
    std::string IniFilePfad;     // the main file in force (the kora_sk.cfg path when none exists)
    bool Standardkonfiguration = false;  // no main file: built-in values
    std::string Fenstertitel = "KoraSK";  // window caption
    bool BorderSingle = true;    // BorderStyle is "single"

    // ---- derived at start (Ableiten) ----
    std::string VNCPassDatei;    // VNC password file
    std::string VNCTextDatei;    // VNC text password file
    std::string WOLProgramm;     // Wake-on-LAN program
    std::string KDPassDatei;     // service password file
    bool VNCInUse = false;       // PCMenueVNCVisible or ScreenMenueVNCVisible

    // The tool-bar place of function 1..12 (InternetButton ... PCListButton).
    int& ToolPlace(int function);
    int ToolPlace(int function) const;

    // The values used when no configuration file exists.
    static Settings Standard();

    bool operator==(const Settings&) const = default;
};

// Reads every key of both sections from an INI document into s, starting
// from the defaults (OfflineMode first, the caption rule, PassVomServer
// only online, BorderStyle). No file access, no notes. The rules derived
// from the values read are ApplyRules' business.
Settings LeseEinstellungen(const IniFile& ini);

// Chooses and reads the main file: programDir + "kora_sk.cfg", else
// programDir + "mini_sk.cfg" (noted), else the standard configuration with
// the message to the teacher. Adds the notes to startLogText.
Settings LeseKonfiguration(const std::string& programDir, DialogPort& dialogs, std::string& startLogText);

// The personal file path in force: HomeIniPfad with "~" replaced, or
// empty. PersoenlicheDateiZumSchreiben gives the dialog's target, which
// falls back to "~/.kora/kora_sk.cfg".
std::string PersoenlicheDatei(const Settings& s, const std::string& homeDir);
std::string PersoenlicheDateiZumSchreiben(const Settings& s, const std::string& homeDir);

// Reads the personal keys (xpos, ypos, Skalierung, FixedPosition, Spalten,
// the twelve places with the main file's values as defaults; ThumbnailWidth
// and ThumbnailHeight with 200 and 150) from the personal file, when
// HomeIniPfad is set and the user is no administrator. A missing file is
// noted in startLogText; with DebugLog on, the file's text is noted too.
void LesePersoenlicheKonfiguration(Settings& s, const std::string& homeDir, bool istAdmin,
                                   std::string& startLogText);

// Every rule derived from the settings read, in one place; the owner of the
// settings applies it once after reading the main and the personal file
// (and again to settings that replace them). It may be applied any number
// of times with the same result.
//   - GetScreenAbfragen forces GetinfoAbfragen on;
//   - offline: PassVomServer, ServerProxy, ServerProxyPower,
//     GetScreenAbfragen, LoginsAbfragen and GetinfoAbfragen are off for the
//     whole run (no server, no polling);
//   - a time below 1 ms takes its default: TCPTimeout_SE 3000,
//     TCPTimeout_CL 1000, and the polling intervals LoginLoop 20000 and
//     GetInfoLoop 2600 (a timer of 0 ms would spin);
//   - the paths named in the file are resolved against the program
//     directory (VNCPassDatei, VNCTextDatei, WOLProgramm, KDPassDatei) and
//     VNCInUse is set.
// The server address is derived from the own address, a fact of the host,
// by the owner (ServerAdresse in app/startup.h).
void ApplyRules(Settings& s, const std::string& programDir);
// The Wake-on-LAN program rule (value trimmed; absolute Linux or Windows
// paths unchanged; else programDir + value; empty stays empty).
std::string WOLProgrammPfad(std::string_view wolPfad, const std::string& programDir);

// Loads the service password from the service password file when
// [KoraDienst] UseAuth is on and PassVomServer is off. Notes go to
// passLogText, the message about a missing file only when debug is on.
// Returns the password (possibly of wrong length or empty) or nothing when
// no file was read. The caller registers it with the log as a secret.
std::optional<std::string> LadeKDPasswort(const Settings& s, DialogPort& dialogs, std::string& passLogText);

// Notes whether the VNC password file exists (only when VNC is in use and
// PassVomServer is off).
void PruefeVNCPassDatei(const Settings& s, std::string& passLogText);

// The layout file: homeDir + "/.kora/layout.ini" when it exists, else
// programDir + "layout.ini".
std::string LayoutDatei(const AppPaths& paths);

// Writes the configuration dialog's values into the personal file at path,
// keeping every other section and key of the file. Every user writes the
// look of the window (xpos, ypos, Skalierung, FixedPosition, Spalten, the
// twelve places, ThumbnailHeight, ThumbnailWidth); administrators also the
// administrator keys, and HomeIniPfad / HomeIniWindowsPfad (deleted from
// the file when homeIniAktiv is off). The VNC text file is written as
// VNCTextPfad from s.VNCTextDatei. The folder of path is created (one
// level) when missing. Returns the error text on failure.
std::optional<std::string> SchreibeKonfiguration(const Settings& s, const std::string& path, bool istAdmin,
                                                 bool homeIniAktiv);

// Writes only the keys whose value differs between alt (what the file holds
// as far as the dialog knows: the settings in force when it opened) and
// neu, for the same keys as SchreibeKonfiguration (administrators also
// ServerIP and the concurrent refresh keys of [Programm]); every other line
// of the file stays as it is. A file that exists but cannot be read is
// never replaced. A teacher's file that lacks ThumbnailWidth or
// ThumbnailHeight gets them when they differ from 200 x 150 (the values a
// personal file without them gives). The file is written to a temporary
// file beside it and renamed over it; a link is followed, so the file it
// points to is written. The keys written go to *geschrieben as
// "Section/Key" ("-Section/Key" for a key removed). Returns the error text
// on failure.
std::optional<std::string> SchreibeGeaenderteKonfiguration(const Settings& alt, const Settings& neu,
                                                           const std::string& path, bool istAdmin,
                                                           bool homeIniAktiv,
                                                           std::vector<std::string>* geschrieben = nullptr);

// The text of an INI file prepared for the log: the values of the keys the
// table marks as secret are masked, and of keys the table does not know
// whose names suggest a secret (password, token, key); everything else,
// line ends included, stays as it is.
std::string IniTextFuerLog(std::string_view text);

// The start-up note with the main configuration file's text:
// "--------- IniFile ---...\n" + text + "\n" + "-----...\n", or
// "\nIniFile existiert nicht: " + path + "\n" when there is none.
std::string IniFileNotiz(const std::string& iniFilePfad);

}  // namespace kora
