// SPDX-License-Identifier: GPL-3.0-or-later
// Faults injected by the scenario, per command and per PC.
#include <gtest/gtest.h>

#include "tests/sim/sim_fixture.h"

using namespace kora::test;

namespace {

// The exact bytes the server is expected to write for GCLR, with no separator; its size is what
// ReadBytes waits for, so split and doubled replies can be checked byte for byte.
const std::string kRooms = R"({"ANTWORT":"R1,R2"})";

// Starts korasim on the base scenario with its "faults" replaced by the given array. Readiness is
// checked with EXPECT because gtest's ASSERT only works in functions returning void, so callers
// repeat ASSERT_TRUE(Ready()) to stop the test.
std::unique_ptr<KorasimRunner> StartWith(const Json& faults) {
    Json scenario = BaseScenario();
    scenario["faults"] = faults;
    auto sim = std::make_unique<KorasimRunner>(scenario.dump());
    EXPECT_TRUE(sim->Ready()) << sim->Error();
    return sim;
}

// Counts the journal lines of kind "fault" naming this fault kind, i.e. how often the simulator
// reports having applied it.
std::size_t FaultLines(KorasimRunner& sim, const std::string& kind) {
    return sim.JournalLines(Line({{"kind", "fault"}, {"fault", kind}})).size();
}

// Each case starts its own simulator with just one fault, so a fault's count of matched requests
// never carries over into the next case.
TEST(ServerFaults, EachFaultShapesTheReply) {
    struct Case {
        const char* name;
        Json fault;
        std::function<void(Peer&)> check;
    };
    const std::string gclr = Req({{"BEFEHL", "GCLR"}});
    const Case cases[] = {
        {"no answer, once",
         {{"code", "GCLR"}, {"kind", "no_answer"}, {"times", 1}},
         [&](Peer& s) {
             // With "times" 1 the first GCLR gets nothing within 400 ms, yet the connection stays
             // open and the next GCLR on it is answered normally, because the fault is used up.
             s.Send(gclr);
             EXPECT_EQ(s.ReadFor(400), "");
             EXPECT_EQ(s.Answer(gclr), "R1,R2");
         }},
        {"no answer only to the second request",
         {{"code", "GCLR"}, {"kind", "no_answer"}, {"skip", 1}, {"times", 1}},
         [&](Peer& s) {
             // "skip" 1 lets the first matching request through, swallows the second and, once
             // "times" is reached, answers the third again.
             EXPECT_EQ(s.Answer(gclr), "R1,R2");
             s.Send(gclr);
             EXPECT_EQ(s.ReadFor(400), "");
             EXPECT_EQ(s.Answer(gclr), "R1,R2");
         }},
        {"delayed answer",
         {{"code", "GCLR"}, {"kind", "delay"}, {"ms", 900}},
         [&](Peer& s) {
             // A 900 ms delay: nothing within the first 300 ms, then the whole reply within 5 s.
             s.Send(gclr);
             EXPECT_EQ(s.ReadFor(300), "");
             EXPECT_EQ(s.ReadBytes(kRooms.size(), 5000), kRooms);
         }},
        {"answer split over several writes",
         {{"code", "GCLR"}, {"kind", "split"}, {"parts", 3}, {"ms", 150}},
         [&](Peer& s) {
             s.Send(gclr);
             int reads = 0;
             // ReadBytes counts its reads; at least two means the reply did not reach the client
             // in one piece.
             EXPECT_EQ(s.ReadBytes(kRooms.size(), 5000, &reads), kRooms);
             EXPECT_GE(reads, 2);
         }},
        {"two replies in one write",
         {{"code", "GCLR"}, {"kind", "double"}},
         [&](Peer& s) {
             s.Send(gclr);
             int reads = 0;
             // Both copies arrive in a single read, showing they were written together.
             EXPECT_EQ(s.ReadBytes(2 * kRooms.size(), 3000, &reads), kRooms + kRooms);
             EXPECT_EQ(reads, 1);
         }},
        {"reply held back and written with the next",
         {{"code", "GCLR"}, {"kind", "hold"}, {"times", 1}},
         [&](Peer& s) {
             // "hold" keeps the GCLR reply back; the next request on the same connection releases
             // it, and both replies come in one read, the held one first.
             s.Send(gclr);
             EXPECT_EQ(s.ReadFor(300), "");
             s.Send(Req({{"BEFEHL", "GDST"}, {"RAUM", "R1"}, {"BENUTZER", "lehrer1"}}));
             const std::string both = kRooms + R"({"ANTWORT":"ACCEPT"})";
             int reads = 0;
             EXPECT_EQ(s.ReadBytes(both.size(), 3000, &reads), both);
             EXPECT_EQ(reads, 1);
         }},
        {"connection dropped after the request",
         {{"code", "GCLR"}, {"kind", "drop"}},
         [&](Peer& s) {
             // "drop" closes the connection without any reply.
             s.Send(gclr);
             EXPECT_TRUE(s.ClosedByPeer(3000));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sim = StartWith(Json::array({c.fault}));
        ASSERT_TRUE(sim->Ready());
        Peer s(sim->ServerAddress(), sim->ServerPort());
        c.check(s);
        // The fault's "kind" member doubles as the name FaultLines looks for.
        EXPECT_GE(FaultLines(*sim, c.fault["kind"]), 1u);
        // Other codes are not touched.
        Peer other(sim->ServerAddress(), sim->ServerPort());
        // A fresh connection asking GDST for R2 gets its normal "KEINE", so a fault bound to GCLR
        // leaves other codes alone even while it is still active.
        EXPECT_EQ(other.Answer(Req({{"BEFEHL", "GDST"}, {"RAUM", "R2"}, {"BENUTZER", "lehrer1"}})), "KEINE");
    }
}

// With no "times" the GKEY fault swallows every key request, and the AUTH below shows the server
// still accepting a password in plain Base64 from a client that never got a key.
TEST(ServerFaults, NoAnswerToTheKeyLeavesTheClientWithoutIt) {
    auto sim = StartWith(Json::array({{{"code", "GKEY"}, {"kind", "no_answer"}}}));
    Peer s(sim->ServerAddress(), sim->ServerPort());
    s.Send(Req({{"BEFEHL", "GKEY"}}));
    EXPECT_EQ(s.ReadFor(300), "");
    // The console goes on unscrambled: plain Base64 is accepted.
    EXPECT_EQ(s.Answer(Req({{"BEFEHL", "AUTH"}, {"BENUTZER", "lehrer1"}, {"PASS", Base64(kTeacherPass)}})), "OK");
}

// Shared by the PC fault tests: Start loads a fault list, and Open makes a fresh connection to one
// PC's loopback address on the common PC port. A fatal failure inside Start only leaves Start, not
// the test.
class PcFaults : public ::testing::Test {
protected:
    void Start(const Json& faults) {
        sim_ = StartWith(faults);
        ASSERT_TRUE(sim_->Ready());
    }
    // The connect result is checked with EXPECT, so a pointer is always returned.
    std::unique_ptr<Peer> Open(const std::string& pc) {
        auto p = std::make_unique<Peer>();
        EXPECT_EQ(p->Connect(sim_->PcIp(pc), sim_->PcPort()), 0);
        return p;
    }
    std::unique_ptr<KorasimRunner> sim_;
};

// A GINF request in the console's layout; the carriage return ends the request for the PC service.
const std::string kGinf = "{ \"BEFEHL\" : \"GINF\" }\r";
// The exact GINF reply r1-pc1 gives in the base scenario, compared byte for byte.
const std::string kAnna = R"({"BENUTZER":"anna","REG":"reg","DISPLAY":":0"})";

// Five faults on the same PC and code, each with "times" 1, are used up one after another, one per
// GINF.
TEST_F(PcFaults, NoAnswerDelaySplitDoubleAndDrop) {
    Start(Json::array({
        {{"peer", "pc"}, {"pc", "r1-pc1"}, {"code", "GINF"}, {"kind", "no_answer"}, {"times", 1}},
        {{"peer", "pc"}, {"pc", "r1-pc1"}, {"code", "GINF"}, {"kind", "delay"}, {"ms", 900}, {"times", 1}},
        {{"peer", "pc"}, {"pc", "r1-pc1"}, {"code", "GINF"}, {"kind", "split"}, {"parts", 2}, {"times", 1}},
        {{"peer", "pc"}, {"pc", "r1-pc1"}, {"code", "GINF"}, {"kind", "double"}, {"times", 1}},
        {{"peer", "pc"}, {"pc", "r1-pc1"}, {"code", "GINF"}, {"kind", "drop"}, {"times", 1}},
    }));
    // The faults follow each other: the first GINF gets none, the second a
    // late one, and so on (a fault counts only the requests it matched).
    auto p = Open("r1-pc1");
    p->Send(kGinf);
    EXPECT_EQ(p->ReadFor(400), "");
    // The short check shows that "no_answer" leaves the connection open instead of closing it.
    EXPECT_FALSE(p->ClosedByPeer(10));

    // The first fault is used up; its count goes on, so the second one
    // sees this as its first request.
    p = Open("r1-pc1");
    p->Send(kGinf);
    EXPECT_EQ(p->ReadFor(300), "");
    // The delayed reply: silent for 300 ms, then complete.
    EXPECT_EQ(p->ReadBytes(kAnna.size(), 5000), kAnna);

    p = Open("r1-pc1");
    p->Send(kGinf);
    int reads = 0;
    EXPECT_EQ(p->ReadBytes(kAnna.size(), 5000, &reads), kAnna);
    // Two parts must show up as at least two reads.
    EXPECT_GE(reads, 2);

    p = Open("r1-pc1");
    p->Send(kGinf);
    // The doubled reply: two copies of kAnna back to back.
    EXPECT_EQ(p->ReadBytes(2 * kAnna.size(), 3000), kAnna + kAnna);

    p = Open("r1-pc1");
    p->Send(kGinf);
    // The fifth fault drops the connection.
    EXPECT_TRUE(p->ClosedByPeer(3000));

    // All used up: a plain answer again; other PCs were never touched.
    p = Open("r1-pc1");
    p->Send(kGinf);
    // Both sides are parsed and dumped again, so only content is compared, not spacing or member
    // order.
    EXPECT_EQ(p->Reply()->dump(), Json::parse(kAnna).dump());
    // Each fault was journaled exactly once, so none was applied twice or skipped.
    for (const char* kind : {"no_answer", "delay", "split", "double", "drop"})
        EXPECT_EQ(FaultLines(*sim_, kind), 1u) << kind;
}

// One fault per PC: r1-pc3 refuses every connection because its fault names no code, r1-pc1 sends
// GSCR data slowly in 1500-byte chunks 60 ms apart, and r1-pc2 cuts its JPEG after 1000 bytes.
TEST_F(PcFaults, RefusingPcSlowPcAndCutJpeg) {
    Start(Json::array({
        {{"peer", "pc"}, {"pc", "r1-pc3"}, {"kind", "refuse"}},
        {{"peer", "pc"}, {"pc", "r1-pc1"}, {"code", "GSCR"}, {"kind", "slow"}, {"ms", 60}, {"chunk", 1500}},
        {{"peer", "pc"}, {"pc", "r1-pc2"}, {"code", "GSCR"}, {"kind", "cut_jpeg"}, {"bytes", 1000}},
    }));
    Peer refused;
    EXPECT_EQ(refused.Connect(sim_->PcIp("r1-pc3"), sim_->PcPort()), ECONNREFUSED);

    // Slow: the header comes late and the picture in small pieces, but whole.
    auto p = Open("r1-pc1");
    p->Send("{ \"BEFEHL\" : \"GSCR\" }\r");
    // The longer wait allows for the slowed header.
    auto header = p->Reply(5000);
    ASSERT_TRUE(header);
    std::size_t size = (*header)["DATEI"];
    // STARTE asks for the picture whose length the header announced in "DATEI".
    p->Send("{ \"BEFEHL\" : \"STARTE\" }\r");
    int reads = 0;
    std::string jpeg = p->ReadBytes(size, 10000, &reads);
    EXPECT_EQ(jpeg.size(), size);
    EXPECT_GE(reads, 2);
    // Slow but whole: every announced byte arrives over several reads and still decodes.
    EXPECT_TRUE(DecodeJpeg(jpeg).valid);

    // Cut short: fewer bytes than announced, then the connection ends.
    p = Open("r1-pc2");
    p->Send("{ \"BEFEHL\" : \"GSCR\" }\r");
    header = p->Reply();
    ASSERT_TRUE(header);
    size = (*header)["DATEI"];
    // The announced size must exceed 1000, or the cut could not be told apart from a complete
    // picture.
    EXPECT_GT(size, 1000u);
    p->Send("{ \"BEFEHL\" : \"STARTE\" }\r");
    // ReadBytes stops at the close and returns only the 1000 bytes that were sent.
    EXPECT_EQ(p->ReadBytes(size, 3000).size(), 1000u);
    EXPECT_TRUE(p->ClosedByPeer(3000));
    // The journal line for this transfer records the 1000 bytes actually sent.
    auto jpegLine = sim_->JournalLines(Line({{"kind", "jpeg"}, {"pc", "r1-pc2"}}));
    ASSERT_EQ(jpegLine.size(), 1u);
    EXPECT_EQ(jpegLine[0]["sent"], 1000);
}

}  // namespace
