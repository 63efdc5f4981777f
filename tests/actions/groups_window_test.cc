// SPDX-License-Identifier: GPL-3.0-or-later
// WLAN and class passwords from the main window: the WLAN tool-bar buttons
// reach the simulated server (GGRP, then WLON with the chosen group), and
// the class password dialog checks the password as it is typed and sends
// SPWD. Under Xvfb; with KORA_SCREENSHOT_DIR set the WLAN group chooser is
// saved there as wlan.png and the class password dialog with the policy met
// as passwords.png.
#include "actions/gtk/chooser_form.h"
#include "actions/gtk/password_forms.h"
#include "protocol/codes.h"
#include "tests/gtk/console_rig.h"
#include "tests/gtk/gtk_test_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/korasim_runner.h"
#include "tests/support/link_probe.h"
#include "tests/support/recording_chooser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <utility>

namespace kora {
namespace {

using nlohmann::json;
using test::RunFor;
using test::RunUntil;

// Builds the simulator scenario: room R7 with four PCs from SimPcs, plus three groups.
// WlanButtonsReachTheServerWithTheChosenGroup expects only "7a" of them to be offered. The 7a
// member list is deliberately unsorted, and anna_m also sits in p_wifi.
std::string Szenario() {
    json s = test::SimScenario("R7", test::SimPcs("r7", 4));
    s["groups"] = json::array({{{"name", "teachers"}, {"members", {"lehrer1"}}},
                               {{"name", "7a"}, {"members", {"mia", "anna_m", "ben", "carla", "david"}}},
                               {{"name", "p_wifi"}, {"members", {"anna_m"}}}});
    return s.dump();
}

// Members are initialised in declaration order before the body runs, so chooser already exists
// when its address is handed to the console. If korasim fails to start, the body returns early and
// rig and forms stay null, so every test must assert sim.Ready() before touching them.
struct Fixture {
    Fixture() : sim(Szenario()) {
        if (!sim.Ready()) return;
        rig = std::make_unique<test::ConsoleRig>(test::SimOptions(sim, {"GetScreenAbfragen=0"}));
        forms = std::make_unique<GtkPasswordForms>(&rig->window());
        rig->console().SetForms(FormSet().Put<ChooserPort>(&chooser));
        rig->console().SetForms(FormSet().Put<PasswordFormPort>(forms.get()));
        rig->Show();
        // Logged on as lehrer1 (the password travels as plain Base64).
        ServerLinkProbe::Creds(*rig->console().server()).Benutzer = "lehrer1";
        ServerLinkProbe::Creds(*rig->console().server()).Passwort = "pw-7";
        rig->room().Raumname = "R7";
    }
    // Keeps only journal requests whose peer is the server and whose code matches, in journal
    // order, so [0] is the first such request.
    std::vector<json> ServerAnfragen(const std::string& code) const {
        return sim.JournalLines([&](const json& j) {
            return j.value("kind", "") == "request" && j.value("peer", "") == "server" && j.value("code", "") == code;
        });
    }

