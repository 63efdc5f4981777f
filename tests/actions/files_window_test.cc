// SPDX-License-Identifier: GPL-3.0-or-later
// Handing out files from the main window: the tool-bar button asks the
// server for the logins, the real dialog "Dateien Austeilen" lists the
// hand-out folder, and its "Austeilen" reaches the simulated server. Under
// Xvfb; with KORA_SCREENSHOT_DIR set the dialog is saved there as
// handout.png.
#include "actions/gtk/file_forms.h"
#include "protocol/codes.h"
#include "tests/gtk/console_rig.h"
#include "tests/gtk/gtk_test_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/korasim_runner.h"
#include "tests/support/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kora {
namespace {

using nlohmann::json;
using test::RunFor;
using test::RunUntil;
namespace fs = std::filesystem;

// Six PCs, four with pupils logged in.
std::string Szenario() {
    json pcs = json::array();
    const char* users[] = {"anna", "ben", "", "cem", "dora", ""};
    for (int i = 1; i <= 6; ++i) {
        json pc = {{"name", "r8-pc0" + std::to_string(i)}};
        if (*users[i - 1]) pc["user"] = users[i - 1];
        pcs.push_back(pc);
    }
    pcs.push_back({{"name", "r8-lehrer"}, {"teacher", true}, {"user", "lehrer1"}});
    json s = {{"key", "Sim-Key-8"},
              {"teachers", json::array({{{"user", "lehrer1"}, {"password", "pw-8"}}})},
              {"client_rooms", {{"127.0.0.1", "R8"}}},
              {"rooms", json::array({{{"name", "R8"}, {"pcs", pcs}}})}};
    return s.dump();
}

std::vector<json> ServerAnfragen(const test::KorasimRunner& sim, const std::string& code) {
    return sim.JournalLines([&](const json& j) {
        return j.value("kind", "") == "request" && j.value("peer", "") == "server" && j.value("code", "") == code;
    });
}

TEST(FilesWindow, ToolBarButtonHandsOutTheFolderThroughTheDialog) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    test::KorasimRunner sim(Szenario());
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    test::RigOptions o = test::SimOptions(sim, {"GetScreenAbfragen=0"});
    o.eigeneIP = sim.PcIp("r8-lehrer");
    test::ConsoleRig rig(o);
    GtkFileForms forms(&rig.window());
    rig.console().SetForms(FormSet().Put<FileFormPort>(&forms));
    rig.Show();
    rig.window().FormShow();
    ASSERT_TRUE(RunUntil([&] { return rig.room().Anzahl() == 6 && rig.console().SendeStatus().empty(); }, 15000))
        << rig.window().StatusText();
    ASSERT_TRUE(rig.console().server()->LMN7Umgebung());
    const std::string pfad = rig.console().Action<Files>()->AusteilPfad();
    fs::create_directories(pfad + "Vorlagen");
    std::ofstream(pfad + "Arbeitsblatt 3.pdf") << "pdf";
    std::ofstream(pfad + "Lückentext.odt") << "odt";
    std::ofstream(pfad + "Vorlagen/v.txt") << "v";

    std::string title;
    std::vector<std::string> zeilen;
    forms.OnAusteilShown = [&](TAusteilForm& form) {
        title = form.get_title();
        for (auto* c : form.checks) zeilen.push_back(c->get_label());
        RunFor(200);
        if (const char* dir = std::getenv("KORA_SCREENSHOT_DIR")) {
            EXPECT_TRUE(test::SaveWindowPng(form, std::string(dir) + "/handout.png"));
        }
        // Pressed once the dialog runs.
        Glib::signal_idle().connect_once([&form] { form.BT_Austeil.clicked(); });
    };
    rig.window().Button(ButtonId::BT_Austeilen).clicked();
    ASSERT_TRUE(RunUntil([&] { return !ServerAnfragen(sim, cmd::AARA).empty(); }, 10000));
    EXPECT_EQ(title, "Dateien Austeilen");
    std::sort(zeilen.begin(), zeilen.end());
    EXPECT_EQ(zeilen, (std::vector<std::string>{"Arbeitsblatt 3.pdf", "Lückentext.odt", "[Vorlagen]"}));
    const json glin = ServerAnfragen(sim, cmd::GLIN).back()["members"];
    EXPECT_EQ(glin.value("RAUM", ""), "R8");
    const json aara = ServerAnfragen(sim, cmd::AARA)[0]["members"];
    EXPECT_EQ(aara.value("USERLIST", ""), "anna,ben,cem,dora");
    // The outcome reaches the action log and the status line.
    ActionLog& log = *rig.console().actionLog();
    ASSERT_FALSE(log.Records().empty());
    EXPECT_EQ(log.Records().back().action, "Austeilen");
    EXPECT_EQ(rig.dialogs.Messages().back(),
              "Dateien oder Verzeichnisse wurden an die Benutzer\r\ranna,ben,cem,dora\r\rausgeteilt.");
}

TEST(FilesWindow, DroppedUrisGiveLocalPathsOnly) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    EXPECT_EQ(TAusteilForm::DroppedPaths({"file:///tmp/Arbeit%20Nr%201.odt", "file://localhost/srv/a",
                                          "http://example.org/x", "file://anderer/x", "kein uri"}),
              (std::vector<std::string>{"/tmp/Arbeit Nr 1.odt", "/srv/a"}));
}

// The hand-out form's connection to its dialog ends with the form: the
// dialog (a longer-lived core object) is left as it was.
TEST(FilesWindow, TheHandOutFormsConnectionToItsDialogEndsWithTheForm) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    test::ScriptedDialogs dialogs;
    test::RecordingLog log;
    AusteilDialog dialog(dialogs, log);
    const std::size_t vorher = dialog.signal_changed().size();
    {
        TAusteilForm form(dialog);
        EXPECT_EQ(dialog.signal_changed().size(), vorher + 1);
    }
    EXPECT_EQ(dialog.signal_changed().size(), vorher);
    dialog.signal_changed().emit();  // reaches no form
}

}  // namespace
}  // namespace kora
