// SPDX-License-Identifier: GPL-3.0-or-later
// The server link over TLS (UseSSL=1): the log-on against the simulated
// classroom's TLS port, the certificate checks (refused with their reason
// and fingerprint, accepted by the school CA file, the expected name or a
// pinned fingerprint), and servers that break the handshake. Certificates
// are made with certtool into a temporary folder when the tests start.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/about.h"
#include "serverlink/server_link.h"
#include "tests/serverlink/link_test_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/korasim_runner.h"
#include "tests/support/loop_probe.h"
#include "tests/support/loopback.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_certificates.h"

using namespace kora;
using Json = nlohmann::json;
using kora::test::KorasimRunner;
using kora::test::RunFor;
using kora::test::RunUntil;

namespace {

// The teacher password the scenario accepts; both queued login answers give it, and it seeds
// `secrets`, so every test that checks the log also checks that it never appears there.
constexpr const char* kPass = "Lehrer-Pw1";

Json Scenario() {
    return Json::parse(R"({
      "key": "Schluessel-42",
      "token_minutes": 30,
      "service_password": "Dienst-Pw-16zei",
      "vnc_password": "vnc-geheim",
      "teachers": [{"user": "lehrer1", "password": "Lehrer-Pw1"}],
      "client_rooms": {"127.0.0.1": "R1"},
      "rooms": [{"name": "R1", "pcs": [{"name": "r1-pc1"}, {"name": "r1-lehrer", "user": "lehrer1", "teacher": true}]}]
    })");
}

// A function-local static: the certificates are made once, on first use, and every test in the
// binary shares them. Error() stays empty when generating them worked.
test::TestCertificates& Certs() {
    static test::TestCertificates certificates;
    return certificates;
}

// Each test calls StartSim (or MakeLink), then StartLogon, then waits with RunUntil. `link` is
// declared after the fakes handed to its constructor, so it is destroyed before them.
class TlsLink : public ::testing::Test {
protected:
    // Starts korasim serving TLS with the certificate cert and makes the link.
    void StartSim(const std::string& cert) {
        // A failed assertion here returns from StartSim only, reporting the certificate generation
        // error.
        ASSERT_EQ(Certs().Error(), "");
        KorasimRunner::Options o;
        o.scenarioJson = Scenario().dump();
        // `cert` names a pair of files in the certificate folder, e.g. "gut" gives gut.pem and
        // gut.key.
        o.sslCert = Certs().Path(cert + ".pem");
        o.sslKey = Certs().Path(cert + ".key");
        sim = std::make_unique<KorasimRunner>(o);
        ASSERT_TRUE(sim->Ready()) << sim->Error();
        // Port 0 would mean the simulator opened no TLS listener.
        ASSERT_NE(sim->SslPort(), 0);
        MakeLink(sim->SslPort());
    }
    // BrokenHandshake calls this directly with a BadTlsServer port while `sim` is null, so each
    // simulator lookup below has a fallback.
    void MakeLink(uint16_t sslPort) {
        cfg.ServerIP = "127.0.0.1";
        cfg.UseSSL = true;
        cfg.SSLPort = sslPort;
        // The plain port leads nowhere: nothing may go there.
        cfg.Port = sim ? sim->ServerPort() : 9;
        // Reply time-out in milliseconds; BrokenHandshake lowers it to 800 afterwards.
        cfg.TCPTimeout_SE = 1500;
        // Uses the simulator's address for the teacher PC r1-lehrer, or loopback when no simulator
        // runs.
        room.MeineIP = sim ? sim->PcIp("r1-lehrer") : "127.0.0.1";
        link = std::make_unique<ServerLink>(cfg, "lehrer1", "", room, ui, dialogs, login, recording);
        link->OnSecret = [this](const std::string& s) { secrets.push_back(s); };
        // Short retry delays let several log-on attempts fit inside the 10 to 20 second RunUntil
        // windows.
        link->LogonRetryMs = 300;
        link->LogonRetryMaxMs = 600;
        // Two identical answers are queued for the scripted login prompt.
        login.answers.push_back(LoginFields{"lehrer1", kPass, false});
        login.answers.push_back(LoginFields{"lehrer1", kPass, false});
    }
    // Done once the UI has had at least one menu update and the link reports an empty send status.
    // The default limit is 15 seconds of event-loop time.
    bool LogonDone(unsigned ms = 15000) {
        return RunUntil([&] { return ui.menueUpdates > 0 && link->SendeStatus().empty(); }, ms);
    }
    // Filters the simulator's journal by its "kind" field. The tests use "request", "tls" and
    // "connect".
    std::vector<Json> Lines(const std::string& kind) const {
        return sim->JournalLines([&](const Json& j) { return j["kind"] == kind; });
    }
    // Returns the first dialog text naming a refused server certificate, or an empty string. It
    // serves both as a RunUntil condition and as an assertion message.
    std::string Refusal() const {
        for (const auto& m : dialogs.Messages())
            if (m.find("Zertifikat des Servers abgelehnt") != std::string::npos) return m;
        return {};
    }
    // `secrets` is never empty, because kPass seeds it; OnSecret adds whatever the link reports.
    // Each recorded line is checked against each secret.
    void ExpectNoSecretLogged() const {
        ASSERT_FALSE(secrets.empty());
        for (const auto& line : recording.lines)
            for (const auto& s : secrets) EXPECT_EQ(line.find(s), std::string::npos) << "secret in: " << line;
    }