    test::KorasimRunner sim;
    std::unique_ptr<test::ConsoleRig> rig;
    std::unique_ptr<GtkPasswordForms> forms;
    test::RecordingChooser chooser;
};

TEST(GroupsWindow, WlanButtonsReachTheServerWithTheChosenGroup) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    Fixture f;
    ASSERT_TRUE(f.sim.Ready()) << f.sim.Error();
    THauptfenster& w = f.rig->window();
    // Index 0 of the offered items; with only "7a" offered, this picks 7a, as the tooltips checked
    // below confirm.
    f.chooser.Choose(0);
    w.Button(ButtonId::bt_wlan_blau).clicked();
    // The chooser is reached only after the GGRP answer, hence the wait. On timeout the whole
    // simulator journal is dumped to show how far the exchange got.
    const bool chosen = RunUntil([&] { return !f.chooser.requests.empty(); }, 8000);
    if (!chosen)
        for (const auto& j : f.sim.JournalLines()) ADD_FAILURE() << j.dump();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(f.chooser.requests[0].items, std::vector<std::string>{"7a"});
    EXPECT_EQ(f.ServerAnfragen(cmd::GGRP).size(), 1u);
    // Choosing a group does not switch WLAN; the state stays Off until the red button frees it.
    EXPECT_EQ(f.rig->room().switches.Wlan(), WlanState::Off);
    // The chosen group is named on the pair's tooltips and in the status line.
    EXPECT_EQ(w.Button(ButtonId::bt_wlan_red).get_tooltip_text(), "WLAN Freigeben (7a)");
    EXPECT_EQ(w.Button(ButtonId::bt_wlan_green).get_tooltip_text(), "WLAN Sperren (7a)");
    EXPECT_NE(w.StatusText().find("WLAN-Gruppe: 7a"), std::string::npos) << w.StatusText();
    w.Button(ButtonId::bt_wlan_red).clicked();
    // The status line changes as soon as the button is clicked, but WLON reaches the simulator
    // later, so only the request is awaited.
    EXPECT_NE(w.StatusText().find("WLAN für 7a freigegeben"), std::string::npos) << w.StatusText();
    ASSERT_TRUE(RunUntil([&] { return !f.ServerAnfragen(cmd::WLON).empty(); }, 5000));
    // WLON names the chosen group in its RAUM member.
    EXPECT_EQ(f.ServerAnfragen(cmd::WLON)[0]["members"].value("RAUM", ""), "7a");
    w.Button(ButtonId::bt_wlan_green).clicked();
    ASSERT_TRUE(RunUntil([&] { return !f.ServerAnfragen(cmd::WLOF).empty(); }, 5000));
}

TEST(GroupsWindow, TheRealChooserOffersTheClassesWithTheirUnderscoresAndWlonCarriesTheChoice) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    json szenario = json::parse(Szenario());
    // A second class whose name contains an underscore, so the real chooser must show two classes
    // and keep the underscore in the label.
    szenario["groups"].push_back({{"name", "7b_franz"}, {"members", {"mia"}}});
    test::KorasimRunner sim(szenario.dump());
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    test::ConsoleRig rig(test::SimOptions(sim, {"GetScreenAbfragen=0"}));
    GtkChooser chooser;
    chooser.SetParent(&rig.window());
    rig.console().SetForms(FormSet().Put<ChooserPort>(&chooser));
    rig.Show();
    ServerLinkProbe::Creds(*rig.console().server()).Benutzer = "lehrer1";
    ServerLinkProbe::Creds(*rig.console().server()).Passwort = "pw-7";
    rig.room().Raumname = "R7";

    std::string title, label;
    std::vector<std::string> shown;
    // The handler is registered before the click because the dialog only opens after the GGRP
    // reply arrives. Everything is read inside the handler, since the form is gone once bt_setzen
    // ends it.
    test::WhenDialogAppears(
        [&](Gtk::Window& d) {
            auto& form = dynamic_cast<TAuswahlForm&>(d);
            title = form.get_title();
            label = form.Label1.get_text();
            for (auto& item : form.items)
                if (auto* l = dynamic_cast<Gtk::Label*>(item->get_child())) shown.push_back(l->get_text());
            // Lets the dialog lay out before any screenshot is taken.
            RunFor(200);
            if (const char* dir = std::getenv("KORA_SCREENSHOT_DIR")) {
                EXPECT_TRUE(test::SaveWindowPng(form, std::string(dir) + "/wlan.png"));
            }
            // Ticks the second entry only when exactly two are listed. The WLON check below then
            // expects 7b_franz.
            if (form.items.size() == 2) form.items[1]->set_active(true);
            form.bt_setzen.clicked();
        },
        8000);
    rig.window().Button(ButtonId::bt_wlan_blau).clicked();
    // WLAN reading Off is used as the sign that the chooser has finished and the choice is stored.
    ASSERT_TRUE(RunUntil([&] { return rig.room().switches.Wlan() == WlanState::Off; }, 8000));
    EXPECT_EQ(title, "WLAN Freigabe");
    EXPECT_EQ(label, "Welche Gruppe wollen Sie managen?");
    EXPECT_EQ(shown, (std::vector<std::string>{"7a", "7b_franz"}));
    const auto wlon = [&] {
        return sim.JournalLines([](const json& j) {
            return j.value("kind", "") == "request" && j.value("peer", "") == "server" &&
                   j.value("code", "") == cmd::WLON;
        });
    };
    rig.window().Button(ButtonId::bt_wlan_red).clicked();
    ASSERT_TRUE(RunUntil([&] { return !wlon().empty(); }, 5000));
    EXPECT_EQ(wlon()[0]["members"].value("RAUM", ""), "7b_franz");
}

