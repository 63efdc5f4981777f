// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Request texts for the school server and the pupil PCs. A request is one
// JSON object of string members, written in the order they were added and
// laid out exactly as the receivers expect:
//   { "BEFEHL" : "GKEY", "RAUM" : "R101" }
// The builders are pure functions of their arguments and the credentials.
#include "protocol/credentials.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kora {

// The members of a request in sending order.
class RequestMembers {
public:
    void Add(std::string_view name, std::string_view value) { members_.emplace_back(name, value); }
    const std::vector<std::pair<std::string, std::string>>& Members() const { return members_; }

    // The exact request text: "{ " + members joined by ", " + " }", each
    // member "\"name\" : \"value\"" with JSON escaping; "{}" when empty.
    // Values are passed through as bytes (UTF-8).
    std::string Text() const;

private:
    std::vector<std::pair<std::string, std::string>> members_;
};

// Appends text as a quoted JSON string: quotation mark, backslash and
// control characters escaped, every other byte unchanged.
void AppendJsonString(std::string& out, std::string_view text);

// The credential rule: "BENUTZER" always, then "TOKEN" or the scrambled
// "PASS" as UseAuth, UseToken and the password say.
void Anmeldedaten(const Credentials& c, RequestMembers& members);

// Request to a pupil PC: "BEFEHL"; daten as "SCREENSIZE" for SHOT, else as
// "TEXT" (left out when empty); "PASS" = TauschePaare(KDPasswort) when
// KDUseAuth is set.
std::string JSON_Client(const Credentials& c, std::string_view befehl, std::string_view daten = {});

// The general server request: "BEFEHL", "RAUM" and "TEXT" when non-empty,
// then the credentials (GKEY and GCLR: none; GTOK: "BENUTZER" and "PASS",
// never "TOKEN").
std::string JSON_Server(const Credentials& c, std::string_view befehl, std::string_view raum = {},
                        std::string_view text = {});

// "BEFEHL", "RAUM" and "RAUM2" when non-empty, credentials.
std::string JSON_Server_Raeume(const Credentials& c, std::string_view befehl, std::string_view raum,
                               std::string_view raum2);

// "BEFEHL", "USERLIST" (always), "BENUTZER", "RAUM"/"RAUM2" when non-empty,
// then the credential member.
std::string JSON_Server_Userlist(const Credentials& c, std::string_view befehl, std::string_view raum,
                                 std::string_view raum2, std::string_view userliste);

// "BEFEHL", each pair whose name and value are both non-empty, credentials.
std::string JSON_Server_Werte2(const Credentials& c, std::string_view befehl, std::string_view name1,
                               std::string_view wert1, std::string_view name2, std::string_view wert2);
std::string JSON_Server_Werte3(const Credentials& c, std::string_view befehl, std::string_view name1,
                               std::string_view wert1, std::string_view name2, std::string_view wert2,
                               std::string_view name3, std::string_view wert3);

}  // namespace kora
