// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The arithmetic of a timed screen lock, without clock or toolkit: the
// minutes until the next lesson end and the remaining time as the button
// and the status line show it.
#include <optional>
#include <string>

namespace kora {

// The minutes from nowMinute (minutes since midnight) to the first lesson
// end after it. ends: "HH:MM" times separated by commas, in any order;
// entries that are no valid time are skipped. Nothing when no end is later
// today.
std::optional<int> MinutesToLessonEnd(const std::string& ends, int nowMinute);

// "1:05" for 65 seconds, "12:00" for 720; negative counts as 0.
std::string RemainingText(int seconds);

}  // namespace kora