TEST(GroupsWindow, ClassPasswordDialogChecksAsTypedAndSendsForTheCheckedMembers) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    Fixture f;
    ASSERT_TRUE(f.sim.Ready()) << f.sim.Error();
    THauptfenster& w = f.rig->window();
    f.chooser.Choose(0);
    // Queues Yes as the answer to the next question put to the scripted dialogs.
    f.rig->dialogs.askAnswers.push_back(DialogButton::Yes);

    std::vector<std::string> names;
    // Each flag starts at the opposite of its expected value, so a hook that never ran fails the
    // checks instead of passing them.
    bool setzenAtStart = true, okShownAtStart = true, setzenWeak = true, setzenStrong = false;
    std::string weak, strong;
    // Runs while the dialog is up; every check is made here and captured in locals, and clicking
    // BT_Setzen ends the dialog.
    f.forms->OnShown = [&](Gtk::Dialog& d) {
        auto& form = dynamic_cast<TPasswordForm&>(d);
        for (auto& b : form.CLB_schueler) names.push_back(b->get_label());
        setzenAtStart = form.BT_Setzen->get_sensitive();
        okShownAtStart = form.ST_OK.get_visible();
        form.ED_Password.set_text("abcdefgh");  // two classes
        weak = form.ST_OK.get_text();
        setzenWeak = form.BT_Setzen->get_sensitive();
        form.CheckBox1.set_active(true);
        // Index 2 is carla because the boxes are listed sorted (anna_m, ben, carla, david, mia),
        // so USERLIST below leaves carla out.
        form.CLB_schueler[2]->set_active(false);  // all but carla
        // Contains capitals, lower case, digits and special characters, which clears the "3 of 4
        // kinds" rule that "abcdefgh" failed.
        form.ED_Password.set_text("Neu§Pw-7a");
        strong = form.ST_OK.get_text();
        setzenStrong = form.BT_Setzen->get_sensitive();
        RunFor(200);
        if (const char* dir = std::getenv("KORA_SCREENSHOT_DIR")) {
            EXPECT_TRUE(test::SaveWindowPng(form, std::string(dir) + "/passwords.png"));
        }
        form.BT_Setzen->clicked();
    };
    w.Item(MenuId::IT_PWDKlasse).activate();
    ASSERT_TRUE(RunUntil([&] { return !f.ServerAnfragen(cmd::SPWD).empty(); }, 8000));
    EXPECT_EQ(names, (std::vector<std::string>{"anna_m", "ben", "carla", "david", "mia"}));
    EXPECT_FALSE(setzenAtStart);
    EXPECT_FALSE(okShownAtStart);
    EXPECT_EQ(weak, "Passwort Richtlinien\nnicht erfüllt:\n- mindestens 3 von 4 Arten: Großbuchstaben,\n  "
                    "Kleinbuchstaben, Ziffern, Sonderzeichen");
    EXPECT_FALSE(setzenWeak);
    EXPECT_EQ(strong, "Passwort Richtlinien\nerfüllt");
    EXPECT_TRUE(setzenStrong);
    const json m = f.ServerAnfragen(cmd::SPWD)[0]["members"];
    EXPECT_EQ(m.value("RAUM", ""), "7a");
    EXPECT_EQ(m.value("USERLIST", ""), "anna_m,ben,david,mia");
    // The journal holds NEWPASS as "***", not the typed password.
    EXPECT_EQ(m.value("NEWPASS", ""), "***");
}

