// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A request as the peers receive it: one JSON object whose members are all
// strings, "BEFEHL" naming the command.
#include <string>
#include <vector>

#include "sim/journal.h"

namespace kora::sim {

struct Request {
    std::string raw;
    std::string code;
    ojson members = ojson::object();  // in the order received
    // The text has exactly the console's layout: { "BEFEHL" : "X", "A" : "b" }
    // with "BEFEHL" first.
    bool layoutOk = false;

    bool Has(const std::string& name) const { return members.contains(name); }
    std::string Get(const std::string& name) const;
};

// Largest number of members accepted in one request.
inline constexpr std::size_t kMaxMembers = 32;

// Returns false with a reason when the text is not a valid request.
bool ParseRequest(const std::string& text, Request& out, std::string& why);

// Splits a comma list, dropping blanks around entries and empty entries;
// at most max entries (the rest is dropped).
std::vector<std::string> SplitList(const std::string& text, std::size_t max = 256);

}  // namespace kora::sim
