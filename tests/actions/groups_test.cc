// SPDX-License-Identifier: GPL-3.0-or-later
// WLAN release for a group and pupil passwords against the simulated
// classroom: the group choice, the WLAN buttons and their reset, both
// password flows with their refusals, the policy, and the polling restored
// at every end, also when the server never answers.
#include "actions/passwords.h"
#include "actions/wlan.h"

#include "protocol/codes.h"
#include "protocol/request.h"
#include "serverlink/server_link.h"
#include "tests/clients/linked_room.h"
#include "tests/support/recording_chooser.h"

#include <glib.h>

#include <deque>

namespace kora::test {
namespace {

using nlohmann::json;

// Returns the lowercase hex SHA-256 of the text through GLib. The GLib string is copied into the
// result before g_free releases it. The explicit length means the whole std::string is hashed, not
// just the part up to a NUL.
std::string Sha256(const std::string& text) {
    gchar* h = g_compute_checksum_for_string(G_CHECKSUM_SHA256, text.data(), static_cast<gssize>(text.size()));
    std::string out(h);
    g_free(h);
    return out;
}

// Builds a group whose members are the prefix plus a two-digit index. For example, prefix "s" with
// n = 35 gives "s01" to "s09", then "s10" to "s35". The zero is only added below 10.
json Klasse(const std::string& name, const std::string& prefix, int n) {
    json members = json::array();
    for (int i = 1; i <= n; ++i) members.push_back(prefix + (i < 10 ? "0" : "") + std::to_string(i));
    return {{"name", name}, {"members", members}};
}

// The chooser offers these groups without teachers and p_wifi, so the offered indexes are 0 for
// 7a, 1 for p_robotik_ag, 2 for 9b, 3 for leer, 4 for k35 and 5 for k36. 7a's members are
// deliberately unsorted, and 9b holds near-matches for the surname search.
json StandardGruppen() {
    return json::array({
        {{"name", "teachers"}, {"members", {"lehrer1"}}},
        {{"name", "7a"}, {"members", {"carla", "anna", "ben"}}},
        {{"name", "p_wifi"}, {"members", {"anna"}}},
        {{"name", "p_robotik_ag"}, {"members", {"ben", "emma"}}},
        {{"name", "9b"}, {"members", {"mertens", "nowak", "meier", "mayer", "Meyer"}}},
        {{"name", "leer"}, {"members", json::array()}},
        Klasse("k35", "s", 35),
        Klasse("k36", "t", 36),
    });
}

// Parses the common scenario text, replaces its "groups" entry and serializes it again. The faults
// and reset minutes pass through to Szenario unchanged.
std::string GruppenSzenario(const json& groups, const json& faults = json::array(), int resetMinuten = 45) {
    json s = json::parse(Szenario(DreiPCs(), faults, {{"reset_minutes", resetMinuten}}));
    s["groups"] = groups;
    return s.dump();
}

// The password forms as a script: each use records what it was opened
// with and answers as queued (cancel when nothing is queued).
struct ScriptedPasswordForms : PasswordFormPort {
    // One queued answer of the class form: the ticks to add, the password to type and whether the
    // form is confirmed.
    struct Klassenform {
        std::vector<int> haken;  // indexes checked; -1 alone: all
        std::string password;
        bool ok = true;
    };
    // One queued answer of the first single-pupil form: the class and name as typed, untrimmed.
    struct Einzelform1 {
        std::string klasse, name;
        bool ok = true;
    };
    // One queued answer of the second single-pupil form: the index to select, the password and
    // whether it is confirmed.
    struct Einzelform2 {
        int waehle = -2;  // -2: keep the preselection
        std::string password;
        bool ok = true;
    };
    // Records the opening before consuming the queue, so a cancelled form still shows up in
    // geoeffnet, listen and mitEingabe. With an empty queue it returns false and leaves checked
    // and password untouched. Ticks are only added on top of what the form was opened with; none
    // are cleared.
    bool PasswordForm(const std::string& gruppe, const std::vector<std::string>& mitglieder,
                      std::vector<bool>& checked, std::string& password) override {
        geoeffnet.push_back("klasse:" + gruppe);
        listen.push_back(mitglieder);
        mitEingabe.push_back({checked, password});
        if (klasse.empty()) return false;
        Klassenform k = klasse.front();
        klasse.pop_front();
        for (int i : k.haken) {
            if (i == -1) std::fill(checked.begin(), checked.end(), true);
            else checked[static_cast<std::size_t>(i)] = true;
        }
        password = k.password;
        return k.ok;
    }
    // Writes the class and name only when an answer is queued; otherwise it answers as a cancel
    // and leaves them unchanged.
    bool EinzelPassForm1(std::string& k, std::string& n) override {
        geoeffnet.push_back("einzel1");
        if (einzel1.empty()) return false;
        Einzelform1 e = einzel1.front();
        einzel1.pop_front();
        k = e.klasse;
        n = e.name;
        return e.ok;
    }
    // Records the list and the preselection the caller passed in. With waehle at -2 the caller's
    // preselection is returned as is. For example, two matches arrive with -1 and stay -1.
    bool EinzelPassForm2(const std::string& k, const std::vector<std::string>& schueler, int& selected,
                         std::string& password) override {
        geoeffnet.push_back("einzel2:" + k);
        listen.push_back(schueler);
        vorauswahl.push_back(selected);
        if (einzel2.empty()) return false;
        Einzelform2 e = einzel2.front();
        einzel2.pop_front();
        if (e.waehle != -2) selected = e.waehle;
        password = e.password;
        return e.ok;
    }
    // Queues consumed front first, one entry per opening of the matching form.
    std::deque<Klassenform> klasse;
    std::deque<Einzelform1> einzel1;
    std::deque<Einzelform2> einzel2;
    // Every opening in call order: "klasse:<group>", "einzel1" or "einzel2:<class>".
    std::vector<std::string> geoeffnet;
    // Lists from the class form and the second single form, interleaved in the order they were
    // opened.
    std::vector<std::vector<std::string>> listen;
    // Filled only by the second single-pupil form.
    std::vector<int> vorauswahl;
    // The ticks and the password the class form was opened with.
    std::vector<std::pair<std::vector<bool>, std::string>> mitEingabe;
};

// Wires a Wlan and a Passwords action to one room, server link, timers, dialogs and log, with a
// recording chooser and the scripted forms. If the simulation is not ready, the constructor stops
// early and wlan and passwords stay null, which is why START must run first.
struct Rig : LinkedRoom {
    explicit Rig(const std::string& scenario) : LinkedRoom(scenario) {
        if (!r.sim.Ready()) return;
        // Both polling timers are switched on, so Polling and Gestoppt can observe the flows
        // stopping and resuming them.
        r.settings.GetinfoAbfragen = true;
        r.settings.LoginsAbfragen = true;
        config.verbose = 1;  // requests are logged (masked)
        window.Watch(r.room.switches);
        // Every test starts in the Choose state, where the WLAN button asks for a group.
        r.room.switches.SetWlan(WlanState::Choose);
        // The actions take the Rig's own settings, not r.settings, so the tests change xpos on
        // s.settings.
        wlan = std::make_unique<Wlan>(settings, r.room, *server, *r.timers, window, dialogs, r.log);
        wlan->SetChooser(&chooser);
        passwords = std::make_unique<Passwords>(settings, r.room, *server, *r.timers, dialogs, r.log);
        passwords->SetChooser(&chooser);
        passwords->SetForms(&forms);
    }
    // Polling and Gestoppt are not negations of each other: with only one timer running, both are
    // false.
    bool Polling() const {
        return r.timers->Timer_GetinfoAbfragen.Enabled() && r.timers->Timer_LoginsAbfragen.Enabled();
    }
    bool Gestoppt() const {
        return !r.timers->Timer_GetinfoAbfragen.Enabled() && !r.timers->Timer_LoginsAbfragen.Enabled();
    }
    // Runs the loop until the chooser was shown n times.
    bool WarteAufAuswahl(std::size_t n = 1) {
        return RunUntil([&] { return chooser.requests.size() >= n; }, 5000);
    }
    // Runs the loop until a line was logged.
    bool WarteAufLog(const std::string& line) {
        return RunUntil([&] { return r.log.Contains(line); }, 5000);
    }
    // Journal lines of kind "state" for one subject, in journal order. For example, "wlan" gives
    // entries with a target and an on/off value.
    std::vector<json> Zustaende(const std::string& what) const {
        return r.sim.JournalLines([&](const json& j) { return j.value("kind", "") == "state" && j.value("what", "") == what; });
    }
    // Every line the console logged, the simulated server journaled and the
    // dialogs showed: the password appears in none of them.
    void KeinKlartext(const std::string& pw) const {
        for (const auto& l : r.log.lines) EXPECT_EQ(l.find(pw), std::string::npos) << l;
        for (const auto& j : r.sim.JournalLines()) EXPECT_EQ(j.dump().find(pw), std::string::npos) << j.dump();
        for (const auto& d : dialogs.shown) EXPECT_EQ(d.text.find(pw), std::string::npos) << d.text;
    }

