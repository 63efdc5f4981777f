// SPDX-License-Identifier: GPL-3.0-or-later
#include "roomview/mnemonics.h"

#include <cctype>
#include <set>

namespace kora {

namespace {

// The cast avoids undefined behaviour for bytes above 0x7F, which are negative as char.
bool Usable(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
char Key(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

std::vector<std::string> WithMnemonics(const std::vector<std::string>& captions) {
    std::set<char> used;
    std::vector<std::string> out;
    out.reserve(captions.size());
    for (const std::string& caption : captions) {
        std::size_t pick = std::string::npos;
        // The initials of the words first, then any letter.
        for (std::size_t i = 0; i < caption.size() && pick == std::string::npos; ++i) {
            // A word starts at the caption's beginning or after a blank or hyphen; for "Raum
            // wechseln" the candidates are R, then w.
            const bool initial = i == 0 || caption[i - 1] == ' ' || caption[i - 1] == '-';
            if (initial && Usable(caption[i]) && !used.count(Key(caption[i]))) pick = i;
        }
        // Only reached when no initial was free; e.g. after "Raum" took r, "Reboot" gets e and
        // becomes "R_eboot".
        for (std::size_t i = 0; i < caption.size() && pick == std::string::npos; ++i)
            if (Usable(caption[i]) && !used.count(Key(caption[i]))) pick = i;
        std::string text;
        for (std::size_t i = 0; i < caption.size(); ++i) {
            if (i == pick) text += '_';
            // Trace of "A_b" with A picked: "_A", then "_A__", then "_A__b".
            if (caption[i] == '_') text += '_';
            text += caption[i];
        }
        if (pick != std::string::npos) used.insert(Key(caption[pick]));
        out.push_back(std::move(text));
    }
    return out;
}

}  // namespace kora
