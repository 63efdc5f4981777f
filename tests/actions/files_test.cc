// SPDX-License-Identifier: GPL-3.0-or-later
// Handing out and collecting files against the simulated classroom: the
// GLIN start, the user list, AARA/EARC/EARA with and without LMN7, what the
// hand-out dialog does to its folder, and the polling timers on every way
// out.
#include "actions/files.h"

#include "protocol/codes.h"
#include "serverlink/server_link.h"
#include "tests/clients/linked_room.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace kora::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The two dialogs as a script. The hand-out script acts on the dialog;
// when it did not end it with "Austeilen", the frame closes it.
struct ScriptedFileForms : FileFormPort {
    // Records the placement flag and the list the dialog showed on opening. It then runs the next
    // queued step, or by default clicks "Austeilen". If the dialog's result is not kAusteilen
    // afterwards, cancelling stands in for closing the window. This is also why an empty step
    // leads to a close.
    void AusteilForm(AusteilDialog& d, bool right) override {
        rights.push_back(right);
        listen.push_back(d.CLB_Files());
        if (austeil.empty()) {
            d.BT_AusteilClick();
        } else {
            auto step = austeil.front();
            austeil.pop_front();
            step(d);
        }
        if (d.AusteilErgebnis != AusteilDialog::kAusteilen) d.BT_AbbrechenClick();
    }
    // An empty queue declines collecting. Otherwise the queued choice is written to RG_loesch
    // before confirming: in the tests, 1 keeps the pupils' work and 0 moves it.
    bool EinsammelForm(EinsammelDialog& d, bool right) override {
        rights.push_back(right);
        label2.push_back(d.Label2());
        memos.push_back(d.UserMemo());
        if (einsammel.empty()) return false;
        auto [ja, loesch] = einsammel.front();
        einsammel.pop_front();
        d.RG_loesch = loesch;
        return ja;
    }
    // Each showing of a dialog takes one step from the front of its queue.
    std::deque<std::function<void(AusteilDialog&)>> austeil;
    std::deque<std::pair<bool, int>> einsammel;
    // These vectors hold one entry per showing, in order, so tests can count how many dialogs
    // appeared.
    std::vector<std::vector<AusteilEintrag>> listen;
    std::vector<std::string> label2, memos;
    std::vector<bool> rights;
};

// pc4 has no user, so three logins are present: anna, ben and cem.
json VierPCs() {
    return json::array({
        {{"name", "pc1"}, {"ip", "127.0.1.1"}, {"user", "anna"}},
        {{"name", "pc2"}, {"ip", "127.0.1.2"}, {"user", "ben"}},
        {{"name", "pc3"}, {"ip", "127.0.1.3"}, {"user", "cem"}},
        {{"name", "pc4"}, {"ip", "127.0.1.4"}},
    });
}

// Reads a whole file in binary mode, so the comparisons below check exact bytes.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Rig : LinkedRoom {
    explicit Rig(const std::string& scenario, bool lmn7 = true) : LinkedRoom(scenario) {
        // If the simulator failed to start, setup stops here. START then fails with the
        // simulator's error.
        if (!r.sim.Ready()) return;
        ServerLinkProbe::LMN7Umgebung(*server) = lmn7;
        // Both polling settings are switched on, so the tests can see polling stopped during a
        // flow and restored afterwards.
        r.settings.LoginsAbfragen = true;
        r.settings.GetinfoAbfragen = true;
        lehrer = r.sim.WorkDir() + "/lehrer1";
        // Without LMN7 the hand-out folder is HOME/Home_auf_Server/..., the
        // teacher's server home mounted there.
        fs::create_directory_symlink(lehrer, home / "Home_auf_Server");
        // The teacher's name is "lehrer1", and the simulator's lehrer1 folder serves as the
        // teacher's server home.
        files = std::make_unique<Files>(r.settings, r.room, *server, *r.timers, dialogs, r.log, "lehrer1", lehrer,
                                        home.Path());
        files->SetForms(&forms);
        // Each message sent is stored as the code followed by its arguments, for example "AARA
        // anna cem".
        files->signal_server_sent().connect([this](const std::string& code, const std::vector<std::string>& t) {
            std::string s = code;
            for (const auto& x : t) s += " " + x;
            serverSent.push_back(s);
        });
        // Polling runs from the start, as it would at the console.
        r.timers->Timer_LoginsAbfragen.Start();
        r.timers->Timer_GetinfoAbfragen.Start();
    }
    // Runs the loop until the dialog's timer has fired and the flow ended.
    bool Warte() {
        // Returns false while either dialog's timer runs. Returns true once login polling is back
        // on, which happens only after the flow has ended. Callers first click a button, which
        // stops polling; otherwise this would return at once.
        return RunUntil([&] {
            return (Austeilt() || Einsammelt()) ? false : r.timers->Timer_LoginsAbfragen.Enabled();
        }, 5000);
    }
    bool Austeilt() const { return files->Austeil_Timer.Enabled(); }
    bool Einsammelt() const { return files->Einsammel_Timer.Enabled(); }
    bool PollingAus() const {
        return !r.timers->Timer_LoginsAbfragen.Enabled() && !r.timers->Timer_GetinfoAbfragen.Enabled();
    }
    bool PollingWieder() const {
        return r.timers->Timer_LoginsAbfragen.Enabled() && r.timers->Timer_GetinfoAbfragen.Enabled();
    }
    // Waits until the link has read n answers outside an exchange (AARA,
    // EARC, EARA): it has one slot, so the next exchange waits for them as
    // a teacher would.
    bool WarteAntwort(std::size_t n) {
        // A 10 ms timeout that does nothing and stays connected keeps the main loop producing
        // events while the log is watched. It is removed afterwards.
        auto tick = Glib::MainContext::get_default()->signal_timeout().connect([] { return true; }, 10);
        const bool ok = RunUntil([&] {
            // rfind with position 0 tests only whether the line starts with "Receive (): ". Each
            // such line counts as one answer read.
            return static_cast<std::size_t>(std::count_if(r.log.lines.begin(), r.log.lines.end(), [](const std::string& l) {
                       return l.rfind("Receive (): ", 0) == 0;
                   })) >= n;
        }, 5000);
        tick.disconnect();
        return ok;
    }
    // The "files" state lines korasim journaled: "user value".
    std::set<std::string> Dateien() const {
        std::set<std::string> out;
        // Only the simulator's "state" lines about files are kept. Each becomes "target value",
        // for example "anna distributed".
        for (const auto& j : r.sim.JournalLines([](const json& j) {
                 return j.value("kind", "") == "state" && j.value("what", "") == "files";
             }))
            out.insert(j.value("target", "") + " " + j.value("value", ""));
        return out;
    }

    TempDir home;
    std::string lehrer;
    ScriptedFileForms forms;
    std::unique_ptr<Files> files;
    std::vector<std::string> serverSent;
};

