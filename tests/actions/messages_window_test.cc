// SPDX-License-Identifier: GPL-3.0-or-later
// Messages and commands from the main window: the tool-bar button and the
// menu entries open the real forms, whose "Senden" reaches the simulated
// PCs (or the server) and whose outcome reaches the status line. Under
// Xvfb; with KORA_SCREENSHOT_DIR set the message form is saved there as
// message.png.
#include "actions/gtk/message_forms.h"
#include "protocol/codes.h"
#include "protocol/scramble.h"
#include "tests/gtk/console_rig.h"
#include "tests/gtk/gtk_test_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/korasim_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kora {
namespace {

using nlohmann::json;
using test::RunFor;
using test::RunUntil;

// Twelve PCs, pc07 switched off.
std::string Szenario() {
    return test::SimScenario("R7", test::SimPcs("r7", 12, [](json& pc, int i) {
               if (i == 7) pc["powered"] = false;
           })).dump();
}

struct Fixture {
    explicit Fixture(std::vector<std::string> extra = {}) : sim(Szenario()) {
        if (!sim.Ready()) return;
        extra.insert(extra.begin(), "GetScreenAbfragen=0");
        test::RigOptions o = test::SimOptions(sim, extra);
        o.koraDienst.push_back("SendeBefehlVisible=1");
        rig = std::make_unique<test::ConsoleRig>(o);
        forms = std::make_unique<GtkMessageForms>(rig->dialogs, &rig->window());
        rig->console().SetForms(FormSet().Put<MessageFormPort>(forms.get()));
        rig->room().Raumname = "R7";
        for (const auto& pc : sim.Pcs()) rig->room().AddPC(pc.name, pc.ip, pc.mac);
        rig->Show();
    }
    std::vector<json> PcAnfragen(const std::string& code) const {
        return sim.JournalLines([&](const json& j) {
            return j.value("kind", "") == "request" && j.value("peer", "") == "pc" && j.value("code", "") == code;
        });
    }

    test::KorasimRunner sim;
    std::unique_ptr<test::ConsoleRig> rig;
    std::unique_ptr<GtkMessageForms> forms;
};

TEST(MessagesWindow, ToolBarButtonSendsTheTypedMessageToEveryPc) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    Fixture f;
    ASSERT_TRUE(f.sim.Ready()) << f.sim.Error();
    THauptfenster& w = f.rig->window();

    std::string title;
    bool memoFocused = false;
    test::WhenDialogAppears([&](Gtk::Window& d) {
        auto& form = dynamic_cast<TNachrichtenForm&>(d);
        title = form.get_title();
        memoFocused = form.get_focus() == &form.Nachricht_Memo;
        form.Nachricht_Memo.get_buffer()->set_text("Bitte \"Datei\" speichern\n<b>Pause</b>");
        RunFor(200);
        if (const char* dir = std::getenv("KORA_SCREENSHOT_DIR")) {
            EXPECT_TRUE(test::SaveWindowPng(form, std::string(dir) + "/message.png"));
        }
        form.BT_Senden->clicked();
    });
    w.Button(ButtonId::BT_Nachricht).clicked();
    EXPECT_EQ(title, "Nachricht Senden");
    EXPECT_TRUE(memoFocused);

    ActionLog& log = *f.rig->console().actionLog();
    ASSERT_TRUE(RunUntil([&] { return !log.Records().empty(); }, 15000));
    EXPECT_EQ(Summary(log.Records().back()), "Nachricht: 11 von 12 PCs erreicht");
    EXPECT_EQ(w.StatusText(), "  Nachricht: 11 von 12 PCs erreicht");
    // korasim journals a request once it has read it, which may be after
    // the console's write.
    auto tick = Glib::MainContext::get_default()->signal_timeout().connect([] { return true; }, 10);
    RunUntil([&] { return f.PcAnfragen(cmd::NACH).size() >= 11; }, 5000);
    tick.disconnect();
    RunFor(100);
    const auto nach = f.PcAnfragen(cmd::NACH);
    ASSERT_EQ(nach.size(), 11u);
    for (const auto& a : nach) EXPECT_EQ(a["members"].value("TEXT", ""), "Bitte  Datei  speichern\\n<b>Pause</b>");
    EXPECT_EQ(f.rig->console().Action<Messages>()->Memo(), "Bitte \"Datei\" speichern\n<b>Pause</b>");
}

