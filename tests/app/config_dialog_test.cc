// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration dialog's logic: which pages and fields a teacher and an
// administrator may change, the rules between the check boxes, the checks of
// a save, the values it stores, and the personal file it writes (only the
// changed keys, unknown keys kept, through a rename, never over a file it
// could not read, never over the main file).
#include "settings/config_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "settings/ini_file.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace kora {
namespace {

using test::ReadFile;
using test::ScriptedDialogs;
using test::TempDir;

// Rig builds a throw-away tree: the main file under prog/ and an empty home folder. The personal
// file is named with a "~" path that the tests expect to resolve under u.homeDir, which is the
// file that Datei() points to.
struct Rig {
    // The default main file holds a comment line and a server address. The administrator's copy is
    // compared byte for byte against it.
    explicit Rig(bool admin, const std::string& haupt = "[Programm]\nName=KoraSK\n; Schulnotiz\nServerIP=127.0.0.1\n") {
        std::filesystem::create_directories(dir / "home");
        s.IniFilePfad = dir.Write("prog/kora_sk.cfg", haupt);
        s.HomeIniPfad = "~/.kora/kora_sk.cfg";
        s.ServerIP = "127.0.0.1";
        ApplyRules(s, dir / "prog/");
        // benutzer and systemBenutzer are equal by default. A test that makes them differ gets the
        // question about different users before a save.
        u.istAdmin = admin;
        u.homeDir = dir / "home";
        u.benutzer = "lehrer1";
        u.systemBenutzer = "lehrer1";
    }
    std::string Datei() const { return dir / "home/.kora/kora_sk.cfg"; }
    // Each call builds a new dialog over the same settings, environment and scripted dialogs, so
    // one rig can run several dialogs in turn.
    KonfigDialog Dialog() { return KonfigDialog(s, u, dialogs); }