// Stops the test with the simulator's error when it did not start.
#define START(s) ASSERT_TRUE((s).r.sim.Ready()) << (s).r.sim.Error()

TEST(Files, LoginsForDistributingOrCollectingFiles) {
    Rig s(Szenario(VierPCs()));
    START(s);
    s.r.room.Raumname = "R101";
    // Setting the slot and feeding an answer directly acts as if the server had answered a GLIN
    // sent for handing out.
    ServerLinkProbe::Slot(*s.server) = "Austeilen-start";
    ServerLinkProbe::LoginTimeoutZaehler(*s.server) = 1;
    // "pc2,-" has no user, lehrer1 is the teacher's own login, and "kaputt" has no comma. Only
    // anna and bert remain.
    ServerLinkProbe::Receive(*s.server, R"({"ANTWORT":"pc1,anna pc2,- pc3,lehrer1 pc4,bert kaputt"})");
    EXPECT_TRUE(s.r.log.Contains("Aktuelle-Logins: anna,bert"));
    EXPECT_EQ(s.files->austeilDialog().Benutzerliste, "anna,bert");
    EXPECT_EQ(s.files->austeilDialog().AusteilRaum, "R101");
    EXPECT_TRUE(s.Austeilt());
    EXPECT_FALSE(s.Einsammelt());
    EXPECT_TRUE(s.PollingAus());
    // Reading an answer resets the login time-out counter and frees the send slot.
    EXPECT_EQ(s.server->LoginTimeoutZaehler(), 0);
    EXPECT_EQ(s.server->SendeStatus(), "");

    // The hand-out timer is stopped so that the collecting flow starts alone.
    s.files->Austeil_Timer.Stop();
    ServerLinkProbe::Slot(*s.server) = "Einsammeln-start";
    // An empty answer gives an empty user list, and the collect dialog's timer still starts.
    ServerLinkProbe::Receive(*s.server, R"({"ANTWORT":""})");
    EXPECT_EQ(s.files->einsammelDialog().Benutzerliste, "");
    EXPECT_EQ(s.files->einsammelDialog().EinsammelRaum, "R101");
    EXPECT_TRUE(s.Einsammelt());
    EXPECT_FALSE(s.Austeilt());
}