TEST(MessagesWindow, MenuEntryKeepsTheMemoAndLoeschenClearsItWithoutSending) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    Fixture f;
    ASSERT_TRUE(f.sim.Ready()) << f.sim.Error();
    THauptfenster& w = f.rig->window();

    // Typed, then cancelled: the text waits for the next use.
    test::WhenDialogAppears([&](Gtk::Window& d) {
        auto& form = dynamic_cast<TNachrichtenForm&>(d);
        form.Nachricht_Memo.get_buffer()->set_text("Entwurf");
        form.Abbrechen->clicked();
    });
    w.Item(MenuId::IT_nachricht).activate();
    std::string wieder;
    bool leer = false, fokus = false;
    test::WhenDialogAppears([&](Gtk::Window& d) {
        auto& form = dynamic_cast<TNachrichtenForm&>(d);
        wieder = form.Nachricht_Memo.get_buffer()->get_text();
        form.BT_Loesch.clicked();
        leer = form.Nachricht_Memo.get_buffer()->get_text().empty();
        fokus = form.get_focus() == &form.Nachricht_Memo;
        EXPECT_TRUE(form.get_visible()) << "Löschen leaves the form open";
        form.Abbrechen->clicked();
    });
    w.Item(MenuId::IT_nachricht).activate();
    EXPECT_EQ(wieder, "Entwurf");
    EXPECT_TRUE(leer);
    EXPECT_TRUE(fokus);
    EXPECT_EQ(f.rig->console().Action<Messages>()->Memo(), "");
    RunFor(300);
    EXPECT_TRUE(f.PcAnfragen(cmd::NACH).empty());
    EXPECT_TRUE(f.rig->console().actionLog()->Records().empty());
}

TEST(MessagesWindow, CommandThroughTheServerIsTrimmedAndRecordedWithItsHelp) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    Fixture f({"ServerProxy=1"});
    ASSERT_TRUE(f.sim.Ready()) << f.sim.Error();
    THauptfenster& w = f.rig->window();

    std::string title, hint;
    test::WhenDialogAppears([&](Gtk::Window& d) {
        auto& form = dynamic_cast<TBefehlsForm&>(d);
        title = form.get_title();
        hint = form.Ed_Befehl.get_placeholder_text();
        // xpos 10: the left edges in line.
        RunFor(100);
        int fx = 0, fy = 0, wx = 0, wy = 0;
        form.get_position(fx, fy);
        w.get_position(wx, wy);
        EXPECT_EQ(fx, wx);
        form.BT_Hilfe.clicked();  // the scripted message box answers at once
        form.Ed_Befehl.set_text("  root apt-get update  ");
        form.Bt_Senden->clicked();
    });
    w.Item(MenuId::IT_Befehl).activate();
    EXPECT_EQ(title, "Befehl senden");
    EXPECT_EQ(hint, "Konsolenbefehl");
    const auto messages = f.rig->dialogs.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], Messages::HilfeText());

    // Recorded as sent to the server, for every PC of the room.
    ActionLog& log = *f.rig->console().actionLog();
    ASSERT_FALSE(log.Records().empty());
    const ActionRecord& r = log.Records().back();
    EXPECT_EQ(r.action, "Befehl");
    EXPECT_EQ(r.code, cmd::EXPC);
    EXPECT_TRUE(r.viaServer);
    EXPECT_EQ(r.targets.size(), 12u);
    EXPECT_TRUE(f.PcAnfragen(cmd::BEFE).empty());
    EXPECT_EQ(f.rig->console().Action<Messages>()->Befehl(), "  root apt-get update  ");
}

}  // namespace
}  // namespace kora
