// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one way the console writes a file of its own (settings, the personal
// configuration, the rooms file, the layout file, the viewer's files).
//
// A path that is a symbolic link stays a link: the file it points to (after
// every link in the chain) is written. The bytes go to a temporary file
// beside that target, named "<target>.XXXXXX", are flushed to the disk and
// the temporary file is renamed over the target, so a reader sees the old
// file or the new one, never a half-written one. An existing target keeps
// its mode; a new one gets the given mode. On every failure the temporary
// file is removed and the target stays as it was.
//
// A temporary file left by a killed program is removed at the next start
// by RemoveStaleTempFiles.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace kora {

struct FileWriteOptions {
    // Mode of a new file (an existing file keeps its own).
    mode_t newFileMode = 0644;
    // When set, the written file gets this mode even when it existed
    // (owner-only files such as the viewer's password file).
    std::optional<mode_t> forceMode;
    // When set, a link at path is replaced by the file instead of written
    // through (secrets: a link never decides where a password goes).
    bool replaceLink = false;
};

// The file a path names after following every symbolic link (at most 40);
// a path that is no link, or does not exist, is returned as it is. Relative
// links are taken from the folder of the link.
std::string LinkTarget(const std::string& path);

// Writes bytes as described above. On failure returns false and *error
// holds a German text with the reason.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                         const FileWriteOptions& options = {});

// How old a temporary file must be before the start-up removes it: a save
// takes well under a second, so one this old belongs to no running save.
inline constexpr std::chrono::seconds kStaleTempAge{120};

// Removes the temporary files WriteFileAtomically leaves when the program is
// killed during a save: the regular files of this user beside path's target
// named "<name>.XXXXXX" (six letters or digits, at least one of them a
// digit or a capital, as the writer's own names always have) that were
// last changed more than olderThan ago. Returns how many were removed.
int RemoveStaleTempFiles(const std::string& path, std::chrono::seconds olderThan = kStaleTempAge);

}  // namespace kora
