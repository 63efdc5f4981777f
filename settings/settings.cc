// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <variant>
#include <vector>

#include "settings/ini_file.h"
#include "settings/setting_table.h"
#include "base/text_util.h"
#include "protocol/masking.h"

namespace kora {

namespace {

int ReadInt(const IniFile& ini, const SettingKey& k, int fallback) {
    auto text = ini.Get(k.section, k.key);
    int value = fallback;
    if (!text || !ParseInt(*text, value)) return fallback;
    return k.file.Apply(value, fallback);
}

// A switch is on when the lowest byte of its number is not zero.
bool ReadSwitch(const IniFile& ini, const char* section, const char* key, bool fallback) {
    auto text = ini.Get(section, key);
    int value = 0;
    if (text && ParseInt(*text, value)) return (static_cast<unsigned>(value) & 0xFFu) != 0;
    return fallback;
}

std::string ReadText(const IniFile& ini, const char* section, const char* key, const std::string& fallback) {
    auto text = ini.Get(section, key);
    return text ? *text : fallback;
}

// Reads one key into s; the fallback is the value of the same field in d.
void ReadKey(const IniFile& ini, const SettingKey& k, Settings& s, const Settings& d) {
    std::visit(
        [&](auto member) {
            using T = std::remove_cvref_t<decltype(s.*member)>;
            if constexpr (std::is_same_v<T, bool>)
                s.*member = ReadSwitch(ini, k.section, k.key, d.*member);
            else if constexpr (std::is_same_v<T, int>)
                s.*member = ReadInt(ini, k, d.*member);
            else
                s.*member = ReadText(ini, k.section, k.key, d.*member);
        },
        k.member);
}

void WriteKey(IniFile& ini, const SettingKey& k, const Settings& s) { ini.Set(k.section, k.key, SettingText(k, s)); }

// The keys read first, by rules of their own.
bool ReadFirst(const SettingKey& k) {
    return k.member == SettingMember(&Settings::OfflineMode) || k.member == SettingMember(&Settings::Name) ||
           k.member == SettingMember(&Settings::PassVomServer);
}

// Reads the key of one field (nothing when the field is no key).
void ReadOne(const IniFile& ini, const SettingMember& member, Settings& s, const Settings& d) {
    if (const SettingKey* k = FindSettingKey(member)) ReadKey(ini, *k, s, d);
}

bool IsPersonalFileKey(const SettingKey& k) {
    return k.member == SettingMember(&Settings::HomeIniPfad) ||
           k.member == SettingMember(&Settings::HomeIniWindowsPfad);
}

bool IsSingleBorder(std::string_view borderStyle) {
    std::string b = ToLowerAscii(borderStyle);
    return b == "single" || b == "\"single\"";
}

// Creates a missing folder; one level only, missing parents are not made.
bool MakeFolder(const std::string& dir) {
    if (dir.empty() || DirectoryExists(dir)) return true;
    return mkdir(dir.c_str(), 0700) == 0;
}

// Absolute Linux path unchanged, else below the program directory.
std::string BelowProgramDir(const std::string& value, const std::string& programDir) {
    if (value.empty()) return {};
    if (value.front() == '/') return value;
    return programDir + value;
}

std::string Dump(const char* title, std::string_view text) {
    return std::string(title) + "\n" + IniTextFuerLog(text) + "\n" + "-----------------------------------------" + "\n";
}

}  // namespace

Settings::Settings() {
    for (const auto& k : SettingKeys()) SetDefault(k, *this);
}

int& Settings::ToolPlace(int function) {
    switch (function) {
        case 1: return InternetButton;
        case 2: return IntranetButton;
        case 3: return URLFilterButton;
        case 4: return ScreenLockButton;
        case 5: return DruckerButton;
        case 6: return WLANButton;
        case 7: return AusteilenButton;
        case 8: return EinsammelnButton;
        case 9: return NachrichtButton;
        case 10: return PowerButton;
        case 11: return BefehlButton;
        default: return PCListButton;
    }
}

int Settings::ToolPlace(int function) const { return const_cast<Settings*>(this)->ToolPlace(function); }

Settings Settings::Standard() {
    Settings s;
    // Values the standard configuration sets differently from the defaults
    // of a file; the caption key is not set there.
    s.Name.clear();
    s.FixedPosition = false;
    s.debug = true;
    s.DebugLogPfad.clear();
    s.DebugLogWindowsPfad.clear();
    s.MenueVisible = true;
    s.WechselnVisible = true;
    s.ScreenShotSize.clear();
    s.CheckNewLogin = false;
    s.VNCClient.clear();
    // AuszuteilenPfad keeps "_auszuteilen": an empty folder name would make
    // the teacher's whole home folder the folder handed out to the pupils.
    s.Standardkonfiguration = true;
    s.Fenstertitel = "Kora-SK in Standardkonfiguration";
    s.BorderSingle = IsSingleBorder(s.BorderStyle);
    return s;
}

std::string ProgrammVerzeichnis() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    std::string exe(buf, static_cast<size_t>(n));
    return DirectoryOf(exe) == "/" ? "/" : DirectoryOf(exe) + "/";
}

