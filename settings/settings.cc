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
#include "base/text_util.h"
#include "protocol/masking.h"

namespace kora {

namespace {

using Member = std::variant<bool Settings::*, int Settings::*, std::string Settings::*>;

struct KeyDef {
    const char* section;
    const char* name;
    Member member;
};

const char* const P = kSectionProgramm;
const char* const K = kSectionKoraDienst;

// Every key in the order of reading. OfflineMode, Name and PassVomServer
// are read first by their own rules and are not in this list.
const std::vector<KeyDef>& Keys() {
    static const std::vector<KeyDef> keys = {
        {P, "Port", &Settings::Port},
        {P, "SSLPort", &Settings::SSLPort},
        {P, "UseAuth", &Settings::UseAuth},
        {P, "UseToken", &Settings::UseToken},
        {P, "UseServerKey", &Settings::UseServerKey},
        {P, "xpos", &Settings::xpos},
        {P, "ypos", &Settings::ypos},
        {P, "Skalierung", &Settings::Skalierung},
        {P, "BorderStyle", &Settings::BorderStyle},
        {P, "Hintergrundfarbe", &Settings::Hintergrundfarbe},
        {P, "FixedPosition", &Settings::FixedPosition},
        {P, "AdminUsers", &Settings::AdminUsers},
        {P, "HomeIniPfad", &Settings::HomeIniPfad},
        {P, "HomeIniWindowsPfad", &Settings::HomeIniWindowsPfad},
        {P, "debug", &Settings::debug},
        {P, "verbose", &Settings::verbose},
        {P, "DebugLog", &Settings::DebugLog},
        {P, "DebugLogPfad", &Settings::DebugLogPfad},
        {P, "DebugLogWindowsPfad", &Settings::DebugLogWindowsPfad},
        {P, "UseSSL", &Settings::UseSSL},
        {P, "StatusBarVisible", &Settings::StatusBarVisible},
        {P, "MenueVisible", &Settings::MenueVisible},
        {P, "WechselnVisible", &Settings::WechselnVisible},
        {P, "ZweitraumVisible", &Settings::ZweitraumVisible},
        {P, "PCMenueVNCVisible", &Settings::PCMenueVNCVisible},
        {P, "ScreenMenueVNCVisible", &Settings::ScreenMenueVNCVisible},
        {P, "ScreenMenueSperrVisible", &Settings::ScreenMenueSperrVisible},
        {P, "ScreenMenuePowerVisible", &Settings::ScreenMenuePowerVisible},
        {P, "ScreenMenueScreenShotVisible", &Settings::ScreenMenueScreenShotVisible},
        {P, "ScreenShotSize", &Settings::ScreenShotSize},
        {P, "PCMenueSperrVisible", &Settings::PCMenueSperrVisible},
        {P, "PCMenuePowerVisible", &Settings::PCMenuePowerVisible},
        {P, "PCMenueShotVisible", &Settings::PCMenueShotVisible},
        {P, "PCMenueEigenerPCVisible", &Settings::PCMenueEigenerPCVisible},
        {P, "MenuePasswordVisible", &Settings::MenuePasswordVisible},
        {P, "ServerWOL", &Settings::ServerWOL},
        {P, "WOLDelay", &Settings::WOLDelay},
        {P, "ServerProxy", &Settings::ServerProxy},
        {P, "ServerProxyPower", &Settings::ServerProxyPower},
        {P, "InternetSperreClients", &Settings::InternetSperreClients},
        {P, "LoginsAbfragen", &Settings::LoginsAbfragen},
        {P, "GetinfoAbfragen", &Settings::GetinfoAbfragen},
        {P, "GetScreenAbfragen", &Settings::GetScreenAbfragen},
        {P, "NurEingeblendeteScreens", &Settings::NurEingeblendeteScreens},
        {P, "NurNutzernamenAnzeigen", &Settings::NurNutzernamenAnzeigen},
        {P, "StartWithScreens", &Settings::StartWithScreens},
        {P, "CheckNewLogin", &Settings::CheckNewLogin},
        {P, "LoginLoop", &Settings::LoginLoop},
        {P, "GetInfoLoop", &Settings::GetInfoLoop},
        {P, "ParallelAbfrage", &Settings::ParallelAbfrage},
        {P, "ParallelAnzahl", &Settings::ParallelAnzahl},
        {P, "ParallelMinAbstand", &Settings::ParallelMinAbstand},
        {P, "ParallelBandbreite", &Settings::ParallelBandbreite},
        {P, "VNCPort", &Settings::VNCPort},
        {P, "VNCClient", &Settings::VNCClient},
        {P, "VNCPassPfad", &Settings::VNCPassPfad},
        {P, "VNCTextPfad", &Settings::VNCTextPfad},
        {P, "VNCTextWinPfad", &Settings::VNCTextWinPfad},
        {P, "UltraVNCPfad", &Settings::UltraVNCPfad},
        {P, "AuszuteilenPfad", &Settings::AuszuteilenPfad},
        {P, "WOLPfad", &Settings::WOLPfad},
        {P, "ResetRoomOnStart", &Settings::ResetRoomOnStart},
        {P, "ResetRoomOnEnd", &Settings::ResetRoomOnEnd},
        {P, "ServerIP", &Settings::ServerIP},
        {P, "SocketTimeout_SE", &Settings::SocketTimeout_SE},
        {P, "TCPTimeout_SE", &Settings::TCPTimeout_SE},
        {P, "SocketTimeout_CL", &Settings::SocketTimeout_CL},
        {P, "TCPTimeout_CL", &Settings::TCPTimeout_CL},
        {P, "Netzwerk_delayTime", &Settings::Netzwerk_delayTime},
        {P, "InternetButton", &Settings::InternetButton},
        {P, "IntranetButton", &Settings::IntranetButton},
        {P, "URLFilterButton", &Settings::URLFilterButton},
        {P, "ScreenLockButton", &Settings::ScreenLockButton},
        {P, "DruckerButton", &Settings::DruckerButton},
        {P, "WLANButton", &Settings::WLANButton},
        {P, "AusteilenButton", &Settings::AusteilenButton},
        {P, "EinsammelnButton", &Settings::EinsammelnButton},
        {P, "NachrichtButton", &Settings::NachrichtButton},
        {P, "PowerButton", &Settings::PowerButton},
        {P, "BefehlButton", &Settings::BefehlButton},
        {P, "PCListButton", &Settings::PCListButton},
        {P, "Spalten", &Settings::Spalten},
        {P, "HeightOffset_Win", &Settings::HeightOffset_Win},
        {P, "HeightOffset_Lin", &Settings::HeightOffset_Lin},
        {P, "ThumbnailWidth", &Settings::ThumbnailWidth},
        {P, "ThumbnailHeight", &Settings::ThumbnailHeight},
        {P, "WakeOnLANVisible", &Settings::WakeOnLANVisible},
        {K, "Port", &Settings::KDPort},
        {K, "KDPassPfad", &Settings::KDPassPfad},
        {K, "UseAuth", &Settings::KDUseAuth},
        {K, "mitUhr", &Settings::mitUhr},
        {K, "SendeNachrichtVisible", &Settings::SendeNachrichtVisible},
        {K, "SendeBefehlVisible", &Settings::SendeBefehlVisible},
    };
    return keys;
}

const KeyDef& Key(std::string_view section, std::string_view name) {
    for (const auto& k : Keys())
        if (section == k.section && name == k.name) return k;
    static const KeyDef offline{P, "OfflineMode", &Settings::OfflineMode};
    static const KeyDef pass{P, "PassVomServer", &Settings::PassVomServer};
    if (name == "OfflineMode") return offline;
    if (name == "PassVomServer") return pass;
    std::abort();  // a key name missing from the table is a programming error
}

// Numbers far outside anything meaningful (times in milliseconds, sizes,
// positions) count as unreadable, so that the arithmetic done with them
// (doubled time-outs, scaled sizes) cannot overflow; ports must be ports.
constexpr int kKleinsteZahl = -1000000;
constexpr int kGroessteZahl = 100000000;

int ReadInt(const IniFile& ini, const char* section, const char* key, int fallback) {
    auto text = ini.Get(section, key);
    int value = fallback;
    if (!text || !ParseInt(*text, value)) return fallback;
    if (value < kKleinsteZahl || value > kGroessteZahl) return fallback;
    if (std::string_view(key).ends_with("Port") && (value < 1 || value > 65535)) return fallback;
    return value;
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
void ReadKey(const IniFile& ini, const KeyDef& k, Settings& s, const Settings& d) {
    std::visit(
        [&](auto member) {
            using T = std::remove_cvref_t<decltype(s.*member)>;
            if constexpr (std::is_same_v<T, bool>)
                s.*member = ReadSwitch(ini, k.section, k.name, d.*member);
            else if constexpr (std::is_same_v<T, int>)
                s.*member = ReadInt(ini, k.section, k.name, d.*member);
            else
                s.*member = ReadText(ini, k.section, k.name, d.*member);
        },
        k.member);
}

void WriteKey(IniFile& ini, const KeyDef& k, const Settings& s) {
    std::visit(
        [&](auto member) {
            using T = std::remove_cvref_t<decltype(s.*member)>;
            if constexpr (std::is_same_v<T, bool>)
                ini.Set(k.section, k.name, s.*member ? "1" : "0");
            else if constexpr (std::is_same_v<T, int>)
                ini.Set(k.section, k.name, std::to_string(s.*member));
            else
                ini.Set(k.section, k.name, s.*member);
        },
        k.member);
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
    const Settings d;
    Settings s;
    s.OfflineMode = ReadSwitch(ini, P, "OfflineMode", d.OfflineMode);
    if (!s.OfflineMode) {
        s.Name = ReadText(ini, P, "Name", "KoraSK");
        s.Fenstertitel = s.Name;
        s.PassVomServer = ReadSwitch(ini, P, "PassVomServer", d.PassVomServer);
    } else {
        s.Name = ReadText(ini, P, "Name", "");
        s.Fenstertitel = s.Name.empty() ? "Classroommanagement Kora 0.94h" : s.Name;
        s.PassVomServer = false;
    }
    for (const auto& k : Keys()) ReadKey(ini, k, s, d);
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
    defaults.ThumbnailWidth = 200;
    defaults.ThumbnailHeight = 150;
    for (const char* name : {"xpos", "ypos", "Skalierung", "FixedPosition", "Spalten", "ThumbnailWidth",
                             "ThumbnailHeight"})
        ReadKey(ini, Key(P, name), s, defaults);
    for (const char* name : kToolPlaceKeys) ReadKey(ini, Key(P, name), s, defaults);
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
    if (s.TCPTimeout_SE < 1) s.TCPTimeout_SE = 3000;
    if (s.TCPTimeout_CL < 1) s.TCPTimeout_CL = 1000;
    if (s.LoginLoop < 1) s.LoginLoop = 20000;
    if (s.GetInfoLoop < 1) s.GetInfoLoop = 2600;
    s.ParallelAnzahl = std::clamp(s.ParallelAnzahl, 1, 64);
    s.ParallelMinAbstand = std::clamp(s.ParallelMinAbstand, 50, 3600000);
    if (s.ParallelBandbreite < 0) s.ParallelBandbreite = 0;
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

// The keys only administrators write, in the order of writing.
const std::vector<std::pair<const char*, const char*>>& AdminKeys() {
    static const std::vector<std::pair<const char*, const char*>> keys = {
        {P, "StatusBarVisible"}, {P, "MenueVisible"}, {P, "WechselnVisible"}, {P, "ZweitraumVisible"},
        {P, "PCMenueVNCVisible"}, {P, "ScreenMenueVNCVisible"}, {P, "ScreenMenueSperrVisible"},
        {P, "ScreenMenuePowerVisible"}, {P, "ScreenMenueScreenShotVisible"}, {P, "ScreenShotSize"},
        {P, "PCMenueSperrVisible"}, {P, "PCMenuePowerVisible"}, {P, "PCMenueShotVisible"},
        {P, "PCMenueEigenerPCVisible"}, {P, "LoginsAbfragen"}, {P, "GetinfoAbfragen"},
        {P, "GetScreenAbfragen"}, {P, "NurEingeblendeteScreens"}, {P, "NurNutzernamenAnzeigen"},
        {P, "StartWithScreens"}, {P, "PassVomServer"}, {K, "SendeNachrichtVisible"},
        {K, "SendeBefehlVisible"}, {P, "WakeOnLANVisible"}, {P, "debug"}, {P, "DebugLog"},
        {P, "DebugLogPfad"}, {P, "DebugLogWindowsPfad"}, {P, "OfflineMode"}, {P, "UseSSL"},
        {P, "VNCTextWinPfad"}, {P, "VNCTextPfad"}, {P, "VNCClient"}, {P, "UltraVNCPfad"},
        {P, "WOLPfad"}, {K, "mitUhr"}, {P, "ResetRoomOnStart"}, {P, "ResetRoomOnEnd"},
        {P, "ServerWOL"}, {P, "ServerProxy"}, {P, "ServerProxyPower"}, {P, "InternetSperreClients"},
        {P, "SocketTimeout_SE"}, {P, "TCPTimeout_SE"}, {P, "SocketTimeout_CL"}, {P, "TCPTimeout_CL"},
        {P, "Netzwerk_delayTime"}, {P, "WOLDelay"}, {P, "LoginLoop"}, {P, "GetInfoLoop"},
        {P, "HeightOffset_Win"}, {P, "HeightOffset_Lin"},
    };
    return keys;
}

// The look of the window, written for every user.
std::vector<const char*> UserKeys() {
    std::vector<const char*> keys = {"xpos", "ypos", "Skalierung", "FixedPosition", "Spalten"};
    keys.insert(keys.end(), kToolPlaceKeys.begin(), kToolPlaceKeys.end());
    keys.push_back("ThumbnailHeight");
    keys.push_back("ThumbnailWidth");
    return keys;
}

std::string KeyText(const KeyDef& k, const Settings& s) {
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
    if (istAdmin) {
        for (const auto& [section, name] : AdminKeys()) {
            if (std::string_view(name) == "VNCTextPfad")
                ini.Set(P, "VNCTextPfad", s.VNCTextDatei);  // the resolved file the dialog shows
            else
                WriteKey(ini, Key(section, name), s);
        }
        if (homeIniAktiv) {
            WriteKey(ini, Key(P, "HomeIniPfad"), s);
            WriteKey(ini, Key(P, "HomeIniWindowsPfad"), s);
        } else {
            ini.Remove(P, "HomeIniPfad");
            ini.Remove(P, "HomeIniWindowsPfad");
        }
    }
    for (const char* name : UserKeys()) WriteKey(ini, Key(P, name), s);

    std::string error;
    if (!ini.Save(path, &error)) return error;
    return std::nullopt;
}

std::optional<std::string> SchreibeGeaenderteKonfiguration(const Settings& alt, const Settings& neu,
                                                           const std::string& path, bool istAdmin,
                                                           bool homeIniAktiv, std::vector<std::string>* geschrieben) {
    // A personal file that is a link (to a file on the server, say) stays
    // a link: the file it points to is written.
    std::string ziel = path;
    if (char* echt = realpath(path.c_str(), nullptr)) {
        ziel = echt;
        std::free(echt);
    }
    IniFile ini;
    if (auto error = OeffneZumSchreiben(ziel, ini)) return error;
    std::vector<std::string> liste;
    auto schreibe = [&](const KeyDef& k) {
        ini.Set(k.section, k.name, KeyText(k, neu));
        liste.push_back(std::string(k.section) + "/" + k.name);
    };
    auto geaendert = [&](const KeyDef& k) { return KeyText(k, alt) != KeyText(k, neu); };
    if (istAdmin) {
        std::vector<std::pair<const char*, const char*>> keys = AdminKeys();
        for (const char* name : {"ServerIP", "ParallelAbfrage", "ParallelAnzahl", "ParallelMinAbstand",
                                 "ParallelBandbreite"})
            keys.emplace_back(P, name);
        for (const auto& [section, name] : keys)
            if (geaendert(Key(section, name))) schreibe(Key(section, name));
        for (const char* name : {"HomeIniPfad", "HomeIniWindowsPfad"}) {
            if (homeIniAktiv) {
                if (geaendert(Key(P, name))) schreibe(Key(P, name));
            } else if (ini.Get(P, name)) {
                ini.Remove(P, name);
                liste.push_back(std::string("-") + P + "/" + name);
            }
        }
    }
    for (const char* name : UserKeys()) {
        const KeyDef& k = Key(P, name);
        // A personal file without the thumbnail size gives 200 x 150 at the
        // next start, whatever the main file says.
        const std::string_view n(name);
        const bool fehlt = !istAdmin && !ini.Get(P, name) &&
                           ((n == "ThumbnailWidth" && neu.ThumbnailWidth != 200) ||
                            (n == "ThumbnailHeight" && neu.ThumbnailHeight != 150));
        if (geaendert(k) || fehlt) schreibe(k);
    }
    if (geschrieben) *geschrieben = liste;
    if (liste.empty()) return std::nullopt;  // nothing changed: the file stays as it is

    std::string error;
    if (!ini.Save(ziel, &error)) return error;
    return std::nullopt;
}

std::string IniTextFuerLog(std::string_view text) {
    // Key names that hold secrets; names of files or switches about them
    // ("KDPassPfad", "PassVomServer", "UseServerKey") are not secrets.
    auto secretKey = [](std::string_view key) {
        std::string k = ToLowerAscii(Trim(key));
        if (k.ends_with("pfad") || k.ends_with("path") || k.ends_with("file") || k.ends_with("datei")) return false;
        if (k.starts_with("use") || k.find("vomserver") != std::string::npos) return false;
        for (const char* word : {"pass", "token", "secret", "geheim"})
            if (k.find(word) != std::string::npos) return true;
        return k.ends_with("key") || k.ends_with("schluessel");
    };
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        std::string_view t = Trim(line);
        auto eq = line.find('=');
        if (eq != std::string_view::npos && !t.empty() && t.front() != ';' && t.front() != '#' &&
            t.front() != '[' && secretKey(line.substr(0, eq)) && !Trim(line.substr(eq + 1)).empty()) {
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
