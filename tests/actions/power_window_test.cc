// SPDX-License-Identifier: GPL-3.0-or-later
// Power actions from the main window: the menu entries and the tool-bar
// button's real chooser reach the simulated PCs, and a wake-up shows its
// progress in the status line and its own window, whose "Wecken abbrechen"
// stops it. Under Xvfb; with KORA_SCREENSHOT_DIR set the chooser is saved
// there as power.png, the progress window as wake.png.
#include "actions/gtk/power_forms.h"
#include "protocol/codes.h"
#include "tests/gtk/console_rig.h"
#include "tests/gtk/gtk_test_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/korasim_runner.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace kora {
namespace {

using nlohmann::json;
using test::RunFor;
using test::RunUntil;

// Twelve PCs, pc07 switched off.
std::string Szenario() {
    // The lambda gives each simulated PC the user "s" followed by its index and switches off the
    // PC with index 7. Of the twelve PCs, only eleven can answer, which is why the tests below
    // wait for 11 requests and expect "11 von 12".
    return test::SimScenario("R7", test::SimPcs("r7", 12, [](json& pc, int i) {
               pc["user"] = "s" + std::to_string(i);
               if (i == 7) pc["powered"] = false;
           })).dump();
}

// If the simulator did not start, the constructor returns early and leaves rig and forms null.
// Every test must therefore assert sim.Ready() before it touches them.
struct Fixture {
    explicit Fixture(std::vector<std::string> extra = {}) : sim(Szenario()) {
        if (!sim.Ready()) return;
        // "GetScreenAbfragen=0" always goes first, ahead of the test's own options such as
        // "WOLDelay=1000" or the server switches.
        extra.insert(extra.begin(), "GetScreenAbfragen=0");
        rig = std::make_unique<test::ConsoleRig>(test::SimOptions(sim, extra));
        // The GTK power forms belong to the rig's window. Registering them as the console's
        // PowerFormPort makes the chooser and the wake-up window that the console opens real GTK
        // windows, which the tests can reach through forms.
        forms = std::make_unique<GtkPowerForms>(&rig->window());
        rig->console().SetForms(FormSet().Put<PowerFormPort>(forms.get()));
        rig->room().Raumname = "R7";
        // The PCs are added in the simulator's order, so a row index names the same PC in the room
        // and in the simulator. For example, row 3 is "r7-pc04".
        for (const auto& pc : sim.Pcs()) rig->room().AddPC(pc.name, pc.ip, pc.mac);
        rig->Show();
    }
    // This picks the journal entries that are requests sent to a PC (peer "pc") with the given
    // protocol code. It returns one entry per request, so duplicates count separately.
    std::vector<json> PcAnfragen(const std::string& code) const {
        return sim.JournalLines([&](const json& j) {
            return j.value("kind", "") == "request" && j.value("peer", "") == "pc" && j.value("code", "") == code;
        });
    }
    // The wait succeeds once at least n requests are seen, so extra requests do not fail it. It
    // gives up after 10 s and returns false.
    bool WarteAufAnfragen(const std::string& code, std::size_t n) {
        // This 10 ms timeout does nothing itself, but it wakes the main loop regularly. RunUntil
        // then re-checks the journal even when no GTK event arrives. It is disconnected afterwards
        // so that it does not keep ticking.
        auto tick = Glib::MainContext::get_default()->signal_timeout().connect([] { return true; }, 10);
        const bool ok = RunUntil([&] { return PcAnfragen(code).size() >= n; }, 10000);
        tick.disconnect();
        return ok;
    }

