// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared pieces of the fuzz targets: the debug log as the console runs it
// (masking, bounds), with its window lines recorded, and checks that abort
// with a message when an invariant breaks.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/log.h"
#include "base/dialog_port.h"

namespace kora::fuzz {

[[noreturn]] inline void Fail(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "INVARIANT: %s\n%.*s\n", what, static_cast<int>(std::min<size_t>(detail.size(), 2000)),
                 detail.data());
    std::abort();
}

inline void Check(bool ok, const char* what, std::string_view detail = {}) {
    if (!ok) Fail(what, detail);
}

class NoDialogs : public DialogPort {
public:
    void ShowMessage(const std::string& text, const std::string& = {}) override { shown.push_back(text); }
    DialogButton Ask(const std::string&, const std::string& text, const std::vector<DialogChoice>&,
                     DialogButton defaultButton) override {
        shown.push_back(text);
        return defaultButton;
    }
    std::optional<std::string> Input(const std::string&, const std::string& prompt, const std::string&,
                                     bool = false) override {
        shown.push_back(prompt);
        return std::nullopt;
    }
    std::vector<std::string> shown;
};

class Lines : public LogWindowSink {
public:
    void AppendLine(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

// A debug log with its window on and the file off.
struct Log {
    NoDialogs dialogs;
    Lines window;
    DebugLog log{dialogs};
    Log() {
        log.SetWindow(&window);
        log.SetWindowEnabled(true);
    }
};

// Splits data into pieces whose sizes come from a seed byte.
std::vector<std::string_view> Pieces(std::string_view data, unsigned seed);

}  // namespace kora::fuzz
