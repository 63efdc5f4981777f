// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The log-on state that the request builders read. The server link owns the
// values and hands them to the builders, so building a request depends on
// nothing but its arguments.
#include <string>
#include <string_view>

namespace kora {

struct Credentials {
    std::string Benutzer;    // teacher's user name
    std::string Passwort;    // teacher's password (memory only, never logged)
    std::string Token;       // log-on token from AUTH/GTOK
    std::string ServerKey;   // scrambling key from GKEY
    int UseAuth = 1;         // 0: no credentials, 1: name and password, 2: client PC identifies
    bool UseToken = true;    // send the token instead of the password once known
    bool KDUseAuth = true;   // requests to pupil PCs carry the service password
    std::string KDPasswort;  // pupil-PC service password
    bool UseServerKey = true;  // without a usable key: Base64 (on) or plain text (off)
};

// Whether benutzer is a program administrator. adminUsers "*": everybody;
// else a comma list whose trimmed items are compared exactly with the
// log-on user name.
bool IstAdmin(std::string_view adminUsers, std::string_view benutzer);

}  // namespace kora