    Settings settings;
    RecordingChooser chooser;
    ScriptedPasswordForms forms;
    std::unique_ptr<Wlan> wlan;
    std::unique_ptr<Passwords> passwords;
};

// Stops the test before anything touches wlan or passwords, which the Rig left null when the
// simulation did not start.
#define START(s) ASSERT_TRUE((s).r.sim.Ready()) << (s).r.sim.Error()

// ---- WLAN -----------------------------------------------------------------

TEST(WlanGroups, OnlyTheClassIsOfferedAndItsWlanIsReleasedAndBlockedByName) {
    // Only 7a is offered here, so Choose(0) picks it.
    Rig s(GruppenSzenario(json::array({{{"name", "teachers"}, {"members", {"lehrer1"}}},
                                       {{"name", "p_wifi"}, {"members", {"anna"}}},
                                       {{"name", "7a"}, {"members", {"anna", "ben"}}}})));
    START(s);
    std::vector<std::string> status;
    s.wlan->signal_status().connect([&](const std::string& t) { status.push_back(t); });
    // Before a group is chosen, the hint carries no group suffix.
    EXPECT_EQ(SwitchHint(s.r.room.switches, ButtonId::bt_wlan_red), "WLAN Freigeben");
    // The chooser answer is queued before the click because the chooser replies as soon as it is
    // shown.
    s.chooser.Choose(0);
    s.wlan->bt_wlan_blauClick();
    // Polling stops synchronously in the click, before the loop has run once.
    EXPECT_TRUE(s.Gestoppt()) << "polling stops while the groups are asked for";
    ASSERT_TRUE(s.WarteAufAuswahl());
    // The button's GGRP carries the room "R1"; the menu entry's request has no RAUM.
    EXPECT_EQ(s.WarteServer(cmd::GGRP).value("RAUM", "<none>"), "R1");
    const AuswahlRequest& a = s.chooser.requests[0];
    EXPECT_EQ(a.caption, "WLAN Freigabe");
    EXPECT_EQ(a.label, "Welche Gruppe wollen Sie managen?");
    EXPECT_EQ(a.confirm, "Festlegen");
    EXPECT_EQ(a.items, std::vector<std::string>{"7a"});
    EXPECT_EQ(a.preselect, -1);
    EXPECT_EQ(a.placement, Placement::RightEdge);  // xpos below 1
    EXPECT_EQ(s.wlan->WLANGruppe(), "7a");
    // A chosen group turns the switch to Off, so the same button now acts as the red one.
    EXPECT_EQ(s.r.room.switches.Wlan(), WlanState::Off);
    EXPECT_TRUE(s.r.room.switches.ButtonEnabled(ButtonId::bt_wlan_red));
    EXPECT_TRUE(s.Polling());
    EXPECT_TRUE(s.r.log.Contains("WLAN-Gruppe: 7a"));
    // The chosen group is named by the pair's tooltips and the status line.
    EXPECT_EQ(s.r.room.switches.WlanGruppe(), "7a");
    EXPECT_EQ(SwitchHint(s.r.room.switches, ButtonId::bt_wlan_red), "WLAN Freigeben (7a)");
    EXPECT_EQ(SwitchHint(s.r.room.switches, ButtonId::bt_wlan_green), "WLAN Sperren (7a)");
    EXPECT_EQ(status, std::vector<std::string>{"WLAN-Gruppe: 7a (WLAN Freigeben mit dem roten Knopf)"});
    EXPECT_TRUE(s.r.log.Contains("Reset all Timer (after WLAN)"));
    EXPECT_TRUE(s.r.log.Contains("Befehl GGRP fuer WLAN wird ausgeführt."));

    s.wlan->bt_wlan_blauClick();  // the red button
    // The state changes right away; the WLON answer is not awaited.
    EXPECT_EQ(s.r.room.switches.Wlan(), WlanState::On) << "switched before the answer";
    EXPECT_EQ(s.window.focus, std::make_optional(std::make_pair(ToolFunction::WLAN, Side::Green)));
    EXPECT_EQ(s.WarteServer(cmd::WLON).value("RAUM", ""), "7a");
    EXPECT_TRUE(s.r.log.Contains("Befehl WLON wird ausgeführt."));
    // The reset countdown is running from the WLON on.
    EXPECT_TRUE(s.wlan->ResetLaeuft());

    s.wlan->bt_wlan_blauClick();  // the green button
    EXPECT_EQ(s.r.room.switches.Wlan(), WlanState::Off);
    EXPECT_EQ(s.WarteServer(cmd::WLOF).value("RAUM", ""), "7a");
    EXPECT_TRUE(s.r.log.Contains("Befehl WLOF wird ausgeführt."));
    // The simulated server journaled one on and one off for the group, in that order.
    auto wlan = s.Zustaende("wlan");
    ASSERT_EQ(wlan.size(), 2u);
    EXPECT_EQ(wlan[0]["target"], "7a");
    EXPECT_EQ(wlan[0]["value"], "on");
    EXPECT_EQ(wlan[1]["value"], "off");
    EXPECT_EQ(status, (std::vector<std::string>{"WLAN-Gruppe: 7a (WLAN Freigeben mit dem roten Knopf)",
                                                "WLAN für 7a freigegeben", "WLAN für 7a gesperrt"}));
}

// With standard groups, index 1 is p_robotik_ag: the group is kept in the list, and the name is
// sent unchanged.
TEST(WlanGroups, AnUnderscoreGroupIsOfferedAndSentAsReceived) {
    Rig s(GruppenSzenario(StandardGruppen()));
    START(s);
    // An xpos of 5 (1 or more) moves the chooser to the left edge, unlike the default in the first
    // test.
    s.settings.xpos = 5;
    s.chooser.Choose(1);
    s.wlan->IT_WLANClick();  // the menu entry asks without the room
    ASSERT_TRUE(s.WarteAufAuswahl());
    EXPECT_FALSE(s.WarteServer(cmd::GGRP).contains("RAUM"));
    EXPECT_EQ(s.chooser.requests[0].items,
              (std::vector<std::string>{"7a", "p_robotik_ag", "9b", "leer", "k35", "k36"}));
    EXPECT_EQ(s.chooser.requests[0].placement, Placement::LeftEdge);
    EXPECT_EQ(s.wlan->WLANGruppe(), "p_robotik_ag");
    s.wlan->bt_wlan_blauClick();
    EXPECT_EQ(s.WarteServer(cmd::WLON).value("RAUM", ""), "p_robotik_ag");
}

// Cancel leaves the group alone, while confirming with index -1 clears it. That returns the switch
// to Choose and the blue button. No WLON goes out in either case.
TEST(WlanGroups, ConfirmingWithoutSelectionForgetsTheGroupAndCancellingKeepsIt) {
    Rig s(GruppenSzenario(StandardGruppen()));
    START(s);
    s.chooser.Choose(0);
    s.wlan->bt_wlan_blauClick();
    ASSERT_TRUE(s.WarteAufAuswahl(1));
    ASSERT_EQ(s.wlan->WLANGruppe(), "7a");

    s.chooser.Cancel();
    s.wlan->IT_WLANClick();
    ASSERT_TRUE(s.WarteAufAuswahl(2));
    EXPECT_EQ(s.wlan->WLANGruppe(), "7a") << "cancelled: nothing changes";
    EXPECT_EQ(s.r.room.switches.Wlan(), WlanState::Off);
    EXPECT_TRUE(s.Polling());

    s.chooser.Choose(-1);
    s.wlan->IT_WLANClick();
    ASSERT_TRUE(s.WarteAufAuswahl(3));
    EXPECT_EQ(s.wlan->WLANGruppe(), "");
    EXPECT_EQ(s.r.room.switches.Wlan(), WlanState::Choose);
    EXPECT_TRUE(s.r.room.switches.ButtonEnabled(ButtonId::bt_wlan_blau));
    EXPECT_TRUE(s.r.log.Contains("WLAN-Gruppe gelöscht"));
    EXPECT_TRUE(s.Polling());
    EXPECT_TRUE(s.ServerAnfragen(cmd::WLON).empty());
}

TEST(WlanGroups, TheResetTimeForgetsTheGroupWithoutAskingTheServer) {
    Rig s(GruppenSzenario(StandardGruppen()));
    START(s);
    // Without a room status, the standard interval is used.
    EXPECT_EQ(s.wlan->ResetIntervall(), Wlan::kResetStandardMs) << "no room status yet: 45 minutes";
    // The room status's reset minutes, one minute of 300 ms.
    ServerLinkProbe::RaumResetMinuten(*s.server) = 1;
    s.server->MinuteMs = 300;
    EXPECT_EQ(s.wlan->ResetIntervall(), 300u);
    s.chooser.Choose(0);
    s.wlan->bt_wlan_blauClick();
    ASSERT_TRUE(s.WarteAufAuswahl());
    s.wlan->bt_wlan_blauClick();
    ASSERT_FALSE(s.WarteServer(cmd::WLON).is_null());
    EXPECT_TRUE(s.wlan->ResetLaeuft());
    // The reset alone returns the switch to Choose.
    ASSERT_TRUE(RunUntil([&] { return s.r.room.switches.Wlan() == WlanState::Choose; }, 5000));
    EXPECT_EQ(s.wlan->WLANGruppe(), "");
    EXPECT_EQ(s.r.room.switches.WlanGruppe(), "") << "the tooltips name no group any more";
    EXPECT_FALSE(s.wlan->ResetLaeuft());
    EXPECT_TRUE(s.r.log.Contains("Timer ResetWLAN START"));
    EXPECT_TRUE(s.r.log.Contains("Timer ResetWLAN FINISH"));
    // A short extra run shows that the reset sends no WLOF, and that only the first click's GGRP
    // was sent.
    RunFor(100);
    EXPECT_TRUE(s.ServerAnfragen(cmd::WLOF).empty());
    EXPECT_EQ(s.ServerAnfragen(cmd::GGRP).size(), 1u);
}

// The reset countdown runs from the first WLON/WLOF after it was last
// stopped: a later press keeps it, also when the room's reset minutes
// changed in between. A mark armed for the same interval just after the
// first press comes after the reset; a countdown the second press started
// again would end after the mark.
TEST(WlanGroups, ALaterPressKeepsTheResetCountdown) {
    struct Fall {
        const char* name;
        int minutenBeimZweiten;  // the room's reset minutes at the second press
    };
    // The second case sets 2 minutes before the second press, so a restarted countdown would last
    // 2000 ms and end even later.
    for (const Fall& c : {Fall{"same minutes", 1}, Fall{"the room's minutes changed meanwhile", 2}}) {
        SCOPED_TRACE(c.name);
        Rig s(GruppenSzenario(StandardGruppen()));
        START(s);
        ServerLinkProbe::RaumResetMinuten(*s.server) = 1;
        // 1 minute × 1000 ms gives a 1000 ms countdown, long enough to separate the mark from the
        // reset.
        s.server->MinuteMs = 1000;
        s.chooser.Choose(0);
        s.wlan->bt_wlan_blauClick();
        ASSERT_TRUE(s.WarteAufAuswahl());
        s.wlan->bt_wlan_blauClick();  // WLON: the countdown starts
        RunFor(5);
        bool marke = false, resetVorMarke = false;
        // The mark is armed about 5 ms after WLON for the same 1000 ms, so a countdown kept from
        // WLON ends just before it.
        sigc::connection markierung = RunLater(s.wlan->ResetIntervall(), [&] {
            resetVorMarke = s.r.log.Contains("Timer ResetWLAN START");
            marke = true;
        });
        ASSERT_FALSE(s.WarteServer(cmd::WLON).is_null());
        RunFor(5);
        ServerLinkProbe::RaumResetMinuten(*s.server) = c.minutenBeimZweiten;
        // This guards the case where the reset already fired, which would make the second press
        // act on Choose.
        ASSERT_EQ(s.r.room.switches.Wlan(), WlanState::On) << "the reset came before the second press";
        s.wlan->bt_wlan_blauClick();  // WLOF: the countdown goes on
        EXPECT_TRUE(s.wlan->ResetLaeuft());
        // Waits for both the mark and the end of the countdown, within 8000 ms.
        const bool beide = RunUntil([&] { return marke && !s.wlan->ResetLaeuft(); }, 8000);
        // The lambda captures locals by reference, so the mark is disconnected before they go out
        // of scope.
        markierung.disconnect();
        ASSERT_TRUE(beide);
        EXPECT_TRUE(resetVorMarke) << "the second press started the countdown again";
        EXPECT_EQ(s.r.room.switches.Wlan(), WlanState::Choose);
    }
}

// Only teachers and p_wifi exist, so both flows find nothing to offer and end with a message under
// their own caption.
TEST(WlanGroups, NoEligibleGroupIsToldAndPollingResumes) {
    for (bool passwort : {false, true}) {
        SCOPED_TRACE(passwort);
        Rig s(GruppenSzenario(json::array({{{"name", "teachers"}, {"members", {"lehrer1"}}},
                                           {{"name", "p_wifi"}, {"members", {"anna"}}}})));
        START(s);
        if (passwort) s.passwords->IT_PWDKlasseClick();
        else s.wlan->bt_wlan_blauClick();
        ASSERT_TRUE(RunUntil([&] { return !s.dialogs.Messages().empty(); }, 5000));
        EXPECT_EQ(s.dialogs.Messages()[0], std::string(passwort ? "Passwörter" : "WLAN Freigabe") +
                                               "\r\rKeine Gruppen zur Auswahl vorhanden!\rBitte tragen Sie sich in "
                                               "der Schulkonsole in die Klassen/Projekte ein.");
        EXPECT_TRUE(s.chooser.requests.empty());
        EXPECT_TRUE(s.Polling());
        // The WLAN switch stays in Choose because no group was set.
        EXPECT_EQ(s.r.room.switches.Wlan(), WlanState::Choose);
    }
}

// GGRP or GKLI never answered: the flow ends silently and the polling resumes.
TEST(Groups, PollingResumesWhenTheServerNeverAnswers) {
    enum Flow { WlanFlow, KlasseFlow, EinzelFlow };
    for (Flow f : {WlanFlow, KlasseFlow, EinzelFlow}) {
        SCOPED_TRACE(f);
        // Both group requests are swallowed by the simulated server, so each flow can only end
        // through the receive timeout.
        Rig s(GruppenSzenario(StandardGruppen(), json::array({{{"peer", "server"}, {"code", "GGRP"}, {"kind", "no_answer"}},
                                                              {{"peer", "server"}, {"code", "GKLI"}, {"kind", "no_answer"}}})));
        START(s);
        // A 400 ms timeout, applied by SettingsChanged, lets the timeout fire inside the 5000 ms
        // wait.
        s.config.TCPTimeout_SE = 400;
        s.server->SettingsChanged();
        if (f == WlanFlow) s.wlan->bt_wlan_blauClick();
        if (f == KlasseFlow) s.passwords->IT_PWDKlasseClick();
        if (f == EinzelFlow) {
            // The single-pupil flow needs a class and name first to reach GKLI; no second form is
            // queued.
            s.forms.einzel1.push_back({"7a", "an"});
            s.passwords->IT_PWDeinzelClick();
        }
        EXPECT_TRUE(s.Gestoppt());
        ASSERT_TRUE(RunUntil([&] { return s.Polling(); }, 5000));
        EXPECT_TRUE(s.r.log.Contains("Timer ReceiveTimeout FINISH"));
        // An empty send status means no request is left pending after the timeout.
        EXPECT_EQ(s.server->SendeStatus(), "");
        EXPECT_TRUE(s.dialogs.shown.empty()) << "these exchanges have no time-out text";
        EXPECT_TRUE(s.chooser.requests.empty());
    }
}

// A token renewal under way is never taken for the groups' answer: the
// request waits until the renewal has its reply.
TEST(Groups, AFlowWaitsForATokenRenewalUnderWay) {
    // GTOK is answered 400 ms late, so the class flow starts while the renewal is still pending.
    Rig s(GruppenSzenario(StandardGruppen(),
                          json::array({{{"peer", "server"}, {"code", "GTOK"}, {"kind", "delay"}, {"ms", 400}}})));
    START(s);
    ServerLinkProbe::TokenTick(*s.server);  // the renewal goes out
    // "GTOK" as send status shows the renewal is the exchange in flight.
    ASSERT_EQ(s.server->SendeStatus(), "GTOK");
    s.chooser.Choose(0);
    s.passwords->IT_PWDKlasseClick();
    ASSERT_TRUE(s.WarteAufAuswahl());
    EXPECT_EQ(s.chooser.requests[0].items[0], "7a") << "the groups, not the token";
    EXPECT_FALSE(s.server->credentials().Token.empty()) << "the renewal got its token";
    EXPECT_FALSE(s.r.log.Contains("Status-Fehler"));
    EXPECT_FALSE(s.r.log.Contains("Antwort verloren"));
    // The server got GGRP only after it had answered the renewal.
    const auto lines = s.r.sim.JournalLines();
    // Journal indexes of the GTOK reply and the GGRP request; -1 means not found.
    std::ptrdiff_t gtokReply = -1, ggrp = -1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].value("kind", "") == "reply" && lines[i].value("code", "") == "GTOK") gtokReply = std::ptrdiff_t(i);
        if (lines[i].value("kind", "") == "request" && lines[i].value("code", "") == "GGRP") ggrp = std::ptrdiff_t(i);
    }
    ASSERT_GE(gtokReply, 0);
    EXPECT_GT(ggrp, gtokReply);
}

