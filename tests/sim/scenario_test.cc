// SPDX-License-Identifier: GPL-3.0-or-later
// Scenario files and the command line: korasim refuses what it cannot serve
// safely, before it listens anywhere.
#include <glib/gstdio.h>
#include <glibmm/spawn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>

#include "tests/sim/sim_fixture.h"
#include "tests/support/temp_dir.h"

using namespace kora::test;

namespace {

// Runs korasim to its end; returns the exit status and standard error.
int RunKorasim(const std::vector<std::string>& args, std::string& err, std::string& out) {
    // Runs the built binary with the given arguments, waits for it to exit and collects its
    // standard output and error; returns -1 when it did not exit normally, as on a signal.
    std::vector<std::string> argv = {KORA_BINARY_DIR "/sim/korasim"};
    argv.insert(argv.end(), args.begin(), args.end());
    int status = 0;
    Glib::spawn_sync("", argv, Glib::SPAWN_DEFAULT, Glib::SlotSpawnChildSetup(), &out, &err, &status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each case makes one change to a valid scenario; korasim must exit with status 2, name the
// problem on standard error and print nothing on standard output.
TEST(Scenario, FaultyScenariosAreRefused) {
    struct Case {
        const char* name;
        std::function<void(Json&)> edit;
        const char* message;
    };
    const Case cases[] = {
        {"address off the loopback net", [](Json& s) { s["rooms"][0]["pcs"][0]["ip"] = "10.0.0.5"; },
         "nur Adressen in 127.0.0.0/8"},
        {"same address twice", [](Json& s) { s["rooms"][0]["pcs"][1]["ip"] = "127.201.8.1"; }, "doppelt"},
        {"unknown member", [](Json& s) { s["rooms"][0]["pcs"][0]["usr"] = "anna"; }, "unbekanntes Element"},
        {"name with a comma", [](Json& s) { s["rooms"][0]["pcs"][0]["user"] = "an,na"; }, "ungültiger Name"},
        {"bad lock", [](Json& s) { s["rooms"][0]["pcs"][0]["lock"] = "zu"; }, "\"lock\""},
        {"bad fault kind", [](Json& s) { s["faults"] = Json::array({{{"kind", "explode"}}}); }, "unbekannte Störung"},
        {"pc fault for the server", [](Json& s) { s["faults"] = Json::array({{{"kind", "cut_jpeg"}}}); },
         "unbekannte Störung"},
        {"client room unknown", [](Json& s) { s["client_rooms"]["127.0.0.1"] = "R9"; }, "unbekannter Raum"},
        {"thumbnail size", [](Json& s) { s["rooms"][0]["pcs"][0]["thumbnail"] = "0x0"; }, "Größe"},
        {"not JSON", nullptr, "JSON"},
    };
    TempDir dir;
    const std::string folder = dir.Path(), path = folder + "/faulty.json";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json s = BaseScenario();
        // The scenario's own addresses, so that their checks count.
        int i = 1;
        for (auto& room : s["rooms"])
            if (room.contains("pcs"))
                for (auto& pc : room["pcs"]) pc["ip"] = "127.201.8." + std::to_string(i++);
        // Stays as invalid text only for the case with no edit.
        std::string text = "{ kein json";
        if (c.edit) {
            c.edit(s);
            text = s.dump();
        }
        // The temporary stream is flushed and closed at the end of this statement, before korasim
        // reads the file.
        std::ofstream(path) << text;
        std::string err, out;
        EXPECT_EQ(RunKorasim({"--scenario", path, "--server-port", "0", "--pc-port", "0"}, err, out), 2);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(out, "");
    }
    g_remove(path.c_str());
    g_rmdir(folder.c_str());
}

// Each bad argument must end korasim with status 2 before it writes anything to standard output;
// the last argument names the failing case.
TEST(Scenario, CommandLineTakesLoopbackAddressesOnly) {
    const std::string scenario = std::string(KORA_SOURCE_DIR) + "/sim/scenarios/default.json";
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"--scenario", scenario, "--server-addr", "192.168.1.1"}, 2},
        {{"--scenario", scenario, "--server-addr", "0.0.0.0"}, 2},
        {{"--scenario", scenario, "--pc-net", "10.1.2"}, 2},
        {{"--scenario", scenario, "--server-port", "70000"}, 2},
        {{"--server-port", "0"}, 2},
        {{"--scenario", scenario, "--frei"}, 2},
        {{"--scenario", "/nicht/da.json"}, 2},
    };
    for (const auto& c : cases) {
        std::string out, err;
        EXPECT_EQ(RunKorasim(c.args, err, out), c.status) << c.args.back() << ": " << err;
        EXPECT_EQ(out, "") << "nothing may claim to be ready";
    }
}

// A second runner forced onto the first runner's PC block and port cannot listen and reports exit
// status 3, while a third left to choose for itself gets another block.
TEST(Scenario, TakenAddressEndsWithItsOwnStatusAndTheRunnerMovesOn) {
    KorasimRunner first(BaseScenario().dump());
    ASSERT_TRUE(first.Ready()) << first.Error();
    // Same block and port: the second cannot listen.
    KorasimRunner::Options o;
    o.scenarioJson = BaseScenario().dump();
    o.pcNet = first.PcNet();
    o.pcPort = first.PcPort();
    // Port 0 for the server, so only the PC block and port are shared.
    o.serverPort = 0;
    KorasimRunner clash(o);
    EXPECT_FALSE(clash.Ready());
    EXPECT_NE(clash.Error().find("exit status 3"), std::string::npos) << clash.Error();
    // A runner left to choose its own block and ports never meets the first.
    KorasimRunner second(BaseScenario().dump());
    EXPECT_TRUE(second.Ready()) << second.Error();
    EXPECT_NE(second.PcNet(), first.PcNet());
}

}  // namespace
