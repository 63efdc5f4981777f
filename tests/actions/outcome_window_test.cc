// SPDX-License-Identifier: GPL-3.0-or-later
// The result window in the console: a lock-switch press on a room with
// three PCs switched off is summed up in the status line; "Ergebnisse ..."
// in the "Raum" menu lists it with the unreached PCs, and "Erneut senden"
// reaches them, and only them, once they are woken. Under Xvfb; with
// KORA_SCREENSHOT_DIR set the window is saved there as outcomes.png.
#include "actions/gtk/outcome_window.h"
#include "protocol/codes.h"
#include "tests/gtk/console_rig.h"
#include "tests/gtk/gtk_test_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/korasim_runner.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

namespace kora {
namespace {

using nlohmann::json;
using test::RunFor;
using test::RunUntil;

const char* const kOff[] = {"r5-pc04", "r5-pc07", "r5-pc09"};

std::string Szenario() {
    json pcs = json::array();
    const char* users[] = {"anna", "ben", "carla", "", "emil", "frida", "", "hanna", "", "jonas", "kim", "lea"};
    for (int i = 0; i < 12; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "r5-pc%02d", i + 1);
        json pc = {{"name", name}, {"user", users[i]}};
        for (const char* off : kOff)
            if (std::string(off) == name) pc["powered"] = false;
        pcs.push_back(pc);
    }
    pcs.push_back({{"name", "r5-lehrer"}, {"teacher", true}, {"user", "lehrer1"}});
    json s = {{"key", "Sim-Key-5"},
              {"service_password", "Dienst-5"},
              {"pc_auth", true},
              {"teachers", json::array({{{"user", "lehrer1"}, {"password", "pw-5"}}})},
              {"client_rooms", {{"127.0.0.1", "R5"}}},
              {"rooms", json::array({{{"name", "R5"}, {"pcs", pcs}}})}};
    return s.dump();
}

TEST(OutcomeWindow, ShowsWhatALockReachedAndResendsToTheRest) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    test::KorasimRunner sim(Szenario());
    ASSERT_TRUE(sim.Ready()) << sim.Error();

    test::RigOptions o =
        test::SimOptions(sim, {"StartWithScreens=1", "GetScreenAbfragen=1", "GetInfoLoop=150", "LoginLoop=3000"});
    o.eigeneIP = sim.PcIp("r5-lehrer");
    test::ConsoleRig rig(o);
    ASSERT_EQ(rig.startResult, KoraConsole::StartResult::Ok);
    THauptfenster& w = rig.window();
    rig.Show();
    w.FormShow();
    ASSERT_TRUE(RunUntil([&] { return w.Tiles.size() == 12; }, 15000)) << w.StatusText();
    RunFor(300);

    // Every PC ticked: the lock goes to all twelve.
    w.Button(ButtonId::BT_L_green).clicked();
    ActionLog& log = *rig.console().actionLog();
    ASSERT_TRUE(RunUntil([&] { return !log.Records().empty(); }, 15000));
    const ActionRecord first = log.Records().back();
    EXPECT_EQ(Summary(first), "Bildschirme sperren (mit Uhr): 9 von 12 PCs erreicht");
    EXPECT_EQ(w.StatusText(), "  " + Summary(first));
    std::vector<std::string> off;
    for (const char* name : kOff) off.push_back(sim.PcIp(name));
    EXPECT_EQ(first.Unreached(), off);

    // A click on the status line opens the result window.
    {
        const Gtk::Allocation a = w.ST_Status.get_allocation();
        GdkEvent* ev = gdk_event_new(GDK_BUTTON_PRESS);
        ev->button.window = static_cast<GdkWindow*>(g_object_ref(w.get_window()->gobj()));
        ev->button.send_event = TRUE;
        ev->button.button = 1;
        ev->button.x = a.get_x() + a.get_width() / 2.0;
        ev->button.y = a.get_y() + a.get_height() / 2.0;
        gdk_event_set_device(ev, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
        gtk_main_do_event(ev);
        gdk_event_free(ev);
        ASSERT_NE(w.ErgebnisFenster(), nullptr);
        EXPECT_TRUE(w.ErgebnisFenster()->get_visible());
        w.ErgebnisFenster()->hide();
    }

    // "Ergebnisse ..." sits in the "Raum" menu, before "Beenden".
    auto children = w.Item(MenuId::IT_Beenden).get_parent()->get_children();
    ASSERT_GE(children.size(), 2u);
    EXPECT_EQ(children[children.size() - 2], &w.IT_Ergebnisse);
    w.IT_Ergebnisse.activate();
    OutcomeWindow* win = w.ErgebnisFenster();
    ASSERT_NE(win, nullptr);
    RunUntil([&] { return win->get_mapped(); }, 3000);
    EXPECT_TRUE(win->get_visible());
    auto rows = win->Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], "Bildschirme sperren (mit Uhr)");
    EXPECT_EQ(rows[0][2], "9 von 12 PCs erreicht");
    for (const char* name : kOff)
        EXPECT_NE(rows[0][3].find(std::string(name) + " (" + sim.PcIp(name) + ") – Verbindung abgelehnt"),
                  std::string::npos)
            << rows[0][3];
    win->Choose(first.id);
    EXPECT_TRUE(win->ResendButton().get_sensitive());
    RunFor(200);
    if (const char* dir = std::getenv("KORA_SCREENSHOT_DIR")) {
        EXPECT_TRUE(test::SaveWindowPng(*win, std::string(dir) + "/outcomes.png"));
    }

    for (const char* name : kOff) {
        std::string mac;
        for (const auto& pc : sim.Pcs())
            if (pc.name == name) mac = pc.mac;
        sim.Wake(mac);
        ASSERT_TRUE(sim.WaitForJournal([&](const json& j) {
            return j.value("kind", "") == "state" && j.value("what", "") == "power" &&
                   j.value("ip", "") == sim.PcIp(name) && j.value("value", "") == "on";
        }, 5000)) << name;
    }

    win->ResendButton().clicked();
    ASSERT_TRUE(RunUntil([&] { return log.Records().size() == 2; }, 15000));
    EXPECT_EQ(Summary(log.Records().back()), "Bildschirme sperren (mit Uhr) (erneut): 3 von 3 PCs erreicht");
    EXPECT_EQ(w.StatusText(), "  " + Summary(log.Records().back()));
    rows = win->Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][2], "3 von 3 PCs erreicht");
    EXPECT_EQ(rows[0][3], "");
    // Each PC was locked exactly once: the repeat went to the three only.
    auto speu = [&] {
        return sim.JournalLines([](const json& j) {
            return j.value("kind", "") == "request" && j.value("code", "") == cmd::SPEU;
        });
    };
    RunUntil([&] { return speu().size() >= 12; }, 5000);  // korasim journals what it received
    RunFor(300);
    std::map<std::string, int> perPc;
    for (const auto& j : speu()) ++perPc[j.value("pc", "")];
    EXPECT_EQ(perPc.size(), 12u);
    for (const auto& [pc, n] : perPc) EXPECT_EQ(n, 1) << pc;
    // Nothing left to repeat for the new action.
    win->Choose(log.Records().back().id);
    EXPECT_FALSE(win->ResendButton().get_sensitive());

    // A result window's connection to the log ends with the window.
    const std::size_t verbunden = log.signal_recorded().size();
    {
        OutcomeWindow zweites(log);
        EXPECT_EQ(log.signal_recorded().size(), verbunden + 1);
    }
    EXPECT_EQ(log.signal_recorded().size(), verbunden);
}

}  // namespace
}  // namespace kora