// ---- Password policy --------------------------------------------------------

TEST(PasswordPolicy, BytesClassesAndLength) {
    // Together the cases pin three rules: at least seven bytes, only the listed characters, and
    // three of the four classes.
    const struct {
        const char* pw;
        bool ok;
    } kCases[] = {
        {"Abcdef1", true},        // upper, lower, one digit: seven characters
        {"abcdef12", false},      // two classes
        {"ABCDEF12", false},      // two classes
        {"Abc def1", false},      // a blank
        {" Abcdef1", false},      // a blank in front
        {"Ab1-xyz", true},        // four classes
        {"Ab1-xy", false},        // six characters of four classes
        {"Abcdef9", true},        // its only digit is 9
        {"Abcdefg0", true},       // and 0
        {"abc§def1", true},       // § is special: lower, special, digit
        {"Abcde§", true},         // § counts two bytes: seven in all
        {"Abcd§", false},         // six bytes
        {"Abcdef1.", false},      // a dot
        {"Abcdef_1", false},      // an underscore
        {"Äbcdef12", false},      // an umlaut
        {"Straße12", false},      // ß
        {"abcdefg!", false},      // lower and special only
        {"abcdef!1", true},       // lower, special, digit
        {"!+-@#$%&*()[]{}aA", true},
        {"ABCDEFG!1", true},
        {"", false},
        {"Abcdef\xC2", false},    // a lone lead byte
        {"Abcdef\xA7" "1", false},  // a lone continuation byte
        {"Abcdef1\t", false},
    };
    // Both functions must agree: the reason is empty exactly when the policy is met.
    for (const auto& c : kCases) {
        EXPECT_EQ(RichtlinieErfuellt(c.pw), c.ok) << c.pw;
        EXPECT_EQ(RichtlinienGrund(c.pw).empty(), c.ok) << c.pw;
    }
}

