// SPDX-License-Identifier: GPL-3.0-or-later
// Offline mode joined to the console, without a window: the rooms file read
// at the start-up step after the own address, the current room taken over
// as the PC table, the About box's room list, and the room editor behind
// "Konfiguration → Räume" with the recognition after it.
#include "app/console.h"
#include "app/host.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/console_options.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace kora {
namespace {

using test::ReadFile;
using test::ScriptedDialogs;
using test::TempDir;

// R101 is a "*" room that lists the teacher PC 127.0.9.100 as its second PC.
constexpr const char* kDreiRaeume =
    "[Programm]\nRaumanzahl=3\n"
    "[Raum1]\nRaumname=R100\nLehrerIP=127.0.8.1\nPC-Anzahl=1\nSchuelerIP1=127.0.8.2,,a\n"
    "[Raum2]\nRaumname=R101\nLehrerIP=*\nPC-Anzahl=3\n"
    "SchuelerIP1=127.0.9.1,02:00:00:00:09:01,pc1\n"
    "SchuelerIP2=127.0.9.100,02:00:00:00:09:64,lehrer\n"
    "SchuelerIP3=127.0.9.3,,pc3\n"
    "[Raum3]\nRaumname=R102\nLehrerIP=127.0.7.1\nPC-Anzahl=0\n"
    "[Eigenes]\nSchluessel=bleibt\n";

// The room editor's window: runs the given steps on the prepared editor.
class RecordingEditorForms : public RaumEditorForms {
public:
    void Bearbeiten(RaumEditor& editor) override {
        ++calls;
        editor.FormShow();
        if (steps) steps(editor);
    }
    std::function<void(RaumEditor&)> steps;
    int calls = 0;
};

struct OfflineRig {
    explicit OfflineRig(const std::string& programm, const std::optional<std::string>& raeume,
                        const std::string& eigeneIP = "127.0.9.100") {
        dir.Write("prog/kora_sk.cfg", "[Programm]\n" + programm);
        if (raeume) dir.Write("prog/kora_offline.cfg", *raeume);
        ConsoleOptions o = test::TestConsoleOptions(dir, {.eigeneIP = eigeneIP});
        o.runCommand = [](const std::vector<std::string>&) { return std::string(); };
        o.programs.ipv4Adressen = [eigeneIP] { return std::vector<std::string>{"127.0.0.1", eigeneIP}; };
        console = std::make_unique<KoraConsole>(dialogs, o);
        EXPECT_EQ(console->FormCreate(), KoraConsole::StartResult::Ok);
        console->raeume().SetForms(&forms);
        console->signal_rooms_changed().connect([this] { ++changed; });
    }
    std::string RaumDatei() const { return dir / "prog/kora_offline.cfg"; }

