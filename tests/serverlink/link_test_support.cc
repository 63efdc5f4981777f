#include "tests/serverlink/link_test_support.h"

namespace kora::test {

RecorderUi::RecorderUi() {
    for (int k = toolfn::Internet; k <= toolfn::PCList; ++k) {
        places.insert(k);
        buttons[{k, false}] = {true, false};
        buttons[{k, true}] = {false, false};
    }
}

bool RecorderUi::ToolButtonShown(int function, bool alternate) const {
    auto it = buttons.find({function, alternate});
    return it != buttons.end() && it->second.shown;
}

void RecorderUi::ShowToolButton(int function, bool alternate, bool shown) {
    buttons[{function, alternate}].shown = shown;
}

void RecorderUi::EnableToolButton(int function, bool alternate, bool enabled) {
    buttons[{function, alternate}].enabled = enabled;
}

std::optional<LoginFields> ScriptedLogin::RunLogin(const LoginFields& initial) {
    opened.push_back(initial);
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.pop_front();
    return a;
}

}  // namespace kora::test