// "nicht erfüllt" names each rule that fails, never the password.
TEST(PasswordPolicy, TheTextNamesTheRulesThatFail) {
    // The three reason lines, with "\r" as the line break the dialogs use.
    const std::string kurz = "- mindestens 7 Zeichen";
    const std::string zeichen =
        "- nur A-Z, a-z, 0-9 und ! § + - @ # $ % & * ( ) [ ] { }\r  (keine Leerzeichen, Umlaute, Punkte, Unterstriche)";
    const std::string arten = "- mindestens 3 von 4 Arten: Großbuchstaben,\r  Kleinbuchstaben, Ziffern, Sonderzeichen";
    const struct {
        const char* pw;
        std::string grund;
    } kCases[] = {
        {"Abcdef1", ""},
        {"Ab1", kurz},
        {"abcdefgh", arten},
        {"Abcdef1.", zeichen},
        {"ab.", kurz + "\r" + zeichen + "\r" + arten},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pw);
        EXPECT_EQ(RichtlinienGrund(c.pw), c.grund);
        // RichtlinienText only wraps the reason under a heading.
        EXPECT_EQ(RichtlinienText(c.pw), c.grund.empty() ? "Passwort Richtlinien\rerfüllt"
                                                         : "Passwort Richtlinien\rnicht erfüllt:\r" + c.grund);
    }
}