    // The fields are built in declaration order, so the simulator exists before the rig that
    // connects to it. They are destroyed in reverse, so forms, which holds the rig's window, goes
    // before the rig.
    test::KorasimRunner sim;
    std::unique_ptr<test::ConsoleRig> rig;
    std::unique_ptr<GtkPowerForms> forms;
};

// Logout from the menu acts on the whole room: one question names all 12 PCs, and the outcome
// counts the 11 that answered.
TEST(PowerWindow, LogoutMenuEntryAsksAndReachesEveryPcOfTheRoom) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    Fixture f;
    ASSERT_TRUE(f.sim.Ready()) << f.sim.Error();
    THauptfenster& w = f.rig->window();
    // Each preloaded answer is consumed by the next question the console asks. Here it is the
    // logout question, which activate() shows before it returns.
    f.rig->dialogs.askAnswers.push_back(DialogButton::Yes);
    w.Item(MenuId::IT_logout).activate();
    ASSERT_FALSE(f.rig->dialogs.shown.empty());
    EXPECT_EQ(f.rig->dialogs.shown.back().caption, "Benutzer Logout");
    EXPECT_EQ(f.rig->dialogs.shown.back().text, "Wollen Sie an den ausgewählten PC (12) alle Benutzer abmelden?");
    // Eleven requests are expected, because the switched-off PC gets none.
    ASSERT_TRUE(f.WarteAufAnfragen(cmd::LOUT, 11));
    ActionLog& log = *f.rig->console().actionLog();
    // The action log gets its record only after every PC has answered or failed, which can take
    // longer than the requests themselves.
    ASSERT_TRUE(RunUntil([&] { return !log.Records().empty(); }, 15000));
    EXPECT_EQ(Summary(log.Records().back()), "Abmelden: 11 von 12 PCs erreicht");
    // The status line shows the same summary with two leading spaces.
    EXPECT_EQ(w.StatusText(), "  Abmelden: 11 von 12 PCs erreicht");
}

// Reboot and power-off of one PC ask first, naming it and its user:
// "Nein" sends nothing, "Ja" sends to that PC alone.
TEST(PowerWindow, OnePcAsksFirstAndNeinSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    Fixture f;
    ASSERT_TRUE(f.sim.Ready()) << f.sim.Error();
    // Giving row 3 the user "s3" is what puts "(s3)" after "r7-pc04" in the question.
    f.rig->room().SetBenutzerServer(3, "s3");
    // The single "No" answers the reboot question. No REBO may reach the PC after that.
    f.rig->dialogs.askAnswers = {DialogButton::No};
    f.rig->console().PCAktion({3, PCAktion::Reboot});
    ASSERT_EQ(f.rig->dialogs.shown.size(), 1u);
    EXPECT_EQ(f.rig->dialogs.shown[0].caption, "PC Reboot");
    EXPECT_EQ(f.rig->dialogs.shown[0].text, "Wollen Sie den PC r7-pc04 (s3) neustarten?");
    f.rig->dialogs.askAnswers = {DialogButton::Yes};
    f.rig->console().PCAktion({3, PCAktion::PowerOff});
    // One POFF to row 3 is the sign that the "Ja" path has run.
    ASSERT_TRUE(f.WarteAufAnfragen(cmd::POFF, 1));
    // The channel sends in order: a reboot sent before would be there now.
    EXPECT_TRUE(f.PcAnfragen(cmd::REBO).empty());
    ASSERT_EQ(f.PcAnfragen(cmd::POFF).size(), 1u);
    EXPECT_EQ(f.PcAnfragen(cmd::POFF)[0].value("pc", ""), "r7-pc04");
}