    TempDir dir;
    Settings s;
    KonfigUmgebung u;
    // The scripted dialogs answer questions from askAnswers in order and record each message
    // shown. The tests read them back through shown and Messages().
    ScriptedDialogs dialogs;
};

bool Enthaelt(const std::vector<std::string>& v, const std::string& x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

TEST(ConfigDialog, TeacherMayChangeOnlyTheFirstPageAdministratorEverything) {
    struct Fall {
        const char* feld;
        bool lehrer;  // a teacher may change it
        bool admin;   // an administrator may change it
    };
    const Fall faelle[] = {
        {"ED_IN", true, true},          {"ED_Skalierung", true, true},     {"ED_Spalten", true, true},
        {"CB_FixPos", true, true},      {"Ed_Xpos", true, true},           {"Ed_SC_Breite", true, true},
        {"CB_Statusbar", false, true},  {"CB_RMenue", false, true},        {"CB_getscreen", false, true},
        {"CB_ScreenVNC", false, true},  {"CB_mitUhr", false, true},        {"Ed_WOLDelay", false, true},
        {"ED_WOLPfad", false, true},    {"RG_VNCClient", false, true},     {"ED_LoginLoop", false, true},
        {"ED_ServerIP", false, true},   {"CB_ParallelAbfrage", false, true}, {"ED_ParallelAnzahl", false, true},
        {"CB_Offline", false, true},    {"CB_HomeIni", false, true},
        {"CB_useSSL", false, true},     {"ED_SSLCAFile", false, true},
        // shown only, for everybody
        {"CB_GetPassServer", false, false}, {"ED_VNCText", false, false},
    };
    // Each role gets its own rig. The administrator's Yes answers the question about copying the
    // main file, which FormShow asks before the dialog opens.
    for (bool admin : {false, true}) {
        Rig rig(admin);
        rig.dialogs.askAnswers = {DialogButton::Yes};
        KonfigDialog d = rig.Dialog();
        ASSERT_TRUE(d.FormShow());
        EXPECT_TRUE(d.SeiteAktiv(KonfigSeite::UserInterface));
        // Only the first page is open to a teacher. All four other pages follow the administrator
        // flag.
        for (auto seite : {KonfigSeite::Sichtbarkeit, KonfigSeite::Raumsteuerung, KonfigSeite::Clients,
                           KonfigSeite::Extras})
            EXPECT_EQ(d.SeiteAktiv(seite), admin);
        for (const Fall& f : faelle) {
            EXPECT_EQ(d.Feld(f.feld).enabled, admin ? f.admin : f.lehrer) << f.feld << (admin ? " admin" : " lehrer");
            // A field that may not be changed keeps its value.
            const FeldZustand vorher = d.Feld(f.feld);
            d.SetText(f.feld, "4711");
            d.SetChecked(f.feld, !vorher.an);
            if (!d.Feld(f.feld).enabled) {
                EXPECT_EQ(d.Feld(f.feld).text, vorher.text) << f.feld;
                EXPECT_EQ(d.Feld(f.feld).an, vorher.an) << f.feld;
            }
        }
    }
}

TEST(ConfigDialog, ShowsTheSettingsInForce) {
    Rig rig(true);
    rig.s.Spalten = 4;
    rig.s.mitUhr = false;
    rig.s.VNCClient = "remmina";
    rig.s.WakeOnLANVisible = false;
    rig.dialogs.askAnswers = {DialogButton::Yes};
    KonfigDialog d = rig.Dialog();
    ASSERT_TRUE(d.FormShow());
    // The dialog starts from the Settings passed in. Ed_Xpos and ED_PC show values the test does
    // not set.
    EXPECT_EQ(d.Feld("ED_Spalten").text, "4");
    EXPECT_EQ(d.Feld("Ed_Xpos").text, "-20");
    EXPECT_FALSE(d.Feld("CB_mitUhr").an);
    EXPECT_FALSE(d.Feld("CB_WOL").an);
    // The VNC client "remmina" is option 1 of the radio group. The administrator test below writes
    // option 1 back as "remmina".
    EXPECT_EQ(d.Feld("RG_VNCClient").auswahl, 1);
    EXPECT_EQ(d.Feld("ED_ServerIP").text, "127.0.0.1");
    EXPECT_EQ(d.Feld("ED_PC").text, "12");
    // The VNC text file as resolved; the paths in red when missing.
    EXPECT_EQ(d.Feld("ED_VNCText").text, rig.s.VNCTextDatei);
    // The WOL path is shown red here because the temporary tree contains no such program.
    EXPECT_TRUE(d.Feld("ED_WOLPfad").rot);
    // Without LMN7 the internet lock on the PCs is not offered, the own-PC menu is.
    EXPECT_FALSE(d.Feld("CB_InternetSperreClients").visible);
    EXPECT_TRUE(d.Feld("CB_PCEigener").visible);
}

TEST(ConfigDialog, Lmn7HidesTheOwnPcMenuAndOffersTheInternetLockOnThePcs) {
    Rig rig(true);
    // The own-PC menu is switched on in the settings, yet with LMN7 it is both hidden and shown
    // unchecked.
    rig.s.PCMenueEigenerPCVisible = true;
    rig.u.lmn7 = true;
    rig.dialogs.askAnswers = {DialogButton::Yes};
    KonfigDialog d = rig.Dialog();
    ASSERT_TRUE(d.FormShow());
    EXPECT_FALSE(d.Feld("CB_PCEigener").visible);
    EXPECT_FALSE(d.Feld("CB_PCEigener").an);
    EXPECT_TRUE(d.Feld("CB_InternetSperreClients").visible);
}

TEST(ConfigDialog, RulesBetweenTheCheckBoxes) {
    Rig rig(true);
    rig.dialogs.askAnswers = {DialogButton::Yes};
    // With no personal file path in force, the switch starts off. The path field still shows the
    // default path, but disabled.
    rig.s.HomeIniPfad.clear();
    KonfigDialog d = rig.Dialog();
    ASSERT_TRUE(d.FormShow());
    // Thumbnails need the user names from the PCs, and the other way round.
    d.SetChecked("CB_getscreen", true);
    EXPECT_TRUE(d.Feld("CB_Getinfo").an);
    d.SetChecked("CB_Getinfo", false);
    EXPECT_FALSE(d.Feld("CB_getscreen").an);
    d.SetChecked("CB_getscreen", true);
    d.SetChecked("CB_Getinfo", true);
    d.SetChecked("CB_nurNutzernamen", true);
    EXPECT_TRUE(d.Feld("CB_Getinfo").an);

    // The personal file switch: off disables the paths, on fills empty ones.
    EXPECT_FALSE(d.Feld("CB_HomeIni").an);
    EXPECT_FALSE(d.Feld("ED_HomeIni").enabled);
    EXPECT_EQ(d.Feld("ED_HomeIni").text, "~/.kora/kora_sk.cfg");
    d.SetChecked("CB_HomeIni", true);
    EXPECT_TRUE(d.Feld("ED_HomeIni").enabled);
    // Both paths are emptied and the switch is toggled off and on. Switching it on fills each
    // empty path with its default, the Linux one and the Windows one.
    d.SetText("ED_HomeIni", "");
    d.SetText("ED_HomeIniWin", "");
    d.SetChecked("CB_HomeIni", false);
    d.SetChecked("CB_HomeIni", true);
    EXPECT_EQ(d.Feld("ED_HomeIni").text, "~/.kora/kora_sk.cfg");
    EXPECT_EQ(d.Feld("ED_HomeIniWin").text, "H:\\.kora\\kora_sk.cfg");
}

TEST(ConfigDialog, ValuesAreLimitedAndNonNumbersTakeTheirFallback) {
    struct Fall {
        const char* feld;
        const char* text;
        // A pointer to member selects which Settings field the case reads from Werte().
        int Settings::*member;
        int erwartet;
    };
    // Columns are clamped: 20 becomes 12 and 0 becomes 1. Scaling outside its range falls back to
    // 100 instead: 250 and 20 both give 100, while 150 is kept. The timeout is raised to 1000.
    // Text that is not a number, or empty text, takes the field's fallback.
    const Fall faelle[] = {
        {"ED_Spalten", "20", &Settings::Spalten, 12},        {"ED_Spalten", "0", &Settings::Spalten, 1},
        {"ED_Skalierung", "250", &Settings::Skalierung, 100}, {"ED_Skalierung", "20", &Settings::Skalierung, 100},
        {"ED_Skalierung", "150", &Settings::Skalierung, 150}, {"ED_SET2", "500", &Settings::TCPTimeout_SE, 1000},
        {"ED_SET2", "abc", &Settings::TCPTimeout_SE, 3000},   {"Ed_Xpos", "x", &Settings::xpos, -20},
        {"Ed_WOLDelay", "", &Settings::WOLDelay, 1000},       {"ED_IN", "0", &Settings::InternetButton, 0},
    };
    for (const Fall& f : faelle) {
        Rig rig(true);
        rig.dialogs.askAnswers = {DialogButton::Yes};
        KonfigDialog d = rig.Dialog();
        ASSERT_TRUE(d.FormShow());
        // Each case uses a fresh rig and reads Werte() without saving, so this checks the parsing
        // alone.
        d.SetText(f.feld, f.text);
        EXPECT_EQ(d.Werte().*f.member, f.erwartet) << f.feld << "=" << f.text;
    }
}

TEST(ConfigDialog, IntervalsBelowTenRefuseTheSaveCloseOnesWarn) {
    Rig rig(true);
    rig.dialogs.askAnswers = {DialogButton::Yes};
    KonfigDialog d = rig.Dialog();
    ASSERT_TRUE(d.FormShow());
    int gespeichert = 0;
    d.OnGespeichert = [&](const Settings&) { ++gespeichert; };

    // An interval of 5, below ten, refuses the save: BT_SpeichernClick returns false and
    // OnGespeichert is never called.
    d.SetText("ED_GetInfoLoop", "5");
    EXPECT_FALSE(d.BT_SpeichernClick());
    EXPECT_EQ(gespeichert, 0);
    EXPECT_EQ(rig.dialogs.Messages().back(), "ABBRUCH!\r\rUnbrauchbare oder zu kleine Werte bei den Intervallangaben!");

    // 5000 is at most twice 2600 (that is, 5200), so the save warns and still goes on. The warning
    // comes just before the "written" message, hence the second-to-last index.
    d.SetText("ED_GetInfoLoop", "2600");
    d.SetText("ED_LoginLoop", "5000");
    EXPECT_TRUE(d.BT_SpeichernClick());
    EXPECT_EQ(gespeichert, 1);
    const auto m = rig.dialogs.Messages();
    ASSERT_GE(m.size(), 2u);
    EXPECT_TRUE(m[m.size() - 2].starts_with("Warnung zu den Intervall-Werten:")) << m[m.size() - 2];
    EXPECT_TRUE(m.back().starts_with("Konfigurationsdatei zum Programms wurde neu geschrieben:")) << m.back();
}

// The boundary of the warning: a log-on interval of at most twice the PC
// interval warns, anything above does not; the save goes on either way.
TEST(ConfigDialog, TheIntervalWarningIncludesExactlyTwiceThePcInterval) {
    struct Fall {
        const char* login;
        const char* getinfo;
        bool warnung;
    };
    // 5200 is exactly 2 × 2600 and warns, while 5201 does not. The pair 20 and 10 warns but is not
    // refused, so ten itself is allowed.
    const Fall faelle[] = {{"5200", "2600", true}, {"5199", "2600", true}, {"5201", "2600", false},
                           {"20000", "2600", false}, {"20", "10", true}};
    for (const Fall& f : faelle) {
        Rig rig(true);
        rig.dialogs.askAnswers = {DialogButton::Yes};
        KonfigDialog d = rig.Dialog();
        ASSERT_TRUE(d.FormShow());
        d.SetText("ED_LoginLoop", f.login);
        d.SetText("ED_GetInfoLoop", f.getinfo);
        EXPECT_TRUE(d.BT_SpeichernClick());
        bool gewarnt = false;
        // The warning is looked for among every message, since its position depends on what else
        // was said.
        for (const auto& m : rig.dialogs.Messages()) gewarnt = gewarnt || m.starts_with("Warnung zu den Intervall-Werten:");
        EXPECT_EQ(gewarnt, f.warnung) << f.login << " / " << f.getinfo;
        // The warning never stops the file from being written.
        EXPECT_TRUE(d.LetztesSchreibenOk());
    }
}

// Every field a teacher may change is applied to the running program,
// written to the personal file and read back from it at the next start.
TEST(ConfigDialog, EveryTeacherFieldIsAppliedWrittenAndReadBack) {
    struct Fall {
        const char* feld;
        const char* text;
        const char* key;
        int Settings::*member;
        int wert;
    };
    // Each case sets one field of the first page. The written text must match the input exactly,
    // "0" included.
    const Fall faelle[] = {
        {"ED_IN", "2", "InternetButton", &Settings::InternetButton, 2},
        {"Ed_IR", "3", "IntranetButton", &Settings::IntranetButton, 3},
        {"ED_UR", "0", "URLFilterButton", &Settings::URLFilterButton, 0},
        {"ED_LO", "5", "ScreenLockButton", &Settings::ScreenLockButton, 5},
        {"ED_DR", "6", "DruckerButton", &Settings::DruckerButton, 6},
        {"Ed_WLAN", "7", "WLANButton", &Settings::WLANButton, 7},
        {"ED_A", "8", "AusteilenButton", &Settings::AusteilenButton, 8},
        {"Ed_E", "9", "EinsammelnButton", &Settings::EinsammelnButton, 9},
        {"ED_N", "10", "NachrichtButton", &Settings::NachrichtButton, 10},
        {"ED_P", "11", "PowerButton", &Settings::PowerButton, 11},
        {"Ed_B", "12", "BefehlButton", &Settings::BefehlButton, 12},
        {"ED_PC", "1", "PCListButton", &Settings::PCListButton, 1},
        {"ED_Skalierung", "80", "Skalierung", &Settings::Skalierung, 80},
        {"ED_Spalten", "3", "Spalten", &Settings::Spalten, 3},
        {"Ed_Xpos", "11", "xpos", &Settings::xpos, 11},
        {"Ed_Ypos", "12", "ypos", &Settings::ypos, 12},
        {"Ed_SC_Breite", "160", "ThumbnailWidth", &Settings::ThumbnailWidth, 160},
        {"Ed_SC_Hoehe", "120", "ThumbnailHeight", &Settings::ThumbnailHeight, 120},
    };
    for (const Fall& f : faelle) {
        // A teacher is never asked about copying, so no answers are scripted.
        Rig rig(false);
        KonfigDialog d = rig.Dialog();
        ASSERT_TRUE(d.FormShow());
        Settings neu;
        d.OnGespeichert = [&](const Settings& s) { neu = s; };
        d.SetText(f.feld, f.text);
        ASSERT_TRUE(d.BT_SpeichernClick()) << f.feld;
        EXPECT_EQ(neu.*f.member, f.wert) << f.feld << ": applied";
        // Geschrieben() names each written key as "Section/Key". Removed keys carry a leading "-",
        // as the administrator test shows.
        EXPECT_TRUE(Enthaelt(d.Geschrieben(), std::string("Programm/") + f.key)) << f.feld << ": written";
        EXPECT_EQ(IniFile(ReadFile(rig.Datei())).Get("Programm", f.key), f.text) << f.feld;
        Settings zurueck = rig.s;
        std::string notizen;
        // A copy of the settings in force, with its "~" path, reads the personal file again, as
        // the next start would.
        LesePersoenlicheKonfiguration(zurueck, rig.dir / "home", false, notizen);
        EXPECT_EQ(zurueck.*f.member, f.wert) << f.feld << ": read back";
    }
    // The check box of the first page.
    Rig rig(false);
    KonfigDialog d = rig.Dialog();
    ASSERT_TRUE(d.FormShow());
    Settings neu;
    d.OnGespeichert = [&](const Settings& s) { neu = s; };
    d.SetChecked("CB_FixPos", false);
    ASSERT_TRUE(d.BT_SpeichernClick());
    EXPECT_FALSE(neu.FixedPosition);
    // An unchecked box is stored as "0".
    EXPECT_EQ(IniFile(ReadFile(rig.Datei())).Get("Programm", "FixedPosition"), "0");
}

TEST(ConfigDialog, AdministratorStartsFromACopyOfTheMainFileOrGetsNoDialog) {
    {
        Rig rig(true);
        // Cancel on the copy question means no dialog and no personal file.
        rig.dialogs.askAnswers = {DialogButton::Cancel};
        KonfigDialog d = rig.Dialog();
        EXPECT_FALSE(d.FormShow());
        EXPECT_EQ(rig.dialogs.shown.at(0).caption, "Konfigurations-Datei");
        EXPECT_FALSE(std::filesystem::exists(rig.Datei()));
    }
    {
        Rig rig(true);
        rig.dialogs.askAnswers = {DialogButton::Yes};
        KonfigDialog d = rig.Dialog();
        ASSERT_TRUE(d.FormShow());
        // Yes makes the personal file an exact copy of the main file, before any change.
        EXPECT_EQ(ReadFile(rig.Datei()), ReadFile(rig.s.IniFilePfad));
    }
    {
        // A teacher is never asked and the file is not touched.
        Rig rig(false);
        KonfigDialog d = rig.Dialog();
        ASSERT_TRUE(d.FormShow());
        EXPECT_TRUE(rig.dialogs.shown.empty());
        EXPECT_FALSE(std::filesystem::exists(rig.Datei()));
    }
}

TEST(ConfigDialog, WritesExactlyTheChangedKeysAndKeepsUnknownOnes) {
    Rig rig(false);
    // 200 is what a personal file without ThumbnailWidth gives at the next start, so the rule in
    // the next test adds no thumbnail key here.
    rig.s.ThumbnailWidth = 200;
    // The existing file uses CRLF and has a comment, an unknown key and a section of its own. All
    // of them must come out unchanged.
    const std::string vorher =
        "; meine Einstellungen\r\n[Programm]\r\nxpos=5\r\nUnbekannt=bleibt\r\n\r\n[Eigenes]\r\nFarbe=blau\r\n";
    rig.dir.Write("home/.kora/kora_sk.cfg", vorher);
    KonfigDialog d = rig.Dialog();
    ASSERT_TRUE(d.FormShow());
    Settings neu;
    d.OnGespeichert = [&](const Settings& s) { neu = s; };
    d.SetText("ED_Spalten", "3");
    d.SetText("ED_IN", "0");
    ASSERT_TRUE(d.BT_SpeichernClick());
    EXPECT_TRUE(d.LetztesSchreibenOk());
    EXPECT_EQ(d.Geschrieben(), (std::vector<std::string>{"Programm/Spalten", "Programm/InternetButton"}));
    // The new keys are appended at the end of [Programm], before its blank line, in the file's
    // CRLF style.
    EXPECT_EQ(ReadFile(rig.Datei()),
              "; meine Einstellungen\r\n[Programm]\r\nxpos=5\r\nUnbekannt=bleibt\r\nSpalten=3\r\nInternetButton=0\r\n"
              "\r\n[Eigenes]\r\nFarbe=blau\r\n");
    EXPECT_EQ(neu.Spalten, 3);
    EXPECT_EQ(neu.InternetButton, 0);
    // The file's xpos=5 is kept as text but is not taken into the values, which still come from
    // the Settings passed in.
    EXPECT_EQ(neu.xpos, rig.s.xpos);

    // Taking a value back after a save writes it again.
    d.SetText("ED_Spalten", "6");
    ASSERT_TRUE(d.BT_SpeichernClick());
    EXPECT_EQ(d.Geschrieben(), (std::vector<std::string>{"Programm/Spalten"}));
    EXPECT_EQ(IniFile(ReadFile(rig.Datei())).Get("Programm", "Spalten"), "6");

    // Nothing changed: nothing written, and the teacher is told so.
    ASSERT_TRUE(d.BT_SpeichernClick());
    EXPECT_TRUE(d.Geschrieben().empty());
    EXPECT_TRUE(rig.dialogs.Messages().back().starts_with("Keine Änderungen")) << rig.dialogs.Messages().back();
}

TEST(ConfigDialog, ATeacherFileWithoutTheThumbnailSizeGetsTheSizeInForce) {
    // A personal file without ThumbnailWidth gives 200 at the next start;
    // the size in force (250 from the main file) must be written with the
    // first change, or the next start would shrink the thumbnails.
    Rig rig(false);
    rig.s.ThumbnailWidth = 250;
    KonfigDialog d = rig.Dialog();
    ASSERT_TRUE(d.FormShow());
    // The only change is to Spalten, yet ThumbnailWidth is added, because 250 in force differs
    // from the 200 a file without the key would give.
    d.SetText("ED_Spalten", "2");
    ASSERT_TRUE(d.BT_SpeichernClick());
    EXPECT_EQ(d.Geschrieben(), (std::vector<std::string>{"Programm/Spalten", "Programm/ThumbnailWidth"}));
    Settings zurueck = rig.s;
    std::string notizen;
    // The file is named here by its full path rather than by "~".
    zurueck.HomeIniPfad = rig.Datei();
    LesePersoenlicheKonfiguration(zurueck, rig.dir / "home", false, notizen);
    EXPECT_EQ(zurueck.ThumbnailWidth, 250);
    EXPECT_EQ(zurueck.ThumbnailHeight, 150);
    EXPECT_EQ(zurueck.Spalten, 2);
}

TEST(ConfigDialog, AdministratorKeysGoToTheirSectionsAndThePersonalFileSwitchRemovesItsKeys) {
    // The main file carries both personal file paths and a key the dialog does not know. The copy
    // takes all of them into the personal file.
    Rig rig(true, "[Programm]\nHomeIniPfad=~/.kora/kora_sk.cfg\nHomeIniWindowsPfad=H:\\x.cfg\nGeheimnis=1\n");
    rig.s.HomeIniWindowsPfad = "H:\\x.cfg";
    rig.dialogs.askAnswers = {DialogButton::Yes};
    KonfigDialog d = rig.Dialog();
    ASSERT_TRUE(d.FormShow());
    Settings neu;
    d.OnGespeichert = [&](const Settings& s) { neu = s; };
    d.SetChecked("CB_mitUhr", false);
    d.SetChecked("CB_debug", true);
    d.SetChecked("CB_ParallelAbfrage", true);
    d.SetText("ED_ParallelAnzahl", "4");
    d.SetChecked("CB_Offline", true);
    d.SetChecked("CB_HomeIni", false);
    d.SetAuswahl("RG_VNCClient", 1);
    d.SetChecked("CB_useSSL", true);
    // The CA path is saved trimmed of its surrounding spaces.
    d.SetText("ED_SSLCAFile", " /etc/kora/schul-ca.pem ");
    ASSERT_TRUE(d.BT_SpeichernClick());
    const auto& g = d.Geschrieben();
    for (const char* k : {"KoraDienst/mitUhr", "Programm/debug", "Programm/ParallelAbfrage",
                          "Programm/ParallelAnzahl", "Programm/OfflineMode", "Programm/VNCClient",
                          "-Programm/HomeIniPfad", "-Programm/HomeIniWindowsPfad", "Programm/UseSSL",
                          "Programm/SSLCAFile"})
        EXPECT_TRUE(Enthaelt(g, k)) << k;
    // Exactly ten entries: eight keys set and two personal file paths removed. Nothing else that
    // the copy holds is written again.
    EXPECT_EQ(g.size(), 10u);
    // The TLS switch and its CA file are written, in force after a restart.
    EXPECT_FALSE(neu.UseSSL);
    EXPECT_TRUE(neu.SSLCAFile.empty());
    bool neustart = false;
    for (const auto& m : rig.dialogs.Messages())
        neustart |= m.find("Neustart") != std::string::npos && m.find("\r- use SSL") != std::string::npos;
    EXPECT_TRUE(neustart);
    IniFile datei(ReadFile(rig.Datei()));
    // mitUhr goes to [KoraDienst] and never to [Programm].
    EXPECT_EQ(datei.Get("KoraDienst", "mitUhr"), "0");
    EXPECT_FALSE(datei.Get("Programm", "mitUhr"));
    EXPECT_EQ(datei.Get("Programm", "OfflineMode"), "1");
    EXPECT_EQ(datei.Get("Programm", "UseSSL"), "1");
    EXPECT_EQ(datei.Get("Programm", "SSLCAFile"), "/etc/kora/schul-ca.pem");
    EXPECT_EQ(datei.Get("Programm", "VNCClient"), "remmina");
    EXPECT_FALSE(datei.Get("Programm", "HomeIniPfad"));
    EXPECT_EQ(datei.Get("Programm", "Geheimnis"), "1");
    // Stored in the running program, except the offline switch (written only).
    EXPECT_FALSE(neu.mitUhr);
    EXPECT_TRUE(neu.ParallelAbfrage);
    EXPECT_FALSE(neu.OfflineMode);
    EXPECT_TRUE(neu.HomeIniPfad.empty());
    // What needs a restart is named.
    const std::string text = rig.dialogs.Messages().back();
    EXPECT_NE(text.find("Neustart"), std::string::npos) << text;
    EXPECT_NE(text.find("- Debug Fenster"), std::string::npos) << text;
    EXPECT_NE(text.find("- Offline Modus (Kora2)"), std::string::npos) << text;
    // The lock picture's clock applies at once, so the restart list leaves it out.
    EXPECT_EQ(text.find("- Sperrbild mit Uhr"), std::string::npos) << text;  // at once
    // An administrator is also told to copy the file into the program folder.
    EXPECT_NE(text.find("in das Programmverzeichnis"), std::string::npos) << text;
}

TEST(ConfigDialog, ChangesThatApplyAtOnceSaySo) {
    Rig rig(false);
    KonfigDialog d = rig.Dialog();
    ASSERT_TRUE(d.FormShow());
    // Scaling is a teacher field that takes effect at once. The message says so and names neither
    // a restart nor a copy.
    d.SetText("ED_Skalierung", "80");
    ASSERT_TRUE(d.BT_SpeichernClick());
    const std::string text = rig.dialogs.Messages().back();
    EXPECT_NE(text.find("sofort wirksam"), std::string::npos) << text;
    EXPECT_EQ(text.find("Neustart"), std::string::npos) << text;
    EXPECT_EQ(text.find("Programmverzeichnis"), std::string::npos) << text;  // a teacher copies nothing
}

// The advice to an administrator names where the file must go: the
// package's configuration folder when the program folder's file links into
// one, else the program folder on the server. Both the question before the
// first copy and the message after a save say it.
TEST(ConfigDialog, TheAdviceNamesTheInstalledConfigurationFolder) {
    namespace fs = std::filesystem;
    struct Fall {
        const char* name;
        // ziel is the place, below the temporary folder, that prog/kora_sk.cfg links to. A null
        // ziel keeps the plain file.
        const char* ziel;  // where prog/kora_sk.cfg links to, below the folder; nullptr: a plain file
        bool relativ;      // the link names its target relative to prog/
        bool installiert;
    };
    const Fall faelle[] = {
        {"Datei im Programmordner", nullptr, false, false},
        {"Verweis nach etc/korask", "etc/korask/kora_sk.cfg", false, true},
        {"relativer Verweis nach etc/korask", "etc/korask/kora_sk.cfg", true, true},
        {"Verweis anderswohin", "srv/schule/kora_sk.cfg", false, false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Rig rig(true);
        std::string system;
        if (f.ziel) {
            const fs::path ziel = rig.dir / f.ziel;
            fs::create_directories(ziel.parent_path());
            // The main file moves to ziel, and its old name becomes a link to it. A relative link
            // goes through ".." because it is resolved from prog/.
            fs::rename(rig.s.IniFilePfad, ziel);
            fs::create_symlink(f.relativ ? fs::path("..") / f.ziel : ziel, rig.s.IniFilePfad);
            // The expected advice names the target in normalized form.
            system = ziel.lexically_normal().string();
        }
        // A link into etc/korask counts as installed, and SystemKonfigDatei returns its normalized
        // target. A plain file, or a link into srv/schule, gives an empty string.
        EXPECT_EQ(SystemKonfigDatei(rig.s.IniFilePfad), f.installiert ? system : "");
        rig.dialogs.askAnswers = {DialogButton::Yes};
        KonfigDialog d = rig.Dialog();
        ASSERT_TRUE(d.FormShow());
        d.SetText("ED_Skalierung", "80");
        ASSERT_TRUE(d.BT_SpeichernClick());
        ASSERT_FALSE(rig.dialogs.shown.empty());
        // Both the copy question, which is the first dialog shown, and the last message after the
        // save must give the same advice.
        for (const std::string& text : {rig.dialogs.shown.at(0).text, rig.dialogs.Messages().back()}) {
            if (f.installiert) {
                EXPECT_NE(text.find("nach " + system + " kopiert werden"), std::string::npos) << text;
                EXPECT_EQ(text.find("Programmverzeichnis"), std::string::npos) << text;
            } else {
                EXPECT_NE(text.find("in das Programmverzeichnis"), std::string::npos) << text;
                EXPECT_EQ(text.find("etc/korask"), std::string::npos) << text;
            }
        }
    }
}

TEST(ConfigDialog, TheServerAddressIsTrimmedAndMustBeAnAddress) {
    Rig rig(true);
    rig.dialogs.askAnswers = {DialogButton::Yes};
    KonfigDialog d = rig.Dialog();
    ASSERT_TRUE(d.FormShow());
    Settings neu;
    int gespeichert = 0;
    d.OnGespeichert = [&](const Settings& s) {
        neu = s;
        ++gespeichert;
    };
    // 300 is no valid octet, so the save is refused with "ABBRUCH!" and nothing reaches
    // OnGespeichert.
    d.SetText("ED_ServerIP", "127.0.0.300");
    EXPECT_FALSE(d.BT_SpeichernClick());
    EXPECT_EQ(gespeichert, 0);
    EXPECT_TRUE(rig.dialogs.Messages().back().starts_with("ABBRUCH!")) << rig.dialogs.Messages().back();
    // Surrounding spaces are trimmed before the address is checked, stored and written.
    d.SetText("ED_ServerIP", " 127.0.0.5 ");
    EXPECT_TRUE(d.BT_SpeichernClick());
    EXPECT_EQ(neu.ServerIP, "127.0.0.5");
    EXPECT_EQ(IniFile(ReadFile(rig.Datei())).Get("Programm", "ServerIP"), "127.0.0.5");
}

TEST(ConfigDialog, AnotherLogOnUserIsAskedBeforeSaving) {
    Rig rig(true);
    rig.u.benutzer = "pgmadmin";
    // Yes answers the copy question in FormShow. No answers the question about different users and
    // cancels the save.
    rig.dialogs.askAnswers = {DialogButton::Yes, DialogButton::No};
    KonfigDialog d = rig.Dialog();
    ASSERT_TRUE(d.FormShow());
    int gespeichert = 0;
    d.OnGespeichert = [&](const Settings&) { ++gespeichert; };
    EXPECT_FALSE(d.BT_SpeichernClick());
    EXPECT_EQ(gespeichert, 0);
    EXPECT_EQ(rig.dialogs.shown.back().caption, "Verschiedene Benutzer");
    // The question names the system user, lehrer1, next to the differing log-on user.
    EXPECT_NE(rig.dialogs.shown.back().text.find("(lehrer1)"), std::string::npos);
}

TEST(ConfigDialog, WritingReplacesTheFileByARenameAndLeavesNoTemporaryFile) {
    Rig rig(false);
    rig.dir.Write("home/.kora/kora_sk.cfg", "[Programm]\nxpos=5\n");
    struct stat vorher {};
    ASSERT_EQ(stat(rig.Datei().c_str(), &vorher), 0);
    KonfigDialog d = rig.Dialog();
    ASSERT_TRUE(d.FormShow());
    d.SetText("Ed_Ypos", "44");
    ASSERT_TRUE(d.BT_SpeichernClick());
    struct stat nachher {};
    ASSERT_EQ(stat(rig.Datei().c_str(), &nachher), 0);
    // A new file took the old one's name: a crash while writing leaves the old one whole.
    EXPECT_NE(vorher.st_ino, nachher.st_ino);
    // The file's LF line endings are kept, and the new key is appended after xpos.
    EXPECT_EQ(ReadFile(rig.Datei()), "[Programm]\nxpos=5\nypos=44\n");
    int dateien = 0;
    for (const auto& e : std::filesystem::directory_iterator(rig.dir / "home/.kora")) {
        (void)e;
        ++dateien;
    }
    // The single entry left in .kora is the file itself, so no temporary file remains.
    EXPECT_EQ(dateien, 1);
}

TEST(ConfigDialog, AFileThatCannotBeReadIsNeverReplacedAndTheFailureIsSaid) {
    Rig rig(false);
    // Something stands where the file should be that cannot be read as one.
    std::filesystem::create_directories(rig.Datei());
    KonfigDialog d = rig.Dialog();
    ASSERT_TRUE(d.FormShow());
    Settings neu;
    d.OnGespeichert = [&](const Settings& s) { neu = s; };
    d.SetText("ED_Spalten", "2");
    // The save still returns true and applies the values. Only the write fails, which
    // LetztesSchreibenOk reports.
    EXPECT_TRUE(d.BT_SpeichernClick());
    EXPECT_FALSE(d.LetztesSchreibenOk());
    EXPECT_TRUE(std::filesystem::is_directory(rig.Datei()));
    const std::string text = rig.dialogs.Messages().back();
    EXPECT_TRUE(text.starts_with("Fehler bei Speichern:\r")) << text;
    EXPECT_NE(text.find("Konfigurationsdatei wurde nicht geschrieben:\r\r" + rig.Datei()), std::string::npos);
    // No message may claim that the file was rewritten.
    for (const auto& m : rig.dialogs.Messages()) EXPECT_EQ(m.find("neu geschrieben"), std::string::npos) << m;
    // The values stay in the running program.
    EXPECT_EQ(neu.Spalten, 2);
}

TEST(ConfigDialog, NeverWritesTheMainFile) {
    Rig rig(false);
    // With the personal path equal to the main file, the save must refuse to write. The return
    // value of BT_SpeichernClick is not checked here, only the write result, the untouched file
    // and the message.
    rig.s.HomeIniPfad = rig.s.IniFilePfad;  // the personal file set to the main file
    const std::string haupt = ReadFile(rig.s.IniFilePfad);
    KonfigDialog d = rig.Dialog();
    ASSERT_TRUE(d.FormShow());
    d.SetText("ED_Spalten", "2");
    d.BT_SpeichernClick();
    EXPECT_FALSE(d.LetztesSchreibenOk());
    EXPECT_EQ(ReadFile(rig.s.IniFilePfad), haupt);
    EXPECT_TRUE(rig.dialogs.Messages().back().starts_with("Fehler bei Speichern:")) << rig.dialogs.Messages().back();
}

TEST(ConfigDialog, APersonalFileThatIsALinkStaysALink) {
    Rig rig(false);
    const std::string ziel = rig.dir.Write("server/lehrer1.cfg", "[Programm]\nSchule=1\n");
    std::filesystem::create_directories(rig.dir / "home/.kora");
    std::filesystem::create_symlink(ziel, rig.Datei());
    KonfigDialog d = rig.Dialog();
    ASSERT_TRUE(d.FormShow());
    d.SetText("ED_Spalten", "2");
    ASSERT_TRUE(d.BT_SpeichernClick());
    // The link survives the save and its target receives the appended key, so the write goes
    // through to the file that the link points to.
    EXPECT_TRUE(std::filesystem::is_symlink(rig.Datei()));
    EXPECT_EQ(ReadFile(ziel), "[Programm]\nSchule=1\nSpalten=2\n");
}

// The administrator's copy of the main file goes through a linked personal
// file into the file it points to (mode kept); a failed copy says why and
// leaves no temporary file.
TEST(ConfigDialog, TheAdministratorsCopyWritesThroughALinkedPersonalFile) {
    Rig rig(true);
    const std::string ziel = rig.dir.Write("server/admin.cfg", "[Programm]\nalt=1\n");
    // The target's mode 0640 must survive the administrator's copy.
    std::filesystem::permissions(ziel, std::filesystem::perms(0640));
    std::filesystem::create_directories(rig.dir / "home/.kora");
    std::filesystem::create_symlink(ziel, rig.Datei());
    rig.dialogs.askAnswers = {DialogButton::Yes};
    KonfigDialog d = rig.Dialog();
    ASSERT_TRUE(d.FormShow());
    EXPECT_TRUE(std::filesystem::is_symlink(rig.Datei()));
    EXPECT_EQ(ReadFile(ziel), ReadFile(rig.s.IniFilePfad));
    EXPECT_EQ(std::filesystem::status(ziel).permissions(), std::filesystem::perms(0640));

    // The target is a folder now: the copy fails, the teacher is told.
    std::filesystem::remove(ziel);
    std::filesystem::create_directories(ziel);
    rig.dialogs.askAnswers = {DialogButton::Yes};
    KonfigDialog nochmal = rig.Dialog();
    EXPECT_FALSE(nochmal.FormShow());
    EXPECT_TRUE(rig.dialogs.Messages().back().starts_with("Kopieren fehlgeschlagen:")) << rig.dialogs.Messages().back();
    // Only admin.cfg, now a folder, remains in server/, so the failed copy left no temporary file
    // behind.
    for (const auto& e : std::filesystem::directory_iterator(rig.dir / "server"))
        EXPECT_EQ(e.path().filename(), "admin.cfg");
}

TEST(ConfigDialog, WithoutAMainFileTheAdministratorIsNotAskedToCopyIt) {
    Rig rig(true);
    // With the default configuration and no main file, there is nothing to copy, so no question is
    // asked.
    rig.s.Standardkonfiguration = true;
    std::filesystem::remove(rig.s.IniFilePfad);
    KonfigDialog d = rig.Dialog();
    ASSERT_TRUE(d.FormShow());
    EXPECT_TRUE(rig.dialogs.shown.empty());
    d.SetChecked("CB_debug", true);
    ASSERT_TRUE(d.BT_SpeichernClick());
    // The personal file is created from nothing and holds only the one changed key.
    EXPECT_EQ(ReadFile(rig.Datei()), "[Programm]\ndebug=1\n");
}

TEST(ConfigDialog, NoFieldHoldsASecret) {
    // The log masks keys that hold secrets; none of them is in the dialog.
    for (const KonfigFeld& f : KonfigFelder()) {
        // Fields without a key store nothing and are skipped.
        if (!f.key) continue;
        const std::string zeile = std::string(f.key) + "=wert";
        // A line left unchanged by IniTextFuerLog shows that the log does not mask this key as a
        // secret.
        EXPECT_EQ(IniTextFuerLog(zeile), zeile) << f.name;
    }
}

}  // namespace
}  // namespace kora