    TempDir dir;
    ScriptedDialogs dialogs;
    RecordingEditorForms forms;
    std::unique_ptr<KoraConsole> console;
    int changed = 0;
};

TEST(OfflineConsole, StartUpReadsTheRoomsFileAndTakesTheRoomOver) {
    struct Case {
        const char* name;
        const char* programm;
        bool mitDatei;
        const char* eigeneIP;
        int raeume;
        const char* raumname;  // nullptr: no room recognised
        std::vector<std::string> pcs;
        const char* eigenerPC;
        std::string raumZeilen;  // of the About text
    };
    const std::string r100 = "Raum 1: R100 mit 1 Computern";
    const std::string r101 = "Raum 2: R101 mit 2 Computern";
    const std::string r102 = "Raum 3: R102 mit 0 Computern";
    const Case cases[] = {
        {"own PC in a star room", "OfflineMode=1\n", true, "127.0.9.100", 3, "R101", {"127.0.9.1", "127.0.9.3"},
         "lehrer", r100 + "\r" + r101 + " -> Aktueller Raum\r" + r102 + "\r"},
        {"teacher IP", "OfflineMode=1\n", true, "127.0.7.1", 3, "R102", {}, "",
         r100 + "\r" + "Raum 2: R101 mit 3 Computern\r" + r102 + " -> Aktueller Raum\r"},
        {"no match", "OfflineMode=1\n", true, "127.0.6.6", 3, nullptr, {}, "",
         r100 + "\r" + "Raum 2: R101 mit 3 Computern\r" + r102 + "\r"},
        {"no rooms file", "OfflineMode=1\n", false, "127.0.9.100", 0, nullptr, {}, "", ""},
        {"online", "OfflineMode=0\n", true, "127.0.9.100", 0, nullptr, {}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OfflineRig rig(c.programm, c.mitDatei ? std::optional<std::string>(kDreiRaeume) : std::nullopt, c.eigeneIP);
        KoraConsole& k = *rig.console;
        EXPECT_EQ(k.raeume().Tabelle().Anzahl(), c.raeume);
        const bool gelesen = c.raeume > 0;
        EXPECT_EQ(k.StartLogText.find("Raum-Konfiguration geladen: " + rig.RaumDatei() + "\n") != std::string::npos,
                  gelesen);

        const bool bekannt = k.OfflineRaumUebernehmen();
        EXPECT_EQ(bekannt, c.raumname != nullptr);
        EXPECT_EQ(k.room().RaumBekannt, bekannt);
        EXPECT_EQ(k.room().Raumname, c.raumname ? c.raumname : "");
        EXPECT_EQ(k.room().PCIPs(), c.pcs);
        EXPECT_EQ(k.room().EigenerPCName, c.eigenerPC);
        if (!c.pcs.empty()) {
            EXPECT_EQ(k.room().PCNamen(), (std::vector<std::string>{"pc1", "pc3"}));
            EXPECT_EQ(k.room().PCMACs(), (std::vector<std::string>{"02:00:00:00:09:01", ""}));
        }

        const std::string info = k.InfoText();
        if (std::string(c.programm) == "OfflineMode=1\n") {
            const std::string kopf = "myIP: " + std::string(c.eigeneIP) + "\rComputername: " + kora::HostName() + "\r\r" +
                                     "OFFLINE Modus mit " + std::to_string(c.raeume) + " Räumen\r\r";
            EXPECT_NE(info.find(kopf + c.raumZeilen), std::string::npos) << info;
            EXPECT_EQ(info.find("Aktueller Raum") != std::string::npos, bekannt) << info;
        } else {
            EXPECT_EQ(info.find("OFFLINE"), std::string::npos) << info;
        }
    }
}

// A second run of the take-over (after the editor) leaves exactly one row
// per PC of the room.
TEST(OfflineConsole, TakingTheRoomOverTwiceKeepsOneRowPerPC) {
    OfflineRig rig("OfflineMode=1\n", kDreiRaeume);
    ASSERT_TRUE(rig.console->OfflineRaumUebernehmen());
    ASSERT_TRUE(rig.console->OfflineRaumUebernehmen());
    EXPECT_EQ(rig.console->room().PCIPs(), (std::vector<std::string>{"127.0.9.1", "127.0.9.3"}));
    for (const auto& liste : {rig.console->room().BenutzerServer(), rig.console->room().BenutzerClient(),
                              rig.console->room().DisplayListe()})
        EXPECT_EQ(liste.size(), 2u);
}

// While the editor is open the own PC is back in its place with teacher IP
// "*"; it is written there, and taken out again when the editor closes.
TEST(OfflineConsole, TheEditorUndoesTheOwnPCRuleAndWritesThePCBackInItsPlace) {
    OfflineRig rig("OfflineMode=1\nAdminUsers=*\n", kDreiRaeume);
    rig.forms.steps = [](RaumEditor& e) {
        ASSERT_EQ(e.AngezeigterRaum(), 2);  // the current room is shown first
        EXPECT_EQ(e.LehrerIPText(), "*");
        ASSERT_EQ(e.Grid().size(), 3u);
        EXPECT_EQ(e.Grid()[1], (GridZeile{"127.0.9.100", "02:00:00:00:09:64", "lehrer"}));
        e.ED_RaumnameChange("R101 neu");
        EXPECT_TRUE(e.BT_SpeichernClick());
        e.BeendenClick();
    };
    rig.console->IT_RaeumeClick();
    EXPECT_EQ(rig.forms.calls, 1);
    EXPECT_EQ(rig.changed, 1);
    const Raum* raum = rig.console->raeume().Aktuell();
    ASSERT_TRUE(raum);
    EXPECT_EQ(raum->name, "R101 neu");
    EXPECT_EQ(raum->lehrerIP, "127.0.9.100");
    EXPECT_EQ(raum->pcs.size(), 2u);

    IniFile datei;
    ASSERT_TRUE(datei.Load(rig.RaumDatei()));
    EXPECT_EQ(datei.Get("Raum2", "LehrerIP"), "*");
    EXPECT_EQ(datei.Get("Raum2", "SchuelerIP2"), "127.0.9.100,02:00:00:00:09:64,lehrer");
    EXPECT_EQ(datei.Get("Eigenes", "Schluessel"), "bleibt");
    rig.console->OfflineRaumUebernehmen();
    EXPECT_EQ(rig.console->room().Raumname, "R101 neu");
}

// After the editor the room is recognised against every own address: the
// console's own address follows the room that matched.
TEST(OfflineConsole, AfterTheEditorTheRoomIsRecognisedAgainstAllOwnAddresses) {
    OfflineRig rig("OfflineMode=1\nAdminUsers=*\n", kDreiRaeume);
    rig.forms.steps = [&](RaumEditor& e) {
        rig.dialogs.askAnswers = {DialogButton::Yes};
        e.RaumboxChange(1);
        e.BT_LoeschClick();  // R101 goes; R100 and R102 are left
        e.RaumboxChange(0);
        e.Ed_LehrerIPChange("127.0.0.1");  // the loopback address is an own one too
        EXPECT_TRUE(e.BT_SpeichernClick());
    };
    rig.console->IT_RaeumeClick();
    EXPECT_EQ(rig.console->raeume().Tabelle().Anzahl(), 2);
    EXPECT_EQ(rig.console->raeume().Tabelle().AktRaum, 1);
    EXPECT_EQ(rig.console->MeineIP(), "127.0.0.1");
    EXPECT_EQ(rig.console->room().MeineIP, "127.0.0.1");
    IniFile datei;
    ASSERT_TRUE(datei.Load(rig.RaumDatei()));
    EXPECT_EQ(datei.Get("Programm", "Raumanzahl"), "2");
    EXPECT_FALSE(datei.Get("Raum3", "Raumname").has_value()) << "the surplus room section is erased";
}

// Online the entry does nothing (it is hidden there anyway).
TEST(OfflineConsole, OnlineTheRoomEditorIsNeverShown) {
    OfflineRig rig("OfflineMode=0\n", kDreiRaeume);
    rig.console->IT_RaeumeClick();
    EXPECT_EQ(rig.forms.calls, 0);
    EXPECT_EQ(rig.changed, 0);
}

// Without a rooms file the first save creates it in the program folder, and
// the next start reads it.
TEST(OfflineConsole, TheFirstSaveCreatesTheRoomsFileInTheProgramFolder) {
    OfflineRig rig("OfflineMode=1\nAdminUsers=*\n", std::nullopt, "127.0.9.100");
    rig.forms.steps = [](RaumEditor& e) {
        e.BT_neuClick();
        e.Ed_LehrerIPChange("127.0.9.100");
        EXPECT_TRUE(e.BT_SpeichernClick());
    };
    rig.console->IT_RaeumeClick();
    EXPECT_EQ(rig.dialogs.Messages().back(), "Konfigurationsdatei wurde neu geschrieben:\r\r" + rig.RaumDatei());
    EXPECT_TRUE(rig.console->OfflineRaumUebernehmen());
    EXPECT_EQ(rig.console->room().Raumname, "Raum 1");

    OfflineRaeume naechsterStart(rig.dialogs, rig.dir / "prog/", rig.dir / "home");
    std::string notiz;
    EXPECT_TRUE(naechsterStart.Laden("127.0.9.100", notiz));
    EXPECT_EQ(naechsterStart.Tabelle().Anzahl(), 1);
    EXPECT_EQ(naechsterStart.Tabelle().AktRaum, 1);
}

// A line that leaves MAC and name empty (the room editor writes such lines)
// gives a PC shown by its address.
TEST(OfflineConsole, APCWithoutANameIsShownByItsAddress) {
    OfflineRig rig("OfflineMode=1\n",
                   "[Programm]\nRaumanzahl=1\n[Raum1]\nRaumname=R7\nLehrerIP=127.0.99.1\nPC-Anzahl=2\n"
                   "SchuelerIP1=127.0.99.3,,pc3\nSchuelerIP2=127.0.99.4,,\n",
                   "127.0.99.1");
    ASSERT_TRUE(rig.console->OfflineRaumUebernehmen());
    EXPECT_EQ(rig.console->room().PCIPs(), (std::vector<std::string>{"127.0.99.3", "127.0.99.4"}));
    EXPECT_EQ(rig.console->room().PCNamen(), (std::vector<std::string>{"pc3", "127.0.99.4"}));
}

// A rooms file that is a link to a shared file stays a link: the editor's
// save writes the shared file, its mode kept.
TEST(OfflineConsole, ALinkedRoomsFileStaysALinkAndItsTargetIsWritten) {
    TempDir shared;
    const std::string ziel = shared.Write("kora_offline.cfg", kDreiRaeume);
    ::chmod(ziel.c_str(), 0664);
    OfflineRig rig("OfflineMode=1\nAdminUsers=*\n", std::nullopt, "127.0.9.100");
    ASSERT_EQ(::symlink(ziel.c_str(), rig.RaumDatei().c_str()), 0);
    rig.forms.steps = [](RaumEditor& e) {
        e.BT_neuClick();
        e.Ed_LehrerIPChange("127.0.5.1");
        EXPECT_TRUE(e.BT_SpeichernClick());
    };
    rig.console->IT_RaeumeClick();
    struct stat st {};
    ASSERT_EQ(::lstat(rig.RaumDatei().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(ReadFile(ziel).find("LehrerIP=127.0.5.1"), std::string::npos);
    ASSERT_EQ(::stat(ziel.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
}

// Temporary files of saves a killed console left beside the files it
// writes are removed at the next start; a young one and other files stay.
TEST(OfflineConsole, StaleTemporaryFilesOfKilledSavesAreRemovedAtStart) {
    struct Stale {
        std::string name;
        int alter;
        bool entfernt;
    };
    const std::vector<Stale> dateien = {{"prog/kora_offline.cfg.Ab12Cd", 3600, true},
                                        {"home/.kora/kora_sk.cfg.Xy98Zw", 3600, true},
                                        {"prog/kora_sk.cfg.Qq11Rr", 3600, true},
                                        {"prog/kora_offline.cfg.Jung01", 1, false},
                                        {"prog/kora_offline.cfg.sicher", 3600, false},
                                        {"home/.kora/layout.ini.9Zz9zZ", 3600, true},
                                        {"prog/notizen.txt", 3600, false}};
    std::unique_ptr<OfflineRig> rig;
    // The files must be there before the start: the rig's folder is made
    // by the rig, so a first rig provides the folder layout and a second
    // start (a new console on the same folders) does the cleaning.
    rig = std::make_unique<OfflineRig>("OfflineMode=1\n", kDreiRaeume);
    for (const auto& d : dateien) {
        const std::string p = rig->dir.Write(d.name, "alt");
        struct timeval t[2];
        ::gettimeofday(&t[0], nullptr);
        t[0].tv_sec -= d.alter;
        t[1] = t[0];
        ASSERT_EQ(::utimes(p.c_str(), t), 0);
    }
    ConsoleOptions o = test::TestConsoleOptions(rig->dir, {.eigeneIP = "127.0.9.100"});
    o.runCommand = [](const std::vector<std::string>&) { return std::string(); };
    ScriptedDialogs dialogs;
    KoraConsole zweiter(dialogs, o);
    EXPECT_EQ(zweiter.FormCreate(), KoraConsole::StartResult::Ok);
    for (const auto& d : dateien) EXPECT_EQ(test::Exists(rig->dir / d.name), !d.entfernt) << d.name;
    EXPECT_NE(zweiter.StartLogText.find("Alte temporäre Dateien entfernt: 4\n"), std::string::npos);
}

// When the program folder cannot take the file, the editor says so and
// offers the personal copy ~/.kora/kora_offline.cfg; the rooms are then
// read from there and later saves go there too.
TEST(OfflineRooms, AnUnwritableProgramFolderLeadsToThePersonalCopy) {
    TempDir dir;
    dir.Write("prog", "keine Mappe");  // fails for every user, root included
    std::filesystem::create_directories(dir / "home");
    ScriptedDialogs dialogs;
    RecordingEditorForms forms;
    OfflineRaeume raeume(dialogs, dir / "prog/", dir / "home");
    std::string notiz;
    EXPECT_FALSE(raeume.Laden("127.0.9.100", notiz));
    raeume.SetForms(&forms);
    forms.steps = [&](RaumEditor& e) {
        e.BT_neuClick();
        e.Ed_LehrerIPChange("127.0.9.100");
        dialogs.askAnswers = {DialogButton::Yes};
        EXPECT_TRUE(e.BT_SpeichernClick());
    };
    EXPECT_EQ(raeume.IT_RaeumeClick({"127.0.9.100"}), "127.0.9.100");
    const std::string ersatz = dir / "home/.kora/kora_offline.cfg";
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown[0].kind, "ask");
    EXPECT_NE(dialogs.shown[0].text.find(ersatz), std::string::npos);
    EXPECT_EQ(raeume.Pfad(), ersatz);
    EXPECT_TRUE(test::Exists(ersatz));

    OfflineRaeume danach(dialogs, dir / "prog/", dir / "home");
    EXPECT_EQ(danach.Pfad(), ersatz);
    EXPECT_TRUE(danach.Laden("127.0.9.100", notiz));
    EXPECT_EQ(danach.Tabelle().AktRaum, 1);
}

}  // namespace
}  // namespace kora
