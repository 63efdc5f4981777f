// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/journal.h"

#include <cerrno>
#include <cstring>

namespace kora::sim {

Journal::~Journal() {
    if (file_) std::fclose(file_);
}

bool Journal::Open(const std::string& path, std::string& error) {
    // Mode "w" truncates an existing journal, so each run starts an empty file.
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        error = "Journal " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void Journal::Write(const std::string& kind, ojson fields) {
    if (!file_) return;
    ojson line;
    // Milliseconds on the steady clock since the Journal was constructed, so changes to the wall
    // clock do not move the times.
    line["t"] = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
    line["kind"] = kind;
    // ordered_json keeps insertion order, so the fields follow "t" and "kind". A field named "t"
    // or "kind" replaces that value in its place.
    for (auto& [name, value] : fields.items()) line[name] = value;
    std::string text = Dump(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fflush(file_);
}

bool Journal::SecretMember(const std::string& name) {
    return name == "PASS" || name == "TOKEN" || name == "NEWPASS" || name == "KDPW" || name == "KDP5" ||
           name == "VNCTextPW";
}

ojson Journal::Masked(const ojson& object, bool secretAnswer) {
    ojson out = ojson::object();
    for (const auto& [name, value] : object.items()) {
        bool secret = SecretMember(name) || (secretAnswer && name == "ANTWORT");
        // Only non-empty strings are masked, so an empty secret, a number or null still shows as
        // it is.
        if (secret && value.is_string() && !value.get<std::string>().empty())
            out[name] = kMask;
        else
            out[name] = value;
    }
    return out;
}

std::string Journal::Dump(const ojson& j) {
    // The replace handler substitutes U+FFFD for invalid UTF-8 bytes instead of throwing.
    return j.dump(-1, ' ', false, ojson::error_handler_t::replace);
}

}  // namespace kora::sim
