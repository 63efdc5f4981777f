// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup.h"

#include "app/host.h"

namespace kora {

namespace {

// Strips blanks, tabs, carriage returns and line feeds from both ends; an empty or all-blank text
// gives an empty string.
std::string Trim(const std::string& s) {
    const char* ws = " \t\r\n";
    auto b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

}  // namespace

// A configured address wins. Otherwise the address is derived from the own one, and an empty
// derivation falls back to kDefaultServerIP.
std::string ServerAdresse(const std::string& configuredServerIP, const std::string& meineIP) {
    std::string configured = Trim(configuredServerIP);
    if (!configured.empty()) return configured;
    std::string derived = ServerIPAusEigenerIP(meineIP);
    return derived.empty() ? kDefaultServerIP : derived;
}

std::vector<std::string> ProzessZeilen(const std::string& pgrepOutput) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The test uses <= so that the text after the last line break, or a whole text without one, is
    // still taken. Example: "12\n34\n" gives "12", "34" and an empty segment, which is dropped.
    while (start <= pgrepOutput.size()) {
        std::size_t end = pgrepOutput.find('\n', start);
        if (end == std::string::npos) end = pgrepOutput.size();
        std::string line = Trim(pgrepOutput.substr(start, end - start));
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string ZweiteInstanzText(const std::string& pgrepOutput) {
    std::string text =
        "Warnung!\r\rBitte starten Sie das Programm nur einmal.\rDer zweite Start wird nun "
        "abgebrochen.\r\rProzess-IDs:\r";
    auto lines = ProzessZeilen(pgrepOutput);
    // Each line after the first is preceded by "\r". With no lines, the text ends at
    // "Prozess-IDs:\r".
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\r" : "") + lines[i];
    return text;
}

}  // namespace kora