TEST(Files, TimeOutOfTheLoginsRestoresPollingAndTellsOnlyForCollecting) {
    const struct {
        const char* status;
        const char* text;
    } cases[] = {{"Einsammeln-start", "User-Logins fuer Einsammeln nicht ermittelbar!"}, {"Austeilen-start", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        Rig s(Szenario(VierPCs()));
        START(s);
        // Polling is stopped first, as a real flow would do, so that PollingWieder proves the
        // time-out restarted it.
        s.r.timers->BeideStoppen();
        ServerLinkProbe::Slot(*s.server) = c.status;
        ServerLinkProbe::ReceiveTimer(*s.server).Start();
        // The time-out is called directly rather than waited for.
        ServerLinkProbe::ReceiveTimeout(*s.server);
        EXPECT_EQ(s.server->SendeStatus(), "");
        EXPECT_TRUE(s.PollingWieder());
        // Only a collecting time-out shows a message, and it is also logged as a timer reset.
        if (*c.text) {
            ASSERT_EQ(s.dialogs.Messages().size(), 1u);
            EXPECT_NE(s.dialogs.Messages()[0].find(c.text), std::string::npos);
            EXPECT_TRUE(s.r.log.Contains("Reset all Timer (after Einsammeln)"));
        } else {
            EXPECT_TRUE(s.dialogs.Messages().empty());
        }
        EXPECT_FALSE(s.Austeilt() || s.Einsammelt());
    }
}

TEST(Files, NoAnswerToGlinEndsInTheTimeOutWithPollingBack) {
    // The server takes the GLIN and never answers.
    Rig s(Szenario(VierPCs(), json::array({{{"peer", "server"}, {"code", "GLIN"}, {"kind", "no_answer"}}})));
    START(s);
    // A 1000 ms TCP time-out, applied through SettingsChanged, lets the time-out fire within the
    // 5000 ms wait.
    s.config.TCPTimeout_SE = 1000;
    s.server->SettingsChanged();
    for (bool austeilen : {true, false}) {
        SCOPED_TRACE(austeilen);
        austeilen ? s.files->BT_AusteilenClick() : s.files->BT_EinsammelnClick();
        EXPECT_TRUE(s.PollingAus());
        EXPECT_EQ(s.server->SendeStatus(), austeilen ? "Austeilen-start" : "Einsammeln-start");
        ASSERT_TRUE(RunUntil([&] { return s.server->SendeStatus().empty(); }, 5000));
        EXPECT_TRUE(s.PollingWieder());
        // Because no login list arrived, no dialog was shown on either pass.
        EXPECT_TRUE(s.forms.rights.empty());
    }
    // One GLIN goes out per pass. No AARA or EARC is sent without an answer.
    EXPECT_EQ(s.ServerAnfragen(cmd::GLIN).size(), 2u);
    EXPECT_TRUE(s.ServerAnfragen(cmd::AARA).empty());
    EXPECT_TRUE(s.ServerAnfragen(cmd::EARC).empty());
}

TEST(Files, TwoTickedPcsInAnLmn7RoomGiveOnlyTheirUsersTheFiles) {
    Rig s(Szenario(VierPCs()));
    START(s);
    fs::create_directories(s.lehrer + "/_auszuteilen/ordner");
    std::ofstream(s.lehrer + "/_auszuteilen/blatt.txt") << "Aufgabe 1";
    std::ofstream(s.lehrer + "/_auszuteilen/ordner/b.txt") << "B";
    // Liste gets entries 0 and 2. The AARA below expects the users of pc1 and pc3.
    s.Liste({0, 2});
    // Sets the server-side user for each of the first three rows: anna, ben, cem.
    for (int i = 0; i < 3; ++i) s.r.room.SetBenutzerServer(i, i == 0 ? "anna" : i == 1 ? "ben" : "cem");
    s.files->BT_AusteilenClick();
    EXPECT_TRUE(s.PollingAus());
    EXPECT_TRUE(s.r.log.Contains("Befehl GLIN fuer Austeilen wird ausgeführt."));
    const json glin = s.WarteServer(cmd::GLIN);
    EXPECT_EQ(glin.value("RAUM", ""), "R1");
    // Covers the whole flow: the GLIN answer, the dialog's timer, the dialog and the AARA.
    ASSERT_TRUE(s.Warte());
    const json aara = s.WarteServer(cmd::AARA);
    EXPECT_EQ(aara.value("USERLIST", ""), "anna,cem");
    EXPECT_EQ(aara.value("RAUM", ""), "R1");
    // The simulator journals the hand-out asynchronously, so the test waits for both lines.
    ASSERT_TRUE(RunUntil([&] { return s.Dateien().size() >= 2; }, 5000));
    EXPECT_EQ(s.Dateien(), (std::set<std::string>{"anna distributed", "cem distributed"}));
    EXPECT_EQ(Read(s.r.sim.WorkDir() + "/anna/transfer/blatt.txt"), "Aufgabe 1");
    EXPECT_EQ(Read(s.r.sim.WorkDir() + "/cem/transfer/ordner/b.txt"), "B");
    EXPECT_FALSE(fs::exists(s.r.sim.WorkDir() + "/ben/transfer/blatt.txt"));
    // "\r" serves as the line break in the message texts.
    EXPECT_EQ(s.dialogs.Messages(),
              std::vector<std::string>{"Dateien oder Verzeichnisse wurden an die Benutzer\r\ranna,cem\r\rausgeteilt."});
    EXPECT_TRUE(s.r.log.Contains("Befehl AARA wird ausgeführt."));
    EXPECT_EQ(s.serverSent, std::vector<std::string>{"AARA anna cem"});
    EXPECT_TRUE(s.PollingWieder());
    // xpos below 1: the dialog's right edge on the window's.
    EXPECT_EQ(s.forms.rights, std::vector<bool>{true});
    // The dialog listed the folder, folders in brackets, all ticked.
    ASSERT_EQ(s.forms.listen.size(), 1u);
    std::set<std::string> texte;
    for (const auto& e : s.forms.listen[0]) {
        texte.insert(e.text);
        EXPECT_TRUE(e.angehakt);
    }
    EXPECT_EQ(texte, (std::set<std::string>{"blatt.txt", "[ordner]"}));
}

TEST(Files, WithoutLmn7TheRoomGetsTheFilesAndTheCountIsTold) {
    json sz = json::parse(Szenario(VierPCs()));
    sz["lmn7"] = false;
    // Both the scenario and the Rig are switched off LMN7, so the simulated server and the link
    // agree.
    Rig s(sz.dump(), false);
    START(s);
    const std::string pfad = s.lehrer + "/_auszuteilen/auszuteilen-aktueller_raum/";
    // Without LMN7 the path runs through the Home_auf_Server link set up in the Rig. It resolves
    // to the teacher's server folder, where the files are written.
    EXPECT_EQ(s.files->AusteilPfad(), s.home.Path() + "/Home_auf_Server/_auszuteilen/auszuteilen-aktueller_raum/");
    fs::create_directories(pfad);
    std::ofstream(pfad + "a.txt") << "A";
    std::ofstream(pfad + "b.txt") << "B";
    s.files->BT_AusteilenClick();
    ASSERT_TRUE(s.Warte());
    const json aara = s.WarteServer(cmd::AARA);
    // Without a USERLIST the whole room gets the files: all three logged-in pupils. The message
    // reports the count of files, which is 2.
    EXPECT_FALSE(aara.contains("USERLIST"));
    EXPECT_EQ(aara.value("RAUM", ""), "R1");
    ASSERT_TRUE(RunUntil([&] { return s.Dateien().size() >= 3; }, 5000));
    EXPECT_EQ(s.Dateien(), (std::set<std::string>{"anna distributed", "ben distributed", "cem distributed"}));
    EXPECT_EQ(Read(s.r.sim.WorkDir() + "/ben/__austeilen/austeilen-aktueller_raum/b.txt"), "B");
    EXPECT_EQ(s.dialogs.Messages(), std::vector<std::string>{"Dateien oder Verzeichnisse wurden an alle Benutzer\rdes "
                                                             "aktuellen Raumes ausgeteilt.\r\rAnzahl: 2"});
    EXPECT_EQ(s.serverSent, std::vector<std::string>{"AARA R1"});
}

TEST(Files, TheHandOutFolderFollowsTheSettingAndXposPlacesTheDialogs) {
    Rig s(Szenario(VierPCs()));
    START(s);
    // The folder setting is taken relative to the teacher's home.
    s.r.settings.AuszuteilenPfad = "austeil2";
    s.r.settings.xpos = 5;
    EXPECT_EQ(s.files->AusteilPfad(), s.lehrer + "/austeil2/");
    s.files->BT_AusteilenClick();
    ASSERT_TRUE(s.Warte());
    EXPECT_TRUE(fs::is_directory(s.lehrer + "/austeil2"));  // created at the showing
    // An xpos of 5 is not below 1, so the dialog is not placed on the right edge.
    EXPECT_EQ(s.forms.rights, std::vector<bool>{false});
}

TEST(Files, OnlyTheTeachersOwnLoginGivesAnEmptyListAndNothingIsSent) {
    // The only login is the teacher's own, which is dropped from the list, so both flows stop at
    // an empty list.
    Rig s(Szenario(json::array({{{"name", "pc1"}, {"ip", "127.0.1.1"}, {"user", "lehrer1"}},
                                {{"name", "pc2"}, {"ip", "127.0.1.2"}}})));
    START(s);
    for (bool austeilen : {true, false}) {
        SCOPED_TRACE(austeilen);
        // The shown dialogs are cleared so that each pass sees only its own message.
        s.dialogs.shown.clear();
        austeilen ? s.files->BT_AusteilenClick() : s.files->BT_EinsammelnClick();
        ASSERT_TRUE(s.Warte());
        EXPECT_EQ(s.dialogs.Messages(),
                  std::vector<std::string>{austeilen ? "ABBRUCH: Die Benutzerliste zum Austeilen ist leer!"
                                                     : "ABBRUCH: Die Benutzerliste zum Einsammeln ist leer!"});
        EXPECT_TRUE(s.PollingWieder());
    }
    RunFor(100);
    // No hand-out or collect dialog was shown, and nothing was sent.
    EXPECT_TRUE(s.forms.rights.empty());
    EXPECT_TRUE(s.ServerAnfragen(cmd::AARA).empty());
    EXPECT_TRUE(s.ServerAnfragen(cmd::EARC).empty());
}

TEST(Files, AusteilenOnceThenClosingByTheFrameSendsNothingMore) {
    Rig s(Szenario(VierPCs()));
    START(s);
    fs::create_directories(s.lehrer + "/_auszuteilen");
    std::ofstream(s.lehrer + "/_auszuteilen/blatt.txt") << "1";
    s.files->BT_AusteilenClick();
    ASSERT_TRUE(s.Warte());
    // The first AARA's answer must be read before the second flow starts, because the link has one
    // slot.
    ASSERT_TRUE(s.WarteAntwort(1));
    // The step does nothing, so the result is not kAusteilen and ScriptedFileForms cancels, as the
    // window frame would.
    s.forms.austeil.push_back([](AusteilDialog&) {});  // closed by the frame
    s.files->BT_AusteilenClick();
    ASSERT_TRUE(s.Warte());
    RunFor(200);
    // Only the first flow's AARA was sent.
    EXPECT_EQ(s.ServerAnfragen(cmd::AARA).size(), 1u);
    EXPECT_EQ(s.forms.rights.size(), 2u);
    EXPECT_TRUE(s.PollingWieder());
}

TEST(Files, ASecondHandOutWaitsForTheAnswerOfTheFirst) {
    // The server answers AARA late: a second "Austeilen" must not take that
    // answer for the login list (it would find no user and give up).
    Rig s(Szenario(VierPCs(), json::array({{{"peer", "server"}, {"code", "AARA"}, {"kind", "delay"}, {"ms", 1500}}})));
    START(s);
    fs::create_directories(s.lehrer + "/_auszuteilen");
    std::ofstream(s.lehrer + "/_auszuteilen/blatt.txt") << "1";
    s.files->BT_AusteilenClick();
    ASSERT_TRUE(s.Warte());  // AARA is sent
    // The first AARA's answer is still delayed at this point.
    ASSERT_FALSE(s.r.log.Contains("Receive (): "));
    s.files->BT_AusteilenClick();  // before the first AARA is answered
    ASSERT_TRUE(RunUntil([&] { return s.ServerAnfragen(cmd::AARA).size() == 2u; }, 5000));
    for (const auto& m : s.dialogs.Messages()) EXPECT_EQ(m.find("ABBRUCH"), std::string::npos) << m;
    EXPECT_EQ(s.forms.rights.size(), 2u);
    // The second flow got the real login list, not the late AARA answer.
    EXPECT_EQ(s.files->austeilDialog().Benutzerliste, "anna,ben,cem");
    EXPECT_TRUE(s.PollingWieder());
}

// An empty hand-out folder is named with where files go; the dialog stays
// and nothing is reported as handed out. A file put there meanwhile is
// found by the next "Austeilen".
TEST(Files, AnEmptyFolderIsToldAndNothingIsHandedOut) {
    Rig s(Szenario(VierPCs()));
    START(s);
    const std::string pfad = s.files->AusteilPfad();
    bool blieb = false;
    s.forms.austeil.push_back([&](AusteilDialog& d) {
        // BT_AusteilClick returns false when nothing is handed out and the dialog stays open.
        blieb = !d.BT_AusteilClick();
        ASSERT_EQ(s.dialogs.Messages().size(), 1u);
        EXPECT_EQ(s.dialogs.Messages()[0], d.LeererOrdnerText());
        // The message names the folder, so the teacher sees where to put files.
        EXPECT_NE(d.LeererOrdnerText().find("Der Ordner zum Austeilen ist leer:\r" + pfad), std::string::npos);
    });
    s.files->BT_AusteilenClick();
    ASSERT_TRUE(s.Warte());
    EXPECT_TRUE(blieb) << "the dialog stays open";
    RunFor(200);
    EXPECT_TRUE(s.ServerAnfragen(cmd::AARA).empty());
    EXPECT_TRUE(s.serverSent.empty());
    for (const auto& m : s.dialogs.Messages()) EXPECT_EQ(m.find("ausgeteilt."), std::string::npos) << m;

    s.forms.austeil.push_back([&](AusteilDialog& d) {
        // The file is created while the second dialog is open, and the click still finds it.
        std::ofstream(pfad + "blatt.txt") << "1";  // put there from a file manager
        EXPECT_TRUE(d.BT_AusteilClick());
    });
    s.files->BT_AusteilenClick();
    ASSERT_TRUE(s.Warte());
    EXPECT_FALSE(s.WarteServer(cmd::AARA).is_null()) << "handed out once there is a file";
}

TEST(Files, CollectingDeletesOrKeepsAsChosen) {
    Rig s(Szenario(VierPCs()));
    START(s);
    const std::string work = s.r.sim.WorkDir();
    fs::create_directories(work + "/anna/transfer");
    fs::create_directories(work + "/ben/transfer");
    std::ofstream(work + "/anna/transfer/arbeit.txt") << "Anna";
    std::ofstream(work + "/ben/transfer/arbeit.txt") << "Ben";
    // This choice keeps the work. It leads to EARA, while the later move leads to EARC.
    s.forms.einsammel.push_back({true, 1});  // keep
    s.files->BT_EinsammelnClick();
    EXPECT_TRUE(s.r.log.Contains("Befehl GLIN fuer Einsammeln wird ausgeführt."));
    ASSERT_TRUE(s.Warte());
    const json eara = s.WarteServer(cmd::EARA);
    EXPECT_EQ(eara.value("USERLIST", ""), "anna,ben,cem");
    // Label2 and the memo are recorded from inside the dialog. The memo gives the room and the
    // users, separated by "\r".
    EXPECT_EQ(s.forms.label2, std::vector<std::string>{"\"transfer\" eingesammelt."});
    EXPECT_EQ(s.forms.memos, std::vector<std::string>{"Raum: R1\ranna,ben,cem"});
    EXPECT_TRUE(s.r.log.Contains("Befehl EARA wird ausgeführt."));
    EXPECT_TRUE(s.r.log.Contains("Reset all Timer (after Einsammeln)"));
    EXPECT_TRUE(s.PollingWieder());
    // The collected copy appears asynchronously under _eingesammelt, in one folder per user.
    ASSERT_TRUE(RunUntil([&] { return fs::exists(s.lehrer + "/_eingesammelt/anna/arbeit.txt"); }, 5000));
    ASSERT_TRUE(s.WarteAntwort(1));
    EXPECT_TRUE(fs::exists(work + "/anna/transfer/arbeit.txt"));
    // The choice is kept; this time the work moves.
    s.forms.einsammel.push_back({true, 0});
    s.files->BT_EinsammelnClick();
    ASSERT_TRUE(s.Warte());
    ASSERT_FALSE(s.WarteServer(cmd::EARC).is_null());
    ASSERT_TRUE(RunUntil([&] { return !fs::exists(work + "/ben/transfer/arbeit.txt"); }, 5000));
    // The second answer must be read before the next flow can use the slot.
    ASSERT_TRUE(s.WarteAntwort(2));
    EXPECT_EQ(Read(s.lehrer + "/_eingesammelt/ben/arbeit.txt"), "Ben");
    // Cancelled: nothing.
    s.files->BT_EinsammelnClick();
    ASSERT_TRUE(s.Warte());
    RunFor(200);
    // Exactly one request came from each of the two confirmed runs.
    EXPECT_EQ(s.ServerAnfragen(cmd::EARC).size() + s.ServerAnfragen(cmd::EARA).size(), 2u);
    EXPECT_EQ(s.serverSent, (std::vector<std::string>{"EARA anna ben cem", "EARC anna ben cem"}));
    EXPECT_TRUE(s.PollingWieder());
}

TEST(Files, AnUntickedFolderLinkIsRemovedWithoutTouchingItsTarget) {
    Rig s(Szenario(VierPCs()));
    START(s);
    TempDir draussen;
    draussen.Write("noten/a.txt", "geheim");
    const std::string pfad = s.lehrer + "/_auszuteilen/";
    fs::create_directories(pfad + "echt/unter");
    std::ofstream(pfad + "echt/unter/x.txt") << "x";
    std::ofstream(pfad + "blatt.txt") << "B";
    // A link in the hand-out folder points outside it, to a file that must survive.
    fs::create_directory_symlink(draussen / "noten", pfad + "verweis");
    std::vector<std::vector<AusteilEintrag>> nachher;
    s.forms.austeil.push_back([&](AusteilDialog& d) {
        for (std::size_t i = 0; i < d.CLB_Files().size(); ++i)
            if (d.CLB_Files()[i].text != "blatt.txt") d.SetAngehakt(i, false);
        // The first click asks for confirmation, deletes the unticked entries and returns false.
        // The dialog stays open, and the second click hands out what is left.
        EXPECT_FALSE(d.BT_AusteilClick());  // confirmed, deleted, the dialog stays
        nachher.push_back(d.CLB_Files());
        EXPECT_TRUE(d.BT_AusteilClick());
    });
    // The answer to the deletion question is queued ahead of time.
    s.dialogs.askAnswers.push_back(DialogButton::Yes);
    s.files->BT_AusteilenClick();
    ASSERT_TRUE(s.Warte());
    // Two dialogs appeared: the deletion question and the hand-out report.
    ASSERT_EQ(s.dialogs.shown.size(), 2u);
    EXPECT_EQ(s.dialogs.shown[0].caption, "Dateien löschen");
    // "2 Stück" counts the unticked entries, the link and the real folder. Both are listed in
    // brackets.
    EXPECT_NE(s.dialogs.shown[0].text.find("(2 Stück) vor dem Austeilen unwiederbringlich löschen"),
              std::string::npos);
    EXPECT_NE(s.dialogs.shown[0].text.find("\r[verweis]"), std::string::npos);
    EXPECT_NE(s.dialogs.shown[0].text.find("\r[echt]"), std::string::npos);
    ASSERT_EQ(nachher.size(), 1u);
    EXPECT_EQ(nachher[0], (std::vector<AusteilEintrag>{{"blatt.txt", true}}));
    // symlink_status checks the link itself, so the test passes only if the link is gone, whatever
    // its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(pfad + "verweis")));
    EXPECT_FALSE(fs::exists(pfad + "echt"));
    // Deleting the link left the folder it pointed to untouched.
    EXPECT_EQ(Read(draussen / "noten/a.txt"), "geheim");
    EXPECT_FALSE(s.WarteServer(cmd::AARA).is_null());
}

TEST(Files, CancelledConfirmationDeletesNothing) {
    Rig s(Szenario(VierPCs()));
    START(s);
    const std::string pfad = s.lehrer + "/_auszuteilen/";
    fs::create_directories(pfad);
    std::ofstream(pfad + "blatt.txt") << "B";
    s.forms.austeil.push_back([&](AusteilDialog& d) {
        // The only entry is unticked. The click then asks for confirmation, gets Cancel, deletes
        // nothing and keeps the entry unticked.
        d.SetAngehakt(0, false);
        EXPECT_FALSE(d.BT_AusteilClick());
        EXPECT_EQ(d.CLB_Files(), (std::vector<AusteilEintrag>{{"blatt.txt", false}}));
        d.BT_AbbrechenClick();
    });
    s.dialogs.askAnswers.push_back(DialogButton::Cancel);
    s.files->BT_AusteilenClick();
    ASSERT_TRUE(s.Warte());
    EXPECT_TRUE(fs::exists(pfad + "blatt.txt"));
    RunFor(100);
    EXPECT_TRUE(s.ServerAnfragen(cmd::AARA).empty());
}

TEST(Files, ADroppedFolderWithALinkToItsParentIsCopiedWithoutLooping) {
    Rig s(Szenario(VierPCs()));
    START(s);
    TempDir quelle;
    quelle.Write("projekt/a.txt", "A");
    quelle.Write("projekt/unter/b.txt", "B");
    quelle.Write("einzeln.txt", "E");
    // "oben" points back to projekt. Following it while copying would recurse without end.
    fs::create_directory_symlink("..", quelle / "projekt/unter/oben");
    std::vector<std::string> fortschritt;
    s.forms.austeil.push_back([&](AusteilDialog& d) {
        d.StepBudget = std::chrono::microseconds(0);  // one piece per turn of the loop
        // Every change of the progress text is collected, to show that the copy reported progress
        // while it ran.
        sigc::connection c = d.signal_changed().connect([&] {
            if (!d.Fortschritt().empty()) fortschritt.push_back(d.Fortschritt());
        });
        d.DropFiles({quelle / "projekt", quelle / "einzeln.txt"});
        EXPECT_TRUE(d.Kopiert());
        // The click is refused while a copy is still running.
        EXPECT_FALSE(d.BT_AusteilClick());  // waits for the copy
        ASSERT_TRUE(RunUntil([&] { return !d.Kopiert(); }, 5000));
        c.disconnect();
        std::set<std::string> texte;
        for (const auto& e : d.CLB_Files()) texte.insert(e.text);
        EXPECT_EQ(texte, (std::set<std::string>{"[projekt]", "einzeln.txt"}));
        EXPECT_TRUE(d.BT_AusteilClick());
    });
    s.files->BT_AusteilenClick();
    ASSERT_TRUE(s.Warte());
    const std::string pfad = s.lehrer + "/_auszuteilen/";
    EXPECT_EQ(Read(pfad + "projekt/unter/b.txt"), "B");
    EXPECT_EQ(Read(pfad + "einzeln.txt"), "E");
    // The link was skipped, not copied as a link or as a folder.
    EXPECT_FALSE(fs::exists(fs::symlink_status(pfad + "projekt/unter/oben")));
    EXPECT_FALSE(fortschritt.empty());
    // The skipped link is named in the one message after the copies.
    ASSERT_GE(s.dialogs.Messages().size(), 1u);
    // The message is "Fehler", a blank line, then one line per skipped path with its reason.
    EXPECT_EQ(s.dialogs.Messages()[0], "Fehler\r\r" + (quelle / "projekt/unter/oben") +
                                           ": symbolische Verknüpfung, nicht kopiert");
}

// A dropped path ending in ".." or "." is named after the folder it stands
// for; one without a name (the root) or one holding the hand-out folder is
// refused with a line in the message. Nothing lands beside or above the
// hand-out folder.
TEST(Files, DroppedDotPathsNameTheRealFolderOrAreRefused) {
    Rig s(Szenario(VierPCs()));
    START(s);
    TempDir quelle;
    quelle.Write("projekt/a.txt", "A");
    quelle.Write("projekt/unter/b.txt", "B");
    const std::string pfad = s.lehrer + "/_auszuteilen/";
    std::set<std::string> vorher;
    for (const auto& e : fs::directory_iterator(s.lehrer)) vorher.insert(e.path().filename());
    s.forms.austeil.push_back([&](AusteilDialog& d) {
        // "unter/.." stands for projekt and "unter/." for unter. "/" has no name. The hand-out
        // folder's own "." and the teacher home's ".." both contain the hand-out folder.
        d.DropFiles({quelle / "projekt/unter/..", quelle / "projekt/unter/.", "/", pfad + ".", s.lehrer + "/.."});
        ASSERT_TRUE(RunUntil([&] { return !d.Kopiert(); }, 5000));
        std::set<std::string> texte;
        for (const auto& e : d.CLB_Files()) texte.insert(e.text);
        EXPECT_EQ(texte, (std::set<std::string>{"[projekt]", "[unter]"}));
        EXPECT_TRUE(d.BT_AusteilClick());
    });
    s.files->BT_AusteilenClick();
    ASSERT_TRUE(s.Warte());
    EXPECT_EQ(Read(pfad + "projekt/a.txt"), "A");
    EXPECT_EQ(Read(pfad + "projekt/unter/b.txt"), "B");
    // unter was copied twice: inside projekt and as an entry of its own.
    EXPECT_EQ(Read(pfad + "unter/b.txt"), "B");
    std::set<std::string> nachher;
    for (const auto& e : fs::directory_iterator(s.lehrer)) nachher.insert(e.path().filename());
    // The hand-out folder is created when the dialog opens. It is the only new entry allowed in
    // the teacher's home.
    vorher.insert("_auszuteilen");
    EXPECT_EQ(nachher, vorher) << "nothing beside the hand-out folder";
    ASSERT_GE(s.dialogs.Messages().size(), 1u);
    EXPECT_EQ(s.dialogs.Messages()[0], "Fehler\r\r/: kein Datei- oder Ordnername, nicht kopiert\r" + pfad +
                                           ".: enthält den Ordner der auszuteilenden Dateien, nicht kopiert\r" +
                                           s.lehrer + "/..: enthält den Ordner der auszuteilenden Dateien, nicht kopiert");
}

TEST(Files, ACopyFailingForManyFilesShowsOneMessage) {
    Rig s(Szenario(VierPCs()));
    START(s);
    TempDir quelle;
    // Thirty files whose places in the hand-out folder are taken by folders.
    for (int i = 0; i < 30; ++i) {
        quelle.Write("gesperrt/f" + std::to_string(i), "x");
        fs::create_directories(s.lehrer + "/_auszuteilen/gesperrt/f" + std::to_string(i));
    }
    s.forms.austeil.push_back([&](AusteilDialog& d) {
        d.DropFiles({quelle / "gesperrt"});
        ASSERT_TRUE(RunUntil([&] { return !d.Kopiert(); }, 5000));
        d.BT_AbbrechenClick();
    });
    s.files->BT_AusteilenClick();
    ASSERT_TRUE(s.Warte());
    ASSERT_EQ(s.dialogs.Messages().size(), 1u);
    const std::string m = s.dialogs.Messages()[0];
    EXPECT_EQ(m.rfind("Fehler\r\r", 0), 0u);
    // All 30 failures end up in one message, and the rest are summed up as "... und 20 weitere".
    EXPECT_NE(m.find("... und 20 weitere"), std::string::npos);
}

TEST(Files, AnotherConsoleUserGetsTheWarningsAndCannotChangeTheFolder) {
    json sz = json::parse(Szenario(VierPCs()));
    sz["teachers"].push_back({{"user", "lehrer2"}, {"password", "Lehrer-Pw-1"}});
    Rig s(sz.dump());
    START(s);
    // The console logs in as lehrer2, while this PC's teacher is lehrer1.
    ServerLinkProbe::Creds(*s.server).Benutzer = "lehrer2";
    TempDir quelle;
    quelle.Write("a.txt", "A");
    s.forms.austeil.push_back([&](AusteilDialog& d) {
        // For another user, the list is hidden, adding is disabled and a drop copies nothing.
        // Handing out still succeeds.
        EXPECT_FALSE(d.ListeSichtbar());
        EXPECT_FALSE(d.HinzufuegenAktiv());
        // The name is padded with two spaces on each side.
        EXPECT_EQ(d.ST_Pfad(), "\rDateien aus dem Verzeichnis des Benutzers  \"lehrer2\"  werden ausgeteilt.");
        d.DropFiles({quelle / "a.txt"});
        EXPECT_FALSE(d.Kopiert());
        EXPECT_TRUE(d.BT_AusteilClick());
    });
    s.files->BT_AusteilenClick();
    ASSERT_TRUE(s.Warte());
    const auto m = s.dialogs.Messages();
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[0], "Achtung!\r\rAn der Kora-SK ist ein anderer Benutzer angemeldet (lehrer2) als an diesem PC "
                    "(lehrer1).\rDie auszuteilenden Dateien sind die Dateien\rdes Benutzers:   \"lehrer2\"");
    EXPECT_EQ(m[1], "Achtung!\r\rAn der Schulkonsole ist ein anderer Benutzer angemeldet (lehrer2) als an diesem PC "
                    "(lehrer1).\r\rDie auszuteilenden Dateien können nicht verändert werden.");
    EXPECT_FALSE(fs::exists(s.lehrer + "/_auszuteilen/a.txt"));
    // The AARA answer is awaited so that the collect flow gets the slot.
    ASSERT_TRUE(s.WarteAntwort(1));
    // Collecting warns as well.
    s.forms.einsammel.push_back({false, 0});
    s.dialogs.shown.clear();
    s.files->BT_EinsammelnClick();
    ASSERT_TRUE(s.Warte());
    EXPECT_EQ(s.dialogs.Messages(),
              std::vector<std::string>{"Achtung!\r\rAn der Kora-SK ist ein anderer Benutzer angemeldet als\ran diesem "
                                       "PC (lehrer1).\rDie eingesammelten Dateien liegen dann im Home des Benutzers:  "
                                       "\"lehrer2\""});
}

