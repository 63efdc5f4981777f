// The live room as the application object builds it from its settings.
#include "actions/live_raum.h"
#include "protocol/codes.h"
#include "serverlink/server_link.h"
#include "tests/clients/live_room.h"
#include "tests/clients/test_window.h"

namespace kora::test {
namespace {

TEST(LiveRaum, SettingsReachTheChannelAndTheActions) {
    Settings s;
    s.KDPort = 9999;
    // With GetScreenAbfragen true, ClientSettingsAus turns GetinfoAbfragen on even though it is
    // false here.
    s.GetScreenAbfragen = true;  // forces the info poll on
    s.GetinfoAbfragen = false;
    s.GetInfoLoop = 1234;
    s.TCPTimeout_CL = 777;
    s.mitUhr = false;
    s.VNCClient = "remmina";
    s.ServerProxy = true;
    // KDPort becomes ClientPort, and TCPTimeout_CL is returned by TCPTimeout().
    ClientSettings c = ClientSettingsAus(s);
    EXPECT_EQ(c.ClientPort, 9999);
    EXPECT_TRUE(c.GetinfoAbfragen);
    EXPECT_EQ(c.GetInfoLoop, 1234);
    EXPECT_EQ(c.TCPTimeout(), 777);
    ActionSettings a = ActionSettingsAus(s, "/opt/kora/", "/home/lehrer");
    EXPECT_FALSE(a.mitUhr);
    EXPECT_EQ(a.VNCClient, "remmina");
    EXPECT_TRUE(a.ServerProxy);
    EXPECT_EQ(a.Programmverzeichnis, "/opt/kora/");
}

TEST(LiveRaum, LockedScreensShowLockedInTheNextPollingCycle) {
    KorasimRunner sim(Szenario(DreiPCs()));
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    Settings s;
    s.KDPort = sim.PcPort();
    s.GetScreenAbfragen = true;
    s.LoginsAbfragen = false;
    s.GetInfoLoop = 100;
    s.Netzwerk_delayTime = 20;
    RoomState room;
    for (const auto& pc : sim.Pcs()) room.AddPC(pc.name, pc.ip, pc.mac);
    RecordingView view;
    RecordingLog log;
    TestWindow window;
    ScriptedDialogs dialogs;
    NoLogin login;
    ServerLinkConfig config;
    config.ServerIP = sim.ServerAddress();
    config.Port = sim.ServerPort();
    config.KDPasswort = kDienstPasswort;
    ServerLink server(config, room, window, dialogs, login, log);
    LiveRaum live(s, "/tmp/", "/tmp", room, server, view, window, dialogs, log);

    // Starting the timers begins the info poll, which yields one picture per PC for the three PCs.
    live.timers.Wiederherstellen();
    ASSERT_TRUE(RunUntil([&] { return view.pictures.size() >= 3; }, 8000));
    for (const auto& p : view.pictures) EXPECT_FALSE(p.locked);

    // BT_L_Click locks every PC here because no view with ticks exists.
    live.locks.BT_L_Click();  // no view built: every PC
    const std::size_t vorher = view.pictures.size();
    ASSERT_TRUE(RunUntil([&] { return view.pictures.size() >= vorher + 4; }, 8000));
    // The loop starts one past vorher, so the first picture after the click is not required to be
    // locked.
    for (std::size_t i = vorher + 1; i < view.pictures.size(); ++i) {
        EXPECT_TRUE(view.pictures[i].withFile);
        EXPECT_TRUE(view.pictures[i].locked) << view.pictures[i].index;
    }
    EXPECT_EQ(window.Shown(toolfn::ScreenLock), 1);

    // Beenden stops the poll timer and closes the client connection.
    live.Beenden();
    EXPECT_FALSE(live.timers.Timer_GetinfoAbfragen.Enabled());
    EXPECT_FALSE(live.channel.LTCP_Client().Connected());
}

}  // namespace
}  // namespace kora::test
