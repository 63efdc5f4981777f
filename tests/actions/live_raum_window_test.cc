// The live room joined to the real main window, against korasim: what the
// window's menus, popups and the server's room status reach in the live
// room. Under Xvfb.
#include "actions/gtk/live_raum_fenster.h"
#include "protocol/codes.h"
#include "tests/gtk/console_rig.h"
#include "tests/gtk/gtk_test_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/korasim_runner.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kora {
namespace {

using nlohmann::json;
using test::RunFor;
using test::RunUntil;

struct Raum {
    bool lmn7 = true;
    std::string internet = "on";
    int resetMinuten = 45;
};

// Room R8: four pupil PCs (the third without user) and the teacher PC.
std::string Szenario(const Raum& r) {
    json pcs = json::array();
    const char* users[] = {"anna", "ben", "", "dora"};
    for (int i = 0; i < 4; ++i) pcs.push_back({{"name", "r8-pc0" + std::to_string(i + 1)}, {"user", users[i]}});
    pcs.push_back({{"name", "r8-lehrer"}, {"teacher", true}, {"user", "lehrer1"}});
    json s = {{"key", "Sim-Key-8"},
              {"lmn7", r.lmn7},
              {"service_password", "Dienst-8"},
              {"pc_auth", true},
              {"vnc_password", "vnc-8"},
              {"teachers", json::array({{{"user", "lehrer1"}, {"password", "pw-8"}}})},
              {"client_rooms", {{"127.0.0.1", "R8"}}},
              {"rooms", json::array({{{"name", "R8"},
                                      {"internet", r.internet},
                                      {"reset_minutes", r.resetMinuten},
                                      {"pcs", pcs}}})}};
    return s.dump();
}

// A press of the right mouse button on the widget, as the display would
// deliver it.
bool RechtsKlick(Gtk::Widget& widget) {
    GdkEvent* ev = gdk_event_new(GDK_BUTTON_PRESS);
    ev->button.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
    ev->button.button = 3;
    ev->button.time = GDK_CURRENT_TIME;
    int x = 0, y = 0;
    widget.get_window()->get_origin(x, y);
    ev->button.x_root = x + widget.get_allocation().get_x() + 5;
    ev->button.y_root = y + widget.get_allocation().get_y() + 5;
    gdk_event_set_device(ev, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    const bool handled = gtk_widget_event(widget.gobj(), ev);
    gdk_event_free(ev);
    return handled;
}

// korasim, the console with its window, and the live room joined to it.
class LiveRaumWindowTest : public ::testing::Test {
protected:
    // Starts korasim with the room and the console with the extra
    // [Programm] lines; returns when the room's PC list has arrived.
    void Starte(const Raum& raum, std::vector<std::string> programm) {
        ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
        sim = std::make_unique<test::KorasimRunner>(Szenario(raum));
        ASSERT_TRUE(sim->Ready()) << sim->Error();
        test::RigOptions o;
        o.eigeneIP = sim->PcIp("r8-lehrer");
        o.programm = {"ServerIP=" + sim->ServerAddress(), "Port=" + std::to_string(sim->ServerPort()),
                      "UseAuth=2", "MenueVisible=1", "SocketTimeout_SE=50", "Netzwerk_delayTime=20",
                      "LoginLoop=3000"};
        o.programm.insert(o.programm.end(), programm.begin(), programm.end());
        o.koraDienst = {"Port=" + std::to_string(sim->PcPort())};
        rig = std::make_unique<test::ConsoleRig>(o);
        ASSERT_EQ(rig->startResult, KoraConsole::StartResult::Ok);
        anschluss = std::make_unique<LiveRaumFenster>(rig->console(), rig->window());
        rig->Show();
        rig->window().FormShow();
        ASSERT_TRUE(RunUntil([&] { return rig->room().Anzahl() == 4 && rig->console().SendeStatus().empty(); },
                             15000))
            << rig->window().StatusText();
    }
    void TearDown() override {
        if (rig) {
            bool closed = false;
            rig->window().OnClosed = [&] { closed = true; };
            if (rig->window().FormCloseQuery()) rig->window().FormClose({});
            RunUntil([&] { return closed; }, 5000);
        }
        anschluss.reset();
        rig.reset();
    }
    THauptfenster& W() { return rig->window(); }
    LiveRaum& L() { return anschluss->live(); }
    // The first request of that code to the server or a PC.
    std::optional<json> Anfrage(const std::string& code, unsigned ms = 5000) {
        return sim->WaitForJournal(
            [&](const json& j) { return j.value("kind", "") == "request" && j.value("code", "") == code; }, ms);
    }

    std::unique_ptr<test::KorasimRunner> sim;
    std::unique_ptr<test::ConsoleRig> rig;
    std::unique_ptr<LiveRaumFenster> anschluss;
};

TEST_F(LiveRaumWindowTest, RoomStatusStopsTheRoomResetTimerAndSetsItsInterval) {
    ASSERT_NO_FATAL_FAILURE(Starte({.lmn7 = false, .internet = "off", .resetMinuten = 7}, {}));
    Timer& reset = L().locks.ResetRaum_Timer;
    EXPECT_EQ(reset.Interval(), 7u * 60000u);
    EXPECT_FALSE(reset.Enabled());
    ASSERT_TRUE(W().Button(ButtonId::BT_I_red).get_visible());

    // Internet on: the switch swaps after the wait and the timer runs.
    W().Button(ButtonId::BT_I_red).clicked();
    ASSERT_TRUE(Anfrage(cmd::INON));
    ASSERT_TRUE(RunUntil([&] { return W().Button(ButtonId::BT_I_green).get_visible(); }, 3000));
    EXPECT_TRUE(reset.Enabled());

    // "Reset Raumnetz": the room status that answers sets the switches anew
    // and stops the timer, which would otherwise reset them a second time.
    rig->console().server()->IT_ResetClick();
    ASSERT_TRUE(Anfrage("SRST"));
    ASSERT_TRUE(RunUntil([&] { return W().Button(ButtonId::BT_I_red).get_visible(); }, 5000));
    EXPECT_FALSE(W().Button(ButtonId::BT_I_green).get_visible());
    EXPECT_FALSE(reset.Enabled());
    EXPECT_EQ(reset.Interval(), 7u * 60000u);
}

TEST_F(LiveRaumWindowTest, InternetButtonsOfferInternetFreigabe) {
    ASSERT_NO_FATAL_FAILURE(Starte({}, {}));
    Gtk::MenuItem& eintrag = W().Item(MenuId::IT_Internetfreigabe);
    EXPECT_EQ(eintrag.get_label(), "Internet-Freigabe");
    for (ButtonId id : {ButtonId::BT_I_green, ButtonId::BT_I_red}) {
        SCOPED_TRACE(ButtonName(id));
        W().Button(id).show();
        RunFor(50);
        ASSERT_TRUE(RechtsKlick(W().Button(id)));
        EXPECT_TRUE(RunUntil([&] { return W().InternetPopupMenu.get_mapped(); }, 2000)) << "the popup opens";
        W().InternetPopupMenu.popdown();
        const std::size_t vorher = rig->dialogs.Messages().size();
        eintrag.activate();
        ASSERT_EQ(rig->dialogs.Messages().size(), vorher + 1);
        EXPECT_EQ(rig->dialogs.Messages().back(), "Neue User werden in die Internetfreigabe/Sperre aufgenommen,");
    }
    // A right-click does not switch.
    EXPECT_FALSE(Anfrage(cmd::INOF, 100));
}

}  // namespace
}  // namespace kora
