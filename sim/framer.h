// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Takes one JSON object at a time off a byte stream. The console writes its
// requests without a delimiter to the server, and with a carriage return to
// the pupil PCs; both are read here by matching braces outside strings.
#include <cstddef>
#include <string>

namespace kora::sim {

enum class Frame {
    Complete,    // object holds the text of one object
    Incomplete,  // more bytes are needed
    Garbage,     // bytes that cannot start an object were dropped (object holds them)
};

// Largest request a peer may send; a longer one is refused.
inline constexpr std::size_t kMaxRequestBytes = 65536;

Frame NextObject(std::string& buffer, std::string& object);

}  // namespace kora::sim