TEST(PasswordPolicy, SurnameStartIsTrimmedAndLowerCasedWithoutUmlauts) {
    // Blanks are trimmed and ASCII capitals lowered. "ÖZ" shows a non-ASCII capital staying as it
    // is while Z becomes z.
    EXPECT_EQ(NamensAnfang("  ME "), "me");
    EXPECT_EQ(NamensAnfang("Mü"), "mü");
    EXPECT_EQ(NamensAnfang("ÖZ"), "Öz");
    EXPECT_EQ(NamensAnfang(""), "");
}

// ---- Class passwords ------------------------------------------------------------

struct KlassenRig : Rig {
    // Uses the standard groups, so the chooser indexes are those listed at StandardGruppen.
    KlassenRig() : Rig(GruppenSzenario(StandardGruppen())) {}
    // Chooses group index k in the chooser and waits for the class dialog
    // or a message.
    bool Klasse(int k) {
        chooser.Choose(k);
        // A form opening and a message dialog both count as the flow having answered.
        const std::size_t vorher = forms.geoeffnet.size() + dialogs.shown.size();
        passwords->IT_PWDKlasseClick();
        // Returns false if either the answer or the resumed polling does not come within 5000 ms.
        return RunUntil([&] { return forms.geoeffnet.size() + dialogs.shown.size() > vorher; }, 5000) &&
               RunUntil([&] { return Polling(); }, 5000);
    }
};

