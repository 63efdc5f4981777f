// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <set>
#include <type_traits>
#include <variant>

#include "base/text_util.h"
#include "settings/config_dialog.h"
#include "settings/ini_file.h"
#include "settings/setting_table.h"
#include "tests/support/temp_dir.h"
#include "tests/support/scripted_dialogs.h"

using kora::IniFile;
using kora::LeseEinstellungen;
using kora::Settings;
using kora::test::ReadFile;
using kora::test::ScriptedDialogs;
using kora::test::TempDir;

namespace {

// Parses the given text as an IniFile and reads it with LeseEinstellungen only; ApplyRules is not
// run, so derived fields stay as read (DerivedRules checks this on GetinfoAbfragen and
// TCPTimeout_SE).
Settings Read(const std::string& text) { return LeseEinstellungen(IniFile(text)); }

}  // namespace

// Only the [Programm] header is given, so the result must equal a default-constructed Settings
// field for field. The single expectations after that comparison pin the defaults themselves, so a
// changed default in Settings fails here instead of comparing equal to itself.
TEST(Settings, DefaultsOfAFileWithoutKeys) {
    Settings s = Read("[Programm]\n");
    EXPECT_EQ(s, Settings{});
    EXPECT_EQ(s.Fenstertitel, "KoraSK");
    EXPECT_TRUE(s.PassVomServer);
    EXPECT_EQ(s.UseAuth, 1);
    EXPECT_EQ(s.xpos, -20);
    EXPECT_EQ(s.Hintergrundfarbe, 536870912);
    EXPECT_TRUE(s.FixedPosition);
    EXPECT_TRUE(s.CheckNewLogin);
    EXPECT_EQ(s.DebugLogWindowsPfad, "H:\\.kora\\kora_sk.log");
    EXPECT_EQ(s.UltraVNCPfad, "C:\\Program Files\\uvnc bvba\\UltraVNC\\vncviewer.exe");
    EXPECT_EQ(s.ToolPlace(1), 1);
    EXPECT_EQ(s.ToolPlace(12), 12);
    EXPECT_EQ(s.KDPort, 9731);
    EXPECT_TRUE(s.KDUseAuth);
    EXPECT_TRUE(s.mitUhr);
    EXPECT_TRUE(s.SendeNachrichtVisible);
    EXPECT_FALSE(s.SendeBefehlVisible);
}

// Settings::Standard() is what LeseKonfiguration falls back to when no main file exists
// (ChoosesTheMainFile checks its caption). Each field it changes is set on a default object, so
// any other difference fails the whole-object comparison.
TEST(Settings, StandardConfigurationDiffersOnlyWhereItSetsOtherValues) {
    Settings expected;
    expected.Name = "";
    expected.FixedPosition = false;
    expected.debug = true;
    expected.DebugLogPfad = "";
    expected.DebugLogWindowsPfad = "";
    expected.MenueVisible = true;
    expected.WechselnVisible = true;
    expected.ScreenShotSize = "";
    expected.CheckNewLogin = false;
    expected.VNCClient = "";
    expected.Standardkonfiguration = true;
    expected.Fenstertitel = "Kora-SK in Standardkonfiguration";
    EXPECT_EQ(Settings::Standard(), expected);
    // debug is on in the standard configuration while DebugLog stays off: the two are separate
    // switches.
    EXPECT_FALSE(Settings::Standard().DebugLog);
}

