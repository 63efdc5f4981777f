// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Copying a file or a folder tree into the hand-out folder, and removing an
// entry from it, without ever following a symbolic link.
//
// FolderCopy works in steps, so that a large folder never holds up the main
// loop: each Step does as much as fits into its time budget (a chunk of a
// file, a folder entry) and returns. Every path below the source is opened
// relative to its folder with O_NOFOLLOW:
//   - a symbolic link is neither followed nor copied (a link to a parent
//     folder would loop for ever, a link elsewhere would copy what the
//     teacher did not choose); it is named among the problems;
//   - sockets, pipes and devices are skipped (opening a pipe would block);
//   - a folder is never copied into itself (the target inside the source);
//   - a link where a file or folder is to be written is not written through;
//   - a file copied onto itself is left alone (it would be emptied);
//   - a file whose real size (its data, not its holes) does not fit into
//     the free room of the target is not copied ("zu groß für den freien
//     Platz im Ziel"); the holes of a sparse file stay holes in the copy.
// Failures do not stop the copy: each is kept (at most kMaxProblems, all are
// counted) for one message at the end (ProblemText).
//
// RemoveEntry deletes one entry of a folder: a link or a file is unlinked
// (a link to a folder is removed itself, the folder it names is untouched),
// a folder with all its content, no link below it followed.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kora {

struct CopyProblem {
    std::string path;    // the source path
    std::string reason;  // German, for the teacher
    bool operator==(const CopyProblem&) const = default;
};

class FolderCopy {
public:
    static constexpr std::size_t kMaxProblems = 50;
    static constexpr int kMaxDepth = 64;

    // source: a file or a folder; target: the path it is copied to (a file
    // is overwritten, a folder created when missing and merged otherwise).
    FolderCopy(std::string source, std::string target);
    ~FolderCopy();
    FolderCopy(const FolderCopy&) = delete;
    FolderCopy& operator=(const FolderCopy&) = delete;

    // Works for about budget (at least one small piece); true while work remains.
    bool Step(std::chrono::microseconds budget);
    // Works until done (tests and small jobs).
    void RunAll();
    // Stops; what was copied stays.
    void Cancel();
    bool Done() const;

    std::size_t FilesCopied() const { return files_; }
    std::uint64_t BytesCopied() const { return bytes_; }
    // The first kMaxProblems problems, and how many there were.
    const std::vector<CopyProblem>& Problems() const { return problems_; }
    std::size_t ProblemCount() const { return problemCount_; }

private:
    struct Frame;
    void Start();
    void Problem(const std::string& path, const std::string& reason);
    bool OpenFile(int srcDir, int dstDir, const std::string& name, const std::string& path);
    bool CopyChunk();
    void CloseFile();
    void PopFrame();

    std::string source_, target_;
    bool started_ = false;
    bool done_ = false;
    std::vector<std::unique_ptr<Frame>> stack_;
    int fileIn_ = -1, fileOut_ = -1;
    std::string filePath_;
    std::uint64_t fileSize_ = 0;  // the open source file's length
    std::size_t files_ = 0;
    std::uint64_t bytes_ = 0;
    std::vector<CopyProblem> problems_;
    std::size_t problemCount_ = 0;
};

// Removes the entry name of folder (see above). Empty on success, else the
// error text. name must be a plain entry name (no "/", not "." or "..").
std::string RemoveEntry(const std::string& folder, const std::string& name);

// The one message for the problems of a copy: "Fehler\r\r", then one line
// per problem ("path: reason"), at most maxLines, then "... und N weitere".
std::string ProblemText(const std::vector<CopyProblem>& problems, std::size_t total, std::size_t maxLines = 10);

}  // namespace kora
