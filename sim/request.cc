// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/request.h"

namespace kora::sim {

// Returns an empty string for a missing member, so a caller cannot tell an absent member from an
// empty one without Has. The get<std::string> relies on ParseRequest having accepted only string
// members.
std::string Request::Get(const std::string& name) const {
    auto it = members.find(name);
    return it == members.end() ? std::string() : it->get<std::string>();
}

bool ParseRequest(const std::string& text, Request& out, std::string& why) {
    ojson j;
    try {
        j = ojson::parse(text);
    } catch (const ojson::exception&) {
        why = "kein gültiges JSON";
        return false;
    }
    if (!j.is_object()) {
        why = "kein JSON-Objekt";
        return false;
    }
    if (j.size() > kMaxMembers) {
        why = "zu viele Elemente";
        return false;
    }
    // Rebuilds the text in the console's spacing from the parsed members, in the order they were
    // received. Comparing the result with the original text shows whether spacing and order
    // matched. For example, {"BEFEHL":"X"} without blanks parses fine but gives layoutOk false.
    std::string layout = "{";
    bool first = true;
    for (const auto& [name, value] : j.items()) {
        if (!value.is_string()) {
            why = "Element " + name + " ist kein Text";
            return false;
        }
        layout += first ? " " : ", ";
        layout += ojson(name).dump() + " : " + value.dump();
        first = false;
    }
    layout += first ? "}" : " }";
    auto code = j.find("BEFEHL");
    if (code == j.end()) {
        why = "BEFEHL fehlt";
        return false;
    }
    out.raw = text;
    out.code = code->get<std::string>();
    // The code was read from j before this move; j must not be used after it.
    out.members = std::move(j);
    out.layoutOk = layout == text && out.members.begin().key() == "BEFEHL";
    return true;
}

std::vector<std::string> SplitList(const std::string& text, std::size_t max) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Allowing start to equal the size lets a trailing comma produce one last empty item, which is
    // then dropped. For example, "a, ,b," gives a and b.
    while (start <= text.size() && out.size() < max) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(start, end - start);
        auto b = item.find_first_not_of(" \t");
        auto e = item.find_last_not_of(" \t");
        if (b != std::string::npos) out.push_back(item.substr(b, e - b + 1));
        start = end + 1;
    }
    return out;
}

}  // namespace kora::sim
