// SPDX-License-Identifier: GPL-3.0-or-later
#include "roomview/comma_text.h"

namespace kora {
namespace {

// Blanks and control characters (a NUL included) separate items.
bool IstLeerzeichen(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

// Example: a, "b ""c""",, splits into a, b "c", an empty item, and one more empty item for the
// final comma. An empty or all-blank text gives no items.
std::vector<std::string> KommaTextTeilen(const std::string& text) {
    std::vector<std::string> items;
    std::size_t p = 0;
    const std::size_t n = text.size();
    while (p < n && IstLeerzeichen(text[p])) ++p;
    while (p < n) {
        std::string item;
        // Inside quotes a doubled quote yields one quote. Without a closing quote, the item runs
        // to the end of the text.
        if (text[p] == '"') {
            ++p;
            while (p < n) {
                if (text[p] == '"') {
                    if (p + 1 < n && text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            while (p < n && !IstLeerzeichen(text[p]) && text[p] != ',') item += text[p++];
        }
        items.push_back(std::move(item));
        while (p < n && IstLeerzeichen(text[p])) ++p;
        if (p < n && text[p] == ',') {
            if (p + 1 == n) items.emplace_back();
            ++p;
            while (p < n && IstLeerzeichen(text[p])) ++p;
        }
    }
    return items;
}

std::string KommaTextVerbinden(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        const std::string& s = items[i];
        bool quoten = false;
        for (char c : s) {
            // Any byte up to the space, a quote or a comma forces quoting. Example: x"y is written
            // as "x""y". An empty item is written as nothing between its commas.
            if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == ',') {
                quoten = true;
                break;
            }
        }
        if (!quoten) {
            out += s;
            continue;
        }
        out += '"';
        for (char c : s) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

}  // namespace kora