TEST(ClassPasswords, AClassOf35IsShownAndOneOf36Refused) {
    KlassenRig s;
    START(s);
    ASSERT_TRUE(s.Klasse(4));  // k35
    EXPECT_EQ(s.chooser.requests[0].caption, "Passwörter für Gruppen setzen");
    EXPECT_EQ(s.chooser.requests[0].label, "Welche Gruppe wollen Sie managen?");
    EXPECT_EQ(s.WarteServer(cmd::GGRP).value("RAUM", ""), "R1");
    // GKLI names the chosen group in RAUM.
    EXPECT_EQ(s.WarteServer(cmd::GKLI).value("RAUM", ""), "k35");
    ASSERT_EQ(s.forms.geoeffnet, std::vector<std::string>{"klasse:k35"});
    EXPECT_EQ(s.forms.listen[0].size(), 35u);
    EXPECT_TRUE(s.dialogs.shown.empty());

    ASSERT_TRUE(s.Klasse(5));  // k36
    EXPECT_EQ(s.forms.geoeffnet.size(), 1u) << "not shown";
    // Messages accumulate over the Rig, so the k36 refusal is still the only one.
    EXPECT_EQ(s.dialogs.Messages(),
              std::vector<std::string>{"Die Klasse k36\r hat zu viele Mitglieder zum Bearbeiten!\r\rABBRUCH!!!"});

    ASSERT_TRUE(s.Klasse(3));  // leer
    EXPECT_EQ(s.dialogs.Messages().back(), "Die Klasse leer\rhat keine Mitglieder!");
    // None of the three flows sent a password.
    EXPECT_TRUE(s.ServerAnfragen(cmd::SPWD).empty());
}

