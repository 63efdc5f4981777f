// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The journal: one JSON object per line for every request received, every
// reply written, every refusal, injected fault and state change. Secret
// values are masked before a line is written. Tests read the file while
// the simulator runs, so every line is flushed at once.
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

namespace kora::sim {

using ojson = nlohmann::ordered_json;

class Journal {
public:
    Journal() = default;
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    bool Open(const std::string& path, std::string& error);
    // Writes one line; "t" (milliseconds since start) and "kind" come first.
    void Write(const std::string& kind, ojson fields);

    // Members whose values are secrets: passwords, tokens, keys and digests.
    static bool SecretMember(const std::string& name);
    // Copy of a request or reply object with secret values masked; "secretAnswer"
    // also masks "ANTWORT" (replies carrying a key, token or password).
    static ojson Masked(const ojson& object, bool secretAnswer = false);
    static constexpr const char* kMask = "***";

    // Text of a JSON value that never fails on invalid UTF-8.
    static std::string Dump(const ojson& j);

private:
    std::FILE* file_ = nullptr;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace kora::sim
