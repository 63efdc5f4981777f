// SPDX-License-Identifier: GPL-3.0-or-later
// What became of each action: the channel's outcome per PC against real
// loopback peers, the summary line, the action log's repeat to the
// unreached PCs, and the journal of teacher actions.
#include "actions/action_log.h"
#include "actions/journal.h"
#include "actions/outcome.h"
#include "protocol/codes.h"
#include "tests/support/temp_dir.h"
#include "tests/clients/live_room.h"

#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace kora::test {
namespace {

// A PC whose connect never completes: its listener's queue is full and it
// never accepts, so the kernel drops further connection attempts.
struct HangingPc {
    HangingPc(const char* address, uint16_t port) : ip(address) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 0) != 0) return;
        ok = true;
        for (int i = 0; i < 3; ++i) {
            int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fill.push_back(c);
        }
    }
    ~HangingPc() {
        for (int c : fill) ::close(c);
        ::close(fd);
    }
    std::string ip;
    int fd = -1;
    bool ok = false;
    std::vector<int> fill;
};

struct Reports {
    explicit Reports(ClientChannel& c) {
        con = c.signal_send_report().connect([this](const SendReport& r) { got.push_back(r); });
    }
    ~Reports() { con.disconnect(); }
    std::vector<SendReport> got;
    sigc::connection con;
};

TEST(Outcome, EachPcOfASendIsClassifiedAgainstRealPeers) {
    LiveRoom r(Szenario(nlohmann::json::array({{{"name", "pc1"}, {"ip", "127.0.1.1"}, {"user", "anna"}}})));
    ASSERT_TRUE(r.sim.Ready()) << r.sim.Error();
    const std::string accepts = r.sim.PcIp("pc1");
    // Nothing listens on this address of the PCs' block: refused.
    const std::string closed = r.sim.PcNet() + ".77";
    HangingPc hanging("127.66.3.1", r.sim.PcPort());
    ASSERT_TRUE(hanging.ok);

    Reports reports(*r.channel);
    ASSERT_EQ(r.channel->Sende_Client_Befehl({accepts, closed, hanging.ip}, cmd::SPER),
              ClientChannel::SendResult::Started);
    // A second command while the first one runs is dropped: not sent.
    ASSERT_EQ(r.channel->Sende_Client_Befehl({accepts}, cmd::FREI), ClientChannel::SendResult::Dropped);
    ASSERT_TRUE(RunUntil([&] { return reports.got.size() == 2; }, 10000));

    const SendReport& dropped = reports.got[0];
    EXPECT_EQ(dropped.code, cmd::FREI);
    EXPECT_EQ(dropped.outcomes, std::vector<Outcome>{Outcome::NotSent});

    const SendReport& sent = reports.got[1];
    EXPECT_EQ(sent.code, cmd::SPER);
    EXPECT_EQ(sent.ips, (std::vector<std::string>{accepts, closed, hanging.ip}));
    EXPECT_EQ(sent.outcomes, (std::vector<Outcome>{Outcome::Reached, Outcome::Refused, Outcome::TimedOut}));
    // The PC that counts as reached did get the command; FREI never went out.
    EXPECT_EQ(r.Anfragen(cmd::SPER).size(), 1u);
    EXPECT_TRUE(r.Anfragen(cmd::FREI).empty());
}

TEST(Outcome, PollsAndScreenshotsReportNothing) {
    LiveRoom r(Szenario(DreiPCs()));
    ASSERT_TRUE(r.sim.Ready()) << r.sim.Error();
    Reports reports(*r.channel);
    r.channel->Sende_Client_Befehl({r.Ip(0)}, cmd::GINF);
    ASSERT_TRUE(r.WarteBisFrei());
    r.channel->Sende_Client_Befehl({r.Ip(0)}, cmd::LOUT);
    ASSERT_TRUE(r.WarteBisFrei());
    ASSERT_EQ(reports.got.size(), 1u);
    EXPECT_EQ(reports.got[0].code, cmd::LOUT);
}

ActionRecord Record(const std::string& code, std::vector<Outcome> outcomes, bool server = false) {
    ActionRecord r;
    r.code = code;
    r.action = ActionName(code);
    r.viaServer = server;
    int k = 1;
    for (Outcome o : outcomes) r.targets.push_back({"127.0.1." + std::to_string(k++), o, {}});
    return r;
}

