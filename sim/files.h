// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The server's home folders: one folder per user under the working folder,
// in which handing out really copies and collecting really moves files.
//
//   folder                    with LMN7                 without
//   teacher's hand-out        _auszuteilen/             _auszuteilen/auszuteilen-aktueller_raum/
//   pupil receives into       transfer/                 __austeilen/austeilen-aktueller_raum/
//   pupil's work collected    transfer/                 __einsammeln/
//   teacher's collection      _eingesammelt/<pupil>/    _eingesammelt/eingesammelt-aktueller_raum/<pupil>/
//
// Every name below the working folder is opened relative to its parent
// folder without following symbolic links: a link (to a parent, to
// elsewhere) is never followed, copied or written through, so nothing
// outside the working folder is read or changed.
#include <cstddef>
#include <string>
#include <vector>

namespace kora::sim {

// A user name that can be a folder name: a list name that is not "." or
// "..", holds no "/" and does not begin with ".".
bool SafeFolderName(const std::string& name);

class WorkFolder {
public:
    WorkFolder() = default;
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // Opens (and creates) the folder at path; with an empty path creates a
    // temporary folder that is removed again when this object goes.
    bool Open(const std::string& path, std::string& error);
    const std::string& Path() const { return path_; }

    // Creates the user's folder with the subfolders of the layout above.
    void AddUser(const std::string& user, bool teacher, bool lmn7);
    // Whether the user has a folder (a real folder, not a link).
    bool HasUser(const std::string& user) const;

    struct Outcome {
        std::size_t files = 0;              // files copied or moved
        std::vector<std::string> entries;   // their paths, relative (bounded)
        std::vector<std::string> skipped;   // what was left alone, and why (bounded)
        bool ok = true;                     // false: the action could not start
    };
    // Copies the content of the teacher's hand-out folder into the pupil's.
    Outcome HandOut(const std::string& teacher, const std::string& pupil, bool lmn7);
    // Copies (keep) or moves the pupil's work into the teacher's collection.
    Outcome Collect(const std::string& teacher, const std::string& pupil, bool lmn7, bool keep);

private:
    struct Walk;
    // Opens root/parts[0]/parts[1]/... without following links; creates
    // missing folders when asked. -1 on failure.
    int OpenPath(const std::vector<std::string>& parts, bool create) const;
    void Transfer(int from, int to, const std::string& rel, int depth, Walk& w) const;

    int root_ = -1;
    std::string path_;
    bool temporary_ = false;
};

}  // namespace kora::sim