Settings LeseEinstellungen(const IniFile& ini) {
    // The offline switch first: it decides how the caption and the
    // password source are read.
    Settings d;
    Settings s;
    ReadOne(ini, &Settings::OfflineMode, s, d);
    if (!s.OfflineMode) {
        ReadOne(ini, &Settings::Name, s, d);
        ReadOne(ini, &Settings::PassVomServer, s, d);
    } else {
        d.Name.clear();
        ReadOne(ini, &Settings::Name, s, d);
        s.PassVomServer = false;
    }
    s.Fenstertitel = s.Name.empty() && s.OfflineMode ? "Classroommanagement Kora 0.94h" : s.Name;
    for (const auto& k : SettingKeys())
        if (!ReadFirst(k)) ReadKey(ini, k, s, d);
    s.WOLPfad = TrimCopy(s.WOLPfad);
    s.BorderSingle = IsSingleBorder(s.BorderStyle);
    return s;
}

Settings LeseKonfiguration(const std::string& programDir, DialogPort& dialogs, std::string& startLogText) {
    std::string path = programDir + "kora_sk.cfg";
    std::string old = programDir + "mini_sk.cfg";
    if (!FileExists(path) && FileExists(old)) {
        path = old;
        startLogText += "Verwende IniFilePfad_old: " + path + "\n";
    }
    if (!FileExists(path)) {
        dialogs.ShowMessage("Fehler!\rDie Konfigurartionsdatei wurde nicht gefunden.\rPfad: " + path + "\r\r" +
                            "Das Programm startet mit einer Standard-Konfiguration.");
        Settings s = Settings::Standard();
        s.IniFilePfad = path;
        startLogText += "Standard-Konfiguration gesetzt.\n";
        return s;
    }
    IniFile ini;
    ini.Load(path);  // an unreadable file gives no keys: all defaults
    Settings s = LeseEinstellungen(ini);
    s.IniFilePfad = path;
    startLogText += "Konfigurationsdatei geladen: " + path + "\n";
    return s;
}

std::string PersoenlicheDatei(const Settings& s, const std::string& homeDir) {
    return ReplaceTilde(s.HomeIniPfad, homeDir);
}

std::string PersoenlicheDateiZumSchreiben(const Settings& s, const std::string& homeDir) {
    if (s.HomeIniPfad.empty()) return ReplaceTilde("~/.kora/kora_sk.cfg", homeDir);
    return PersoenlicheDatei(s, homeDir);
}

void LesePersoenlicheKonfiguration(Settings& s, const std::string& homeDir, bool istAdmin,
                                   std::string& startLogText) {
    std::string path = PersoenlicheDatei(s, homeDir);
    if (istAdmin || path.empty()) return;
    if (!FileExists(path)) {
        startLogText += "Individuelle Konfiguration fehlt: " + path + "\n";
        return;
    }
    std::string text;
    ReadSmallFile(path, 4 * 1024 * 1024, text);  // unreadable: no keys, the defaults below apply
    IniFile ini(text);
    Settings defaults = s;
    for (const auto& k : SettingKeys())
        if (k.personal == Personal::TableDefault) SetDefault(k, defaults);
    for (const auto& k : SettingKeys())
        if (k.personal != Personal::No) ReadKey(ini, k, s, defaults);
    if (s.DebugLog) startLogText += "\n" + Dump("--------- Home IniFile -----------------------", text);
}

std::string WOLProgrammPfad(std::string_view wolPfad, const std::string& programDir) {
    std::string w = TrimCopy(wolPfad);
    if (w.empty()) return {};
    if (w.front() == '/' || w.front() == '\\') return w;
    if (w.size() >= 3 && w[1] == ':' && (w[2] == '/' || w[2] == '\\')) return w;
    return programDir + w;
}