// Each case reads a whole file text and compares every field against defaults changed only by the
// case's lambda, so a case fails when its text also alters a field it does not name.
TEST(Settings, ReadingRules) {
    struct Case {
        const char* what;
        const char* text;
        std::function<void(Settings&)> expect;  // applied to the defaults
    };
    const Case cases[] = {
        {"only [Programm] with OfflineMode 1", "[Programm]\nOfflineMode=1\n",
         [](Settings& s) {
             // Offline with no Name key: Name is emptied, the caption becomes the fixed offline
             // title and PassVomServer is switched off.
             s.OfflineMode = true;
             s.Name = "";
             s.Fenstertitel = "Classroommanagement Kora 0.94h";
             s.PassVomServer = false;
         }},
        {"offline ignores PassVomServer, keeps its Name", "[Programm]\nOfflineMode=1\nPassVomServer=1\nName=Raum 7\n",
         [](Settings& s) {
             // Offline, a Name is kept and becomes the caption too, but PassVomServer=1 is still
             // overridden to false.
             s.OfflineMode = true;
             s.Name = s.Fenstertitel = "Raum 7";
             s.PassVomServer = false;
         }},
        {"online caption and PassVomServer", "[Programm]\nName=Kora R101\nPassVomServer=0\n",
         [](Settings& s) {
             // Online, Name sets both Name and the window caption, and PassVomServer=0 is read as
             // written.
             s.Name = s.Fenstertitel = "Kora R101";
             s.PassVomServer = false;
         }},
        {"Single in double quotes", "[Programm]\nBorderStyle=\"Single\"\n",
         [](Settings& s) { s.BorderStyle = "\"Single\""; }},
        {"other border", "[Programm]\nBorderStyle=none\n",
         [](Settings& s) {
             // BorderStyle keeps its text verbatim, quotes included; the quoted "Single" case
             // leaves BorderSingle at its default, while "none" turns BorderSingle off.
             s.BorderStyle = "none";
             s.BorderSingle = false;
         }},
        {"absurd numbers and ports take their defaults",
         "[Programm]\nTCPTimeout_CL=2000000000\nxpos=-20\nPort=70000\nVNCPort=0\nGetInfoLoop=99999999\n"
         "[KoraDienst]\nPort=-5\n",
         [](Settings& s) {
             // Out-of-range values fall back to their defaults, so TCPTimeout_CL, both Port keys
             // and VNCPort change nothing; xpos=-20 equals its default, and GetInfoLoop=99999999
             // is within the file bounds and kept.
             s.xpos = -20;
             s.GetInfoLoop = 99999999;
         }},
        {"UseAuth 2 against debug 2", "[Programm]\nUseAuth=2\ndebug=2\n",
         [](Settings& s) {
             // UseAuth is an integer and keeps the 2; debug is a switch and reads 2 as on.
             s.UseAuth = 2;
             s.debug = true;
         }},
        {"switches by their lowest byte", "[Programm]\nLoginsAbfragen=256\nUseSSL=-1\nStatusBarVisible=true\n",
         [](Settings& s) {
             // A switch is judged by the lowest byte of its number: 256 has a zero low byte, so
             // LoginsAbfragen is off; -1 has all bits set, so UseSSL is on. "true" does not parse
             // as a number and leaves StatusBarVisible at its default.
             s.LoginsAbfragen = false;
             s.UseSSL = true;  // "true" is no number: StatusBarVisible keeps its default
         }},
        {"numbers that are no numbers", "[Programm]\nPort=97x1\nLoginLoop=\nxpos= -5\n",
         [](Settings& s) { s.xpos = -5; }},
        {"both sections, same key names", "[Programm]\nPort=9000\nUseAuth=0\n[KoraDienst]\nPort=9100\nUseAuth=0\n",
         [](Settings& s) {
             // The same key names in both sections go to different fields: [KoraDienst] Port and
             // UseAuth land in KDPort and the switch KDUseAuth, which reads 0 as false.
             s.Port = 9000;
             s.UseAuth = 0;
             s.KDPort = 9100;
             s.KDUseAuth = false;
         }},
        {"texts as written, WOLPfad trimmed", "[Programm]\nVNCClient=remmina \nWOLPfad= C:\\wol\\wol.exe \n",
         [](Settings& s) {
             // Texts keep surrounding blanks, as the trailing blank of VNCClient shows; WOLPfad
             // alone is trimmed on both sides.
             s.VNCClient = "remmina ";
             s.WOLPfad = "C:\\wol\\wol.exe";
         }},
        {"CheckNewLogin and KoraDienst switches",
         "[KoraDienst]\r\nmitUhr=0\r\nSendeBefehlVisible=1\r\n[Programm]\r\nCheckNewLogin=0\r\n",
         [](Settings& s) {
             // CRLF line ends are accepted and [KoraDienst] may come before [Programm]; mitUhr and
             // SendeBefehlVisible are read from [KoraDienst], CheckNewLogin from [Programm].
             s.mitUhr = false;
             s.SendeBefehlVisible = true;
             s.CheckNewLogin = false;
         }},
    };
    for (const auto& c : cases) {
        Settings expected;
        c.expect(expected);
        // The whole-object comparison makes a case fail on any field it did not expect to change.
        EXPECT_EQ(Read(c.text), expected) << c.what;
    }
}