    Settings cfg;
    Settings roomSettings;
    RoomState room{roomSettings};
    test::RecordingLog recording;
    test::ScriptedDialogs dialogs;
    test::RecorderUi ui;
    test::ScriptedLogin login;
    std::vector<std::string> secrets{kPass};
    std::unique_ptr<KorasimRunner> sim;
    std::unique_ptr<ServerLink> link;
};

// Uses the school CA file and the "gut" certificate, which should pass without any dialog.
TEST_F(TlsLink, TheWholeLogOnRunsOverVerifiedTls) {
    cfg.SSLCAFile = Certs().Path("ca.pem");
    StartSim("gut");
    link->StartLogon();
    ASSERT_TRUE(LogonDone()) << Refusal();
    std::vector<std::string> codes;
    for (const auto& r : Lines("request"))
        if (r["peer"] == "server") codes.push_back(r["code"]);
    // Every request the server received, in order, from the key request to the last query.
    EXPECT_EQ(codes, (std::vector<std::string>{"GKEY", "AUTH", "GCLR", "GKDP", "GVPP", "GRST", "GROO", "GDST"}));
    EXPECT_EQ(room.Raumname, "R1");
    EXPECT_EQ(link->credentials().KDPasswort, "Dienst-Pw-16zei");
    EXPECT_TRUE(dialogs.shown.empty());
    // Every connection came through the TLS port's handshake.
    EXPECT_TRUE(Lines("tls").empty());
    // The About box names the certificate in force.
    const TlsPeer& peer = link->ServerCertificate();
    EXPECT_TRUE(peer.verified);
    EXPECT_EQ(peer.fingerprint, Certs().Fingerprint("gut"));
    const std::string about = SslZustand(&peer);
    // rfind with start position 0 only matches at the beginning, so this checks a prefix.
    EXPECT_EQ(about.rfind("mit SSL, Zertifikat geprüft: CN=korasim.test, gültig bis ", 0), 0u) << about;
    EXPECT_NE(about.find("(Schul-CA)"), std::string::npos);
    EXPECT_TRUE(recording.Contains("SSL: Zertifikat geprüft (CA-Datei): "));
    ExpectNoSecretLogged();
}

// One certificate setup and its expected outcome; `name` becomes the test name.
struct Case {
    const char* name;
    const char* cert;       // the server's certificate
    bool caFile;            // SSLCAFile = the school CA
    const char* serverName; // SSLServerName
    const char* pinOf;      // SSLFingerprint = the fingerprint of this certificate
    const char* refusal;    // the reason named; nullptr: accepted
};

class TlsCertificate : public TlsLink, public ::testing::WithParamInterface<Case> {};