TEST(Outcome, SummaryLine) {
    std::vector<Outcome> elf(11, Outcome::Reached);
    elf.push_back(Outcome::Refused);
    struct Case {
        ActionRecord record;
        const char* text;
    } cases[] = {
        {Record(cmd::NACH, elf), "Nachricht: 11 von 12 PCs erreicht"},
        {Record(cmd::SPER, {Outcome::Reached}), "Bildschirme sperren: 1 von 1 PC erreicht"},
        {Record(cmd::FREI, {Outcome::TimedOut, Outcome::Refused, Outcome::Failed}),
         "Bildschirme freigeben: 0 von 3 PCs erreicht"},
        {Record(cmd::SPEU, {Outcome::NotSent, Outcome::NotSent}),
         "Bildschirme sperren (mit Uhr): nicht gesendet (Verbindung belegt)"},
        {Record(cmd::INOF, {Outcome::ServerSent}, true), "Internet sperren: an den Server gesendet"},
        {Record(cmd::SLPC, {Outcome::ServerDenied, Outcome::ServerDenied}, true),
         "Bildschirme sperren: Server: verweigert (DENY)"},
        {Record("XYZW", {}), "XYZW: kein Ziel"},
    };
    for (const auto& c : cases) EXPECT_EQ(Summary(c.record), c.text);
}

TEST(Outcome, ExcerptIsBoundedAndCutAtACharacter) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "ä";
    const std::string e = Excerpt(text, 80);
    EXPECT_TRUE(g_utf8_validate(e.c_str(), static_cast<gssize>(e.size()), nullptr));
    EXPECT_EQ(g_utf8_strlen(e.c_str(), -1), 80);
    EXPECT_EQ(e.substr(e.size() - 3), "…");
    EXPECT_EQ(Excerpt("Zeile 1\nZeile 2"), "Zeile 1 Zeile 2");
    EXPECT_EQ(Excerpt(std::string("kurz\xff")), "kurz\xEF\xBF\xBD");
    EXPECT_EQ(Excerpt(std::string(80, 'a')), std::string(80, 'a'));
}

