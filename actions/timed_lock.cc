// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/timed_lock.h"

#include <cctype>

namespace kora {

namespace {

// "8:45" or "08:45" (blanks around allowed) as minutes since midnight.
std::optional<int> ParseTime(const std::string& text) {
    // Only blanks are trimmed, so a tab makes the text invalid. An empty or all-blank entry gives
    // nothing.
    std::size_t b = text.find_first_not_of(' ');
    std::size_t e = text.find_last_not_of(' ');
    if (b == std::string::npos) return std::nullopt;
    const std::string t = text.substr(b, e - b + 1);
    const std::size_t colon = t.find(':');
    // The colon must sit at index 1 or 2 with exactly two characters after it: "8:45" and "08:45"
    // pass, while "845", ":45", "123:45" and "8:5" fail.
    if (colon == std::string::npos || colon == 0 || colon > 2 || t.size() != colon + 3) return std::nullopt;
    int h = 0, m = 0;
    for (std::size_t k = 0; k < t.size(); ++k) {
        if (k == colon) continue;
        if (!std::isdigit(static_cast<unsigned char>(t[k]))) return std::nullopt;
        (k < colon ? h : m) = (k < colon ? h : m) * 10 + (t[k] - '0');
    }
    // Hour 24 or minute 60 is rejected, so 23:59 (1439) is the latest valid time.
    if (h > 23 || m > 59) return std::nullopt;
    return h * 60 + m;
}

}  // namespace

std::optional<int> MinutesToLessonEnd(const std::string& ends, int nowMinute) {
    std::optional<int> best;
    std::size_t start = 0;
    // The `<=` test lets the last entry, after the final comma, be read. An empty ends string
    // yields one empty entry, which fails to parse, so the result is empty.
    while (start <= ends.size()) {
        std::size_t comma = ends.find(',', start);
        if (comma == std::string::npos) comma = ends.size();
        // Only ends strictly later count. "8:45,10:15" at 9:00 (540): 8:45 is 525 and is skipped,
        // while 10:15 is 615 and gives 75.
        if (auto t = ParseTime(ends.substr(start, comma - start)); t && *t > nowMinute) {
            if (!best || *t - nowMinute < *best) best = *t - nowMinute;
        }
        start = comma + 1;
    }
    return best;
}

// 65 seconds: 65 % 60 = 5, so the text is "1" + ":" + "0" + "5" = "1:05".
std::string RemainingText(int seconds) {
    if (seconds < 0) seconds = 0;
    const int s = seconds % 60;
    return std::to_string(seconds / 60) + ":" + (s < 10 ? "0" : "") + std::to_string(s);
}

}  // namespace kora
