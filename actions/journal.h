// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The journal of teacher actions: one JSON line per action with its
// outcome per target, so that a school can answer "who locked room 101 on
// Tuesday?". It lives in the user's state folder
// ($XDG_STATE_HOME/korask/, else ~/.local/state/korask/), folder 0700,
// file 0600, apart from the debug log. The file is rotated by size:
// journal.jsonl, then journal.jsonl.1 .. .3.
//
// A line holds time (ISO 8601, local with offset), teacher, room, action,
// code, targets with their outcomes and, for messages and commands, a
// bounded excerpt of the text. The data sent otherwise and the requests
// themselves (which carry credentials) are never written. Each line is one
// append without fsync, so a write costs the main loop next to nothing.
#include "actions/outcome.h"

#include <cstdint>
#include <string>

namespace kora {

class LogPort;

class Journal {
public:
    // folder: where journal.jsonl goes; created (0700) at the first write.
    explicit Journal(std::string folder, std::uint64_t maxBytes = 1u << 20, int keep = 3);

    // The default folder: $XDG_STATE_HOME/korask or <home>/.local/state/korask.
    static std::string DefaultFolder(const std::string& home);

    // Appends one line; false (with the reason in *error) when it could not.
    bool Append(const ActionRecord& record, const std::string& teacher, const std::string& room,
                std::string* error = nullptr);

    // The JSON line (without line end) for a record.
    static std::string Line(const ActionRecord& record, const std::string& teacher, const std::string& room);

    const std::string& Path() const { return path_; }
    const std::string& Folder() const { return folder_; }

private:
    void Rotate();

    std::string folder_;
    std::string path_;
    std::uint64_t maxBytes_;
    int keep_;
};

}  // namespace kora
