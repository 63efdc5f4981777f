// SPDX-License-Identifier: GPL-3.0-or-later
// The concurrent refresh of the live room (ParallelAbfrage) against the
// simulated classroom: what goes over the wire, slots, the period per PC,
// the byte budget, and commands during a round.
#include "clients/poller.h"
#include "protocol/codes.h"
#include "serverlink/server_link.h"
#include "tests/clients/linked_room.h"
#include "tests/support/link_probe.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

namespace kora::test {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A live room with the server link and the poller; polling is on (the info
// timer runs) but its tick comes rarely, so that only the concurrent refresh
// drives the polls.
struct Refresh : LinkedRoom {
    // When the simulator failed, the poller stays null; START_REFRESH must pass before any use of
    // it.
    explicit Refresh(const std::string& scenario, KanalEinstellungen s) : LinkedRoom(scenario, s) {
        if (!r.sim.Ready()) return;
        poller = std::make_unique<Poller>(r.settings, r.room, *r.timers, *r.channel, *server, r.view, r.log);
    }
    // GetInfoLoop 60000 keeps the tick rare, so the concurrent refresh alone drives the polls;
    // anzahl sets the slots, abstand the period per PC in ms, and bandbreite the budget in KB/s.
    static KanalEinstellungen Einstellungen(int anzahl, int abstand, int bandbreite = 0) {
        KanalEinstellungen s = LiveRoom::Kurz();
        s.GetinfoAbfragen = true;
        s.GetScreenAbfragen = true;
        s.LoginsAbfragen = false;
        s.GetInfoLoop = 60000;
        s.ParallelAbfrage = true;
        s.ParallelAnzahl = anzahl;
        s.ParallelMinAbstand = abstand;
        s.ParallelBandbreite = bandbreite;
        return s;
    }
    // Starts polling: the info timer on and its first tick at once.
    void Start() {
        r.timers->Wiederherstellen();
        // Calls the tick handler directly, so the first round starts without waiting for the
        // timer.
        poller->Timer_GetinfoAbfragenTimer();
    }
    // Pictures with a file shown for row i.
    int Bilder(int i) const {
        // Counts only pictures with a file; an entry for an unreachable or refused PC does not
        // count.
        return static_cast<int>(std::count_if(r.view.pictures.begin(), r.view.pictures.end(),
                                              [&](const ShownPicture& p) { return p.index == i && p.withFile; }));
    }
    std::vector<json> PcZeilen() const {
        // Keeps only the requests and picture transfers seen by the PCs, in journal order.
        return r.sim.JournalLines([](const json& j) {
            return j.value("peer", "") == "pc" && (j.value("kind", "") == "request" || j.value("kind", "") == "jpeg");
        });
    }

    std::unique_ptr<Poller> poller;
};

#define START_REFRESH(p) ASSERT_TRUE((p).r.sim.Ready()) << (p).r.sim.Error()

// PC i gets name pc<i>, address 127.0.1.<i> and user schueler<i>.
json PCs(int n) {
    json pcs = json::array();
    for (int i = 1; i <= n; ++i)
        pcs.push_back({{"name", "pc" + std::to_string(i)}, {"ip", "127.0.1." + std::to_string(i)},
                       {"user", "schueler" + std::to_string(i)}});
    return pcs;
}

// Delays replies to code by ms; without pc the fault applies with no "pc" member set.
json Verzoegert(const char* code, int ms, const std::string& pc = {}) {
    json f = {{"peer", "pc"}, {"code", code}, {"kind", "delay"}, {"ms", ms}};
    if (!pc.empty()) f["pc"] = pc;
    return f;
}

// The most exchanges open at once at the PCs: an exchange counts from its
// poll request to its "ENDE" (the connection's number at the PCs).
int HoechstensGleichzeitig(const std::vector<json>& zeilen) {
    // Exchanges are keyed by connection number: GSCR or GINF opens one and ENDE closes it.
    // Example: GSCR c1, GSCR c2, ENDE c1, GSCR c3 reaches a maximum of 2.
    std::set<std::string> offen;
    std::size_t hoechstens = 0;
    for (const auto& j : zeilen) {
        if (j.value("kind", "") != "request") continue;
        const std::string code = j.value("code", "");
        const std::string from = std::to_string(j.value("conn", 0));
        if (code == cmd::GSCR || code == cmd::GINF) offen.insert(from);
        if (code == cmd::ENDE) offen.erase(from);
        hoechstens = std::max(hoechstens, offen.size());
    }
    return static_cast<int>(hoechstens);
}

TEST(ConcurrentRefresh, EveryExchangeIsTheUsualOneOnAConnectionOfItsOwn) {
    // A period of 60 s means each of the four PCs is polled once in the time this test runs.
    Refresh p(Szenario(PCs(4)), Refresh::Einstellungen(4, 60000));
    START_REFRESH(p);
    p.Start();
    ASSERT_TRUE(RunUntil([&] { return p.r.view.pictures.size() >= 4 && p.poller->Parallel().Laufend() == 0; }));
    ASSERT_TRUE(p.r.WarteAufAnfragen(cmd::ENDE, 4));
    // Per connection: GSCR, STARTE, ENDE, each with the service password.
    std::map<std::string, std::vector<std::string>> folge;
    std::map<std::string, std::set<std::string>> pcs;
    for (const auto& j : p.r.sim.JournalLines()) {
        if (j.value("kind", "") != "request" || j.value("peer", "") != "pc") continue;
        const std::string from = std::to_string(j.value("conn", 0));
        folge[from].push_back(j["code"]);
        pcs[from].insert(j["pc"].get<std::string>());
        EXPECT_EQ(j["members"].value("PASS", ""), "***") << j.dump();
        EXPECT_TRUE(j.value("layout_ok", false)) << j.dump();
    }
    // Four distinct connection numbers mean each exchange had a connection of its own.
    ASSERT_EQ(folge.size(), 4u) << "one connection per exchange";
    std::set<std::string> alle;
    for (const auto& [from, codes] : folge) {
        EXPECT_EQ(codes, (std::vector<std::string>{"GSCR", "STARTE", "ENDE"})) << from;
        EXPECT_EQ(pcs[from].size(), 1u);
        alle.insert(*pcs[from].begin());
    }
    EXPECT_EQ(alle, (std::set<std::string>{"pc1", "pc2", "pc3", "pc4"}));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.Bilder(i), 1) << i;
    EXPECT_EQ(p.r.room.BenutzerClient()[2], "schueler3");
    EXPECT_FALSE(p.r.log.Contains(">>>>> ABBRUCH"));
    EXPECT_TRUE(p.r.room.kanal.SendeStatus_client.empty()) << "polls leave the command channel free";
}

TEST(ConcurrentRefresh, SilentPcDoesNotDelayTheOthersThumbnails) {
    // Two slots with a 50 ms period; pc1 never answers its GSCR and keeps one slot for the whole 8
    // s time-out.
    KanalEinstellungen s = Refresh::Einstellungen(2, 50);
    s.TCPTimeout_CL = 8000;  // the silent PC holds its slot that long
    Refresh p(Szenario(PCs(5), json::array({{{"peer", "pc"}, {"pc", "pc1"}, {"code", "GSCR"}, {"kind", "no_answer"}}})), s);
    START_REFRESH(p);
    p.Start();
    // The other four PCs share the second slot, and each must get three pictures before the silent
    // PC times out.
    ASSERT_TRUE(RunUntil([&] {
        for (int i = 1; i < 5; ++i)
            if (p.Bilder(i) < 3) return false;
        return true;
    }, 20000)) << "the other PCs were refreshed again and again";
    EXPECT_FALSE(p.r.log.Contains("FEHLER, TIMEOUT!")) << "all that before the silent PC's time-out";
    EXPECT_EQ(p.Bilder(0), 0);
    EXPECT_EQ(p.poller->Parallel().Zahlen().zeitueberschreitungen, 0);
    // The silent PC's slot is freed by its time-out, and it is polled again.
    p.r.settings.TCPTimeout_CL = 300;
    p.poller->Parallel().Beenden();
    p.poller->Parallel().Pump();
    ASSERT_TRUE(RunUntil([&] { return p.r.log.Contains("FEHLER, TIMEOUT! Getinfo fehlgeschlagen! (300 ms) - " + p.r.Ip(0)); },
                         8000));
}

TEST(ConcurrentRefresh, LockCommandDuringARoundReachesEveryPcWithoutWaiting) {
    for (bool parallel : {true, false}) {
        SCOPED_TRACE(parallel);
        KanalEinstellungen s = Refresh::Einstellungen(4, 50);
        s.TCPTimeout_CL = 5000;
        s.ParallelAbfrage = parallel;
        // All GSCR replies are held back 1.5 s, so the polls are still open when the lock is sent.
        Refresh p(Szenario(PCs(4), json::array({Verzoegert("GSCR", 1500)})), s);
        START_REFRESH(p);
        p.Start();
        // Polls are out and their answers held back.
        ASSERT_TRUE(p.r.WarteAufAnfragen(cmd::GSCR, parallel ? 4 : 1));
        std::vector<SendReport> berichte;
        p.r.channel->signal_send_report().connect([&](const SendReport& b) { berichte.push_back(b); });
        std::vector<std::string> alle;
        for (int i = 0; i < 4; ++i) alle.push_back(p.r.Ip(i));
        const auto ergebnis = p.r.channel->Sende_Client_Befehl(alle, cmd::SPER);
        if (!parallel) {
            // The sequential channel parks it behind the running poll.
            EXPECT_EQ(ergebnis, ClientChannel::SendResult::Parked);
            continue;
        }
        EXPECT_EQ(ergebnis, ClientChannel::SendResult::Started);
        ASSERT_TRUE(RunUntil([&] { return !berichte.empty(); }));
        EXPECT_EQ(berichte[0].outcomes, std::vector<Outcome>(4, Outcome::Reached));
        ASSERT_TRUE(p.r.WarteAufAnfragen(cmd::SPER, 4));
        // Every PC had the lock before any of the round's pictures was asked for.
        int sperren = 0;
        // Walks the PCs' journal in order; at the first picture or STARTE, all four SPER must
        // already have been counted.
        for (const auto& j : p.PcZeilen()) {
            if (j.value("code", "") == cmd::SPER) ++sperren;
            if (j.value("kind", "") == "jpeg" || j.value("code", "") == cmd::STARTE) {
                EXPECT_EQ(sperren, 4) << "a picture came before the lock reached every PC";
                break;
            }
        }
        EXPECT_FALSE(p.r.log.Contains(">>>>> WARTE"));
        // The round goes on, and the pictures show the locks.
        ASSERT_TRUE(RunUntil([&] {
            return std::count_if(p.r.view.pictures.begin(), p.r.view.pictures.end(),
                                 [](const ShownPicture& b) { return b.locked; }) >= 4;
        }, 15000));
    }
}

TEST(ConcurrentRefresh, SlotsAndThePeriodPerPcHold) {
    const int abstand = 400;
    // Six PCs, two slots, and each GSCR answered 300 ms late, so the slots stay full.
    Refresh p(Szenario(PCs(6), json::array({Verzoegert("GSCR", 300)})), Refresh::Einstellungen(2, abstand));
    START_REFRESH(p);
    const auto t0 = Clock::now();
    p.Start();
    RunFor(2500);
    p.r.timers->BeideStoppen();  // no more polls start
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    ASSERT_TRUE(RunUntil([&] { return p.poller->Parallel().Laufend() == 0; }, 8000));

    const auto zeilen = p.PcZeilen();
    EXPECT_EQ(HoechstensGleichzeitig(zeilen), 2) << "two slots, and both used";
    std::map<std::string, int> abfragen;
    for (const auto& j : zeilen)
        if (j.value("code", "") == cmd::GSCR) ++abfragen[j["pc"]];
    EXPECT_EQ(abfragen.size(), 6u) << "every PC had its turn";
    // The bound is the run time divided by the period, plus one: a 2500 ms run with a 400 ms
    // period allows at most 7 polls per PC.
    for (const auto& [pc, n] : abfragen) EXPECT_LE(n, ms / abstand + 1) << pc << " polled more often than every " << abstand << " ms";
}

TEST(ConcurrentRefresh, ByteBudgetLimitsTheRoom) {
    const int kbs = 10;
    Refresh p(Szenario(PCs(3)), Refresh::Einstellungen(3, 50, kbs));
    START_REFRESH(p);
    const auto t0 = Clock::now();
    p.Start();
    RunFor(2000);
    p.r.timers->BeideStoppen();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    ASSERT_TRUE(RunUntil([&] { return p.poller->Parallel().Laufend() == 0; }, 8000));
    std::int64_t bytes = 0, groesstes = 0;
    for (const auto& j : p.PcZeilen())
        if (j.value("kind", "") == "jpeg") {
            bytes += j["sent"].get<std::int64_t>();
            groesstes = std::max(groesstes, j["sent"].get<std::int64_t>());
        }
    ASSERT_GT(groesstes, 0);
    // One second's worth at the start, the refill, and what the three slots
    // may have had under way at the last start.
    const double erlaubt = kbs * 1024.0 * (1.0 + s) + 3.0 * static_cast<double>(groesstes + 1024);
    EXPECT_LE(static_cast<double>(bytes), erlaubt);
    EXPECT_GE(bytes, 2 * groesstes) << "the budget lets pictures through";
}

TEST(ConcurrentRefresh, NoPollStartsWhileTheTickWouldBeSuspended) {
    Refresh p(Szenario(PCs(3)), Refresh::Einstellungen(3, 50));
    START_REFRESH(p);
    const struct {
        bool timer;
        const char* server;
        const char* client;
    } faelle[] = {{false, "", ""}, {true, "Einsammeln-start", ""}, {true, "", "SHOT"}};
    for (const auto& [timer, server, client] : faelle) {
        SCOPED_TRACE(std::string(server) + client + (timer ? "" : "timer off"));
        p.r.timers->Timer_GetinfoAbfragen.SetEnabled(timer);
        ServerLinkProbe::Slot(*p.server) = server;
        p.r.room.kanal.SendeStatus_client = client;
        // Pump is called with the condition in place, and in the cases with the timer on the tick
        // runs too; no GSCR may start in any of them.
        p.poller->Parallel().Pump();
        if (timer) p.poller->Timer_GetinfoAbfragenTimer();
        RunFor(150);
        EXPECT_TRUE(p.r.Anfragen(cmd::GSCR).empty());
    }
    // With both channels free again, one tick starts all three polls.
    ServerLinkProbe::Slot(*p.server) = "";
    p.r.room.kanal.SendeStatus_client.clear();
    p.poller->Timer_GetinfoAbfragenTimer();
    EXPECT_TRUE(p.r.WarteAufAnfragen(cmd::GSCR, 3));
}

TEST(ConcurrentRefresh, RefusingPcShowsAsUnreachableAtOnce) {
    Refresh p(Szenario(PCs(3), json::array({{{"peer", "pc"}, {"pc", "pc2"}, {"code", "*"}, {"kind", "refuse"}}})),
              Refresh::Einstellungen(3, 60000));
    START_REFRESH(p);
    // A stale user is stored first, so the test can see that it is cleared when the poll starts.
    p.r.room.SetBenutzerClient(1, "alt");
    p.Start();
    ASSERT_TRUE(RunUntil([&] { return p.r.view.pictures.size() >= 3 && p.poller->Parallel().Laufend() == 0; }));
    EXPECT_EQ(p.Bilder(0), 1);
    EXPECT_EQ(p.Bilder(2), 1);
    const auto it = std::find_if(p.r.view.pictures.begin(), p.r.view.pictures.end(),
                                 [](const ShownPicture& b) { return b.index == 1; });
    ASSERT_NE(it, p.r.view.pictures.end());
    EXPECT_FALSE(it->withFile);
    EXPECT_EQ(p.r.room.KennungFuer(1).lang, "pc2") << "the client user was cleared before the poll";
    // The refusing PC's tile shows no answer, while a PC that answered is marked Geantwortet.
    EXPECT_EQ(p.r.room.KachelText(1), "keine Antwort");
    EXPECT_EQ(p.r.room.Kachel(0), KachelZustand::Geantwortet);
}

// With the setting off, the sequential polling is what it always was: one
// exchange after the other, one PC per tick, whatever the other settings of
// the concurrent mode say.
TEST(ConcurrentRefresh, SettingOffKeepsTheSequentialJournal) {
    std::vector<std::vector<std::string>> journale;
    for (int variante = 0; variante < 2; ++variante) {
        // The two variants differ only in the concurrent-mode settings: slots, period and budget.
        KanalEinstellungen s = Refresh::Einstellungen(variante ? 64 : 8, variante ? 50 : 1000, variante ? 1 : 0);
        s.ParallelAbfrage = false;
        Refresh p(Szenario(PCs(3)), s);
        START_REFRESH(p);
        p.r.timers->Wiederherstellen();
        for (int t = 0; t < 5; ++t) {
            // One tick at a time, each waiting until the channel is free, just as the info timer
            // would drive it.
            p.poller->Timer_GetinfoAbfragenTimer();
            ASSERT_TRUE(p.r.WarteBisFrei());
            RunFor(30);
        }
        // No concurrent poll was started, whatever the other settings say.
        EXPECT_EQ(p.poller->Parallel().Zahlen().gestartet, 0);
        std::vector<std::string> zeilen;
        for (const auto& j : p.r.sim.JournalLines())
            if (j.value("peer", "") == "pc" && j.value("kind", "") != "reply")
                zeilen.push_back(j.value("kind", "") + " " + j.value("pc", "") + " " + j.value("code", ""));
        EXPECT_EQ(HoechstensGleichzeitig(p.PcZeilen()), 1);
        journale.push_back(zeilen);
    }
    // Each exchange is GSCR, STARTE, picture, ENDE; the PCs follow one another in list order and
    // then come back to pc1, and both variants must produce this same journal.
    const std::vector<std::string> erwartet = {
        "request pc1 GSCR", "request pc1 STARTE", "jpeg pc1 ", "request pc1 ENDE",
        "request pc2 GSCR", "request pc2 STARTE", "jpeg pc2 ", "request pc2 ENDE",
        "request pc3 GSCR", "request pc3 STARTE", "jpeg pc3 ", "request pc3 ENDE",
        "request pc1 GSCR", "request pc1 STARTE", "jpeg pc1 ", "request pc1 ENDE",
    };
    EXPECT_EQ(journale[0], erwartet);
    EXPECT_EQ(journale[1], erwartet);
}

}  // namespace
}  // namespace kora::test