// LeseKonfiguration uses kora_sk.cfg in the folder and, when only mini_sk.cfg is there, uses that
// file with an extra IniFilePfad_old note. With neither file it shows one message naming the
// kora_sk.cfg path and returns the standard configuration.
TEST(Settings, ChoosesTheMainFile) {
    struct Case {
        const char* what;
        const char* file;  // nullptr: none
        const char* note;
        bool message;
    };
    const Case cases[] = {
        {"kora_sk.cfg", "kora_sk.cfg", "Konfigurationsdatei geladen: {dir}kora_sk.cfg\n", false},
        {"mini_sk.cfg", "mini_sk.cfg",
         "Verwende IniFilePfad_old: {dir}mini_sk.cfg\nKonfigurationsdatei geladen: {dir}mini_sk.cfg\n", false},
        {"none", nullptr, "Standard-Konfiguration gesetzt.\n", true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // Spalten=4 differs from the default 6, so a loaded file shows in the result.
        if (c.file) dir.Write(c.file, "[Programm]\nSpalten=4\n");
        ScriptedDialogs dialogs;
        std::string notes;
        Settings s = kora::LeseKonfiguration(dir.Dir(), dialogs, notes);
        std::string expectedNote = c.note;
        // Replaces every {dir} placeholder with the temporary folder, whose path ends in a
        // separator because file names are appended to it directly. Searching from the start each
        // time ends the loop, because the inserted folder path holds no placeholder.
        for (auto at = expectedNote.find("{dir}"); at != std::string::npos; at = expectedNote.find("{dir}"))
            expectedNote.replace(at, 5, dir.Dir());
        EXPECT_EQ(notes, expectedNote) << c.what;
        EXPECT_EQ(s.Standardkonfiguration, c.message) << c.what;
        if (c.message) {
            EXPECT_EQ(dialogs.Messages(),
                      std::vector<std::string>{"Fehler!\rDie Konfigurartionsdatei wurde nicht gefunden.\rPfad: " +
                                               dir.Dir() + "kora_sk.cfg\r\rDas Programm startet mit einer " +
                                               "Standard-Konfiguration."});
            EXPECT_EQ(s.Fenstertitel, "Kora-SK in Standardkonfiguration");
            // Even without a file, IniFilePfad is set to the kora_sk.cfg path in the folder.
            EXPECT_EQ(s.IniFilePfad, dir.Dir() + "kora_sk.cfg");
        } else {
            EXPECT_TRUE(dialogs.shown.empty());
            EXPECT_EQ(s.Spalten, 4) << c.what;
            EXPECT_EQ(s.IniFilePfad, dir.Dir() + c.file);
        }
    }
}

// Keys the personal file holds override the main file's. ThumbnailWidth, missing there, returns to
// 200 rather than keeping the main file's 250. xpos, also missing, keeps the main file's 40. The
// file's text goes to the notes between separator lines.
TEST(Settings, PersonalFileOverridesTheLookAndResetsTheThumbnailSize) {
    TempDir dir;
    dir.Write("home/.kora/kora_sk.cfg", "[Programm]\nSpalten=3\nThumbnailHeight=99\ndebug=1\nWLANButton=0\n");
    Settings s = Read("[Programm]\nHomeIniPfad=~/.kora/kora_sk.cfg\nThumbnailWidth=250\nThumbnailHeight=180\n"
                      "xpos=40\nDebugLog=1\n");
    std::string notes;
    // The home folder replaces the leading ~ of HomeIniPfad; false marks a user who is not an
    // administrator, so the file is read.
    kora::LesePersoenlicheKonfiguration(s, dir / "home", false, notes);
    EXPECT_EQ(s.Spalten, 3);
    EXPECT_EQ(s.ThumbnailWidth, 200);   // missing in the personal file: 200 again
    EXPECT_EQ(s.ThumbnailHeight, 99);
    EXPECT_EQ(s.xpos, 40);              // missing: the main file's value
    EXPECT_EQ(s.WLANButton, 0);
    // The main text set no debug key, so this proves the personal file's debug=1 was ignored.
    EXPECT_FALSE(s.debug);              // not a personal key
    EXPECT_EQ(notes,
              "\n--------- Home IniFile -----------------------\n"
              "[Programm]\nSpalten=3\nThumbnailHeight=99\ndebug=1\nWLANButton=0\n"
              "\n-----------------------------------------\n");
}

TEST(Settings, PersonalFileIsSkippedForAdministratorsAndNotedWhenMissing) {
    TempDir dir;
    dir.Write("p.cfg", "[Programm]\nSpalten=3\n");
    Settings s = Read("[Programm]\nHomeIniPfad=" + (dir / "p.cfg") + "\n");
    std::string notes;
    // With the administrator flag the personal file is skipped although it exists: Spalten stays
    // at the default 6 and nothing is noted.
    kora::LesePersoenlicheKonfiguration(s, dir.Path(), true, notes);
    EXPECT_EQ(s.Spalten, 6);
    EXPECT_EQ(notes, "");

    s.HomeIniPfad = "~/fehlt.cfg";
    kora::LesePersoenlicheKonfiguration(s, dir.Path(), false, notes);
    // A missing personal file is noted with its ~ expanded to the home folder given.
    EXPECT_EQ(notes, "Individuelle Konfiguration fehlt: " + dir.Path() + "/fehlt.cfg\n");

    // An empty HomeIniPfad means there is no personal file at all, and nothing is noted.
    s.HomeIniPfad = "";
    notes.clear();
    kora::LesePersoenlicheKonfiguration(s, dir.Path(), false, notes);
    EXPECT_EQ(notes, "");
}

// The rules derived from the values read, applied by the owner once after
// reading (ApplyRules); applying them again changes nothing.
TEST(Settings, DerivedRules) {
    // ApplyRules is run on both the expected defaults and the read result, so derived fields such
    // as KDPassDatei and WOLProgramm match without being listed. Only the values a case changes
    // appear in its lambda.
    struct Case {
        const char* what;
        const char* text;
        std::function<void(Settings&)> expect;  // applied to the defaults
    };
    const Case cases[] = {
        {"GetScreenAbfragen forces GetinfoAbfragen", "[Programm]\nGetScreenAbfragen=1\nGetinfoAbfragen=0\n",
         [](Settings& s) { s.GetScreenAbfragen = s.GetinfoAbfragen = true; }},
        {"offline: no server proxy, no polling", "[Programm]\nOfflineMode=1\nName=R7\nServerProxy=1\nServerProxyPower=1\n"
         "GetScreenAbfragen=1\nLoginsAbfragen=1\nGetinfoAbfragen=1\nPassVomServer=1\n",
         [](Settings& s) {
             // Offline switches off the server proxy, its power switch, PassVomServer and all
             // three polls, even when the file turns them on.
             s.OfflineMode = true;
             s.Name = s.Fenstertitel = "R7";
             s.PassVomServer = s.ServerProxy = s.ServerProxyPower = false;
             s.GetScreenAbfragen = s.LoginsAbfragen = s.GetinfoAbfragen = false;
         }},
        {"times below 1 ms take their defaults", "[Programm]\nTCPTimeout_SE=0\nTCPTimeout_CL=-5\nLoginLoop=0\n"
         "GetInfoLoop=-1\nSocketTimeout_SE=0\n",
         [](Settings& s) { s.SocketTimeout_SE = 0; }},
        {"concurrent refresh: out-of-range values are bounded",
         "[Programm]\nParallelAnzahl=0\nParallelMinAbstand=5\nParallelBandbreite=-3\n",
         [](Settings& s) {
             // ParallelAnzahl 0 is raised to 1, ParallelMinAbstand 5 to 50, and a negative
             // ParallelBandbreite becomes 0.
             s.ParallelAnzahl = 1;
             s.ParallelMinAbstand = 50;
             s.ParallelBandbreite = 0;
         }},
        {"concurrent refresh: values in range stay",
         "[Programm]\nParallelAbfrage=1\nParallelAnzahl=16\nParallelMinAbstand=500\nParallelBandbreite=2000\n",
         [](Settings& s) {
             s.ParallelAbfrage = true;
             s.ParallelAnzahl = 16;
             s.ParallelMinAbstand = 500;
             s.ParallelBandbreite = 2000;
         }},
        {"the server address without blanks", "[Programm]\nServerIP=127.0.0.1 \t\n",
         [](Settings& s) { s.ServerIP = "127.0.0.1"; }},
        {"times of 1 ms and more stay", "[Programm]\nTCPTimeout_SE=1\nTCPTimeout_CL=700\nLoginLoop=5000\nGetInfoLoop=900\n",
         [](Settings& s) {
             // 1 ms is the lowest time kept as written; the same key at 0 was replaced in the
             // earlier case.
             s.TCPTimeout_SE = 1;
             s.TCPTimeout_CL = 700;
             s.LoginLoop = 5000;
             s.GetInfoLoop = 900;
         }},
    };
    for (const auto& c : cases) {
        Settings expected;
        c.expect(expected);
        // "/srv/kora/" is the program folder against which relative paths resolve; it ends in a
        // slash, as a joined file name needs.
        kora::ApplyRules(expected, "/srv/kora/");
        Settings got = Read(c.text);
        kora::ApplyRules(got, "/srv/kora/");
        EXPECT_EQ(got, expected) << c.what;
        // A second ApplyRules must change nothing, so the owner can apply the rules again after
        // replacing settings. For example, GetinfoAbfragen forced on by GetScreenAbfragen simply
        // stays on.
        kora::ApplyRules(got, "/srv/kora/");
        EXPECT_EQ(got, expected) << c.what << " (applied twice)";
    }
    // Reading alone leaves GetinfoAbfragen off and TCPTimeout_SE at 0; only ApplyRules derives
    // them.
    Settings raw = Read("[Programm]\nGetScreenAbfragen=1\nGetinfoAbfragen=0\nTCPTimeout_SE=0\n");
    EXPECT_FALSE(raw.GetinfoAbfragen) << "reading alone derives nothing";
    EXPECT_EQ(raw.TCPTimeout_SE, 0);
}

// Drive paths with a backslash or slash, UNC paths and POSIX absolute paths are kept. A bare name
// or a drive-relative "D:wol.exe" is joined to the program folder after trimming, and an empty
// path stays empty.
TEST(Settings, DerivedPaths) {
    const std::string prog = "/srv/kora/";
    struct Case {
        const char* wol;
        const char* wolResolved;
    };
    const Case wols[] = {
        {"C:\\wol\\wol.exe", "C:\\wol\\wol.exe"},
        {"/usr/bin/wakeonlan", "/usr/bin/wakeonlan"},
        {"wol.exe", "/srv/kora/wol.exe"},
        {" wol.exe ", "/srv/kora/wol.exe"},
        {"\\\\server\\wol.exe", "\\\\server\\wol.exe"},
        {"D:/wol.exe", "D:/wol.exe"},
        {"D:wol.exe", "/srv/kora/D:wol.exe"},
        {"", ""},
    };
    for (const auto& c : wols) EXPECT_EQ(kora::WOLProgrammPfad(c.wol, prog), c.wolResolved) << c.wol;

    struct PassCase {
        const char* kdPassPfad;
        const char* file;
    };
    const PassCase passes[] = {
        {"kd.pass", "/srv/kora/kd.pass"},
        {"", "/home/samba/progs/koradienst/kd.pass"},
        {"/etc/kora/kd.pass", "/etc/kora/kd.pass"},
    };
    // A relative KDPassPfad joins the program folder, an empty one gives a fixed default file, and
    // an absolute one is kept.
    for (const auto& c : passes) {
        Settings s;
        s.KDPassPfad = c.kdPassPfad;
        kora::ApplyRules(s, prog);
        EXPECT_EQ(s.KDPassDatei, c.file) << c.kdPassPfad;
    }

    // With no WOLPfad key, WOLProgramm still resolves to wol.exe in the program folder. An empty
    // VNCTextPfad gives an empty VNCTextDatei. VNCInUse follows ScreenMenueVNCVisible and is
    // recomputed on every ApplyRules, so it turns false again.
    Settings s = Read("[Programm]\nVNCPassPfad=x11vnc.pass\nVNCTextPfad=\nScreenMenueVNCVisible=1\n");
    kora::ApplyRules(s, prog);
    EXPECT_EQ(s.VNCPassDatei, "/srv/kora/x11vnc.pass");
    EXPECT_EQ(s.VNCTextDatei, "");
    EXPECT_EQ(s.WOLProgramm, "/srv/kora/wol.exe");
    EXPECT_TRUE(s.VNCInUse);
    s.ScreenMenueVNCVisible = false;
    kora::ApplyRules(s, prog);
    EXPECT_FALSE(s.VNCInUse);
}

// LadeKDPasswort reads KDPassDatei and returns the trimmed content; a wrong length is noted but
// the text is still returned. The password never appears in the log. A missing file with debug on
// brings one message, and with PassVomServer nothing is read or noted.
TEST(Settings, ServicePasswordFile) {
    TempDir dir;
    const std::string secret16 = "Ab2mOr7zTn1wDw2g";
    struct Case {
        const char* what;
        std::string content;  // empty: no file
        bool fifo;
        bool passVomServer;
        std::optional<std::string> password;
        std::string note;  // {f} stands for the file
        bool message;
    };
    const Case cases[] = {
        {"16 characters and a line break", secret16 + "\n", false, false, secret16,
         "KoraDienst-Passwort geladen: {f}", false},
        {"blanks around", "  " + secret16.substr(0, 10) + " \r\n", false, false, secret16.substr(0, 10),
         "FEHLER? KoraDienst-Passwort hat falsche Länge: {f}", false},
        {"missing file", "", false, false, std::nullopt, "", true},
        {"passwords from the server", secret16, false, true, std::nullopt, "", false},
        {"unreadable (a pipe)", "", true, false, std::string(),
         "File handling error occurred: Invalid argument\rFEHLER? KoraDienst-Passwort hat falsche Länge: {f}", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own numbered file; empty content means no file is written, and the
        // pipe case makes a FIFO instead.
        std::string file = dir / ("kd" + std::to_string(++n) + ".pass");
        if (!c.content.empty()) dir.Write("kd" + std::to_string(n) + ".pass", c.content);
        if (c.fifo) {
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        }
        Settings s;
        s.debug = true;
        s.PassVomServer = c.passVomServer;
        s.KDPassPfad = file;
        // ApplyRules turns KDPassPfad into KDPassDatei, the path LadeKDPasswort reads.
        kora::ApplyRules(s, dir.Dir());
        ScriptedDialogs dialogs;
        std::string passLog;
        auto password = kora::LadeKDPasswort(s, dialogs, passLog);
        EXPECT_EQ(password, c.password) << c.what;
        std::string note = c.note;
        if (auto f = note.find("{f}"); f != std::string::npos) note.replace(f, 3, file);
        EXPECT_EQ(passLog, note) << c.what;
        // The first ten characters are the whole of the shortened password and a prefix of the
        // full one, so this one search covers both cases.
        EXPECT_EQ(passLog.find(secret16.substr(0, 10)), std::string::npos) << c.what;
        if (c.message) {
            EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{
                                              "Die Datei mit dem KoraDienst-Passwort wurde nicht gefunden!\r\r" + file})
                << c.what;
        } else {
            EXPECT_TRUE(dialogs.shown.empty()) << c.what;
        }
    }

    // Without debug a missing file stays silent; without [KoraDienst] UseAuth nothing is read.
    Settings s;
    // debug keeps its default, off, so a missing file brings no message.
    s.PassVomServer = false;
    s.KDPassPfad = dir / "fehlt.pass";
    kora::ApplyRules(s, dir.Dir());
    ScriptedDialogs dialogs;
    std::string passLog;
    EXPECT_EQ(kora::LadeKDPasswort(s, dialogs, passLog), std::nullopt);
    EXPECT_TRUE(dialogs.shown.empty());
    dir.Write("da.pass", secret16);
    // KDPassDatei is set directly to an existing file, so an off KDUseAuth is the only reason
    // nothing is read or logged.
    s.KDPassDatei = dir / "da.pass";
    s.KDUseAuth = false;
    EXPECT_EQ(kora::LadeKDPasswort(s, dialogs, passLog), std::nullopt);
    EXPECT_EQ(passLog, "");
}

TEST(Settings, VncPasswordFileCheck) {
    TempDir dir;
    dir.Write("x11vnc.pass", "x");
    Settings s;
    s.PassVomServer = false;
    s.PCMenueVNCVisible = true;
    s.VNCPassPfad = "x11vnc.pass";
    kora::ApplyRules(s, dir.Dir());
    std::string passLog;
    // The check runs because PCMenueVNCVisible is on and PassVomServer off; it notes whether
    // VNCPassDatei exists, each note ending in "\r".
    kora::PruefeVNCPassDatei(s, passLog);
    EXPECT_EQ(passLog, "VNC-Passwort-Datei gefunden\r");

    s.VNCPassPfad = "fehlt.pass";
    kora::ApplyRules(s, dir.Dir());
    passLog.clear();
    kora::PruefeVNCPassDatei(s, passLog);
    // The note names the resolved path in the program folder, not the relative VNCPassPfad.
    EXPECT_EQ(passLog, "VNC-Passwort-Datei nicht gefunden: " + dir.Dir() + "fehlt.pass\r");

    passLog.clear();
    s.PassVomServer = true;
    // PassVomServer is changed without ApplyRules, so the check reads the flag itself, not a
    // derived field, and skips.
    kora::PruefeVNCPassDatei(s, passLog);
    s.PassVomServer = false;
    s.PCMenueVNCVisible = false;
    kora::ApplyRules(s, dir.Dir());
    // With the PC menu's VNC entry off and the rules applied again, the check writes nothing.
    kora::PruefeVNCPassDatei(s, passLog);
    EXPECT_EQ(passLog, "");
}

TEST(Settings, PersonalFilePaths) {
    Settings s;
    // With the default empty HomeIniPfad there is no personal file to read, yet writing falls back
    // to .kora/kora_sk.cfg in the home folder.
    EXPECT_EQ(kora::PersoenlicheDatei(s, "/h"), "");
    EXPECT_EQ(kora::PersoenlicheDateiZumSchreiben(s, "/h"), "/h/.kora/kora_sk.cfg");
    s.HomeIniPfad = "~/eigen.cfg";
    EXPECT_EQ(kora::PersoenlicheDateiZumSchreiben(s, "/h"), "/h/eigen.cfg");
    // Only a leading "~/" expands; a tilde elsewhere is kept as written.
    s.HomeIniPfad = "/etc/~x.cfg";
    EXPECT_EQ(kora::PersoenlicheDatei(s, "/h"), "/etc/~x.cfg");

    TempDir dir;
    kora::AppPaths paths{dir.Dir(), dir / "home"};
    EXPECT_EQ(kora::LayoutDatei(paths), dir.Dir() + "layout.ini");
    dir.Write("home/.kora/layout.ini", "");
    // LayoutDatei prefers home/.kora/layout.ini once it exists and otherwise uses layout.ini in
    // the program folder.
    EXPECT_EQ(kora::LayoutDatei(paths), dir / "home/.kora/layout.ini");
}

TEST(Settings, WrittenPersonalFileKeepsTheKeysItDidNotWrite) {
    TempDir dir;
    const std::string path = dir.Write("home/.kora/kora_sk.cfg",
                                       "; vom Administrator kopiert\n"
                                       "[Programm]\n"
                                       "ServerIP=127.0.0.1\n"
                                       "xpos=1\n"
                                       "HomeIniPfad=~/.kora/kora_sk.cfg\n"
                                       "HomeIniWindowsPfad=H:\\.kora\\kora_sk.cfg\n"
                                       "[Raeume]\n"
                                       "R101=1\n");
    // Each field set here differs from its default, so the file shows what each writer writes.
    Settings s;
    s.xpos = 77;
    s.Spalten = 2;
    s.ThumbnailWidth = 320;
    s.debug = true;
    s.mitUhr = false;

    // A teacher writes only the look of the window.
    ASSERT_EQ(kora::SchreibeKonfiguration(s, path, false, true), std::nullopt);
    IniFile teacher;
    ASSERT_TRUE(teacher.Load(path));
    EXPECT_EQ(teacher.Get("Programm", "ServerIP"), "127.0.0.1");
    EXPECT_EQ(teacher.Get("Raeume", "R101"), "1");
    EXPECT_EQ(teacher.Get("Programm", "xpos"), "77");
    // A default value is still written, as PCListButton shows, so the file ends up holding every
    // key the writer may write.
    EXPECT_EQ(teacher.Get("Programm", "PCListButton"), "12");
    EXPECT_EQ(teacher.Get("Programm", "ThumbnailWidth"), "320");
    EXPECT_FALSE(teacher.Get("Programm", "debug"));
    EXPECT_FALSE(teacher.Get("KoraDienst", "mitUhr"));
    // The comment, the ServerIP line and their order are kept, and xpos is rewritten in its own
    // line.
    EXPECT_TRUE(ReadFile(path).starts_with("; vom Administrator kopiert\n[Programm]\nServerIP=127.0.0.1\nxpos=77\n"));

    // An administrator writes everything; with the personal file switched
    // off both of its keys leave the file.
    s.VNCTextDatei = "/srv/kora/x11vnc.text";
    ASSERT_EQ(kora::SchreibeKonfiguration(s, path, true, false), std::nullopt);
    IniFile admin;
    ASSERT_TRUE(admin.Load(path));
    EXPECT_EQ(admin.Get("Programm", "debug"), "1");
    EXPECT_EQ(admin.Get("KoraDienst", "mitUhr"), "0");
    EXPECT_EQ(admin.Get("KoraDienst", "SendeNachrichtVisible"), "1");
    EXPECT_FALSE(admin.Get("Programm", "mitUhr"));
    EXPECT_EQ(admin.Get("Programm", "VNCTextPfad"), "/srv/kora/x11vnc.text");
    EXPECT_EQ(admin.Get("Programm", "DebugLogWindowsPfad"), "H:\\.kora\\kora_sk.log");
    // With the fourth argument false, both personal-file keys are removed even though the file
    // held them.
    EXPECT_FALSE(admin.Get("Programm", "HomeIniPfad"));
    EXPECT_FALSE(admin.Get("Programm", "HomeIniWindowsPfad"));
    // Keys whose writer is None, such as Port, are never written, even by an administrator.
    EXPECT_FALSE(admin.Get("Programm", "Port"));  // never written
    EXPECT_EQ(admin.Get("Programm", "ServerIP"), "127.0.0.1");

    // Reading it back gives the values written.
    Settings back = LeseEinstellungen(admin);
    EXPECT_EQ(back.xpos, 77);
    EXPECT_EQ(back.Spalten, 2);
    EXPECT_FALSE(back.mitUhr);
    EXPECT_TRUE(back.debug);

    s.HomeIniPfad = "~/.kora/eigen.cfg";
    // With the fourth argument true, HomeIniPfad is written again with its new value.
    ASSERT_EQ(kora::SchreibeKonfiguration(s, path, true, true), std::nullopt);
    ASSERT_TRUE(admin.Load(path));
    EXPECT_EQ(admin.Get("Programm", "HomeIniPfad"), "~/.kora/eigen.cfg");
}

TEST(Settings, WriterCreatesOneFolderLevelAndReportsErrors) {
    TempDir dir;
    Settings s;
    // Only the last folder level is created: with home missing, .kora cannot be made, and the
    // error text is returned instead of nullopt.
    ASSERT_EQ(kora::SchreibeKonfiguration(s, dir / "home/.kora/kora_sk.cfg", false, true),
              std::optional<std::string>("No such file or directory"));
    std::filesystem::create_directory(dir / "home");
    ASSERT_EQ(kora::SchreibeKonfiguration(s, dir / "home/.kora/kora_sk.cfg", false, true), std::nullopt);
    // A default Settings writes Spalten=6, which proves the file was written.
    EXPECT_EQ(IniFile(ReadFile(dir / "home/.kora/kora_sk.cfg")).Get("Programm", "Spalten"), "6");
}

TEST(Settings, IniTextForTheLogHidesSecretValues) {
    const std::string text =
        "[Programm]\r\n"
        "ServerKey=k3y\r\n"
        "Passwort = geheim\r\n"
        "Token=abc\n"
        "KDPassPfad=kd.pass\n"
        "PassVomServer=1\n"
        "UseServerKey=1\n"
        "Leer=\n";
    // Secret keys get their value replaced by eight asterisks. Everything up to "=" is kept,
    // including the blank before it, and the line ends are kept as they were. Keys that only
    // contain Pass or Key, such as KDPassPfad, PassVomServer and UseServerKey, and empty values,
    // are left alone.
    EXPECT_EQ(kora::IniTextFuerLog(text),
              "[Programm]\r\n"
              "ServerKey=********\r\n"
              "Passwort =********\r\n"
              "Token=********\n"
              "KDPassPfad=kd.pass\n"
              "PassVomServer=1\n"
              "UseServerKey=1\n"
              "Leer=\n");
}

// ---- The key table: one row per key, from which everything else is made ----

TEST(SettingTable, EveryKeyOnceAndEveryFieldOnce) {
    // Duplicates are looked for in lowercase, so two keys that differ only in case count twice.
    // Each member must have one row, and FindSettingKey must return that same row by member and by
    // section and key.
    std::set<std::string> keys;
    std::set<std::string> fields;
    for (const auto& k : kora::SettingKeys()) {
        std::string name = kora::ToLowerAscii(std::string(k.section) + "/" + k.key);
        EXPECT_TRUE(keys.insert(name).second) << name << " twice";
        int same = 0;
        for (const auto& other : kora::SettingKeys()) same += other.member == k.member ? 1 : 0;
        EXPECT_EQ(same, 1) << name << ": its field is named by more than one key";
        EXPECT_EQ(kora::FindSettingKey(k.member), &k) << name;
        EXPECT_EQ(kora::FindSettingKey(k.section, k.key), &k) << name;
        EXPECT_NE(std::string_view(k.meaning), "") << name << ": no meaning for the key reference";
        // The look of the window is what every user writes, and exactly what
        // the personal file sets.
        EXPECT_EQ(k.writer == kora::Writer::Everyone, k.personal != kora::Personal::No) << name;
        // Bounds only for numbers.
        if (!std::holds_alternative<int Settings::*>(k.member)) {
            // Bounds for the file, the rules or the dialog are allowed only on int members.
            EXPECT_FALSE(k.file.Active() || k.rules.Active() || k.dialog.Active()) << name;
        }
    }
    // The count is pinned, so an added or removed key fails here until it is counted.
    EXPECT_EQ(keys.size(), 102u);
    // The lookup ignores case and surrounding blanks.
    EXPECT_EQ(kora::FindSettingKey("koradienst", " PORT "), kora::FindSettingKey(&Settings::KDPort));
    EXPECT_EQ(kora::FindSettingKey("Programm", "Unbekannt"), nullptr);
    // IniFilePfad is set while reading and has no row, so lookup by member gives nullptr.
    EXPECT_EQ(kora::FindSettingKey(&Settings::IniFilePfad), nullptr);  // set while reading, no key
}

// Every key a file may hold is read into its field, with the table's file
// bounds: a round trip of a file with every key at a value other than its
// default gives those values.
TEST(SettingTable, TheReaderReadsEveryKeyOfTheTable) {
    // Builds a file in which every key's field differs from its default: switches are flipped, an
    // int becomes 101+n (102+n when the default already is 101+n), and a text becomes "anders"
    // plus n. n counts the keys within a section, so the third [Programm] key, if an int, gets
    // 103.
    Settings other;
    std::string text;
    for (const char* section : {"Programm", "KoraDienst"}) {
        text += std::string("[") + section + "]\n";
        int n = 0;
        for (const auto& k : kora::SettingKeys()) {
            if (std::string_view(k.section) != section) continue;
            std::visit(
                [&](auto m) {
                    using T = std::remove_cvref_t<decltype(other.*m)>;
                    if constexpr (std::is_same_v<T, bool>)
                        other.*m = !(other.*m);
                    else if constexpr (std::is_same_v<T, int>)
                        other.*m = other.*m == 101 + n ? 102 + n : 101 + n;
                    else
                        other.*m = std::string("anders") + std::to_string(n);
                },
                k.member);
            ++n;
            text += std::string(k.key) + "=" + kora::SettingText(k, other) + "\n";
        }
    }
    // The bool rule turned OfflineMode on, and offline reading rewrites Name, caption and
    // PassVomServer; so it is set back off in both the expected values and the text. 13 is the
    // length of "OfflineMode=1".
    other.OfflineMode = false;  // offline would not read the online caption rule; read online
    text.replace(text.find("OfflineMode=1"), 13, "OfflineMode=0");
    // Comparing SettingText per key shows which key failed to round-trip.
    const Settings read = Read(text);
    for (const auto& k : kora::SettingKeys())
        EXPECT_EQ(kora::SettingText(k, read), kora::SettingText(k, other)) << k.section << "/" << k.key;
}

// The writers and the dialog are made from the table: every key an
// administrator or a teacher may write has exactly one field on a page of
// the dialog, and every field with a key shows a key the dialog writes.
TEST(SettingTable, EveryWrittenKeyHasOneDialogFieldAndEveryFieldAKey) {
    // Each key that someone may write must have exactly one dialog field, and a key no one writes
    // must have none.
    for (const auto& k : kora::SettingKeys()) {
        int felder = 0;
        for (const auto& f : kora::KonfigFelder())
            if (f.feld && *f.feld == k.member) ++felder;
        EXPECT_EQ(felder, k.writer == kora::Writer::None ? 0 : 1) << k.section << "/" << k.key;
    }
    // Each dialog field with a member must point to its table row: same key, same effect, a writer
    // other than None, and a text or choice kind exactly for string members.
    for (const auto& f : kora::KonfigFelder()) {
        if (!f.feld) continue;
        ASSERT_NE(f.einstellung, nullptr) << f.name << ": its field is no key of the table";
        EXPECT_NE(f.einstellung->writer, kora::Writer::None) << f.name;
        EXPECT_EQ(std::string_view(f.key), f.einstellung->key) << f.name;
        EXPECT_EQ(f.wirkung, f.einstellung->wirkung) << f.name;
        EXPECT_EQ(f.art == kora::FeldArt::Auswahl || f.art == kora::FeldArt::Text,
                  std::holds_alternative<std::string Settings::*>(*f.feld))
            << f.name;
    }
}

// An administrator's full writing and a teacher's write exactly the keys
// the table gives them.
TEST(SettingTable, TheWritersWriteTheKeysOfTheirWriters) {
    // For both roles a default Settings is written into an empty file; then each table key must be
    // present exactly when everyone may write it, or when an administrator writes and the key is
    // theirs.
    for (bool admin : {false, true}) {
        TempDir dir;
        const std::string path = dir.Write("p.cfg", "");
        Settings s;
        s.VNCTextDatei = "/srv/x11vnc.text";
        ASSERT_EQ(kora::SchreibeKonfiguration(s, path, admin, true), std::nullopt);
        IniFile file;
        ASSERT_TRUE(file.Load(path));
        for (const auto& k : kora::SettingKeys()) {
            const bool written = k.writer == kora::Writer::Everyone || (admin && k.writer == kora::Writer::Admin);
            EXPECT_EQ(file.Get(k.section, k.key).has_value(), written) << k.section << "/" << k.key << " admin=" << admin;
        }
    }
}

// The dump of the configuration masks only what the table calls a secret,
// and keys it does not know whose names suggest one.
TEST(SettingTable, TheDumpMasksOnlySecrets) {
    // Table keys are masked exactly when they are marked secret; MenuePasswordVisible is not, so
    // it stays.
    EXPECT_EQ(kora::IniTextFuerLog("[Programm]\nMenuePasswordVisible=1\n"), "[Programm]\nMenuePasswordVisible=1\n");
    for (const auto& k : kora::SettingKeys()) {
        const std::string text = std::string("[") + k.section + "]\n" + k.key + "=wert\n";
        const std::string masked = std::string("[") + k.section + "]\n" + k.key + "=********\n";
        EXPECT_EQ(kora::IniTextFuerLog(text), k.secret ? masked : text) << k.key;
    }
    // Not a key of the table: by its name.
    EXPECT_EQ(kora::IniTextFuerLog("[Programm]\nMenuePasswort=x\n[Eigenes]\nMenuePasswordVisible=1\n"),
              "[Programm]\nMenuePasswort=********\n[Eigenes]\nMenuePasswordVisible=********\n");
}

// The reference is a Markdown table: a header line, a separator line and one line per key, so its
// line count is the key count plus two. The sample lines pin the columns for defaults, bounds,
// writer and restart.
TEST(SettingTable, TheKeyReferenceHasALinePerKey) {
    const std::string ref = kora::SettingKeyReference();
    EXPECT_TRUE(ref.starts_with("| Abschnitt | Schlüssel | Standard | Grenzen | Ändern darf | Neustart nötig | "
                                "Bedeutung |\n|---|"))
        << ref;
    std::size_t lines = 0;
    for (char c : ref) lines += c == '\n' ? 1 : 0;
    EXPECT_EQ(lines, kora::SettingKeys().size() + 2);
    for (const char* line :
         {"| Programm | `ThumbnailHeight` | `150` |  | alle (persönliche Datei) | ja | Höhe der Thumbnails in Pixeln |\n",
          "| KoraDienst | `Port` | `9731` | 1 … 65535 | nur in der Datei | ja | Port des Dienstes auf den Schüler-PCs |\n",
          "| Programm | `ParallelAnzahl` | `8` | 1 … 64 (sonst die Grenze) | Administratoren | ja |",
          "| Programm | `Spalten` | `6` | im Dialog 1 … 12 (sonst die Grenze) | alle (persönliche Datei) | nein |",
          "| Programm | `ServerIP` | (leer) |  | Administratoren | nein |"})
        EXPECT_NE(ref.find(line), std::string::npos) << line;
}
