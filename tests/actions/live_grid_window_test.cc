// SPDX-License-Identifier: GPL-3.0-or-later
// The live room in the real main window against korasim: thumbnails come
// from the pupil PCs, a locked PC shows locked, the lock switch locks the
// ticked PCs. Under Xvfb; with KORA_SCREENSHOT_DIR set the grid is saved
// there as live_grid.png.
#include "actions/lock_switches.h"
#include "protocol/codes.h"
#include "tests/gtk/console_rig.h"
#include "tests/gtk/gtk_test_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/korasim_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace kora {
namespace {

using nlohmann::json;
using test::RunFor;
using test::RunUntil;

std::string Szenario() {
    json pcs = json::array();
    const char* users[] = {"anna", "ben", "carla", "", "emil", "frida", "gero", "hanna"};
    for (int i = 0; i < 8; ++i) {
        json pc = {{"name", "r7-pc0" + std::to_string(i + 1)}, {"user", users[i]}};
        if (i == 2) pc["lock"] = "clock";
        pcs.push_back(pc);
    }
    pcs.push_back({{"name", "r7-lehrer"}, {"teacher", true}, {"user", "lehrer1"}});
    json s = {{"key", "Sim-Key-7"},
              {"service_password", "Dienst-7"},
              {"pc_auth", true},
              {"vnc_password", "vnc-7"},
              {"teachers", json::array({{{"user", "lehrer1"}, {"password", "pw-7"}}})},
              {"client_rooms", {{"127.0.0.1", "R7"}}},
              {"rooms", json::array({{{"name", "R7"}, {"pcs", pcs}}})}};
    return s.dump();
}

// The colour at the middle of a tile's bitmap, and whether red (the lock
// mark) appears on its middle row.
struct TileProbe {
    uint32_t mitte = 0;
    bool rot = false;
};
TileProbe Probe(TileImage& tile) {
    auto bitmap = tile.Bitmap();
    bitmap->flush();
    const int w = bitmap->get_width(), h = bitmap->get_height(), stride = bitmap->get_stride();
    TileProbe p;
    for (int y = h / 2 - 8; y <= h / 2 + 8; ++y) {
        const unsigned char* row = bitmap->get_data() + y * stride;
        for (int x = 0; x < w; ++x) {
            const unsigned char* px = row + 4 * x;  // B G R x
            if (px[2] > 150 && px[1] < 60 && px[0] < 60) p.rot = true;
        }
    }
    const unsigned char* m = bitmap->get_data() + (h / 2) * stride + 4 * (w / 2);
    p.mitte = (uint32_t{m[2]} << 16) | (uint32_t{m[1]} << 8) | m[0];
    return p;
}

TEST(LiveGridWindow, ThumbnailsArriveAndTheLockedPcShowsLocked) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    test::KorasimRunner sim(Szenario());
    ASSERT_TRUE(sim.Ready()) << sim.Error();

    test::RigOptions o = test::SimOptions(sim, {"StartWithScreens=1", "GetScreenAbfragen=1", "GetInfoLoop=150",
                                                "LoginLoop=3000", "ScreenMenueSperrVisible=1", "PCMenueSperrVisible=1"});
    o.eigeneIP = sim.PcIp("r7-lehrer");
    test::ConsoleRig rig(o);
    ASSERT_EQ(rig.startResult, KoraConsole::StartResult::Ok);
    THauptfenster& w = rig.window();
    rig.Show();
    w.FormShow();

    ASSERT_TRUE(RunUntil([&] { return w.Tiles.size() == 8; }, 15000)) << w.StatusText();
    auto allePictures = [&] {
        for (auto& t : w.Tiles)
            if (Probe(*t.image).mitte == kSilber) return false;
        return true;
    };
    ASSERT_TRUE(RunUntil(allePictures, 15000)) << "every tile gets a picture";
    ASSERT_TRUE(RunUntil([&] { return rig.room().BenutzerServer()[0] == "anna"; }, 8000)) << "login poll";
    RunFor(400);

    for (int i = 0; i < 8; ++i) EXPECT_EQ(Probe(*w.Tiles[static_cast<std::size_t>(i)].image).rot, i == 2) << i;
    EXPECT_EQ(rig.room().BenutzerClient()[1], "ben");
    EXPECT_EQ(std::string(dynamic_cast<Gtk::Label*>(w.Tiles[0].check->get_child())->get_text()), "r7-pc01 (anna)");

    if (const char* dir = std::getenv("KORA_SCREENSHOT_DIR")) {
        EXPECT_TRUE(test::SaveWindowPng(w, std::string(dir) + "/live_grid.png"));
    }

    // The screen switch locks the ticked PCs: untick all but the second.
    for (int i = 0; i < 8; ++i) w.Tiles[static_cast<std::size_t>(i)].check->set_active(i == 1);
    RunFor(50);
    w.Button(ButtonId::BT_L_green).clicked();
    auto speu = sim.WaitForJournal(
        [](const json& j) { return j.value("kind", "") == "request" && j.value("code", "") == "SPEU"; }, 8000);
    ASSERT_TRUE(speu);
    EXPECT_EQ((*speu)["pc"], "r7-pc02");
    EXPECT_TRUE(w.Button(ButtonId::BT_L_red).get_visible());
    ASSERT_TRUE(RunUntil([&] { return Probe(*w.Tiles[1].image).rot; }, 8000)) << "the next poll shows it locked";

    bool closed = false;
    w.OnClosed = [&] { closed = true; };
    if (w.FormCloseQuery()) w.FormClose({});
    ASSERT_TRUE(RunUntil([&] { return closed; }, 5000));
    EXPECT_FALSE(rig.console().timers()->Timer_GetinfoAbfragen.Enabled());
}

