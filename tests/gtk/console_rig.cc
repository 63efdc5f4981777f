// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/gtk/console_rig.h"

#include "tests/support/korasim_runner.h"

#include <gtest/gtest.h>

#include "tests/support/console_options.h"
#include "tests/support/event_loop.h"

namespace kora::test {

namespace {

// Builds the text of one INI section: the bracketed name, then each line followed by a newline;
// Section("KoraDienst", {"Port=5"}) gives "[KoraDienst]\nPort=5\n".
std::string Section(const char* name, const std::vector<std::string>& lines) {
    std::string text = std::string("[") + name + "]\n";
    for (const auto& l : lines) text += l + "\n";
    return text;
}

}  // namespace

nlohmann::json SimPcs(const std::string& prefix, int n, const std::function<void(nlohmann::json& pc, int i)>& shape) {
    nlohmann::json pcs = nlohmann::json::array();
    for (int i = 1; i <= n; ++i) {
        char name[32];
        // The name pads i to two digits: prefix r13 and i = 2 give r13-pc02.
        std::snprintf(name, sizeof name, "%s-pc%02d", prefix.c_str(), i);
        nlohmann::json pc = {{"name", name}};
        // shape runs after the name is set, so it may change or replace the name.
        if (shape) shape(pc, i);
        pcs.push_back(pc);
    }
    return pcs;
}

nlohmann::json SimScenario(const std::string& room, nlohmann::json pcs, const std::string& tag) {
    // Tag 13 gives key Sim-Key-13 and teacher password pw-13, with one room holding all pcs.
    return {{"key", "Sim-Key-" + tag},
            {"teachers", nlohmann::json::array({{{"user", "lehrer1"}, {"password", "pw-" + tag}}})},
            {"rooms", nlohmann::json::array({{{"name", room}, {"pcs", std::move(pcs)}}})}};
}

RigOptions SimOptions(const KorasimRunner& sim, const std::vector<std::string>& more) {
    RigOptions o;
    o.programm = {"ServerIP=" + sim.ServerAddress(), "Port=" + std::to_string(sim.ServerPort()), "UseAuth=2",
                  "MenueVisible=1", "Netzwerk_delayTime=20"};
    // The more lines follow the defaults in [Programm].
    o.programm.insert(o.programm.end(), more.begin(), more.end());
    o.koraDienst = {"Port=" + std::to_string(sim.PcPort())};
    return o;
}

ConsoleRig::ConsoleRig(const RigOptions& options) {
    // Defaults of the tests unless the test gives the key itself (the first
    // line of a key counts): the window stays where it is.
    std::vector<std::string> programm = options.programm;
    for (std::string line : {"FixedPosition=0", "xpos=10", "ypos=10"}) {
        // The key keeps its '=': xpos=10 gives xpos=, so a given line such as xposX=5 does not
        // count as xpos.
        const std::string key = line.substr(0, line.find('=') + 1);
        bool given = false;
        for (const auto& o : options.programm) given = given || o.rfind(key, 0) == 0;
        if (!given) programm.push_back(line);
    }
    dir_.Write("prog/kora_sk.cfg", Section("Programm", programm) + Section("KoraDienst", options.koraDienst));
    // These files are written after kora_sk.cfg, so an entry for prog/kora_sk.cfg replaces it.
    for (const auto& [pfad, text] : options.files) dir_.Write(pfad, text);
    ConsoleOptions o = TestConsoleOptions(dir_, {.programName = "korask-gtktest",
                                                 .benutzer = options.benutzer,
                                                 .eigeneIP = options.eigeneIP,
                                                 .release = options.release});
    // The console sees loopback and the rig's own address as its IPv4 addresses; eigeneIP is
    // captured by value.
    o.programs.ipv4Adressen = [ip = options.eigeneIP] { return std::vector<std::string>{"127.0.0.1", ip}; };
    console_ = std::make_unique<KoraConsole>(dialogs, o);
    // Start-up runs before any window exists, and its result is kept for the tests.
    startResult = console_->FormCreate();
    window_ = std::make_unique<THauptfenster>(*console_);
    // The window is passed in three roles, and login answers log-on requests.
    console_->AttachWindow(*window_, *window_, *window_, login);
    console_->SetForms(FormSet().Put<RoomSwitchView>(window_.get()));
}

ConsoleRig::~ConsoleRig() {
    // Room sink and log window are cleared first; then the window is destroyed before the console
    // it was built on.
    console_->room().SetSink(nullptr);
    console_->log().SetWindow(nullptr);
    window_.reset();
    console_.reset();
}

void ConsoleRig::Show() {
    window_->show();
    // The loop runs up to 3 s until the window is mapped and Panel1 is wider than one pixel, then
    // 100 ms more.
    RunUntil([&] { return window_->get_mapped() && window_->Panel1.get_allocated_width() > 1; }, 3000);
    RunFor(100);
}

void ConsoleRig::Close() {
    bool closed = false;
    window_->OnClosed = [&] { closed = true; };
    // If the close query refuses, FormClose is not called and the wait runs its full 5 s.
    if (window_->FormCloseQuery()) window_->FormClose({});
    RunUntil([&] { return closed; }, 5000);
}

void ConsoleRig::AddPCs(int n) {
    for (int i = 1; i <= n; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "pc%02d", i);
        // PCs get addresses 127.0.9.i, and the last MAC digit is i % 10, so pc10 ends in :00.
        // ASSERT_TRUE returns from AddPCs at the first PC the room refuses.
        ASSERT_TRUE(room().AddPC(name, "127.0.9." + std::to_string(i), "02:00:00:00:09:0" + std::to_string(i % 10)));
    }
}

Placed PlacedIn(Gtk::Widget& widget, Gtk::Widget& in) {
    Placed p;
    // Gives the widget's origin in the coordinates of in, plus its allocated size.
    widget.translate_coordinates(in, 0, 0, p.x, p.y);
    p.width = widget.get_allocated_width();
    p.height = widget.get_allocated_height();
    return p;
}

}  // namespace kora::test
