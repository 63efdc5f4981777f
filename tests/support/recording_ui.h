// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one stand-in for the main window as the server link sees it: it
// records every call, so that a test can check what the link did to the
// window.
#include "roomview/switch_state.h"
#include "serverlink/server_ui.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kora::test {

class RecorderUi : public ServerLinkUi {
public:
    RecorderUi() {
        for (ToolFunction f : kToolFunctions) places.insert(f);
    }

    void AktualisiereToolbar(const std::string& text) override { status.push_back(text); }
    void AktualisiereMenue() override { ++menueUpdates; }
    bool HasToolPlace(ToolFunction function) const override { return places.count(function) > 0; }
    void SetMenuEnabled(ServerMenu item, bool enabled) override { menus[item] = enabled; }
    void SetPcMenu(const std::vector<PcMenuEntry>& entries) override {
        pcMenu = entries;
        ++pcMenuBuilds;
    }
    void CloseMainWindow() override { ++closed; }
    void StartAfterShow() override { ++startAfterShow; }
    void SetResetRaumInterval(unsigned ms) override { resetRaumMs = ms; }

    std::set<ToolFunction> places;  // functions with a place in the tool bar (default: all twelve)
    std::vector<std::string> status;  // AktualisiereToolbar
    std::map<ServerMenu, bool> menus;
    std::vector<PcMenuEntry> pcMenu;
    int pcMenuBuilds = 0;
    int menueUpdates = 0;
    int closed = 0;
    int startAfterShow = 0;
    unsigned resetRaumMs = 0;
};

}  // namespace kora::test