TEST(PowerWindow, ToolBarButtonOpensTheChooserAndItsChoiceReachesThePcs) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    Fixture f;
    ASSERT_TRUE(f.sim.Ready()) << f.sim.Error();
    THauptfenster& w = f.rig->window();
    std::string title, label;
    std::vector<std::string> items;
    int vorher = 0;
    // The chooser is modal, so its checks run in this callback while clicked() below has not yet
    // returned. The callback reads the texts and the preselection, then chooses "Reboot" (RG[1],
    // second in the item order checked below) and confirms.
    test::WhenDialogAppears([&](Gtk::Window& d) {
        auto& form = dynamic_cast<TPowerwahlform&>(d);
        title = form.get_title();
        label = form.label.get_text();
        for (auto& rb : form.RG) items.push_back(rb.get_label());
        // Gewaehlt() returns -1 when no radio button is chosen. The check at 129 expects exactly
        // that, meaning nothing is preselected.
        vorher = form.Gewaehlt();
        // The loop runs for 200 ms so the window is drawn before the screenshot is taken.
        RunFor(200);
        if (const char* dir = std::getenv("KORA_SCREENSHOT_DIR")) {
            EXPECT_TRUE(test::SaveWindowPng(form, std::string(dir) + "/power.png"));
        }
        form.RG[1].set_active(true);
        form.BT_OK->clicked();
    });
    // This "Yes" answers the reboot question that follows the chooser's "Reboot" choice.
    f.rig->dialogs.askAnswers.push_back(DialogButton::Yes);
    w.Button(ButtonId::BT_Power).clicked();
    EXPECT_EQ(title, "Aktion auswählen");
    EXPECT_EQ(label, "Bitte wählen Sie eine Aktion für \nden Raum aus:");
    EXPECT_EQ(items, (std::vector<std::string>{"Logout", "Reboot", "Power off", "Wake On LAN"}));
    EXPECT_EQ(vorher, -1);
    ASSERT_FALSE(f.rig->dialogs.shown.empty());
    EXPECT_EQ(f.rig->dialogs.shown.back().caption, "PC Reboot");
    // Reboot from the chooser goes to the room, so 11 REBO requests are expected, one per PC that
    // is on.
    ASSERT_TRUE(f.WarteAufAnfragen(cmd::REBO, 11));

    // "Ausführen" without a choice does nothing.
    test::WhenDialogAppears([&](Gtk::Window& d) { dynamic_cast<TPowerwahlform&>(d).BT_OK->clicked(); });
    // The number of questions shown so far is the baseline. An unchanged count after the next
    // click means the console asked nothing, and so sent nothing.
    const std::size_t gefragt = f.rig->dialogs.shown.size();
    w.Button(ButtonId::BT_Power).clicked();
    EXPECT_EQ(f.rig->dialogs.shown.size(), gefragt);
    // "Abbrechen" with a choice made does nothing either.
    test::WhenDialogAppears([&](Gtk::Window& d) {
        auto& form = dynamic_cast<TPowerwahlform&>(d);
        // RG[2] is "Power off". The POFF check at the end makes sure that cancelling really
        // dropped this choice.
        form.RG[2].set_active(true);
        form.BT_abbrechen->clicked();
    });
    w.Button(ButtonId::BT_Power).clicked();
    EXPECT_EQ(f.rig->dialogs.shown.size(), gefragt);
    // The 300 ms give any request that was wrongly sent time to reach the journal before the
    // check.
    RunFor(300);
    EXPECT_TRUE(f.PcAnfragen(cmd::POFF).empty());
}

TEST(PowerWindow, WakeUpShowsItsProgressAndStopsOnWeckenAbbrechen) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    // "WOLDelay=1000" is passed as an option. The wake-up is then still running when the status
    // reads "PC 2 von 12", which leaves time to press the cancel button.
    Fixture f({"WOLDelay=1000"});
    ASSERT_TRUE(f.sim.Ready()) << f.sim.Error();
    THauptfenster& w = f.rig->window();
    // dpkg and wakeonlan stood in, first on PATH.
    const std::string bin = f.rig->dir() / "bin";
    g_mkdir(bin.c_str(), 0700);
    {
        std::ofstream d(bin + "/dpkg");
        // This dpkg script prints an installed status line for any query, so every dpkg check made
        // during the wake-up reports the package as installed.
        d << "#!/bin/sh\necho 'Status: install ok installed'\n";
    }
    g_chmod((bin + "/dpkg").c_str(), 0755);
    // The wakeonlan script written here appends a line to wakeonlan.calls for each call. That file
    // is counted at the end.
    ASSERT_TRUE(f.sim.WriteWakeonlanStandIn(bin));
    const std::string alt = std::getenv("PATH") ? std::getenv("PATH") : "";
    // PATH is restored at 181 once the wake-up has stopped.
    g_setenv("PATH", (bin + ":" + alt).c_str(), TRUE);

    f.rig->dialogs.askAnswers.push_back(DialogButton::Yes);
    w.Item(MenuId::IT_WOL).activate();
    // A reference to the wake-up is kept so the test can later ask Laeuft() whether it has
    // stopped.
    Wake& wake = f.rig->console().Action<Power>()->wake();
    // The loop waits until exactly two PCs have been woken. The progress window is checked against
    // the same text.
    ASSERT_TRUE(RunUntil([&] { return w.StatusText() == "  PC 2 von 12 geweckt"; }, 15000)) << w.StatusText();
    ASSERT_NE(f.forms->Wecken(), nullptr);
    EXPECT_TRUE(f.forms->Wecken()->get_visible());
    EXPECT_EQ(f.forms->Wecken()->Fortschritt.get_text(), "PC 2 von 12 geweckt");
    if (const char* dir = std::getenv("KORA_SCREENSHOT_DIR")) {
        EXPECT_TRUE(test::SaveWindowPng(*f.forms->Wecken(), std::string(dir) + "/wake.png"));
    }
    // The progress window's own button must end the wake-up; the test does not call wake directly.
    f.forms->Wecken()->BT_Abbrechen.clicked();
    ASSERT_TRUE(RunUntil([&] { return !wake.Laeuft(); }, 5000));
    // The extra 300 ms let the progress window close, and forms drop it, so that Wecken() returns
    // nullptr.
    RunFor(300);
    g_setenv("PATH", alt.c_str(), TRUE);
    EXPECT_EQ(f.forms->Wecken(), nullptr);
    std::ifstream calls(bin + "/wakeonlan.calls");
    int n = 0;
    for (std::string z; std::getline(calls, z);) ++n;
    // Two calls match the "PC 2 von 12" reached before cancelling, so the cancel stopped further
    // wake-ups.
    EXPECT_EQ(n, 2);
    ActionLog& log = *f.rig->console().actionLog();
    ASSERT_FALSE(log.Records().empty());
    EXPECT_EQ(Summary(log.Records().back()), "Wake On LAN: 2 von 12 PCs erreicht");
    // A wake-up record is not resendable.
    EXPECT_FALSE(log.Records().back().Resendable());
    EXPECT_EQ(w.StatusText(), "  Wake On LAN: 2 von 12 PCs erreicht");
}

