// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The log-on dialog (TLoginForm) as the server link sees it: the core
// decides what the fields hold when the dialog opens and where the focus
// goes; the dialog returns what the teacher typed, or nothing on cancel.
#include <optional>
#include <string>

namespace kora {

struct LoginFields {
    std::string name;       // ED_Name
    std::string password;   // ED_Pass (shown as "*")
    bool focusPassword = false;  // focus on ED_Pass instead of ED_Name

    bool operator==(const LoginFields&) const = default;
};

class LoginDialogPort {
public:
    virtual ~LoginDialogPort() = default;
    // Shows the dialog modally. Returns the fields as typed when the teacher
    // pressed "Login", nothing on "Abbrechen" or when the dialog was closed.
    virtual std::optional<LoginFields> RunLogin(const LoginFields& initial) = 0;
};

}  // namespace kora