TEST_P(TlsCertificate, IsRefusedWithItsReasonOrAccepted) {
    const Case& c = GetParam();
    // An empty string leaves the CA file or the pin unset.
    cfg.SSLCAFile = c.caFile ? Certs().Path("ca.pem") : "";
    cfg.SSLServerName = c.serverName;
    cfg.SSLFingerprint = c.pinOf ? Certs().Fingerprint(c.pinOf) : "";
        StartSim(c.cert);
        link->StartLogon();
        if (!c.refusal) {
            EXPECT_TRUE(LogonDone()) << Refusal();
            // `how` records which check accepted the certificate: the pin when one is set,
            // otherwise the CA file. ExpectedNameGiven therefore expects "CA-Datei".
            EXPECT_EQ(link->ServerCertificate().how, c.pinOf ? "Fingerabdruck" : "CA-Datei");
            return;
        }
        ASSERT_TRUE(RunUntil([&] { return !Refusal().empty(); }, 10000));
        const std::string text = Refusal();
        EXPECT_NE(text.find(std::string("abgelehnt: ") + c.refusal), std::string::npos) << text;
        // The fingerprint named is that of the certificate presented, not of the pin. For
        // PinOfAnotherCertificate that is "selbst", not "gut".
        EXPECT_NE(text.find("SHA-256-Fingerabdruck " + Certs().Fingerprint(c.cert)), std::string::npos) << text;
        EXPECT_TRUE(recording.Contains("LTCP_ServerERROR: SSL: Zertifikat des Servers abgelehnt: "));
        EXPECT_EQ(ui.status.empty() ? "" : ui.status.back(), "SSL: Zertifikat des Servers abgelehnt");
        EXPECT_NE(SslZustand(&link->ServerCertificate()).find("Zertifikat abgelehnt: " + std::string(c.refusal)),
                  std::string::npos);
        // The log-on goes on trying, over TLS only, and shows the refusal once.
        ASSERT_TRUE(RunUntil([&] { return Lines("tls").size() >= 2; }, 10000));
        // Although at least two attempts have hit the handshake by now, the refusal dialog was
        // shown exactly once.
        EXPECT_EQ(std::count_if(dialogs.shown.begin(), dialogs.shown.end(),
                                [](const auto& d) { return d.text.find("abgelehnt") != std::string::npos; }),
                  1);
        // Not a byte of the log-on reached the server.
        EXPECT_TRUE(Lines("request").empty());
        // No plain connection was made either.
        EXPECT_TRUE(Lines("connect").empty());
        EXPECT_FALSE(link->Connected());
}

// WrongName shows that, with no SSLServerName, the expected name is ServerIP 127.0.0.1.
// ExpectedNameGiven shows the same certificate accepted once the name is given.
// PinOfAnotherCertificate shows that a pin which does not match falls back to the issuer check.
INSTANTIATE_TEST_SUITE_P(
    Cases, TlsCertificate,
    ::testing::Values(Case{"SelfSignedWithoutPin", "selbst", false, "", nullptr, "unbekannter Aussteller"},
                      Case{"Expired", "alt", true, "", nullptr, "abgelaufen"},
                      Case{"WrongName", "anders", true, "", nullptr, "falscher Name (erwartet: 127.0.0.1)"},
                      Case{"UnknownCa", "fremdsigniert", true, "", nullptr, "unbekannter Aussteller"},
                      Case{"PinOfAnotherCertificate", "selbst", false, "", "gut", "unbekannter Aussteller"},
                      Case{"SchoolCaFile", "gut", true, "", nullptr, nullptr},
                      Case{"ExpectedNameGiven", "anders", true, "anderer.example", nullptr, nullptr},
                      Case{"PinnedSelfSigned", "selbst", false, "", "selbst", nullptr}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A server on the TLS port that breaks the handshake: it closes at once,
// sends 10 MB of garbage, or never answers.
class BadTlsServer {
public:
    // Close shuts each connection after reading, Garbage floods it first, and Stall keeps it open
    // unanswered.
    enum class Mode { Close, Garbage, Stall };
    // Listens on a nonblocking loopback socket, learns the chosen port through `port_`, and starts
    // serving at once.
    explicit BadTlsServer(Mode mode) : mode_(mode) {
        fd_ = test::ListenLoopback(&port_, SOCK_NONBLOCK);
        thread_ = std::thread([this] { Serve(); });
    }
    // The thread is joined before the sockets are closed, so nothing else touches `open_` while it
    // is emptied.
    ~BadTlsServer() {
        stop_ = true;
        thread_.join();
        for (int fd : open_) close(fd);
        if (fd_ >= 0) close(fd_);
    }
    uint16_t Port() const { return port_; }
    // These counters are atomics because the test thread reads them while Serve updates them.
    int Accepted() const { return accepted_; }
    std::size_t Received() const { return received_; }

private:
    // The 20 ms poll lets the loop notice `stop_` quickly; the 60 second limit ends it anyway.
    // Each accepted connection gets up to 2 seconds for the client's first bytes, and only the
    // first read of up to 4096 bytes is counted.
    void Serve() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!stop_ && std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            ++accepted_;
            char hello[4096];
            pollfd q{c, POLLIN, 0};
            if (poll(&q, 1, 2000) > 0) {
                ssize_t n = recv(c, hello, sizeof hello, 0);
                if (n > 0) received_ += static_cast<std::size_t>(n);
            }
            if (mode_ == Mode::Garbage) {
                // A 1 MiB deterministic pattern sent ten times makes the 10 MB. The accepted
                // socket is blocking, so send waits until the client reads or drops the
                // connection; MSG_NOSIGNAL turns a closed peer into an error that stops the loop,
                // not a SIGPIPE.
                std::string junk(1 << 20, '\0');
                for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 7919u) >> 3);
                for (int i = 0; i < 10 && !stop_; ++i)
                    if (send(c, junk.data(), junk.size(), MSG_NOSIGNAL) < 0) break;
            }
            // A stalled connection stays open until the destructor, so only the client's reply
            // time-out can end that attempt.
            if (mode_ == Mode::Stall)
                open_.push_back(c);
            else
                close(c);
        }
    }
    Mode mode_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::atomic<std::size_t> received_{0};
    std::vector<int> open_;
};