TEST(ClassPasswords, AllMembersGoWithoutUserlistAllButOneWithTheOthers) {
    KlassenRig s;
    START(s);
    const std::string pw1 = "Neu§Pw-7a", pw2 = "Anders99x";
    // A -1 entry ticks all three members.
    s.forms.klasse.push_back({{-1}, pw1});
    s.dialogs.askAnswers.push_back(DialogButton::Yes);
    ASSERT_TRUE(s.Klasse(0));  // 7a
    // The form gets the members sorted, unlike the group's own order.
    EXPECT_EQ(s.forms.listen[0], (std::vector<std::string>{"anna", "ben", "carla"})) << "sorted";
    ASSERT_EQ(s.dialogs.shown.size(), 1u);
    EXPECT_EQ(s.dialogs.shown[0].caption, "Passwort Änderung");
    EXPECT_EQ(s.dialogs.shown[0].text, "WARNING!\r\rMöchten Sie für 3 Schüler das Passwort setzen?");
    json m = s.WarteServer(cmd::SPWD);
    EXPECT_EQ(m.value("RAUM", ""), "7a");
    // With everyone ticked the request has no USERLIST, and the verbose log masks the password as
    // "***".
    EXPECT_FALSE(m.contains("USERLIST"));
    EXPECT_EQ(m.value("NEWPASS", ""), "***");
    EXPECT_TRUE(s.r.log.Contains("Passwörter gesetzt für 7a, Userlist: anna,ben,carla"));

    // Indexes 0 and 2 of the sorted list are anna and carla.
    s.forms.klasse.push_back({{0, 2}, pw2});
    s.dialogs.askAnswers.push_back(DialogButton::Yes);
    ASSERT_TRUE(s.Klasse(0));
    // The 2 waits for the second SPWD.
    m = s.WarteServer(cmd::SPWD, 2);
    EXPECT_EQ(m.value("USERLIST", ""), "anna,carla");
    EXPECT_TRUE(s.r.log.Contains("Passwörter gesetzt für 7a, Userlist: anna,carla"));
    // Three states from the first request and two from the second.
    ASSERT_TRUE(RunUntil([&] { return s.Zustaende("password").size() >= 5; }, 5000));
    const auto states = s.Zustaende("password");
    const std::vector<std::pair<std::string, std::string>> expected = {
        // All: in the group's order; a list: in its order.
        {"carla", pw1}, {"anna", pw1}, {"ben", pw1}, {"anna", pw2}, {"carla", pw2}};
    ASSERT_EQ(states.size(), expected.size());
    for (std::size_t i = 0; i < states.size(); ++i) {
        EXPECT_EQ(states[i]["target"], expected[i].first);
        // The simulator journals SHA-256 of "name:password", so the test compares digests without
        // the password appearing in the journal.
        EXPECT_EQ(states[i]["digest"], Sha256(expected[i].first + ":" + expected[i].second));
    }
    EXPECT_TRUE(s.r.log.Contains("Sende_Server_Befehl: "));
    s.KeinKlartext(pw1);
    s.KeinKlartext(pw2);
}

TEST(ClassPasswords, EveryRefusalEndsWithItsMessageAndSendsNothing) {
    const struct {
        // The four cases: empty password, policy failure, confirmation cancelled, and form
        // cancelled.
        ScriptedPasswordForms::Klassenform form;
        std::optional<DialogButton> ask;
        const char* message;  // null: no message
    } kCases[] = {
        {{{0}, "", true}, std::nullopt, "Passwort fehlt ... ABBRUCH!"},
        {{{0}, "abcdef12", true},
         std::nullopt,
         "Passwort Richtlinien nicht erfüllt:\r- mindestens 3 von 4 Arten: Großbuchstaben,\r  Kleinbuchstaben, "
         "Ziffern, Sonderzeichen\r\rABBRUCH!"},
        {{{0}, "Abcdef1", true}, DialogButton::Cancel, nullptr},
        {{{0}, "Abcdef1", false}, std::nullopt, nullptr},
    };
    for (const auto& c : kCases) {
        KlassenRig s;
        START(s);
        s.forms.klasse.push_back(c.form);
        if (c.ask) s.dialogs.askAnswers.push_back(*c.ask);
        ASSERT_TRUE(s.Klasse(0));
        if (c.message) EXPECT_EQ(s.dialogs.Messages(), std::vector<std::string>{c.message});
        else EXPECT_TRUE(s.dialogs.Messages().empty());
        // Everything shown that is not a message is the confirmation, so this is one when an
        // answer was queued.
        EXPECT_EQ(s.dialogs.shown.size() - s.dialogs.Messages().size(), c.ask ? 1u : 0u);
        EXPECT_TRUE(s.Polling());
        RunFor(100);
        EXPECT_TRUE(s.ServerAnfragen(cmd::SPWD).empty());
    }
}

// "Passwort Setzen" with nobody ticked: the form comes back for the same
// group with the password typed, after saying that nobody is ticked.
TEST(ClassPasswords, NobodyTickedKeepsTheFormAndItsInput) {
    KlassenRig s;
    START(s);
    // The first form confirms with nobody ticked; the second ticks index 1, which is ben in the
    // sorted list.
    s.forms.klasse.push_back({{}, "Abcdef1", true});   // nobody ticked
    s.forms.klasse.push_back({{1}, "Abcdef1", true});  // then ben
    s.dialogs.askAnswers.push_back(DialogButton::Yes);
    ASSERT_TRUE(s.Klasse(0));
    ASSERT_TRUE(RunUntil([&] { return !s.ServerAnfragen(cmd::SPWD).empty(); }, 5000));
    EXPECT_EQ(s.forms.geoeffnet, (std::vector<std::string>{"klasse:7a", "klasse:7a"}));
    ASSERT_EQ(s.forms.mitEingabe.size(), 2u);
    // The first opening has no password yet.
    EXPECT_EQ(s.forms.mitEingabe[0].second, "");
    EXPECT_EQ(s.forms.mitEingabe[1].second, "Abcdef1") << "the typed password is kept";
    // The reopened form has every tick cleared again for the three members.
    EXPECT_EQ(s.forms.mitEingabe[1].first, std::vector<bool>(3, false));
    EXPECT_EQ(s.dialogs.Messages(), std::vector<std::string>{"Niemand ist angehakt.\rBitte haken Sie die Schüler "
                                                             "an, deren Passwort gesetzt werden soll."});
    EXPECT_EQ(s.WarteServer(cmd::SPWD).value("USERLIST", ""), "ben");
    s.KeinKlartext("Abcdef1");
}