TEST(PowerWindow, ThroughTheServerTheOutcomesNameTheServer) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    // With both server options set, power-off and Wake On LAN go to the server as one request
    // each, not to the PCs one by one.
    Fixture f({"ServerProxyPower=1", "ServerWOL=1"});
    ASSERT_TRUE(f.sim.Ready()) << f.sim.Error();
    THauptfenster& w = f.rig->window();
    ActionLog& log = *f.rig->console().actionLog();
    // There are two answers: one for the power-off question and one for the Wake On LAN question
    // that follows.
    f.rig->dialogs.askAnswers = {DialogButton::Yes, DialogButton::Yes};
    w.Item(MenuId::IT_Poweroff).activate();
    // The record is written as soon as the request is handed to the server, before the menu call
    // returns. That is why it can be checked without waiting.
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records().back().code, cmd::POPC);
    // The POPC record targets all 12 PCs, including the one that is switched off.
    EXPECT_EQ(log.Records().back().targets.size(), 12u);
    EXPECT_EQ(w.StatusText(), "  Ausschalten: an den Server gesendet");
    auto server = [&](const char* code) {
        return f.sim.JournalLines([&](const json& j) {
            return j.value("kind", "") == "request" && j.value("peer", "") == "server" && j.value("code", "") == code;
        });
    };
    // This waits up to 10 s for the first server request with the code, then returns how many
    // there are. It does not fail on timeout, so the caller's comparison with 1 catches both a
    // missing request and a duplicate.
    auto warte = [&](const char* code) {
        auto tick = Glib::MainContext::get_default()->signal_timeout().connect([] { return true; }, 10);
        RunUntil([&] { return !server(code).empty(); }, 10000);
        tick.disconnect();
        return server(code).size();
    };
    EXPECT_EQ(warte(cmd::POPC), 1u);
    w.Item(MenuId::IT_WOL).activate();
    ASSERT_EQ(log.Records().size(), 2u);
    EXPECT_EQ(log.Records().back().code, cmd::RWOL);
    ASSERT_EQ(log.Records().back().targets.size(), 1u);
    // The server's wake-up names the room "R7" as its single target instead of the PCs.
    EXPECT_EQ(log.Records().back().targets[0].target, "R7");
    EXPECT_EQ(w.StatusText(), "  Wake On LAN: an den Server gesendet");
    EXPECT_EQ(warte(cmd::RWOL), 1u);
}

}  // namespace
}  // namespace kora