void ApplyRules(Settings& s, const std::string& programDir) {
    // A blank around the address is invisible in the file and would make
    // every connect fail.
    s.ServerIP = TrimCopy(s.ServerIP);
    if (s.GetScreenAbfragen) s.GetinfoAbfragen = true;
    if (s.OfflineMode) {
        s.PassVomServer = false;
        s.ServerProxy = false;
        s.ServerProxyPower = false;
        s.GetScreenAbfragen = false;
        s.LoginsAbfragen = false;
        s.GetinfoAbfragen = false;
    }
    // The bounds of the table's rules column (time-outs and intervals below
    // 1 ms take their defaults, the concurrent refresh is bounded).
    for (const auto& k : SettingKeys()) {
        if (!k.rules.Active()) continue;
        auto* member = std::get_if<int Settings::*>(&k.member);
        const int* standard = std::get_if<int>(&k.standard);
        if (member && standard) s.**member = k.rules.Apply(s.**member, *standard);
    }
    s.VNCPassDatei = BelowProgramDir(s.VNCPassPfad, programDir);
    s.VNCTextDatei = BelowProgramDir(s.VNCTextPfad, programDir);
    s.WOLProgramm = WOLProgrammPfad(s.WOLPfad, programDir);
    s.KDPassDatei = s.KDPassPfad.empty() ? "/home/samba/progs/koradienst/kd.pass"
                                         : BelowProgramDir(s.KDPassPfad, programDir);
    s.VNCInUse = s.PCMenueVNCVisible || s.ScreenMenueVNCVisible;
}

std::optional<std::string> LadeKDPasswort(const Settings& s, DialogPort& dialogs, std::string& passLogText) {
    if (!s.KDUseAuth || s.PassVomServer) return std::nullopt;
    const std::string& path = s.KDPassDatei;
    if (!FileExists(path)) {
        if (s.debug)
            dialogs.ShowMessage("Die Datei mit dem KoraDienst-Passwort wurde nicht gefunden!\r\r" + path);
        return std::nullopt;
    }
    std::string text, error;
    if (!ReadSmallFile(path, 64 * 1024, text, &error)) {
        passLogText += "File handling error occurred: " + error + "\r";
        text.clear();
    }
    std::string password = TrimCopy(text);
    if (password.size() == 16)
        passLogText += "KoraDienst-Passwort geladen: " + path;
    else
        passLogText += "FEHLER? KoraDienst-Passwort hat falsche Länge: " + path;
    return password;
}

void PruefeVNCPassDatei(const Settings& s, std::string& passLogText) {
    if (!s.VNCInUse || s.PassVomServer) return;
    if (FileExists(s.VNCPassDatei))
        passLogText += "VNC-Passwort-Datei gefunden\r";
    else
        passLogText += "VNC-Passwort-Datei nicht gefunden: " + s.VNCPassDatei + "\r";
}

std::string LayoutDatei(const AppPaths& paths) {
    std::string home = paths.homeDir + "/.kora/layout.ini";
    if (FileExists(home)) return home;
    return paths.programDir + "layout.ini";
}

