// SPDX-License-Identifier: GPL-3.0-or-later
// Messages and commands to the selected PCs against the simulated classroom.
#include "actions/messages.h"

#include "actions/action_log.h"
#include "protocol/codes.h"
#include "protocol/scramble.h"
#include "serverlink/server_link.h"
#include "tests/clients/linked_room.h"

#include <deque>
#include <functional>

namespace kora::test {
namespace {

using nlohmann::json;

// The two forms as a script: each use records the text the form opened
// with, lets the teacher type (replace the text) and answers.
struct ScriptedForms : MessageFormPort {
    struct Use {
        std::string typed;  // the text on return
        bool senden = true;
    };
    bool NachrichtenForm(std::string& memo, bool right) override { return Run("nachricht", memo, right); }
    bool BefehlsForm(std::string& befehl, bool right) override { return Run("befehl", befehl, right); }
    bool Run(const std::string& form, std::string& text, bool right) {
        opened.push_back(form + ":" + text);
        rights.push_back(right);
        if (uses.empty()) return false;
        Use u = uses.front();
        uses.pop_front();
        text = u.typed;
        return u.senden;
    }
    std::deque<Use> uses;
    std::vector<std::string> opened;
    std::vector<bool> rights;
};

struct Rig : LinkedRoom {
    explicit Rig(const std::string& scenario) : LinkedRoom(scenario) {
        if (!r.sim.Ready()) return;
        ServerLinkProbe::LMN7Umgebung(*server) = true;
        window.Watch(r.room.switches);
        actions = std::make_unique<ActionLog>(
            *r.channel, nullptr, [] { return std::string("lehrer1"); }, [] { return std::string("R1"); }, r.log);
        actions->signal_recorded().connect([this](const ActionRecord& a) { summaries.push_back(Summary(a)); });
        messages = std::make_unique<Messages>(settings, r.room, *server, *r.channel, window, dialogs, r.log);
        messages->SetForms(&forms);
        messages->signal_server_sent().connect([this](const std::string& code, const std::vector<std::string>& ips) {
            std::string t = code + " ";
            for (const auto& ip : ips) t += (t.back() == ' ' ? "" : ",") + ip;
            serverSent.push_back(t);
        });
    }
    std::vector<std::string> Texte(const std::string& code) const {
        std::vector<std::string> t;
        for (const auto& a : r.Anfragen(code)) t.push_back(a["members"].value("TEXT", "<none>"));
        return t;
    }

