// Server link against a scripted loopback server and with replies fed
// straight into the receive handler: framing, ordering, dispatch and the
// bad-input cases that the simulated classroom does not produce.
#include "serverlink/server_link.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "protocol/scramble.h"
#include "roomview/room_state.h"
#include "tests/serverlink/link_test_support.h"
#include "tests/serverlink/script_server.h"
#include "tests/support/event_loop.h"
#include "tests/support/scripted_dialogs.h"

using namespace kora;
using kora::test::RunFor;
using kora::test::RunUntil;
using kora::test::ScriptServer;

namespace {

class LinkTest : public ::testing::Test {
protected:
    void Make(uint16_t port = 1) {
        cfg.ServerIP = "127.0.0.1";
        cfg.Port = port;
        cfg.BenutzerName = "lehrer1";
        cfg.TCPTimeout_SE = 1000;
        room.MeineIP = "127.0.0.1";
        link = std::make_unique<ServerLink>(cfg, room, ui, dialogs, login, log);
        link->OnSecret = [this](const std::string& s) { secrets.push_back(s); };
    }
    bool Logged(const std::string& line) const {
        for (const auto& l : log.lines)
            if (l == line) return true;
        return false;
    }

    ServerLinkConfig cfg;
    RoomState room;
    test::RecordingLog log;
    test::ScriptedDialogs dialogs;
    test::RecorderUi ui;
    test::ScriptedLogin login;
    std::vector<std::string> secrets;
    std::unique_ptr<ServerLink> link;
};

TEST_F(LinkTest, FullLogOnAgainstAScriptedServer) {
    ScriptServer server;
    server.script = [](const nlohmann::json& r, const std::string&) {
        const std::string c = r.value("BEFEHL", "");
        if (c == "GKEY") return ScriptServer::Reply(R"({"ANTWORT":"schluessel"})");
        if (c == "AUTH") return ScriptServer::Reply(R"({"ANTWORT":"OK","TOKEN":"tok123","TOKENTIME":30,"LMN7":true})");
        if (c == "GCLR") return ScriptServer::Reply(R"({"ANTWORT":"R101,R102"})");
        if (c == "GKDP") return ScriptServer::Reply(R"({"ANTWORT":")" + XorBase64Encode("kdpass", "schluessel") + R"("})");
        if (c == "GVPP") return ScriptServer::Reply(R"({"ANTWORT":")" + XorBase64Encode("vncpw", "schluessel") + R"("})");
        if (c == "GRST") return ScriptServer::Reply(R"({"ANTWORT":"R101,on,off,on,30"})");
        if (c == "GROO") return ScriptServer::Reply(R"({"ANTWORT":"pc1,127.0.1.1,aa:bb:cc:dd:ee:01 pc2,127.0.1.2,aa:bb:cc:dd:ee:02 lehrer,127.0.0.1,aa:bb:cc:dd:ee:03"})");
        if (c == "GDST") return ScriptServer::Reply(R"({"ANTWORT":"REJECT"})");
        return ScriptServer::Silence();
    };
    Make(server.Port());
    login.answers.push_back(LoginFields{"lehrer1", "geheim", false});
    link->StartLogon();
    ASSERT_TRUE(RunUntil([&] { return ui.menueUpdates > 0 && link->SendeStatus.empty(); }, 8000));
    EXPECT_EQ(server.Codes(), (std::vector<std::string>{"GKEY", "AUTH", "GCLR", "GKDP", "GVPP", "GRST", "GROO", "GDST"}));
    EXPECT_EQ(server.requests[0], R"({ "BEFEHL" : "GKEY" })");
    EXPECT_EQ(server.connections, 2);
    EXPECT_EQ(room.Raumname, "R101");
    EXPECT_TRUE(room.RaumBekannt);
    EXPECT_EQ(room.EigenerPCName, "lehrer");
    EXPECT_EQ(room.PCNamen(), (std::vector<std::string>{"pc1", "pc2"}));
    EXPECT_EQ(link->credentials.KDPasswort, "kdpass");
    EXPECT_EQ(link->VNCPasswort, "vncpw");
    EXPECT_TRUE(link->LMN7Umgebung);
    EXPECT_EQ(link->RaumStatusListe, "R101,on,off,on,30");
    EXPECT_EQ(dialogs.shown.size(), 0u);
    if (getenv("DUMPLOG")) for (auto& l : log.lines) printf("%s\n", l.c_str());
    for (const auto& line : log.lines)
        for (const std::string s : {"geheim", "tok123", "schluessel", "kdpass", "vncpw"})
            EXPECT_EQ(line.find(s), std::string::npos) << line;
}

}  // namespace
