// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The port through which the toolkit-free core asks the teacher. The core
// builds every text; the GTK layer shows it in a real dialog, tests answer
// from a script and record what was shown. Lines of a text are separated by
// "\r" as in the console's message texts; the GTK layer turns them into line
// breaks. Texts are always plain text, never markup.
//
// Calls are modal: they return when the teacher has answered. Other events
// of the main loop may run meanwhile, so callers re-check their state after
// a call returns.
#include <optional>
#include <string>
#include <vector>

namespace kora {

enum class DialogButton { Ok, Cancel, Yes, No };

struct DialogChoice {
    DialogButton id;
    std::string label;  // empty: the usual German label of the button
};

class DialogPort {
public:
    virtual ~DialogPort() = default;

    // A plain message box with an OK button.
    virtual void ShowMessage(const std::string& text, const std::string& caption = {}) = 0;

    // A confirmation box. Returns the button pressed; closing the box by its
    // frame returns Cancel (or No when there is no Cancel button).
    virtual DialogButton Ask(const std::string& caption, const std::string& text,
                             const std::vector<DialogChoice>& buttons,
                             DialogButton defaultButton) = 0;

    // A one-line input box. Returns nothing when cancelled. secret: the
    // entry shows dots instead of characters.
    virtual std::optional<std::string> Input(const std::string& caption, const std::string& prompt,
                                             const std::string& initial, bool secret = false) = 0;
};

// The usual German label of a button.
const char* DefaultLabel(DialogButton button);

}  // namespace kora