// "Passwort Setzen" with nobody ticked: the dialog comes back with its
// group and the typed password, after the message.
TEST(GroupsWindow, NobodyTickedBringsTheDialogBackWithItsInput) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    Fixture f;
    ASSERT_TRUE(f.sim.Ready()) << f.sim.Error();
    f.chooser.Choose(0);
    f.rig->dialogs.askAnswers.push_back(DialogButton::Yes);
    // One entry per showing of the password dialog, so the sizes show how often it came back.
    std::vector<std::string> gruppen, passwoerter;
    std::vector<bool> setzen;
    f.forms->OnShown = [&](Gtk::Dialog& d) {
        auto& form = dynamic_cast<TPasswordForm&>(d);
        gruppen.push_back(form.Label1.get_text());
        passwoerter.push_back(form.ED_Password.get_text());
        setzen.push_back(form.BT_Setzen->get_sensitive());
        // First showing: a valid password, but nobody is ticked, so Setzen brings the message and
        // the dialog again. Second showing: ben (index 1 in sorted order) is ticked, so the
        // password is sent.
        if (passwoerter.size() == 1) {
            form.ED_Password.set_text("Neu§Pw-7a");
        } else {
            form.CLB_schueler[1]->set_active(true);  // ben
        }
        form.BT_Setzen->clicked();
    };
    f.rig->window().Item(MenuId::IT_PWDKlasse).activate();
    ASSERT_TRUE(RunUntil([&] { return !f.ServerAnfragen(cmd::SPWD).empty(); }, 8000));
    ASSERT_EQ(gruppen.size(), 2u);
    EXPECT_EQ(gruppen[1], gruppen[0]);
    // The first showing starts with an empty field; the second keeps what was typed.
    EXPECT_EQ(passwoerter, (std::vector<std::string>{"", "Neu§Pw-7a"}));
    EXPECT_TRUE(setzen[1]) << "the kept password meets the policy";
    ASSERT_FALSE(f.rig->dialogs.Messages().empty());
    // rfind with position 0 returning 0 means the message begins with that text.
    EXPECT_EQ(f.rig->dialogs.Messages()[0].rfind("Niemand ist angehakt.", 0), 0u);
    EXPECT_EQ(f.ServerAnfragen(cmd::SPWD)[0]["members"].value("USERLIST", ""), "ben");
}

