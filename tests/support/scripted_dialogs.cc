// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/scripted_dialogs.h"

namespace kora::test {

// Only the text and caption are recorded, as a "message" entry, so Messages() can later pick it
// out from the asks and inputs.
void ScriptedDialogs::ShowMessage(const std::string& text, const std::string& caption) {
    shown.push_back({"message", caption, text});
}

// The button list is ignored. Answers are popped from the front of askAnswers, and once that queue
// is empty every Ask returns defaultButton, so a test scripting two answers sees a third question
// get the default.
DialogButton ScriptedDialogs::Ask(const std::string& caption, const std::string& text,
                                  const std::vector<DialogChoice>&, DialogButton defaultButton) {
    shown.push_back({"ask", caption, text});
    if (askAnswers.empty()) return defaultButton;
    auto answer = askAnswers.front();
    askAnswers.pop_front();
    return answer;
}

// Records the prompt and the secret flag but not the initial text. An empty queue returns nullopt,
// read as cancel, and so does a queued nullopt.
std::optional<std::string> ScriptedDialogs::Input(const std::string& caption, const std::string& prompt,
                                                  const std::string&, bool secret) {
    shown.push_back({"input", caption, prompt, secret});
    if (inputAnswers.empty()) return std::nullopt;
    auto answer = inputAnswers.front();
    inputAnswers.pop_front();
    return answer;
}

// Keeps the order in which the messages were shown; asks and inputs are skipped.
std::vector<std::string> ScriptedDialogs::Messages() const {
    std::vector<std::string> out;
    for (const auto& d : shown)
        if (d.kind == "message") out.push_back(d.text);
    return out;
}

// A substring match against each logged line, so a test can look for part of a line without its
// exact wording.
bool RecordingLog::Contains(const std::string& part) const {
    for (const auto& l : lines)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace kora::test
