// SPDX-License-Identifier: GPL-3.0-or-later
// The live room joined to the real main window, against korasim: what the
// window's menus, popups and the server's room status reach in the live
// room. Under Xvfb.
#include "actions/lock_switches.h"
#include "protocol/codes.h"
#include "tests/support/temp_dir.h"
#include "tests/gtk/console_rig.h"
#include "tests/gtk/gtk_test_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/korasim_runner.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>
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

// Sets environment variables for its lifetime.
class Umgebung {
public:
    explicit Umgebung(std::vector<std::pair<std::string, std::string>> werte) {
        for (auto& [name, wert] : werte) {
            const char* alt = std::getenv(name.c_str());
            alt_.push_back({name, alt ? std::optional<std::string>(alt) : std::nullopt});
            g_setenv(name.c_str(), wert.c_str(), TRUE);
        }
    }
    ~Umgebung() {
        for (auto& [name, wert] : alt_) {
            if (wert)
                g_setenv(name.c_str(), wert->c_str(), TRUE);
            else
                g_unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> alt_;
};

std::vector<std::string> Zeilen(const std::string& text) {
    std::vector<std::string> out;
    std::string zeile;
    for (char c : text) {
        if (c != '\n') {
            zeile += c;
            continue;
        }
        out.push_back(zeile);
        zeile.clear();
    }
    return out;
}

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
              {"reboot_ms", 100},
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
        rig->Show();
        rig->window().FormShow();
        ASSERT_TRUE(RunUntil([&] { return rig->room().Anzahl() == 4 && rig->console().SendeStatus().empty(); },
                             15000))
            << rig->window().StatusText();
    }
    void TearDown() override {
        if (rig) rig->Close();
        rig.reset();
    }
    THauptfenster& W() { return rig->window(); }
    LockSwitches& Locks() { return *rig->console().Action<LockSwitches>(); }
    // The first request of that code to the server or a PC.
    std::optional<json> Anfrage(const std::string& code, unsigned ms = 5000) {
        return sim->WaitForJournal(
            [&](const json& j) { return j.value("kind", "") == "request" && j.value("code", "") == code; }, ms);
    }

    std::unique_ptr<test::KorasimRunner> sim;
    std::unique_ptr<test::ConsoleRig> rig;
};