TEST(GroupsWindow, MenuEntriesAskWithoutTheRoomAndTheSinglePupilIsFoundAndSet) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    Fixture f;
    ASSERT_TRUE(f.sim.Ready()) << f.sim.Error();
    THauptfenster& w = f.rig->window();
    // "WLAN Sperre" in the menu and in the buttons' popup.
    std::size_t n = 0;
    for (MenuId id : {MenuId::IT_WLAN, MenuId::IT_WLANPOP}) {
        // Cancelling means no group is chosen, so each activation adds exactly one chooser request
        // and n tracks the expected count.
        f.chooser.Cancel();
        w.Item(id).activate();
        ++n;
        ASSERT_TRUE(RunUntil([&] { return f.chooser.requests.size() == n; }, 8000)) << MenuName(id);
    }
    // GGRP requests started from these menu entries carry no RAUM member.
    for (const auto& r : f.ServerAnfragen(cmd::GGRP)) EXPECT_FALSE(r["members"].contains("RAUM"));
    EXPECT_EQ(w.Item(MenuId::IT_WLANPOP).get_label(), "WLAN Sperre");

    // "Einzelner Schüler": class and surname start, then the one match
    // preselected; "Passwort Setzen" follows the policy.
    f.rig->dialogs.askAnswers.push_back(DialogButton::Yes);
    int shown = 0;
    bool preselected = false, setzenWeak = true, setzenStrong = false;
    f.forms->OnShown = [&](Gtk::Dialog& d) {
        // Two forms follow each other: the class and name search first, then the list of matches.
        // The counter tells them apart.
        if (++shown == 1) {
            auto& form = dynamic_cast<TEinzelPassForm1&>(d);
            // Padded class and upper-case name: GKLI is expected to carry "7a", and among 7a's
            // members only anna_m starts with "an".
            form.ED_Klasse.set_text(" 7a ");
            form.Ed_Name.set_text("AN");
            form.BT_suchen->clicked();
            return;
        }
        auto& form = dynamic_cast<TEinzelPassForm2&>(d);
        preselected = form.Selected() == 0 && form.RG_Schueler.size() == 1;
        // The test expects the password containing a space to be refused and the seven-character
        // one with three kinds to be accepted.
        form.ED_Password.set_text("Abc def1");
        setzenWeak = form.BT_Setzen->get_sensitive();
        form.ED_Password.set_text("Abcdef9");
        setzenStrong = form.BT_Setzen->get_sensitive();
        form.BT_Setzen->clicked();
    };
    w.Item(MenuId::IT_PWDeinzel).activate();
    ASSERT_TRUE(RunUntil([&] { return !f.ServerAnfragen(cmd::SPWD).empty(); }, 8000));
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(preselected);
    EXPECT_FALSE(setzenWeak);
    EXPECT_TRUE(setzenStrong);
    EXPECT_EQ(f.ServerAnfragen(cmd::GKLI)[0]["members"].value("RAUM", ""), "7a");
    EXPECT_EQ(f.ServerAnfragen(cmd::SPWD)[0]["members"].value("USERLIST", ""), "anna_m");
}

// A password form ended before its first idle turn (here by a response
// from a timeout, which goes before idles) is gone when the call returns:
// the "shown" hook never runs on it afterwards.
TEST(GroupsWindow, APasswordFormEndedBeforeItShowsIsNeverReportedAfterItIsGone) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    // Built without a parent window; the forms are opened directly, with no console.
    GtkPasswordForms forms;
    bool zurueck = false;
    int gezeigt = 0, danach = 0;
    forms.OnShown = [&](Gtk::Dialog&) {
        ++gezeigt;
        if (zurueck) ++danach;
    };
    std::vector<bool> checked;
    std::string klasse, name, password;
    int selected = -1;
    // Each call blocks until its form has ended.
    const std::vector<std::pair<const char*, std::function<void()>>> formulare = {
        {"TPasswordForm", [&] { forms.PasswordForm("7a", {"anna", "ben"}, checked, password); }},
        {"TEinzelPassForm1", [&] { forms.EinzelPassForm1(klasse, name); }},
        {"TEinzelPassForm2", [&] { forms.EinzelPassForm2("7a", {"anna"}, selected, password); }},
    };
    for (const auto& [was, oeffnen] : formulare) {
        SCOPED_TRACE(was);
        bool beantwortet = false;
        // A zero-delay timeout connected before the form opens. It fires inside the form's own
        // loop, ahead of idle handlers, and cancels every visible dialog. Returning false makes it
        // fire only once.
        sigc::connection antwort = Glib::signal_timeout().connect(
            [&] {
                for (Gtk::Window* w : Gtk::Window::list_toplevels())
                    if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible()) {
                        d->response(Gtk::RESPONSE_CANCEL);
                        beantwortet = true;
                    }
                return false;
            },
            0);
        // zurueck turns true only after the blocking call returns, so any later OnShown is counted
        // in danach.
        zurueck = false;
        oeffnen();
        zurueck = true;
        // Disconnected in case the timeout never fired, so it cannot hit a later form.
        antwort.disconnect();
        // Gives any idle queued by the ended form the chance to run, which is exactly what danach
        // would catch.
        RunFor(50);
        EXPECT_TRUE(beantwortet);
    }
    EXPECT_EQ(danach, 0) << "reported shown after the form was gone";
    // The hook never ran at all, not even while the form was open.
    EXPECT_EQ(gezeigt, 0);
}

}  // namespace
}  // namespace kora
