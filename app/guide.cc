// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/guide.h"

#include <filesystem>
#include <system_error>

#include "settings/settings.h"

#ifndef KORA_GUIDE_SOURCE_FILE
// With an empty source file there is no second candidate, since GuideCandidates skips empty paths.
#define KORA_GUIDE_SOURCE_FILE ""
#endif
#ifndef KORA_GUIDE_INSTALLED_RELATIVE
#define KORA_GUIDE_INSTALLED_RELATIVE "../../share/doc/korask/lehrer.md"
#endif

namespace kora {

namespace fs = std::filesystem;

std::vector<std::string> GuideCandidates(const GuideSearch& search) {
    std::vector<std::string> out;
    // Each path is normalised lexically before the duplicate check, so
    // "x/lib/korask/../../share/doc" and "x/share/doc" count as one entry. The first occurrence
    // keeps its place.
    auto add = [&out](const fs::path& p) {
        std::string s = p.lexically_normal().string();
        for (const auto& o : out)
            if (o == s) return;
        out.push_back(std::move(s));
    };
    // Both parts are required; without the program folder the relative path would be tried against
    // the current folder.
    if (!search.programDir.empty() && !search.installedRelative.empty())
        add(fs::path(search.programDir) / search.installedRelative);
    if (!search.sourceFile.empty()) add(search.sourceFile);
    return out;
}

std::string FindGuide(const std::vector<std::string>& candidates) {
    for (const auto& file : candidates) {
        std::error_code ec;
        // The error_code form reports missing or unreadable paths as false instead of throwing,
        // and the loop moves on to the next candidate.
        if (fs::is_regular_file(file, ec)) return file;
    }
    return "";
}

GuideSearch GuideSearchOfThisProgram() {
    GuideSearch s;
    s.programDir = ProgrammVerzeichnis();
    s.installedRelative = KORA_GUIDE_INSTALLED_RELATIVE;
    s.sourceFile = KORA_GUIDE_SOURCE_FILE;
    return s;
}

std::string GuideFailureText(const std::vector<std::string>& candidates, const std::string& reason) {
    std::string text = "Die Anleitung für Lehrkräfte konnte nicht geöffnet werden.";
    // Paragraphs are separated by "\r\r". An empty candidate list ends the "Gesucht in:" line with
    // " (nirgends)".
    if (!reason.empty()) text += "\r\r" + reason;
    text += "\r\rGesucht in:";
    for (const auto& c : candidates) text += "\r" + c;
    if (candidates.empty()) text += " (nirgends)";
    return text;
}

}  // namespace kora