TEST_F(LiveRaumWindowTest, RoomStatusStopsTheRoomResetTimerAndSetsItsInterval) {
    ASSERT_NO_FATAL_FAILURE(Starte({.lmn7 = false, .internet = "off", .resetMinuten = 7}, {}));
    Timer& reset = Locks().ResetRaum_Timer;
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

// The whole screen (the window and any popup open over it) as PNG into
// $KORASK_SHOTS_DIR, when set: the pictures of the timed lock for the docs.
void Bildschirmfoto(const std::string& name) {
    const char* dir = std::getenv("KORASK_SHOTS_DIR");
    if (!dir) return;
    RunFor(700);  // a few ticks of the countdown: the label sits on its button
    GdkWindow* root = gdk_get_default_root_window();
    const int w = gdk_window_get_width(root), h = gdk_window_get_height(root);
    if (GdkPixbuf* pb = gdk_pixbuf_get_from_window(root, 0, 0, w, h)) {
        gdk_pixbuf_save(pb, (std::string(dir) + "/" + name).c_str(), "png", nullptr, nullptr);
        g_object_unref(pb);
    }
}

// The screen-lock popup's timed lock: locks every PC, counts down on the
// button and in the status line, asks before the program closes, and
// releases every PC by itself (a minute of one second).
TEST_F(LiveRaumWindowTest, TimedScreenLockFromThePopup) {
    ASSERT_NO_FATAL_FAILURE(Starte({}, {"SperrMinuteSekunden=1"}));
    ASSERT_TRUE(W().Button(ButtonId::BT_L_green).get_visible());
    ASSERT_TRUE(RechtsKlick(W().Button(ButtonId::BT_L_green)));
    ASSERT_TRUE(RunUntil([&] { return W().ScreenLockPopupMenu.get_mapped(); }, 2000)) << "the popup opens";
    Bildschirmfoto("timed-lock-popup.png");
    W().ScreenLockPopupMenu.popdown();
    EXPECT_FALSE(Anfrage(cmd::SPEU, 100)) << "a right-click does not lock";
    Gtk::MenuItem& zwei = W().Item(MenuId::IT_Lock2);
    EXPECT_EQ(zwei.get_label(), "Sperren für 2 Minuten");
    zwei.activate();
    ASSERT_TRUE(Anfrage(cmd::SPEU));
    ASSERT_TRUE(RunUntil([&] { return W().LockRemaining.get_visible(); }, 3000));
    EXPECT_EQ(W().StatusText().rfind("Bildschirme gesperrt, noch ", 0), 0u) << W().StatusText();
    Bildschirmfoto("timed-lock-countdown.png");
    // Closing asks; "Abbrechen" keeps the program and the lock.
    rig->dialogs.askAnswers.push_back(DialogButton::Cancel);
    EXPECT_FALSE(rig->console().FormCloseQuery());
    ASSERT_FALSE(rig->dialogs.shown.empty());
    EXPECT_EQ(rig->dialogs.shown.back().caption, "Zeitsperre läuft");
    EXPECT_TRUE(Locks().TimedLockRuns());
    // The time is up: every PC is free again.
    auto frei = [&] {
        return sim->JournalLines([](const json& j) {
                      return j.value("kind", "") == "request" && j.value("code", "") == cmd::FREI;
                  })
            .size();
    };
    ASSERT_TRUE(RunUntil([&] { return frei() == 4; }, 10000)) << frei();
    ASSERT_TRUE(RunUntil([&] { return W().Button(ButtonId::BT_L_green).get_visible(); }, 5000));
    EXPECT_FALSE(W().LockRemaining.get_visible());
    const std::size_t gefragt = rig->dialogs.shown.size();
    EXPECT_TRUE(Locks().MayClose());
    EXPECT_EQ(rig->dialogs.shown.size(), gefragt) << "nothing is asked any more";
}

// The eight per-PC actions, from the "PC" menu (row 0) and from a
// thumbnail's popup (row 1), reach that PC; the viewer is a stand-in
// vncviewer on PATH that records its arguments.
TEST_F(LiveRaumWindowTest, PerPcEntriesOfMenuAndPopupReachTheirPc) {
    test::TempDir lokal;  // HOME, and the folder of the stand-in viewer
    const std::string argsDatei = lokal / "vncviewer.args";
    lokal.Script("bin/vncviewer", "printf '%s\\n' \"$@\" > \"" + argsDatei + ".part\"\nmv \"" + argsDatei +
                                      ".part\" \"" + argsDatei + "\"\n");
    const char* path = std::getenv("PATH");
    Umgebung umgebung({{"HOME", lokal.Path()}, {"PATH", (lokal / "bin") + ":" + (path ? path : "")}});
    ASSERT_NO_FATAL_FAILURE(Starte(
        {.lmn7 = false},
        {"GetScreenAbfragen=1", "StartWithScreens=1", "GetInfoLoop=150", "PCMenueVNCVisible=1",
         "PCMenueSperrVisible=1", "PCMenuePowerVisible=1", "PCMenueShotVisible=1", "PCMenueEigenerPCVisible=1",
         "ScreenMenueVNCVisible=1", "ScreenMenueSperrVisible=1", "ScreenMenuePowerVisible=1",
         "ScreenMenueScreenShotVisible=1"}));
    ASSERT_TRUE(RunUntil([&] { return W().Tiles.size() == 4; }, 10000));
    // The menu entry of a PC shows its user once it is known.
    ASSERT_TRUE(RunUntil([&] { return W().PCMenuItem(1) && W().PCMenuItem(1)->get_label() == "ben"; }, 10000));
    EXPECT_EQ(W().PCMenuItem(2)->get_label(), "r8-pc03");

    int gespeichert = 0;
    W().ScreenshotZiel = [&](const SpeicherDialog&) {
        return std::optional<std::string>(lokal / ("shot" + std::to_string(++gespeichert) + ".jpg"));
    };
    auto eintrag = [&](bool popup, int row, const std::string& caption) -> Gtk::MenuItem* {
        if (popup) {
            for (auto& item : W().Tiles[static_cast<std::size_t>(row)].popupItems)
                if (item->get_label() == caption) return item.get();
            return nullptr;
        }
        for (auto* w : W().PCMenuItem(row)->get_submenu()->get_children())
            if (auto* item = dynamic_cast<Gtk::MenuItem*>(w); item && item->get_label() == caption) return item;
        return nullptr;
    };
    auto anDenPc = [&](const std::string& code, const std::string& pc) {
        return sim->WaitForJournal(
            [&](const json& j) {
                return j.value("kind", "") == "request" && j.value("code", "") == code && j.value("pc", "") == pc;
            },
            5000);
    };
    auto viewer = [&]() {
        test::RunUntil([&] { return test::Exists(argsDatei); }, 5000);
        auto args = Zeilen(test::ReadFile(argsDatei));
        std::remove(argsDatei.c_str());
        return args;
    };
    const std::string passwortDatei = lokal / ".x11vnc.tmp";

    for (bool popup : {false, true}) {
        const int row = popup ? 1 : 0;
        const std::string pc = "r8-pc0" + std::to_string(row + 1);
        const std::string adresse = sim->PcIp(pc) + ":4711";
        SCOPED_TRACE(popup ? "popup" : "PC menu");
        auto klick = [&](const std::string& caption) {
            Gtk::MenuItem* item = eintrag(popup, row, caption);
            ASSERT_TRUE(item) << caption;
            EXPECT_TRUE(item->get_sensitive()) << caption;
            item->activate();
        };

        ASSERT_NO_FATAL_FAILURE(klick("Zeigen"));
        EXPECT_EQ(viewer(), (std::vector<std::string>{"-viewonly", "-passwd", passwortDatei, adresse}));
        ASSERT_NO_FATAL_FAILURE(klick("Verbinden"));
        EXPECT_EQ(viewer(), (std::vector<std::string>{"-passwd", passwortDatei, adresse}));
        EXPECT_EQ(test::ReadFile(passwortDatei), "vnc-8");

        ASSERT_NO_FATAL_FAILURE(klick("Sperren"));
        EXPECT_TRUE(anDenPc(cmd::SPEU, pc));
        ASSERT_NO_FATAL_FAILURE(klick("Freigeben"));
        EXPECT_TRUE(anDenPc(cmd::FREI, pc));

        const std::string shot = lokal / ("shot" + std::to_string(gespeichert + 1) + ".jpg");
        ASSERT_NO_FATAL_FAILURE(klick("Screen Shot"));
        EXPECT_TRUE(anDenPc(cmd::SHOT, pc));
        ASSERT_TRUE(RunUntil([&] { return test::Exists(shot); }, 5000)) << "the screenshot is saved";
        EXPECT_EQ(test::ReadFile(shot).substr(0, 2), "\xFF\xD8");
        ASSERT_TRUE(RunUntil([&] { return rig->room().kanal.SendeStatus_client.empty(); }, 3000));

        // These three ask first ("Ja").
        rig->dialogs.askAnswers = {DialogButton::Yes, DialogButton::Yes, DialogButton::Yes};
        ASSERT_NO_FATAL_FAILURE(klick("Logout"));
        EXPECT_TRUE(anDenPc(cmd::LOUT, pc));
        ASSERT_NO_FATAL_FAILURE(klick("Reboot"));
        EXPECT_TRUE(anDenPc(cmd::REBO, pc));
        RunFor(300);  // the PC is back
        ASSERT_NO_FATAL_FAILURE(klick("Power Off"));
        EXPECT_TRUE(anDenPc(cmd::POFF, pc));
        EXPECT_TRUE(rig->dialogs.askAnswers.empty());
    }

    // "Eigener PC": the server switches the teacher PC's own address.
    Gtk::MenuItem* eigen = nullptr;
    for (auto* w : W().PCMenu().get_children())
        if (auto* item = dynamic_cast<Gtk::MenuItem*>(w); item && item->get_label() == "Eigener PC") eigen = item;
    ASSERT_TRUE(eigen);
    for (auto* w : eigen->get_submenu()->get_children())
        if (auto* item = dynamic_cast<Gtk::MenuItem*>(w); item && item->get_label() == "Intranet aus") item->activate();
    auto irof = Anfrage(cmd::IROF);
    ASSERT_TRUE(irof);
    EXPECT_EQ((*irof)["members"]["RAUM"], sim->PcIp("r8-lehrer"));
}

// "Monitore Sperren" and "Monitore Freigeben" reach the lock switches
// through one connection: each PC gets the lock once and the release once.
TEST_F(LiveRaumWindowTest, MonitoreButtonsSendOncePerPc) {
    ASSERT_NO_FATAL_FAILURE(Starte({}, {}));
    auto anfragen = [&](const std::string& code) {
        return sim->JournalLines([&](const json& j) {
            return j.value("kind", "") == "request" && j.value("peer", "") == "pc" && j.value("code", "") == code;
        });
    };
    auto frei = [&] {
        return rig->room().kanal.SendeStatus_client.empty() && !rig->console().channel()->SendefolgeLaeuft();
    };
    for (const auto& [button, code] : {std::pair<Gtk::Button*, const char*>{&W().BT_Sperren, cmd::SPEU},
                                       std::pair<Gtk::Button*, const char*>{&W().BT_freigeben, cmd::FREI}}) {
        SCOPED_TRACE(code);
        button->clicked();
        ASSERT_TRUE(RunUntil([&] { return anfragen(code).size() >= 4u && frei(); }, 8000));
        RunFor(300);
        std::set<std::string> pcs;
        for (const auto& j : anfragen(code)) pcs.insert(j.value("pc", ""));
        EXPECT_EQ(anfragen(code).size(), 4u);
        EXPECT_EQ(pcs.size(), 4u);
    }
}

}  // namespace
}  // namespace kora