// Dark pixels (the caption's letters) in the foot of a tile, inside its frame.
int CaptionPixels(TileImage& tile) {
    auto bitmap = tile.Bitmap();
    bitmap->flush();
    const int w = bitmap->get_width(), h = bitmap->get_height(), stride = bitmap->get_stride();
    int n = 0;
    for (int y = std::max(2, h - 22); y < h - 2; ++y)
        for (int x = 2; x < w - 2; ++x) {
            const unsigned char* px = bitmap->get_data() + y * stride + 4 * x;
            if (px[0] < 0x70 && px[1] < 0x70 && px[2] < 0x70) ++n;
        }
    return n;
}

// Six PCs, pc04 switched off from the start.
std::string SechsPcs() {
    json s = json::parse(Szenario());
    json& pcs = s["rooms"][0]["pcs"];
    pcs.erase(pcs.begin() + 6, pcs.begin() + 8);  // keep six pupil PCs and the teacher PC
    pcs[2].erase("lock");
    pcs[3]["powered"] = false;
    return s.dump();
}

// A grey tile says what it waits for: "wartet" before its PC was asked,
// "keine Antwort" when it does not answer, "ausgeschaltet" when the
// teacher switched it off (after "Ja" to the question naming it); a tile
// with a picture has no caption. The poll is ticked by hand.
TEST(LiveGridWindow, GreyTilesSayWhatTheyWaitFor) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    test::KorasimRunner sim(SechsPcs());
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    test::RigOptions o =
        test::SimOptions(sim, {"StartWithScreens=1", "GetScreenAbfragen=1", "GetInfoLoop=600000", "LoginLoop=600000",
                               "ScreenMenuePowerVisible=1", "PCMenuePowerVisible=1"});
    o.eigeneIP = sim.PcIp("r7-lehrer");
    test::ConsoleRig rig(o);
    ASSERT_EQ(rig.startResult, KoraConsole::StartResult::Ok);
    THauptfenster& w = rig.window();
    rig.Show();
    w.FormShow();
    ASSERT_TRUE(RunUntil([&] { return w.Tiles.size() == 6; }, 15000)) << w.StatusText();
    ASSERT_TRUE(RunUntil([&] { return rig.room().BenutzerServer()[0] == "anna"; }, 8000)) << "login poll";
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(rig.room().KachelText(i), "wartet") << i;
        EXPECT_GT(CaptionPixels(*w.Tiles[static_cast<std::size_t>(i)].image), 20) << i;
    }
    auto frei = [&] {
        return rig.room().kanal.SendeStatus_client.empty() && !rig.console().channel()->SendefolgeLaeuft();
    };
    // A PC that refuses leaves its poll's state to the next tick.
    auto tick = [&](bool antwortet = true) {
        rig.console().poller()->Timer_GetinfoAbfragenTimer();
        if (antwortet)
            ASSERT_TRUE(RunUntil(frei, 8000));
        else
            ASSERT_TRUE(RunUntil([&] { return !rig.console().channel()->SendefolgeLaeuft(); }, 8000));
    };
    ASSERT_NO_FATAL_FAILURE(tick());  // pc01
    ASSERT_NO_FATAL_FAILURE(tick());  // pc02
    ASSERT_TRUE(RunUntil([&] { return Probe(*w.Tiles[1].image).mitte != kSilber; }, 8000)) << "pc02's picture";

    // "Power Off" from pc03's popup asks, naming PC and user; "Ja" sends.
    Gtk::MenuItem* aus = nullptr;
    for (auto& item : w.Tiles[2].popupItems)
        if (item->get_label() == "Power Off") aus = item.get();
    ASSERT_TRUE(aus);
    rig.dialogs.askAnswers = {DialogButton::Yes};
    aus->activate();
    ASSERT_FALSE(rig.dialogs.shown.empty());
    EXPECT_EQ(rig.dialogs.shown.back().text, "Wollen Sie den PC r7-pc03 (carla) ausschalten?");
    ASSERT_TRUE(sim.WaitForJournal(
        [](const json& j) { return j.value("code", "") == "POFF" && j.value("pc", "") == "r7-pc03"; }, 8000));
    ASSERT_TRUE(RunUntil(frei, 8000));

    ASSERT_NO_FATAL_FAILURE(tick(false));  // pc03 is off now
    ASSERT_NO_FATAL_FAILURE(tick(false));  // marks pc03, pc04 was never on
    ASSERT_NO_FATAL_FAILURE(tick());  // marks pc04, polls pc05
    ASSERT_TRUE(RunUntil([&] { return Probe(*w.Tiles[4].image).mitte != kSilber; }, 8000)) << "pc05's picture";
    RunFor(300);

    const char* erwartet[] = {"", "", "ausgeschaltet", "keine Antwort", "", "wartet"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rig.room().KachelText(i), erwartet[i]);
        TileImage& tile = *w.Tiles[static_cast<std::size_t>(i)].image;
        if (*erwartet[i]) {
            EXPECT_EQ(Probe(tile).mitte, kSilber) << "the colour stays";
            EXPECT_GT(CaptionPixels(tile), 20) << "a caption";
        } else {
            EXPECT_NE(Probe(tile).mitte, kSilber) << "a picture";
        }
    }
    // The captions differ: "keine Antwort" is wider than "wartet".
    EXPECT_GT(CaptionPixels(*w.Tiles[3].image), CaptionPixels(*w.Tiles[5].image));
    if (const char* dir = std::getenv("KORA_SCREENSHOT_DIR")) {
        EXPECT_TRUE(test::SaveWindowPng(w, std::string(dir) + "/kacheln-zustand.png"));
    }
}

}  // namespace
}  // namespace kora
