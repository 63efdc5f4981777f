// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's temporary files. Each is named "korask-<what>-XXXXXX" in the
// temporary folder (mkstemp: unique, owner only, never through a planted
// link) and noted here while it exists, so that it goes on every path:
//   - its owner removes it when done (Remove);
//   - SIGTERM and SIGINT remove every noted one before the program ends
//     (InstallEndSignals: handlers run on the main loop);
//   - files of this naming that a killed run left behind are removed at the
//     next start (RemoveStale; only one console runs per user).
// Other files that hold a secret for a moment (the VNC password file) are
// noted with Note and removed the same way.
#include <cstddef>
#include <functional>
#include <string>

namespace kora {

inline constexpr char kTempPrefix[] = "korask-";

// Creates the file; its descriptor (owner read/write) or -1 with *error.
int CreateTempFile(const std::string& what, std::string& path, std::string* error = nullptr);

// Notes a file that must not outlive the program, and forgets it again.
void NoteTempFile(const std::string& path);
void ForgetTempFile(const std::string& path);
// Removes the file and forgets it.
void RemoveTempFile(const std::string& path);
// Removes every noted file (the end signals' work).
void RemoveNotedTempFiles();
// The noted files (for tests).
std::size_t NotedTempFiles();

// Removes the files of this program's naming in folder (default: the
// temporary folder) that belong to this user: regular files and links (the
// link itself). Returns how many went.
int RemoveStaleTempFiles(const std::string& folder = {});

// SIGTERM and SIGINT: the noted files are removed, then quit runs (it ends
// the main loop). The handlers stay for the program's life.
void InstallEndSignals(std::function<void()> quit);

}  // namespace kora
