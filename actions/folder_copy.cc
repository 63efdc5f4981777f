// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/folder_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace kora {

namespace {

// Each read and write in CopyChunk moves at most this many bytes, so one piece of a Step copies at
// most 64 KiB of a file.
constexpr std::size_t kChunk = 64 * 1024;

// Callers that make another call before reporting first save errno, as OpenFile does with err,
// since strerror only reads the value passed in.
std::string Fehler(int err) { return std::strerror(err); }

// "a/b" gives "a", "/b" gives "/" and "b" gives "."; Start and OpenFile ask the target's folder
// because the target itself may not exist yet.
std::string Parent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// "/home/l/ausgabe" gives "ausgabe"; a path without a slash is returned whole.
std::string Base(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Empty on failure, with errno left from realpath so that Start can report it.
std::string Real(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// "a/b//" becomes "a/b", while "/" stays "/"; without this, Parent and Base would see an empty
// last part.
std::string WithoutTrailingSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

}  // namespace

// One open folder level of the depth-first walk; the destructor closes both handles, so PopFrame
// or clearing stack_ releases them.
struct FolderCopy::Frame {
    DIR* dir = nullptr;  // the source folder
    int dst = -1;        // the target folder
    std::string path;    // the source folder's path, for messages
    // 0 for the source folder and one more per level below it; compared with kMaxDepth.
    int depth = 0;
    ~Frame() {
        if (dir) ::closedir(dir);
        if (dst >= 0) ::close(dst);
    }
};

// Nothing is opened here; Start runs on the first Step.
FolderCopy::FolderCopy(std::string source, std::string target)
    : source_(WithoutTrailingSlash(std::move(source))), target_(WithoutTrailingSlash(std::move(target))) {}

FolderCopy::~FolderCopy() { Cancel(); }

bool FolderCopy::Done() const { return done_; }

// The partly written file and any folders already made stay in place; done_ makes every later Step
// return false at once.
void FolderCopy::Cancel() {
    CloseFile();
    stack_.clear();
    done_ = true;
}

// Every problem is counted, but only the first kMaxProblems are kept: with 70 problems, 50 are
// stored and ProblemCount is 70.
void FolderCopy::Problem(const std::string& path, const std::string& reason) {
    ++problemCount_;
    if (problems_.size() < kMaxProblems) problems_.push_back({path, reason});
}

void FolderCopy::CloseFile() {
    if (fileIn_ >= 0) ::close(fileIn_);
    if (fileOut_ >= 0) ::close(fileOut_);
    fileIn_ = fileOut_ = -1;
}

void FolderCopy::PopFrame() { stack_.pop_back(); }

// Opens source name (in srcDir) and target name (in dstDir) for copying.
// False when there is nothing to copy (a problem was noted, or the target is
// the source itself).
bool FolderCopy::OpenFile(int srcDir, int dstDir, const std::string& name, const std::string& path) {
    // A single file from Start uses the full target_ path; inside a tree the name is relative to
    // the frame's target folder.
    const std::string targetName = dstDir == AT_FDCWD ? target_ : name;
    // O_NOFOLLOW makes a link fail with ELOOP, and O_NONBLOCK keeps the open of a pipe that
    // replaced a file after the fstatat from blocking.
    const int in = ::openat(srcDir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        Problem(path, errno == ELOOP ? "symbolische Verknüpfung, nicht kopiert" : Fehler(errno));
        return false;
    }
    struct stat si {};
    // This checks what was actually opened, not what the earlier fstatat saw.
    if (::fstat(in, &si) != 0 || !S_ISREG(si.st_mode)) {
        ::close(in);
        Problem(path, "keine normale Datei, nicht kopiert");
        return false;
    }
    struct stat so {};
    if (::fstatat(dstDir, targetName.c_str(), &so, AT_SYMLINK_NOFOLLOW) == 0) {
        // Opening the source with O_TRUNC would empty it, so it is skipped without a problem.
        if (so.st_dev == si.st_dev && so.st_ino == si.st_ino) {  // the file onto itself
            ::close(in);
            return false;
        }
        if (S_ISLNK(so.st_mode) || S_ISDIR(so.st_mode)) {
            ::close(in);
            Problem(path, "das Ziel ist eine Verknüpfung oder ein Verzeichnis");
            return false;
        }
    }
    // The real size (a sparse file's holes take no room and stay holes in
    // the copy) must fit into the free room of the target's file system;
    // what the overwritten target held comes free.
    const std::uint64_t real =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(si.st_size), static_cast<std::uint64_t>(si.st_blocks) * 512u);
    // Only an existing regular target adds room; a missing target leaves so zeroed. For example, a
    // 10 MB sparse source with 2 MB allocated needs 2 MB, and an old 3 MB target adds 3 MB to the
    // free room.
    const std::uint64_t frees =
        S_ISREG(so.st_mode) && so.st_ino != 0 ? static_cast<std::uint64_t>(so.st_blocks) * 512u : 0;
    struct statvfs fs {};
    // When statvfs fails the room check is skipped and the copy is tried anyway.
    const int probe = dstDir == AT_FDCWD ? ::statvfs(Parent(target_).c_str(), &fs) : ::fstatvfs(dstDir, &fs);
    if (probe == 0) {
        // For example, 1000 available blocks of 4096 bytes plus the 3 MB freed give about 7 MB;
        // the MB figures in the message are rounded down.
        const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize + frees;
        if (real > free) {
            ::close(in);
            Problem(path, "zu groß für den freien Platz im Ziel (" + std::to_string(real / (1024 * 1024)) +
                              " MB nötig, " + std::to_string(free / (1024 * 1024)) + " MB frei), nicht kopiert");
            return false;
        }
    }
    // Only the source's permission bits are kept, plus owner read and write; an existing target
    // keeps its own mode, because O_CREAT only sets it on creation.
    const mode_t mode = (si.st_mode & 0777) | S_IRUSR | S_IWUSR;
    const int out =
        ::openat(dstDir, targetName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        Problem(path, Fehler(err));
        return false;
    }
    // The non-blocking flag was only for the open: a regular file reads as usual.
    ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
    fileIn_ = in;
    fileOut_ = out;
    filePath_ = path;
    // The length seen now; the final ftruncate sets the copy to this size.
    fileSize_ = static_cast<std::uint64_t>(si.st_size);
    return true;
}

// Copies the next chunk of the open file; false when the file is finished.
bool FolderCopy::CopyChunk() {
    static char buffer[kChunk];
    // A hole of the source is skipped and stays a hole: the next data, or
    // the end when only a hole is left.
    const off_t pos = ::lseek(fileIn_, 0, SEEK_CUR);
    bool atEnd = false;
    if (pos >= 0) {
        // SEEK_DATA also moves the input to the next data; the output then seeks there, leaving a
        // hole. For example, data at 0–64K and 1M–1.1M: after the first chunk pos is 64K, data is
        // 1M, and nothing is written in between.
        const off_t data = ::lseek(fileIn_, pos, SEEK_DATA);
        if (data < 0 && errno == ENXIO) {
            atEnd = true;
        } else if (data > pos) {
            ::lseek(fileOut_, data, SEEK_SET);
        } else if (data < 0) {
            ::lseek(fileIn_, pos, SEEK_SET);  // no hole support: read on
        }
    }
    // A remaining hole counts as the end of the file.
    const ssize_t n = atEnd ? 0 : ::read(fileIn_, buffer, sizeof buffer);
    if (n == 0) {
        // The length also when the file ends in a hole.
        if (::ftruncate(fileOut_, static_cast<off_t>(fileSize_)) != 0) {
            Problem(filePath_, Fehler(errno));
            CloseFile();
            return false;
        }
        CloseFile();
        // Only files finished without a problem are counted.
        ++files_;
        return false;
    }
    if (n < 0) {
        // The file stays open, so the next piece tries the read again.
        if (errno == EINTR) return true;
        Problem(filePath_, Fehler(errno));
        CloseFile();
        return false;
    }
    ssize_t done = 0;
    // Short writes continue until the whole chunk is written, and EINTR is retried at once.
    while (done < n) {
        const ssize_t w = ::write(fileOut_, buffer + done, static_cast<std::size_t>(n - done));
        if (w < 0) {
            if (errno == EINTR) continue;
            Problem(filePath_, Fehler(errno));
            CloseFile();
            return false;
        }
        done += w;
    }
    // Holes are not counted: the sparse example above counts 164K.
    bytes_ += static_cast<std::uint64_t>(n);
    return true;
}

// lstat decides the path: a link is refused, a regular file is opened with full paths, a folder is
// checked and becomes the first frame, and anything else is refused; every failure here ends the
// copy.
void FolderCopy::Start() {
    started_ = true;
    struct stat st {};
    if (::lstat(source_.c_str(), &st) != 0) {
        Problem(source_, Fehler(errno));
        done_ = true;
        return;
    }
    if (S_ISLNK(st.st_mode)) {
        Problem(source_, "symbolische Verknüpfung, nicht kopiert");
        done_ = true;
        return;
    }
    if (S_ISREG(st.st_mode)) {
        if (!OpenFile(AT_FDCWD, AT_FDCWD, source_, source_)) done_ = true;
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        Problem(source_, "keine normale Datei, nicht kopiert");
        done_ = true;
        return;
    }
    // Never into itself: the target's real place inside the source.
    const std::string src = Real(source_);
    const std::string parent = Real(Parent(target_));
    // The target's real place is built from its real parent and base name, because the target may
    // not exist yet.
    const std::string dst = parent == "/" ? "/" + Base(target_) : parent + "/" + Base(target_);
    if (src.empty() || parent.empty()) {
        Problem(source_, Fehler(errno));
        done_ = true;
        return;
    }
    // Source /h/a with target /h/a/b is refused, while /h/ab passes; that is why the slash is
    // appended. A source of "/" refuses every target.
    if (dst == src || dst.rfind(src == "/" ? src : src + "/", 0) == 0) {
        Problem(source_, "ein Verzeichnis kann nicht in sich selbst kopiert werden");
        done_ = true;
        return;
    }
    const int in = ::open(source_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) {
        Problem(source_, Fehler(errno));
        done_ = true;
        return;
    }
    // An existing folder is merged into; an existing non-folder makes the next open fail with
    // ENOTDIR.
    if (::mkdir(target_.c_str(), 0755) != 0 && errno != EEXIST) {
        Problem(target_, Fehler(errno));
        ::close(in);
        done_ = true;
        return;
    }
    const int out = ::open(target_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (out < 0) {
        Problem(target_, errno == ELOOP || errno == ENOTDIR ? "das Ziel ist eine Verknüpfung oder kein Ordner"
                                                            : Fehler(errno));
        ::close(in);
        done_ = true;
        return;
    }
    auto f = std::make_unique<Frame>();
    // A failed fdopendir leaves the descriptor with the caller, hence the close below; out is
    // closed by the Frame's destructor.
    f->dir = ::fdopendir(in);
    f->dst = out;
    f->path = source_;
    if (!f->dir) {
        ::close(in);
        Problem(source_, Fehler(errno));
        done_ = true;
        return;
    }
    stack_.push_back(std::move(f));
}

// The deadline is set before Start, so Start's cost counts. At least one piece runs: a chunk of
// the open file, or one entry of the deepest frame. A subfolder is read through before its parent
// continues.
bool FolderCopy::Step(std::chrono::microseconds budget) {
    const auto end = std::chrono::steady_clock::now() + budget;
    if (!started_) Start();
    bool first = true;
    while (!done_) {
        if (!first && std::chrono::steady_clock::now() >= end) break;
        first = false;
        if (fileIn_ >= 0) {
            CopyChunk();
        } else if (stack_.empty()) {
            done_ = true;
            break;
        } else {
            Frame& f = *stack_.back();
            // readdir returns null both at the end and on an error; only a nonzero errno is a
            // problem.
            errno = 0;
            const dirent* e = ::readdir(f.dir);
            if (!e) {
                if (errno != 0) Problem(f.path, Fehler(errno));
                PopFrame();
                continue;
            }
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            const std::string path = f.path + "/" + name;
            // Entries are opened relative to the folder handle, never through the path string.
            const int srcDir = ::dirfd(f.dir);
            struct stat st {};
            if (::fstatat(srcDir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                Problem(path, Fehler(errno));
            } else if (S_ISLNK(st.st_mode)) {
                Problem(path, "symbolische Verknüpfung, nicht kopiert");
            } else if (S_ISREG(st.st_mode)) {
                // On false no file is open, and the next piece reads the next entry.
                OpenFile(srcDir, f.dst, name, path);
            } else if (S_ISDIR(st.st_mode)) {
                // With kMaxDepth 64, a folder at depth 65 is named as a problem and none of its
                // content is copied.
                if (f.depth + 1 > kMaxDepth) {
                    Problem(path, "zu tief verschachtelt, nicht kopiert");
                    continue;
                }
                if (::mkdirat(f.dst, name.c_str(), 0755) != 0 && errno != EEXIST) {
                    Problem(path, Fehler(errno));
                    continue;
                }
                const int in = ::openat(srcDir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (in < 0) {
                    Problem(path, Fehler(errno));
                    continue;
                }
                const int out = ::openat(f.dst, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (out < 0) {
                    Problem(path, errno == ELOOP || errno == ENOTDIR ? "das Ziel ist eine Verknüpfung oder kein Ordner"
                                                                     : Fehler(errno));
                    ::close(in);
                    continue;
                }
                auto child = std::make_unique<Frame>();
                child->dir = ::fdopendir(in);
                child->dst = out;
                child->path = path;
                child->depth = f.depth + 1;
                if (!child->dir) {
                    ::close(in);
                    Problem(path, Fehler(errno));
                    continue;
                }
                stack_.push_back(std::move(child));
            } else {
                Problem(path, "keine normale Datei, nicht kopiert");
            }
        }
    }
    return !done_;
}

// This blocks the caller until the whole copy is done.
void FolderCopy::RunAll() {
    while (Step(std::chrono::milliseconds(100))) {
    }
}

namespace {

// A link is unlinked like a file. For a folder, all names are read first and then removed; the
// walk continues past errors and returns the first one.
std::string RemoveAt(int dir, const std::string& name, int depth) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Fehler(errno);
    if (!S_ISDIR(st.st_mode)) {  // a file, or a link itself (never what it names)
        if (::unlinkat(dir, name.c_str(), 0) != 0) return Fehler(errno);
        return {};
    }
    if (depth > 256) return "zu tief verschachtelt";
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Fehler(errno);
    DIR* d = ::fdopendir(fd);
    if (!d) {
        const int err = errno;
        ::close(fd);
        return Fehler(err);
    }
    std::string first;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    for (const auto& n : names) {
        std::string err = RemoveAt(::dirfd(d), n, depth + 1);
        if (!err.empty() && first.empty()) first = err;
    }
    ::closedir(d);
    // A folder whose content could not all be removed is kept.
    if (!first.empty()) return first;
    if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0) return Fehler(errno);
    return {};
}

}  // namespace

// The name check keeps removal to one entry directly inside folder; folder itself is opened
// without O_NOFOLLOW.
std::string RemoveEntry(const std::string& folder, const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return "ungültiger Name";
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return Fehler(errno);
    std::string err = RemoveAt(dir, name, 0);
    ::close(dir);
    return err;
}

// With total 70, 50 kept and maxLines 10, ten lines are shown and then "... und 60 weitere".
// Trailing "\r" are cut, so an empty list gives "Fehler".
std::string ProblemText(const std::vector<CopyProblem>& problems, std::size_t total, std::size_t maxLines) {
    std::string text = "Fehler\r\r";
    std::size_t shown = 0;
    for (const auto& p : problems) {
        if (shown == maxLines) break;
        text += p.path + ": " + p.reason + "\r";
        ++shown;
    }
    if (total > shown) text += "... und " + std::to_string(total - shown) + " weitere";
    while (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

}  // namespace kora