TEST(Files, TheListKeepsUntickedEntriesWhenTheFolderChanges) {
    Rig s(Szenario(VierPCs()));
    START(s);
    const std::string pfad = s.lehrer + "/_auszuteilen/";
    fs::create_directories(pfad);
    std::ofstream(pfad + "alt.txt") << "A";
    TempDir quelle;
    quelle.Write("neu.txt", "N");
    s.forms.austeil.push_back([&](AusteilDialog& d) {
        // Unticks alt.txt, the only entry, before a new file is added through the add button.
        d.SetAngehakt(0, false);
        d.BT_hinzufuegenClick(quelle / "neu.txt");
        ASSERT_TRUE(RunUntil([&] { return !d.Kopiert(); }, 5000));
        std::map<std::string, bool> m;
        for (const auto& e : d.CLB_Files()) m[e.text] = e.angehakt;
        // Refreshing the list after the copy keeps alt.txt unticked and ticks the new file.
        EXPECT_EQ(m, (std::map<std::string, bool>{{"alt.txt", false}, {"neu.txt", true}}));
        d.BT_AbbrechenClick();
    });
    s.files->BT_AusteilenClick();
    ASSERT_TRUE(s.Warte());
    // The copy made while the dialog was open stays even though the dialog was cancelled.
    EXPECT_EQ(Read(pfad + "neu.txt"), "N");
}

}  // namespace
}  // namespace kora::test