// Index -1 ends the class flow before any member list is asked for.
TEST(ClassPasswords, ChoosingNoGroupResumesPollingWithoutMembers) {
    KlassenRig s;
    START(s);
    s.chooser.Choose(-1);
    s.passwords->IT_PWDKlasseClick();
    ASSERT_TRUE(s.WarteAufAuswahl());
    EXPECT_TRUE(s.Polling());
    RunFor(100);
    EXPECT_TRUE(s.ServerAnfragen(cmd::GKLI).empty());
    EXPECT_TRUE(s.forms.geoeffnet.empty());
    EXPECT_TRUE(s.r.log.Contains("Password_TimerTimer FINISH"));
}

// ---- Single pupil ------------------------------------------------------------

TEST(SinglePupilPassword, TypedCapitalsAreLowerCasedAndASingleMatchIsPreselected) {
    KlassenRig s;
    START(s);
    // Two matches, none preselected; the teacher picks one.
    s.forms.einzel1.push_back({" 9b ", " ME"});
    // Index 1 of the two matches is meier.
    s.forms.einzel2.push_back({1, "Mertens-9"});
    s.dialogs.askAnswers.push_back(DialogButton::Yes);
    s.passwords->IT_PWDeinzelClick();
    EXPECT_EQ(s.WarteServer(cmd::GKLI).value("RAUM", ""), "9b");
    EXPECT_EQ(s.WarteServer(cmd::SPWD).value("USERLIST", ""), "meier");
    ASSERT_EQ(s.forms.listen.size(), 1u);
    EXPECT_EQ(s.forms.listen[0], (std::vector<std::string>{"mertens", "meier"})) << "in the server's order";
    // Two matches give no preselection.
    EXPECT_EQ(s.forms.vorauswahl[0], -1);
    // The second form is opened with the trimmed class.
    EXPECT_EQ(s.forms.geoeffnet[1], "einzel2:9b");
    EXPECT_EQ(s.dialogs.shown.back().text, "WARNING!\r\rMöchten Sie für meier das Passwort setzen?");
    EXPECT_TRUE(s.r.log.Contains("Passwort gesetzt für meier"));
    ASSERT_TRUE(RunUntil([&] { return s.Polling(); }, 5000));

    // One match: preselected, sent as it is.
    s.forms.einzel1.push_back({"9b", "NO"});
    // -2 keeps that preselection.
    s.forms.einzel2.push_back({-2, "Nowak+77"});
    s.dialogs.askAnswers.push_back(DialogButton::Yes);
    s.passwords->IT_PWDeinzelClick();
    EXPECT_EQ(s.WarteServer(cmd::SPWD, 2).value("USERLIST", ""), "nowak");
    EXPECT_EQ(s.forms.vorauswahl[1], 0);
    s.KeinKlartext("Mertens-9");
    s.KeinKlartext("Nowak+77");
}

TEST(SinglePupilPassword, IncompleteDataOrNoMatchEndsTheFlow) {
    const struct {
        ScriptedPasswordForms::Einzelform1 form;
        std::optional<ScriptedPasswordForms::Einzelform2> form2;
        const char* message;
        bool gkli;
    } kCases[] = {
        {{"  ", "me"}, std::nullopt, "Daten unvollstängig ... ABBRUCH!", false},
        {{"9b", " "}, std::nullopt, "Daten unvollstängig ... ABBRUCH!", false},
        {{"9b", "me", false}, std::nullopt, nullptr, false},
        {{"9b", "xy"}, std::nullopt, "Kein Schüler zu den Daten gefunden ... ABBRUCH!", true},
        {{"9b", "Mü"}, std::nullopt, "Kein Schüler zu den Daten gefunden ... ABBRUCH!", true},
        {{"9b", "me"}, ScriptedPasswordForms::Einzelform2{-2, "Abcdef1"}, "Kein Name ausgewählt ... ABBRUCH!", true},
        {{"9b", "no"}, ScriptedPasswordForms::Einzelform2{-2, ""}, "Passwort fehlt ... ABBRUCH!", true},
        {{"9b", "no"}, ScriptedPasswordForms::Einzelform2{-2, "Abc1"},
         "Passwort Richtlinien nicht erfüllt:\r- mindestens 7 Zeichen\r\rABBRUCH!", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.form.klasse + "/" + c.form.name);
        KlassenRig s;
        START(s);
        s.forms.einzel1.push_back(c.form);
        if (c.form2) s.forms.einzel2.push_back(*c.form2);
        s.passwords->IT_PWDeinzelClick();
        if (c.gkli) {
            ASSERT_FALSE(s.WarteServer(cmd::GKLI).is_null());
        }
        // Flows that sent GKLI also wait for the log line ending its timer.
        ASSERT_TRUE(RunUntil([&] { return s.Polling() && (!c.gkli || s.r.log.Contains("Password3 Timer Einzel END")); }, 5000));
        if (c.message) EXPECT_EQ(s.dialogs.Messages(), std::vector<std::string>{c.message});
        else EXPECT_TRUE(s.dialogs.shown.empty());
        EXPECT_TRUE(s.r.log.Contains("Password Einzel END"));
        RunFor(100);
        // The extra run shows that exactly one GKLI went out when expected and no SPWD in any
        // case.
        EXPECT_EQ(s.ServerAnfragen(cmd::GKLI).size(), c.gkli ? 1u : 0u);
        EXPECT_TRUE(s.ServerAnfragen(cmd::SPWD).empty());
    }
}

}  // namespace
}  // namespace kora::test