    Settings settings;
    ScriptedForms forms;
    std::unique_ptr<ActionLog> actions;
    std::unique_ptr<Messages> messages;
    std::vector<std::string> summaries;
    std::vector<std::string> serverSent;
};

#define START(s) ASSERT_TRUE((s).r.sim.Ready()) << (s).r.sim.Error()

TEST(MessagesText, LinesLoseTheirQuotesAndAreJoinedByBackslashN) {
    const struct {
        std::string memo, text;
    } kCases[] = {
        {"", ""},
        {"Hallo", "Hallo"},
        {"Sag \"Hallo\"\nzu 'allen'", "Sag  Hallo \\nzu  allen "},
        {"a\\b`c", "a b c"},
        {"eins\r\nzwei", "eins\\nzwei"},
        {"eins\n\ndrei", "eins\\n\\ndrei"},
        {"eins\n", "eins"},
        {"Grüße\nÄrger", "Grüße\\nÄrger"},
    };
    for (const auto& c : kCases) EXPECT_EQ(Messages::NachrichtenText(c.memo), c.text) << c.memo;
}

TEST(MessagesText, HelpNamesTheExamplesWithSingleBackslashes) {
    const std::string h = Messages::HilfeText();
    EXPECT_EQ(h.rfind("Bei Eingabe einer URL wird diese an den Clients mit Firefox geöffnet,\rz.B.:\r      ", 0), 0u);
    EXPECT_NE(h.find("\r      http://"), std::string::npos);
    EXPECT_NE(h.find("wenn der Begriff \"root\" vorangestellt wird.\rGrafische"), std::string::npos);
    EXPECT_NE(h.find("DISPLAY=:0 lowriter\r\rAn den Windows-Clients"), std::string::npos);
    EXPECT_NE(h.find("      C:\\Windows\\write.exe\r\r"), std::string::npos);
    EXPECT_EQ(h.find("\\\\"), std::string::npos);
    EXPECT_EQ(h.find('\n'), std::string::npos);
}

TEST(Messages, TwoLineMessageWithAQuoteReachesEachPcAsOneText) {
    Rig s(Szenario(DreiPCs()));
    START(s);
    s.forms.uses.push_back({"Bitte \"speichern\"\nDann abmelden", true});
    s.messages->IT_NachrichtClick();
    ASSERT_TRUE(s.r.WarteAufAnfragen(cmd::NACH, 3));
    // No view built: the whole room.
    const std::vector<std::string> erwartet(3, "Bitte  speichern \\nDann abmelden");
    EXPECT_EQ(s.Texte(cmd::NACH), erwartet);
    EXPECT_TRUE(s.ServerAnfragen(cmd::NAPC).empty());
    ASSERT_TRUE(RunUntil([&] { return !s.summaries.empty(); }, 5000));
    EXPECT_EQ(s.summaries.back(), "Nachricht: 3 von 3 PCs erreicht");
    ASSERT_FALSE(s.actions->Records().empty());
    EXPECT_EQ(s.actions->Records().back().excerpt, "Bitte  speichern \\nDann abmelden");
    // The screen group is enabled again.
    EXPECT_EQ(s.window.bildschirmButtons, (std::vector<bool>{false, true}));
}

TEST(Messages, ThroughTheServerOnceWithBase64AndTheTickedAddresses) {
    Rig s(Szenario(DreiPCs()));
    START(s);
    s.settings.ServerProxy = true;
    s.Liste({0, 2});
    s.forms.uses.push_back({"Pause \"jetzt\"\nÜbung 2", true});
    s.messages->IT_NachrichtClick();
    const json m = s.WarteServer(cmd::NAPC);
    const std::string liste = s.r.Ip(0) + "," + s.r.Ip(2);
    EXPECT_EQ(m.value("RAUM", ""), liste);
    EXPECT_EQ(m.value("TEXT", ""), Base64Encode("Pause  jetzt \\nÜbung 2"));
    EXPECT_TRUE(s.r.log.Contains("Befehl NAPC wird ausgeführt für: " + liste));
    RunFor(200);
    EXPECT_EQ(s.ServerAnfragen(cmd::NAPC).size(), 1u);
    EXPECT_TRUE(s.r.Anfragen(cmd::NACH).empty());
    // Told to the action log by the owner.
    EXPECT_EQ(s.serverSent, std::vector<std::string>{"NAPC " + liste});
    EXPECT_EQ(ActionName(cmd::NAPC), "Nachricht");
}

TEST(Messages, CommandWithBlanksIsSentTrimmedDirectlyOrThroughTheServer) {
    for (bool proxy : {false, true}) {
        SCOPED_TRACE(proxy);
        Rig s(Szenario(DreiPCs()));
        START(s);
        s.settings.ServerProxy = proxy;
        s.Liste({1});
        s.forms.uses.push_back({"   root apt-get update \t ", true});
        s.messages->IT_BefehlClick();
        if (!proxy) {
            ASSERT_TRUE(s.r.WarteAufAnfragen(cmd::BEFE, 1));
            EXPECT_EQ(s.Texte(cmd::BEFE), std::vector<std::string>{"root apt-get update"});
            EXPECT_EQ(s.r.Anfragen(cmd::BEFE)[0]["pc"], "pc2");
            ASSERT_TRUE(RunUntil([&] { return !s.summaries.empty(); }, 5000));
            EXPECT_EQ(s.summaries.back(), "Befehl: 1 von 1 PC erreicht");
        } else {
            const json m = s.WarteServer(cmd::EXPC);
            EXPECT_EQ(m.value("RAUM", ""), s.r.Ip(1));
            EXPECT_EQ(m.value("TEXT", ""), Base64Encode("root apt-get update"));
            EXPECT_TRUE(s.r.log.Contains("Befehl EXPC wird ausgeführt für: " + s.r.Ip(1)));
            EXPECT_TRUE(s.r.Anfragen(cmd::BEFE).empty());
        }
        // The untrimmed text stays in the form for the next use.
        EXPECT_EQ(s.messages->Befehl(), "   root apt-get update \t ");
    }
}

TEST(Messages, CancellingSendsNothingAndKeepsTheTextForTheNextUse) {
    Rig s(Szenario(DreiPCs()));
    START(s);
    s.forms.uses.push_back({"Erst tippen", false});
    s.forms.uses.push_back({"Erst tippen, dann senden", true});
    s.forms.uses.push_back({"firefox", false});
    s.messages->IT_NachrichtClick();
    s.messages->IT_NachrichtClick();
    s.messages->IT_BefehlClick();
    s.messages->IT_BefehlClick();  // no answer left: cancelled
    ASSERT_TRUE(s.r.WarteAufAnfragen(cmd::NACH, 3));
    RunFor(200);
    EXPECT_EQ(s.r.Anfragen(cmd::NACH).size(), 3u);
    EXPECT_TRUE(s.r.Anfragen(cmd::BEFE).empty());
    const std::vector<std::string> geoeffnet{"nachricht:", "nachricht:Erst tippen", "befehl:", "befehl:firefox"};
    EXPECT_EQ(s.forms.opened, geoeffnet);
    EXPECT_EQ(s.messages->Memo(), "Erst tippen, dann senden");
}

TEST(Messages, FormsArePlacedByXpos) {
    Rig s(Szenario(DreiPCs()));
    START(s);
    s.settings.xpos = -20;
    s.messages->IT_NachrichtClick();
    s.settings.xpos = 1;
    s.messages->IT_BefehlClick();
    EXPECT_EQ(s.forms.rights, (std::vector<bool>{true, false}));
}

TEST(Messages, EmptyMessageIsSentAsWell) {
    Rig s(Szenario(DreiPCs()));
    START(s);
    s.Liste({0});
    s.forms.uses.push_back({"", true});
    s.messages->IT_NachrichtClick();
    ASSERT_TRUE(s.r.WarteAufAnfragen(cmd::NACH, 1));
    // An empty TEXT is left out of the request.
    EXPECT_EQ(s.Texte(cmd::NACH), std::vector<std::string>{"<none>"});
}

}  // namespace
}  // namespace kora::test