namespace {

// Whether the dialog's writing writes the key for this user: every user
// the look of the window, administrators also their keys (the writing of
// all keys leaves out those it never wrote: ServerIP and the concurrent
// refresh).
bool Schreibt(const SettingKey& k, bool istAdmin, bool nurGeaenderte) {
    switch (k.writer) {
        case Writer::Everyone: return true;
        case Writer::Admin: return istAdmin;
        case Writer::AdminChanged: return istAdmin && nurGeaenderte;
        case Writer::None: break;
    }
    return false;
}

// Opens the file to be written: its folder made (one level), its text read
// when it exists. A file that exists but cannot be read gives an error.
std::optional<std::string> OeffneZumSchreiben(const std::string& path, IniFile& ini) {
    std::string dir = DirectoryOf(path);
    if (!MakeFolder(dir)) return std::string(std::strerror(errno));
    if (PathExists(path)) {
        std::string error;
        // Never replace a file that could not be read: its other keys would be lost.
        if (!ini.Load(path, &error)) return error;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> SchreibeKonfiguration(const Settings& s, const std::string& path, bool istAdmin,
                                                 bool homeIniAktiv) {
    IniFile ini;
    if (auto error = OeffneZumSchreiben(path, ini)) return error;
    for (const auto& k : SettingKeys()) {
        if (!Schreibt(k, istAdmin, false)) continue;
        if (IsPersonalFileKey(k) && !homeIniAktiv)
            ini.Remove(k.section, k.key);
        else if (k.member == SettingMember(&Settings::VNCTextPfad))
            ini.Set(k.section, k.key, s.VNCTextDatei);  // the resolved file the dialog shows
        else
            WriteKey(ini, k, s);
    }
    std::string error;
    if (!ini.Save(path, &error)) return error;
    return std::nullopt;
}

std::optional<std::string> SchreibeGeaenderteKonfiguration(const Settings& alt, const Settings& neu,
                                                           const std::string& path, bool istAdmin,
                                                           bool homeIniAktiv, std::vector<std::string>* geschrieben) {
    // A personal file that is a link (to a file on the server, say) stays
    // a link: IniFile::Save writes the file it points to.
    const std::string& ziel = path;
    IniFile ini;
    if (auto error = OeffneZumSchreiben(ziel, ini)) return error;
    std::vector<std::string> liste;
    for (const auto& k : SettingKeys()) {
        if (!Schreibt(k, istAdmin, true)) continue;
        const std::string name = std::string(k.section) + "/" + k.key;
        if (IsPersonalFileKey(k) && !homeIniAktiv) {
            if (ini.Get(k.section, k.key)) {
                ini.Remove(k.section, k.key);
                liste.push_back("-" + name);
            }
            continue;
        }
        // A teacher's file without a key that falls back to the table's
        // default (the thumbnail size) gets it when the value in force
        // differs: the next start would take the default instead.
        const bool fehlt = !istAdmin && k.personal == Personal::TableDefault && !ini.Get(k.section, k.key) &&
                           SettingText(k, neu) != DefaultText(k);
        if (SettingText(k, alt) != SettingText(k, neu) || fehlt) {
            WriteKey(ini, k, neu);
            liste.push_back(name);
        }
    }
    if (geschrieben) *geschrieben = liste;
    if (liste.empty()) return std::nullopt;  // nothing changed: the file stays as it is

    std::string error;
    if (!ini.Save(ziel, &error)) return error;
    return std::nullopt;
}

std::string IniTextFuerLog(std::string_view text) {
    // A key of the table is a secret when the table says so. Other keys (a
    // school's own, or a misspelt one) are masked when their names suggest
    // a secret; names of files or switches about them ("KDPassPfad",
    // "PassVomServer", "UseServerKey") do not.
    auto nameSuggestsSecret = [](std::string_view key) {
        std::string k = ToLowerAscii(Trim(key));
        if (k.ends_with("pfad") || k.ends_with("path") || k.ends_with("file") || k.ends_with("datei")) return false;
        if (k.starts_with("use") || k.find("vomserver") != std::string::npos) return false;
        for (const char* word : {"pass", "token", "secret", "geheim"})
            if (k.find(word) != std::string::npos) return true;
        return k.ends_with("key") || k.ends_with("schluessel");
    };
    std::string out;
    std::string section;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        std::string_view t = Trim(line);
        if (!t.empty() && t.front() == '[' && t.find(']') != std::string_view::npos)
            section = std::string(t.substr(1, t.find(']') - 1));
        auto eq = line.find('=');
        bool secret = false;
        if (eq != std::string_view::npos && !t.empty() && t.front() != ';' && t.front() != '#' && t.front() != '[' &&
            !Trim(line.substr(eq + 1)).empty()) {
            const std::string_view key = line.substr(0, eq);
            const SettingKey* k = FindSettingKey(section, key);
            secret = k ? k->secret : nameSuggestsSecret(key);
        }
        if (secret) {
            out += line.substr(0, eq + 1);
            out += kSecretMask;
        } else {
            out += line;
        }
        size_t next = end;
        if (next < text.size()) next += (text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n') ? 2 : 1;
        out += text.substr(end, next - end);
        pos = next;
    }
    return out;
}

std::string IniFileNotiz(const std::string& iniFilePfad) {
    std::string text;
    if (!FileExists(iniFilePfad)) return "\nIniFile existiert nicht: " + iniFilePfad + "\n";
    ReadSmallFile(iniFilePfad, 4 * 1024 * 1024, text);  // unreadable: an empty text
    return Dump("--------- IniFile -----------------------", text);
}

}  // namespace kora