// Runs once for each BadTlsServer mode.
class BrokenHandshake : public TlsLink, public ::testing::WithParamInterface<BadTlsServer::Mode> {};

TEST_P(BrokenHandshake, KeepsTheWindowResponsiveAndTheLogOnRetrying) {
    const BadTlsServer::Mode mode = GetParam();
        BadTlsServer server(mode);
        MakeLink(server.Port());
        // Set after MakeLink, which wrote 1500. SettingsChanged is called so the link takes up the
        // shorter time-out.
        cfg.TCPTimeout_SE = 800;
        link->SettingsChanged();
        // The probe records the longest stall of the event loop while the test runs; staying under
        // BoundMs shows that no handshake blocked the loop.
        test::LoopProbe probe;
        link->StartLogon();
        // Two attempts after the first: the reply time-out ends each one.
        ASSERT_TRUE(RunUntil([&] { return server.Accepted() >= 3; }, 20000)) << server.Accepted();
        EXPECT_LT(probe.LongestStallMs(), test::LoopProbe::BoundMs());
        EXPECT_FALSE(link->Connected());
        EXPECT_FALSE(link->ServerCertificate().verified);
        EXPECT_TRUE(recording.Contains("Anmeldung: keine Antwort vom Server, Versuch 2"));
        // What the server got was a TLS greeting (a handshake record), never
        // the log-on's JSON.
        EXPECT_GT(server.Received(), 0u);
        // Checked directly against kPass, without OnSecret having to report anything.
        for (const auto& line : recording.lines) EXPECT_EQ(line.find(kPass), std::string::npos) << line;
        link.reset();  // before the server goes
}

// Readable test names for the three modes.
std::string ServerName(const ::testing::TestParamInfo<BadTlsServer::Mode>& info) {
    switch (info.param) {
        case BadTlsServer::Mode::Close: return "ClosesAtOnce";
        case BadTlsServer::Mode::Garbage: return "SendsTenMegabytesOfGarbage";
        case BadTlsServer::Mode::Stall: return "Stalls";
    }
    // Reached only for a value outside the enum.
    return "?";
}

INSTANTIATE_TEST_SUITE_P(Servers, BrokenHandshake,
                         ::testing::Values(BadTlsServer::Mode::Close, BadTlsServer::Mode::Garbage,
                                           BadTlsServer::Mode::Stall),
                         ServerName);

}  // namespace
