// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Dialog port for tests: answers from a script, records every text shown.
#include "base/dialog_port.h"
#include "base/log_port.h"

#include <deque>
#include <string>
#include <vector>

namespace kora::test {

struct ShownDialog {
    std::string kind;  // "message", "ask" or "input"
    std::string caption;
    std::string text;
    bool secret = false;  // input: the entry hid what was typed
};

class ScriptedDialogs : public DialogPort {
public:
    void ShowMessage(const std::string& text, const std::string& caption = {}) override;
    DialogButton Ask(const std::string& caption, const std::string& text,
                     const std::vector<DialogChoice>& buttons, DialogButton defaultButton) override;
    std::optional<std::string> Input(const std::string& caption, const std::string& prompt,
                                     const std::string& initial, bool secret = false) override;

    // Answers are taken in order; with none left, Ask returns the default
    // button and Input returns nothing (cancel).
    std::deque<DialogButton> askAnswers;
    std::deque<std::optional<std::string>> inputAnswers;
    std::vector<ShownDialog> shown;

    std::vector<std::string> Messages() const;  // texts of message boxes only
};

class RecordingLog : public LogPort {
public:
    void Log(const std::string& text) override { lines.push_back(text); }
    bool Contains(const std::string& part) const;
    std::vector<std::string> lines;
};

}  // namespace kora::test