std::vector<nlohmann::json> ReadLines(const std::string& path) {
    std::vector<nlohmann::json> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) out.push_back(nlohmann::json::parse(line));
    return out;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Journal, LineFormatAndOwnerOnlyFiles) {
    TempDir dir;
    // An existing folder open to others is made the owner's.
    ASSERT_EQ(::mkdir((dir / "state").c_str(), 0755), 0);
    Journal j(dir / "state/korask");
    ActionRecord r = Record(cmd::NACH, {Outcome::Reached, Outcome::Refused});
    r.time = "2026-12-15T10:01:02+01:00";
    r.excerpt = "Bitte speichern";
    ASSERT_TRUE(j.Append(r, "lehrer1", "R101"));
    ::chmod(j.Folder().c_str(), 0755);
    ASSERT_TRUE(j.Append(r, "lehrer1", "R101"));

    struct stat st{};
    ASSERT_EQ(::stat(j.Folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(j.Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto lines = ReadLines(j.Path());
    ASSERT_EQ(lines.size(), 2u);
    const auto& l = lines[0];
    EXPECT_EQ(l["time"], "2026-12-15T10:01:02+01:00");
    EXPECT_EQ(l["teacher"], "lehrer1");
    EXPECT_EQ(l["room"], "R101");
    EXPECT_EQ(l["action"], "Nachricht");
    EXPECT_EQ(l["code"], "NACH");
    EXPECT_EQ(l["excerpt"], "Bitte speichern");
    ASSERT_EQ(l["targets"].size(), 2u);
    EXPECT_EQ(l["targets"][0]["target"], "127.0.1.1");
    EXPECT_EQ(l["targets"][0]["outcome"], "reached");
    EXPECT_EQ(l["targets"][1]["outcome"], "refused");
}

TEST(Journal, TimeIsLocalIsoWithOffset) {
    const std::string t = LocalTimeIso();
    GDateTime* parsed = g_date_time_new_from_iso8601(t.c_str(), nullptr);
    ASSERT_NE(parsed, nullptr) << t;
    g_date_time_unref(parsed);
    ASSERT_GE(t.size(), 25u) << t;
    EXPECT_TRUE(t[19] == '+' || t[19] == '-') << t;
    EXPECT_EQ(t[22], ':') << t;
}

TEST(Journal, RotatesBySizeAndKeepsThree) {
    TempDir dir;
    Journal j(dir / "korask", 600, 3);
    ActionRecord r = Record(cmd::SPER, {Outcome::Reached, Outcome::Reached});
    const std::size_t lineBytes = Journal::Line(r, "lehrer1", "R1").size() + 1;
    ASSERT_LT(lineBytes, 600u);
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(j.Append(r, "lehrer1", "R1"));
    struct stat st{};
    for (const char* suffix : {"", ".1", ".2", ".3"}) {
        ASSERT_EQ(::stat((j.Path() + suffix).c_str(), &st), 0) << suffix;
        EXPECT_LE(static_cast<std::size_t>(st.st_size), 600u) << suffix;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << suffix;
        EXPECT_EQ(static_cast<std::size_t>(st.st_size) % lineBytes, 0u) << "whole lines only";
    }
    EXPECT_NE(::stat((j.Path() + ".4").c_str(), &st), 0);
}

// A real send whose request carries the service password and whose data is
// a secret: neither reaches the journal; a message's text only as excerpt.
TEST(Journal, HoldsNoSecretAndOnlyAnExcerptOfAMessage) {
    LiveRoom r(Szenario(DreiPCs()));
    ASSERT_TRUE(r.sim.Ready()) << r.sim.Error();
    TempDir dir;
    RecordingLog log;
    ActionLog actions(*r.channel, std::make_unique<Journal>(dir / "korask"), [] { return "lehrer1"; },
                      [] { return "R1"; }, log);
    const std::string secret = "Geheim-Token-0815";
    r.channel->Sende_Client_Befehl({r.Ip(0)}, "SVTP", secret);
    ASSERT_TRUE(r.WarteBisFrei());
    std::string message = "Anfang ";
    for (int i = 0; i < 50; ++i) message += "Zeichenkette ";
    message += "ENDE-DES-TEXTES";
    r.channel->Sende_Client_Befehl({r.Ip(0), r.Ip(1)}, cmd::NACH, message);
    ASSERT_TRUE(r.WarteBisFrei());
    ASSERT_TRUE(r.WarteAufAnfragen(cmd::NACH, 2));

    const std::string text = ReadAll(actions.journal()->Path());
    EXPECT_EQ(text.find(secret), std::string::npos);
    EXPECT_EQ(text.find(kDienstPasswort), std::string::npos);
    EXPECT_EQ(text.find("ENDE-DES-TEXTES"), std::string::npos);
    auto lines = ReadLines(actions.journal()->Path());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FALSE(lines[0].contains("excerpt"));
    EXPECT_EQ(lines[1]["action"], "Nachricht");
    EXPECT_EQ(g_utf8_strlen(lines[1]["excerpt"].get<std::string>().c_str(), -1), 80);
    EXPECT_EQ(lines[1]["excerpt"].get<std::string>().rfind("Anfang Zeichenkette", 0), 0u);
}

TEST(ActionLog, ResendReachesOnlyTheUnreachedPcsOnceTheyAreWoken) {
    nlohmann::json pcs = nlohmann::json::array();
    for (int i = 1; i <= 12; ++i) {
        nlohmann::json pc = {{"name", "pc" + std::to_string(i)}, {"ip", "127.0.1." + std::to_string(i)}};
        if (i == 4 || i == 7 || i == 9) pc["powered"] = false;
        pcs.push_back(pc);
    }
    LiveRoom r(Szenario(pcs));
    ASSERT_TRUE(r.sim.Ready()) << r.sim.Error();
    TempDir dir;
    RecordingLog log;
    ActionLog actions(*r.channel, std::make_unique<Journal>(dir / "korask"), [] { return "lehrer1"; },
                      [] { return "R1"; }, log);
    std::vector<std::string> summaries;
    actions.signal_recorded().connect([&](const ActionRecord& a) { summaries.push_back(Summary(a)); });

    r.channel->Sende_Client_Befehl(r.room.PCIPs(), cmd::NACH, "Bitte speichern");
    ASSERT_TRUE(RunUntil([&] { return summaries.size() == 1; }, 20000));
    EXPECT_EQ(summaries[0], "Nachricht: 9 von 12 PCs erreicht");
    const ActionRecord first = actions.Records().back();
    const std::vector<std::string> off{r.sim.PcIp("pc4"), r.sim.PcIp("pc7"), r.sim.PcIp("pc9")};
    EXPECT_EQ(first.Unreached(), off);
    ASSERT_TRUE(first.Resendable());

    for (const char* name : {"pc4", "pc7", "pc9"}) {
        std::string mac;
        for (const auto& pc : r.sim.Pcs())
            if (pc.name == name) mac = pc.mac;
        r.sim.Wake(mac);
        ASSERT_TRUE(r.sim.WaitForJournal([&](const nlohmann::json& j) {
            return j.value("kind", "") == "state" && j.value("what", "") == "power" &&
                   j.value("ip", "") == r.sim.PcIp(name) && j.value("value", "") == "on";
        }, 5000)) << name;
    }

    ASSERT_TRUE(actions.Resend(first.id));
    ASSERT_TRUE(RunUntil([&] { return summaries.size() == 2; }, 20000));
    EXPECT_EQ(summaries[1], "Nachricht (erneut): 3 von 3 PCs erreicht");
    ASSERT_TRUE(r.WarteAufAnfragen(cmd::NACH, 12));
    // Each PC has the message exactly once: the repeat went to the three only.
    std::map<std::string, int> perPc;
    for (const auto& j : r.Anfragen(cmd::NACH)) ++perPc[j.value("ip", std::string())];
    EXPECT_EQ(perPc.size(), 12u);
    for (const auto& [ip, n] : perPc) EXPECT_EQ(n, 1) << ip;
    // Nothing is left to repeat.
    EXPECT_FALSE(actions.Records().back().Resendable());
    EXPECT_FALSE(actions.Resend(actions.Records().back().id));
    EXPECT_EQ(ReadLines(actions.journal()->Path()).size(), 2u);
}

TEST(ActionLog, KeepsTheLastFiftyActions) {
    LiveRoom r(Szenario(DreiPCs()));
    ASSERT_TRUE(r.sim.Ready()) << r.sim.Error();
    RecordingLog log;
    ActionLog actions(*r.channel, nullptr, {}, {}, log);
    for (int i = 0; i < 60; ++i) actions.RecordServer(cmd::INOF, {"R1"});
    ASSERT_EQ(actions.Records().size(), ActionLog::kMaxRecords);
    EXPECT_EQ(actions.Records().front().id, 11u);
    EXPECT_EQ(actions.Records().back().id, 60u);
    EXPECT_FALSE(actions.Records().back().Resendable());
}

// A journal whose folder is a link, or whose file has a second name, is
// refused with the real reason; nothing is written through and the other
// name keeps its mode. The teacher reads once that actions are not
// journaled, again only after the journal worked in between.
TEST(Journal, ALinkedFolderOrAHardLinkedFileIsRefusedAndToldOnce) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "woanders").c_str(), 0755), 0);
    ASSERT_EQ(::symlink((dir / "woanders").c_str(), (dir / "verlinkt").c_str()), 0);
    ActionRecord r = Record(cmd::SPER, {Outcome::Reached});
    std::string error;
    EXPECT_FALSE(Journal(dir / "verlinkt").Append(r, "lehrer1", "R1", &error));
    EXPECT_EQ(error, (dir / "verlinkt") + ": ist eine symbolische Verknüpfung");
    EXPECT_FALSE(std::ifstream(dir / "woanders/journal.jsonl").good());

    ASSERT_EQ(::mkdir((dir / "korask").c_str(), 0700), 0);
    {
        std::ofstream(dir / "fremd") << "fremd\n";
    }
    ::chmod((dir / "fremd").c_str(), 0644);
    ASSERT_EQ(::link((dir / "fremd").c_str(), (dir / "korask/journal.jsonl").c_str()), 0);
    RecordingLog log;
    LiveRoom room(Szenario(DreiPCs()));
    ASSERT_TRUE(room.sim.Ready()) << room.sim.Error();
    ActionLog actions(*room.channel, std::make_unique<Journal>(dir / "korask"), [] { return "lehrer1"; },
                      [] { return "R1"; }, log);
    std::vector<std::string> status;
    actions.signal_recorded().connect([&](const ActionRecord&) { status.push_back(actions.TakeJournalProblem()); });
    actions.RecordServer(cmd::INOF, {"R1"});
    actions.RecordServer(cmd::INON, {"R1"});
    const std::string grund = (dir / "korask/journal.jsonl") + ": hat mehr als einen Verweis (harte Verknüpfung)";
    EXPECT_EQ(status, (std::vector<std::string>{"Aktionen werden nicht protokolliert: " + grund, ""}));
    EXPECT_TRUE(log.Contains("FEHLER: Journal nicht geschrieben: " + grund));
    EXPECT_EQ(ReadAll(dir / "fremd"), "fremd\n");
    struct stat st{};
    ASSERT_EQ(::stat((dir / "fremd").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // Written again, then failing again: told again.
    ASSERT_EQ(::unlink((dir / "korask/journal.jsonl").c_str()), 0);
    actions.RecordServer(cmd::INOF, {"R1"});
    ASSERT_EQ(::link((dir / "korask/journal.jsonl").c_str(), (dir / "zweiter").c_str()), 0);
    actions.RecordServer(cmd::INON, {"R1"});
    ASSERT_EQ(status.size(), 4u);
    EXPECT_EQ(status[2], "");
    EXPECT_EQ(status[3], "Aktionen werden nicht protokolliert: " + grund);
}

}  // namespace
}  // namespace kora::test
