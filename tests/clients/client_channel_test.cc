// SPDX-License-Identifier: GPL-3.0-or-later
// The pupil-PC channel against the simulated classroom.
#include "protocol/codes.h"
#include "tests/clients/live_room.h"

#include <glib.h>


namespace kora::test {
namespace {

using nlohmann::json;

// Stops the test with the simulator's error if it did not come up, then requires exactly three PCs
// in the room; as an ASSERT macro it returns from the enclosing function, so it belongs in a test
// body.
#define START_ROOM(r)                                 \
    ASSERT_TRUE((r).sim.Ready()) << (r).sim.Error(); \
    ASSERT_EQ((r).room.Anzahl(), 3)

// Takes a fault object and adds the peer, the code and, when pc is non-empty, the PC's name; with
// an empty pc the "pc" member is left out.
json Fehler(const std::string& code, const std::string& pc, json fault) {
    fault["peer"] = "pc";
    fault["code"] = code;
    if (!pc.empty()) fault["pc"] = pc;
    return fault;
}

// Starts a poll of row z as the info tick does.
void Abfrage(LiveRoom& r, int z, const char* code) {
    // The counter is set to the polled row and PCErreicht is cleared first, so afterwards
    // PCErreicht reflects this poll alone.
    r.room.kanal.getinfo_zaehler = z;
    r.room.kanal.PCErreicht = false;
    r.channel->Sende_Client_Befehl({r.Ip(z)}, code);
}

TEST(ClientChannel, CommandToThreePcsOpensThreeConnectionsInTurn) {
    KanalEinstellungen s = LiveRoom::Kurz();
    s.GetinfoAbfragen = true;
    LiveRoom r(Szenario(DreiPCs()), s);
    START_ROOM(r);
    // GetinfoAbfragen is on, so the info timer is running before the command, and the test can see
    // it paused and resumed.
    r.timers->Wiederherstellen();
    r.channel->Sende_Client_Befehl({r.Ip(0), r.Ip(1), r.Ip(2)}, cmd::NACH, "Hallo Klasse");
    ASSERT_TRUE(r.WarteAufAnfragen(cmd::NACH, 3));
    ASSERT_TRUE(r.WarteBisFrei());

    auto anfragen = r.Anfragen(cmd::NACH);
    ASSERT_EQ(anfragen.size(), 3u);
    // Requests come in journal order, so the i-th NACH going to Ip(i) shows that the PCs are
    // served in list order, each with the text and a well-formed layout.
    for (int i = 0; i < 3; ++i) {
        const auto& a = anfragen[static_cast<std::size_t>(i)];
        EXPECT_EQ(a["ip"], r.Ip(i));
        EXPECT_EQ(a["members"]["TEXT"], "Hallo Klasse");
        EXPECT_TRUE(a["layout_ok"].get<bool>()) << a.dump();
    }

    // Each connect wrote its message before the next PC was handled.
    int pos = 0;
    // pos is passed as the point to search from, so a match for PC i can only lie after PC i-1's
    // "Connected" line, which proves the connections were made one after another.
    for (int i = 0; i < 3; ++i) {
        const std::string port = ":" + std::to_string(r.settings.KDPort);
        int aufbau = r.LogIndex("Verbindungsaufbau (NACH) - " + r.Ip(i) + port, pos);
        int connected = r.LogIndex("Connected -> NACH - " + r.Ip(i), pos);
        ASSERT_GE(aufbau, 0) << i;
        ASSERT_GT(connected, aufbau) << i;
        pos = connected;
    }
    // -1 means the line is missing: three targets never produce the single-target message.
    EXPECT_EQ(r.LogIndex("Befehl NACH wird an"), -1) << "no single-target line for three PCs";
    EXPECT_TRUE(r.room.kanal.SendeStatus_client.empty());
    // The info poll pauses while the command goes out and resumes after it.
    EXPECT_LT(r.LogIndex("GetInfoTimer -> disabled"), r.LogIndex("Verbindungsaufbau (NACH)"));
    EXPECT_GT(r.LogIndex("GetInfoTimer -> enabled"), pos);
    EXPECT_TRUE(r.timers->Timer_GetinfoAbfragen.Enabled());
}

TEST(ClientChannel, CommandDuringAPollIsParkedAndASecondOneReplacesIt) {
    // pc1 never answers the GINF, so the poll keeps the channel busy for the calls below.
    LiveRoom r(Szenario(DreiPCs(), json::array({Fehler(cmd::GINF, "pc1", {{"kind", "no_answer"}})})));
    START_ROOM(r);
    Abfrage(r, 0, cmd::GINF);
    ASSERT_TRUE(r.WarteAufAnfragen(cmd::GINF, 1));

    r.channel->Sende_Client_Befehl({r.Ip(1)}, cmd::FREI);
    // A command that arrives while a poll runs is parked: its code and target go into WarteBefehl
    // and WarteIPs instead of going out.
    EXPECT_TRUE(r.log.Contains(">>>>> WARTE (FREI): wegen SendeStatus_client: GINF"));
    EXPECT_EQ(r.room.kanal.WarteBefehl, cmd::FREI);
    EXPECT_EQ(r.room.kanal.WarteIPs, r.Ip(1));

    // A second command replaces the parked one entirely; several targets are stored joined by
    // "\n".
    r.channel->Sende_Client_Befehl({r.Ip(1), r.Ip(2)}, cmd::NACH, "Pause");
    EXPECT_EQ(r.room.kanal.WarteBefehl, cmd::NACH);
    EXPECT_EQ(r.room.kanal.WarteDaten, "Pause");
    EXPECT_EQ(r.room.kanal.WarteIPs, r.Ip(1) + "\n" + r.Ip(2));

    // A poll never waits.
    r.channel->Sende_Client_Befehl({r.Ip(2)}, cmd::GINF);
    // A poll that arrives during a poll is refused (ABBRUCH), and the parked NACH stays as it was.
    EXPECT_TRUE(r.log.Contains(">>>>> ABBRUCH (GINF): wegen SendeStatus_client: GINF"));
    EXPECT_EQ(r.room.kanal.WarteBefehl, cmd::NACH);
    EXPECT_NE(r.room.kanal.ClientNachricht.find("GINF"), std::string::npos)
        << "a refused call must not replace the message of the running exchange";

    // The PC never answers: the time-out frees the channel.
    ASSERT_TRUE(r.WarteBisFrei(3000));
    EXPECT_TRUE(r.log.Contains("FEHLER, TIMEOUT! Getinfo fehlgeschlagen! (600 ms)"));
    EXPECT_FALSE(r.room.kanal.VerbindungsaufbauLaeuft);
    EXPECT_TRUE(r.Anfragen(cmd::FREI).empty() && r.Anfragen(cmd::NACH).empty()) << "parked, not sent";
}

TEST(ClientChannel, CommandDuringACommandIsDropped) {
    LiveRoom r(Szenario(DreiPCs()));
    START_ROOM(r);
    r.channel->Sende_Client_Befehl({r.Ip(0), r.Ip(1), r.Ip(2)}, cmd::SPEU);
    // SPEU is already running, so the FREI is dropped (ABBRUCH) instead of parked, and WarteBefehl
    // stays empty.
    r.channel->Sende_Client_Befehl({r.Ip(0)}, cmd::FREI);
    EXPECT_TRUE(r.log.Contains(">>>>> ABBRUCH (FREI): wegen SendeStatus_client: SPEU"));
    EXPECT_TRUE(r.room.kanal.WarteBefehl.empty());
    ASSERT_TRUE(r.WarteAufAnfragen(cmd::SPEU, 3));
    ASSERT_TRUE(r.WarteBisFrei());
    EXPECT_TRUE(r.Anfragen(cmd::FREI).empty());
}

TEST(ClientChannel, InfoRepliesFillTheClientUsers) {
    // One split header shows that a reply cut over several writes still counts.
    LiveRoom r(Szenario(DreiPCs(), json::array({Fehler(cmd::GINF, "pc1", {{"kind", "split"}, {"parts", 3}, {"ms", 30}})})));
    START_ROOM(r);
    const struct {
        int row;
        const char* benutzer;
        const char* kennung;
    } faelle[] = {
        {0, "anna", "pc1 (anna)"},
        {1, "ben*", "pc2 (ben*)"},
        {2, "", "pc3"},
    };
    // Each row is polled on its own; pc3 has no user, so its label is the bare name and its
    // display entry stays empty.
    for (const auto& [row, benutzer, kennung] : faelle) {
        SCOPED_TRACE(row);
        Abfrage(r, row, cmd::GINF);
        ASSERT_TRUE(r.WarteBisFrei());
        EXPECT_EQ(r.room.BenutzerClient()[static_cast<std::size_t>(row)], benutzer);
        // The display entry is ":0" exactly when a user was reported, and empty otherwise.
        EXPECT_EQ(r.room.DisplayListe()[static_cast<std::size_t>(row)], *benutzer ? ":0" : "");
        EXPECT_EQ(r.room.KennungFuer(row).lang, kennung);
        EXPECT_TRUE(r.log.Contains(std::string("Login Received: ") + benutzer));
        EXPECT_TRUE(r.room.kanal.PCErreicht);
    }
    EXPECT_TRUE(r.log.Contains("Befehl GINF wird an 1 PCs ausgeführt."));
}

// A reply is booked to the row that was polled, even when the poll counter
// moved on meanwhile; when the PC list changed and that row is now another
// PC, the reply is booked to no row.
TEST(ClientChannel, ReplyIsBookedToThePolledRowEvenWhenTheListChanged) {
    for (bool listeGeaendert : {false, true}) {
        SCOPED_TRACE(listeGeaendert);
        // pc2 answers 300 ms late, which leaves time to move the counter and to rebuild the list
        // before the reply comes in.
        LiveRoom r(Szenario(DreiPCs(), json::array({Fehler(cmd::GINF, "pc2", {{"kind", "slow"}, {"ms", 300}})})));
        START_ROOM(r);
        Abfrage(r, 1, cmd::GINF);  // pc2, user ben
        r.room.kanal.getinfo_zaehler = 2;  // the counter moves on meanwhile
        if (listeGeaendert) {
            std::vector<KorasimPc> pcs = r.sim.Pcs();
            r.room.ClearPCs();
            // Re-adding in the order 0, 2, 1 puts pc3 in row 1 and moves pc2 to row 2.
            for (int i : {0, 2, 1}) r.room.AddPC(pcs[static_cast<std::size_t>(i)].name, pcs[static_cast<std::size_t>(i)].ip,
                                                 pcs[static_cast<std::size_t>(i)].mac);
        }
        ASSERT_TRUE(r.WarteBisFrei());
        // Another 50 ms gives a late booking the chance to show up before the rows are checked.
        RunFor(50);
        ASSERT_EQ(r.room.Anzahl(), 3);
        if (!listeGeaendert) {
            EXPECT_EQ(r.room.BenutzerClient()[1], "ben*");  // a local user
        } else {
            EXPECT_EQ(r.room.BenutzerClient()[1], "") << "row 1 is pc3 now";
            EXPECT_EQ(r.room.BenutzerClient()[2], "") << "not booked to another row either";
        }
        EXPECT_EQ(r.room.BenutzerClient()[0], "");
    }
}

TEST(ClientChannel, ThumbnailArrivesInChunksAndEndeFollows) {
    json pcs = DreiPCs();
    pcs[0]["thumbnail"] = "1920x1080";
    pcs[0]["lock"] = "clock";
    // pc1 sends its picture in 20480-byte chunks, 30 ms apart.
    LiveRoom r(Szenario(pcs, json::array({Fehler(cmd::GSCR, "pc1", {{"kind", "slow"}, {"chunk", 20480}, {"ms", 30}})})));
    START_ROOM(r);
    Abfrage(r, 0, cmd::GSCR);
    ASSERT_TRUE(r.WarteBisFrei());
    ASSERT_EQ(r.view.pictures.size(), 1u);
    const auto& bild = r.view.pictures[0];
    EXPECT_EQ(bild.index, 0);
    EXPECT_TRUE(bild.withFile);
    EXPECT_TRUE(bild.locked);

    auto jpeg = r.sim.JournalLines([](const json& j) { return j.value("kind", "") == "jpeg"; });
    ASSERT_EQ(jpeg.size(), 1u);
    const auto groesse = jpeg[0]["bytes"].get<std::size_t>();
    // More than 2 × 20480 bytes need at least three chunks, so the picture cannot arrive in one
    // read.
    ASSERT_GT(groesse, 2u * 20480u) << "the picture must need three reads at least";
    EXPECT_EQ(bild.bytes.size(), groesse);
    // FF D8 and FF D9 are the JPEG start and end markers, so the stored bytes are the whole
    // picture.
    EXPECT_EQ(bild.bytes.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(bild.bytes.substr(bild.bytes.size() - 2), "\xFF\xD9");
    int lesungen = 0;
    for (const auto& l : r.log.lines) lesungen += l == "Datei-Daten empfangen ...";
    // Each chunk is one read unless a busy machine lets two pile up in the
    // socket; never more reads than chunks, and never the whole picture at once.
    EXPECT_GE(lesungen, 2);
    // The most reads is the number of chunks, rounded up: 50000 bytes give (50000 + 20479) / 20480
    // = 3.
    EXPECT_LE(lesungen, static_cast<int>((groesse + 20479) / 20480));
    EXPECT_TRUE(r.log.Contains("Datei-Übertragung beendet."));
    // After the transfer the channel ends the exchange with ENDE, following the single STARTE.
    ASSERT_TRUE(r.WarteAufAnfragen(cmd::ENDE, 1));
    EXPECT_EQ(r.Anfragen(cmd::STARTE).size(), 1u);
    EXPECT_EQ(r.room.BenutzerClient()[0], "anna");
    EXPECT_TRUE(r.log.Contains("Login Received: anna Filesize: " + std::to_string(groesse)));
    EXPECT_TRUE(r.room.kanal.ScreenshotTmpDatei.empty()) << "the temporary file is gone";
}

TEST(ClientChannel, NoPictureWithoutStarte) {
    json pcs = DreiPCs();
    pcs[1]["screenshots"] = false;  // DATEI 0
    pcs[1]["lock"] = "lock";
    pcs[2]["thumbnail"] = "640x480";
    struct Fall {
        int row;
        std::int64_t grenze;
        bool locked;
        const char* logzeile;
    };
    const Fall faelle[] = {
        {1, 32 * 1024 * 1024, true, "Login Received: ben* Filesize: 0"},
        {2, 1000, false, "Bytes zu groß (höchstens 1000)"},  // above the bound: refused
    };
    for (const auto& [row, grenze, locked, logzeile] : faelle) {
        SCOPED_TRACE(row);
        KanalEinstellungen s = LiveRoom::Kurz();
        s.MaxDateiGroesse = grenze;
        LiveRoom r(Szenario(pcs), s);
        START_ROOM(r);
        Abfrage(r, row, cmd::GSCR);
        ASSERT_TRUE(r.WarteBisFrei());
        ASSERT_EQ(r.view.pictures.size(), 1u);
        EXPECT_EQ(r.view.pictures[0].index, row);
        EXPECT_FALSE(r.view.pictures[0].withFile);
        EXPECT_EQ(r.view.pictures[0].locked, locked);
        EXPECT_TRUE(r.log.Contains(logzeile));
        RunFor(100);
        // In both cases no STARTE is sent and the connection is closed.
        EXPECT_TRUE(r.Anfragen(cmd::STARTE).empty());
        EXPECT_FALSE(r.channel->LTCP_Client().Connected());
    }
}

TEST(ClientChannel, SingleScreenshotGoesToTheSaveDialogAndPollingResumes) {
    KanalEinstellungen s = LiveRoom::Kurz();
    s.GetinfoAbfragen = true;
    s.LoginsAbfragen = true;
    LiveRoom r(Szenario(DreiPCs()), s);
    START_ROOM(r);
    r.timers->Wiederherstellen();
    std::string statusImDialog;
    // Records the channel status while the save dialog is open, to show that it stays
    // Save_Screenshot until the dialog is done.
    r.view.onSave = [&] { statusImDialog = r.room.kanal.SendeStatus_client; };
    r.channel->Sende_Client_Befehl({r.Ip(2)}, cmd::SHOT, "800x600");
    // A SHOT pauses both polling timers as soon as it is sent, before any network traffic.
    EXPECT_FALSE(r.timers->Timer_GetinfoAbfragen.Enabled());
    EXPECT_FALSE(r.timers->Timer_LoginsAbfragen.Enabled());
    ASSERT_TRUE(RunUntil([&] { return !r.view.saved.empty(); }));
    ASSERT_TRUE(r.WarteBisFrei());

    EXPECT_EQ(statusImDialog, flow::Save_Screenshot);
    EXPECT_EQ(r.view.savedPeer, r.Ip(2));
    EXPECT_EQ(static_cast<std::size_t>(r.view.savedSize), r.view.saved[0].bytes.size());
    // Two button calls are recorded: first false, then true.
    EXPECT_EQ(r.view.buttons, (std::vector<bool>{false, true}));
    EXPECT_TRUE(r.timers->Timer_GetinfoAbfragen.Enabled());
    EXPECT_TRUE(r.timers->Timer_LoginsAbfragen.Enabled());
    EXPECT_TRUE(r.log.Contains("Reset all Timer (after SHOT)"));
    auto shot = r.Anfragen(cmd::SHOT);
    ASSERT_EQ(shot.size(), 1u);
    EXPECT_EQ(shot[0]["members"]["SCREENSIZE"], "800x600");
}

// A PC that sends no picture (DATEI 0) to a screenshot request: nothing is
// saved, and polling and the PC controls come back all the same.
TEST(ClientChannel, ScreenshotAnsweredWithoutPictureGivesPollingAndButtonsBack) {
    json pcs = DreiPCs();
    pcs[2]["screenshots"] = false;  // DATEI 0
    KanalEinstellungen s = LiveRoom::Kurz();
    s.GetinfoAbfragen = true;
    s.LoginsAbfragen = true;
    LiveRoom r(Szenario(pcs), s);
    START_ROOM(r);
    r.timers->Wiederherstellen();
    r.channel->Sende_Client_Befehl({r.Ip(2)}, cmd::SHOT, "800x600");
    EXPECT_FALSE(r.timers->Timer_GetinfoAbfragen.Enabled());
    ASSERT_TRUE(r.WarteAufAnfragen(cmd::SHOT, 1));
    ASSERT_TRUE(r.WarteBisFrei());
    ASSERT_TRUE(RunUntil([&] { return r.view.buttons.size() >= 2; }, 3000));
    EXPECT_TRUE(r.view.saved.empty());
    EXPECT_EQ(r.view.buttons, (std::vector<bool>{false, true}));
    EXPECT_TRUE(r.timers->Timer_GetinfoAbfragen.Enabled());
    EXPECT_TRUE(r.timers->Timer_LoginsAbfragen.Enabled());
    EXPECT_TRUE(r.Anfragen(cmd::STARTE).empty());
}

TEST(ClientChannel, ScreenshotCutOffDuringTransferStillRestoresPollingAndButtons) {
    KanalEinstellungen s = LiveRoom::Kurz();
    s.GetinfoAbfragen = true;
    // pc1 cuts its screenshot off in the middle of the transfer; only the 1200 ms time-out ends
    // the exchange.
    LiveRoom r(Szenario(DreiPCs(), json::array({Fehler(cmd::SHOT, "pc1", {{"kind", "cut_jpeg"}})})), s);
    START_ROOM(r);
    r.channel->Sende_Client_Befehl({r.Ip(0)}, cmd::SHOT, "800x600");
    // Waits up to 5 s for the time-out handler's last log line.
    ASSERT_TRUE(RunUntil([&] { return r.log.Contains("Timer GetInfoTimeout FINISH"); }, 5000));
    EXPECT_TRUE(r.Frei());
    EXPECT_TRUE(r.view.saved.empty());
    EXPECT_EQ(r.view.buttons, (std::vector<bool>{false, true}));
    EXPECT_TRUE(r.timers->Timer_GetinfoAbfragen.Enabled());
    EXPECT_TRUE(r.log.Contains("FEHLER, TIMEOUT! Getinfo fehlgeschlagen! (1200 ms)"));
    EXPECT_TRUE(r.room.kanal.ScreenshotTmpDatei.empty());
}

TEST(ClientChannel, RefusedConnectLeavesThePollForTheTickAndFreesTheChannel) {
    // pc2 refuses connections for every code.
    LiveRoom r(Szenario(DreiPCs(), json::array({{{"peer", "pc"}, {"pc", "pc2"}, {"code", "*"}, {"kind", "refuse"}}})));
    START_ROOM(r);
    Abfrage(r, 1, cmd::GINF);
    ASSERT_TRUE(RunUntil([&] { return r.log.Contains("LTCP_ClientError: "); }));
    // After a refused connect the status stays GINF and VerbindungsaufbauLaeuft stays true; the
    // time-out is left to clear them.
    EXPECT_EQ(r.room.kanal.SendeStatus_client, cmd::GINF);
    EXPECT_TRUE(r.room.kanal.VerbindungsaufbauLaeuft);
    EXPECT_FALSE(r.room.kanal.PCErreicht);
    ASSERT_TRUE(RunUntil([&] { return !r.channel->SendefolgeLaeuft(); }));

    // A connect that never completed leaves the channel free for the next poll.
    Abfrage(r, 2, cmd::GINF);
    EXPECT_FALSE(r.log.Contains(">>>>> ABBRUCH"));
    ASSERT_TRUE(r.WarteBisFrei());
    EXPECT_TRUE(r.room.kanal.PCErreicht);
}

TEST(ClientChannel, RefusedScreenshotResetsAtOnceAndItsConnectTimeoutStaysQuiet) {
    KanalEinstellungen s = LiveRoom::Kurz();
    s.GetinfoAbfragen = true;
    LiveRoom r(Szenario(DreiPCs(), json::array({{{"peer", "pc"}, {"pc", "pc3"}, {"code", "*"}, {"kind", "refuse"}}})), s);
    START_ROOM(r);
    r.channel->Sende_Client_Befehl({r.Ip(2)}, cmd::SHOT, "800x600");
    // A refused SHOT resets the timers and the buttons at once, with no wait for a time-out.
    ASSERT_TRUE(RunUntil([&] { return r.log.Contains("Reset all Timer (after SHOT)"); }));
    EXPECT_EQ(r.view.buttons, (std::vector<bool>{false, true}));
    EXPECT_TRUE(r.timers->Timer_GetinfoAbfragen.Enabled());

    // A poll that starts now must not be reset by the screenshot's connect time-out.
    Abfrage(r, 0, cmd::GINF);
    // Runs 300 ms past the connect time-out; the missing "Timer VerbindungsTimeout START" line
    // shows that the screenshot's time-out did not fire on the new poll.
    RunFor(static_cast<unsigned>(s.VerbindungsaufbauTimeout) + 300);
    EXPECT_FALSE(r.log.Contains("Timer VerbindungsTimeout START"));
    EXPECT_EQ(r.room.BenutzerClient()[0], "anna");
}

TEST(ClientChannel, ConnectTimeoutOfAScreenshotRestoresPollingAndButtons) {
    KanalEinstellungen s = LiveRoom::Kurz();
    s.GetinfoAbfragen = true;
    s.LoginsAbfragen = true;
    LiveRoom r(Szenario(DreiPCs()), s);
    START_ROOM(r);
    // The channel is put into the state of a pending SHOT connect by hand, and the time-out
    // handler is called directly, with no network at all.
    r.room.kanal.SendeStatus_client = cmd::SHOT;  // a connect that never came up
    r.room.kanal.VerbindungsaufbauLaeuft = true;
    r.channel->Timer_VerbindungsaufbauTimeoutTimer();
    // The handler writes exactly these four lines, in this order.
    EXPECT_EQ(r.log.lines, (std::vector<std::string>{"Timer VerbindungsTimeout START",
                                                     "FEHLER, TIMEOUT! Verbindungsaufbau fehlgeschlagen! (1500 ms)",
                                                     "Reset all Timer (after Verbindungsaufbau)",
                                                     "Timer VerbindungsTimeout FINISH"}));
    // A single button call is recorded, with true.
    EXPECT_EQ(r.view.buttons, (std::vector<bool>{true}));
    EXPECT_TRUE(r.timers->Timer_GetinfoAbfragen.Enabled() && r.timers->Timer_LoginsAbfragen.Enabled());
    EXPECT_TRUE(r.Frei());
    EXPECT_FALSE(r.room.kanal.VerbindungsaufbauLaeuft);
}

TEST(ClientChannel, UdpComponentOnlyLogs) {
    LiveRoom r(Szenario(DreiPCs()));
    START_ROOM(r);
    // Both UDP handlers only write a log line each.
    r.channel->LUDP_ClientReceive();
    r.channel->LUDP_ClientError("kaputt");
    EXPECT_EQ(r.log.lines, (std::vector<std::string>{"LUDP-Receive", "LUDP_ClientError: kaputt"}));
}

}  // namespace
}  // namespace kora::test
