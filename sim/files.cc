// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "sim/scenario.h"

namespace kora::sim {

namespace {

// Bounds the recursion of Transfer; folders deeper than this are reported and left alone.
constexpr int kMaxDepth = 16;
constexpr std::size_t kMaxEntries = 10000;               // per action
constexpr std::uint64_t kMaxBytes = 256ull << 20;        // per action
constexpr std::size_t kMaxListed = 100;                  // paths named in the outcome

// Used for every folder step. O_NOFOLLOW with O_DIRECTORY makes openat fail on a link or on
// anything that is not a folder, so no link is passed through.
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::vector<std::string> HandoutFolder(bool lmn7) {
    if (lmn7) return {"_auszuteilen"};
    return {"_auszuteilen", "auszuteilen-aktueller_raum"};
}
std::vector<std::string> ReceiveFolder(bool lmn7) {
    if (lmn7) return {"transfer"};
    return {"__austeilen", "austeilen-aktueller_raum"};
}
std::vector<std::string> WorkFolderOfPupil(bool lmn7) {
    if (lmn7) return {"transfer"};
    return {"__einsammeln"};
}
std::vector<std::string> CollectionFolder(bool lmn7, const std::string& pupil) {
    if (lmn7) return {"_eingesammelt", pupil};
    return {"_eingesammelt", "eingesammelt-aktueller_raum", pupil};
}

// Join("anna", {"transfer"}) gives {"anna", "transfer"}, the parts that OpenPath walks below the
// root.
std::vector<std::string> Join(std::string first, const std::vector<std::string>& rest) {
    std::vector<std::string> out{std::move(first)};
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

void Note(std::vector<std::string>& list, std::string text) {
    // Past kMaxListed the text is dropped, while counters such as Outcome::files keep counting.
    if (list.size() < kMaxListed) list.push_back(std::move(text));
}

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> Names(int dir) {
    std::vector<std::string> names;
    // fdopendir takes over the descriptor and closedir closes it, so a duplicate keeps the
    // caller's dir open. The duplicate shares the read position with dir, hence the rewinddir.
    int fd = ::dup(dir);
    if (fd < 0) return names;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return names;
    }
    ::rewinddir(d);
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
        // Stops after kMaxEntries + 1 names so one huge folder cannot fill memory; the walk's
        // entriesLeft reports the excess.
        if (names.size() > kMaxEntries) break;
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// Copies an open regular file into a new file of the folder to; false with
// a reason on failure.
bool CopyFile(int in, int to, const std::string& name, std::uint64_t& bytesLeft, std::string& why) {
    struct stat target {};
    // An existing regular file is overwritten through O_TRUNC below; any other existing entry, a
    // link included, is refused.
    if (::fstatat(to, name.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(target.st_mode)) {
        why = S_ISLNK(target.st_mode) ? "Ziel ist eine Verknüpfung" : "Ziel ist keine Datei";
        return false;
    }
    // A file larger than the bytes left is skipped before anything is written.
    struct stat source {};
    // If fstat fails this early check is skipped, and the per-chunk check in the read loop still
    // holds the budget.
    if (::fstat(in, &source) == 0 && static_cast<std::uint64_t>(source.st_size) > bytesLeft) {
        why = "zu viele Bytes";
        return false;
    }
    // O_NOFOLLOW fails the open if a link appeared since the fstatat above. With O_NONBLOCK the
    // open does not wait on a special file.
    int out = ::openat(to, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (out < 0) {
        why = std::strerror(errno);
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            ok = false;
            break;
        }
        if (n == 0) break;
        // The file may have grown since the fstat, so each chunk is checked again. Bytes already
        // taken from the budget stay spent even if the file is later removed.
        if (static_cast<std::uint64_t>(n) > bytesLeft) {
            why = "zu viele Bytes";
            ok = false;
            break;
        }
        bytesLeft -= static_cast<std::uint64_t>(n);
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                why = std::strerror(errno);
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    // A failed close only sets the reason when nothing failed before, so the first reason is kept.
    if (::close(out) != 0 && ok) {
        why = std::strerror(errno);
        ok = false;
    }
    // A file that was skipped leaves no part of it behind.
    if (!ok) ::unlinkat(to, name.c_str(), 0);
    return ok;
}

}  // namespace

bool SafeFolderName(const std::string& name) {
    // Without "/" the name is a single path part; refusing a leading "." also rules out "." and
    // "..".
    return ValidListName(name) && name[0] != '.' && name.find('/') == std::string::npos;
}

// One Walk is shared by every level of the recursion, so the entry and byte budgets hold for the
// whole action, not per folder.
struct WorkFolder::Walk {
    bool move = false;
    dev_t targetDev = 0;  // the target folder: never copied into itself
    ino_t targetIno = 0;
    std::size_t entriesLeft = kMaxEntries;
    std::uint64_t bytesLeft = kMaxBytes;
    Outcome* out = nullptr;
};

WorkFolder::~WorkFolder() {
    if (root_ >= 0) ::close(root_);
    if (temporary_ && !path_.empty()) {
        std::error_code ec;
        // The error_code form keeps the destructor from throwing; a failed removal is ignored.
        std::filesystem::remove_all(path_, ec);  // removes links, never what they point to
    }
}

bool WorkFolder::Open(const std::string& path, std::string& error) {
    std::string p = path;
    if (p.empty()) {
        GError* err = nullptr;
        // The XXXXXX is replaced to make a fresh, unique folder in GLib's temporary directory.
        gchar* dir = g_dir_make_tmp("korasim-work-XXXXXX", &err);
        if (!dir) {
            error = std::string("Arbeitsordner: ") + (err ? err->message : "?");
            if (err) g_error_free(err);
            return false;
        }
        p = dir;
        g_free(dir);
        temporary_ = true;
    } else {
        std::error_code ec;
        std::filesystem::create_directories(p, ec);
        if (ec) {
            error = "Arbeitsordner " + p + ": " + ec.message();
            return false;
        }
    }
    // The root itself is opened following links; only the names below it are guarded against
    // links.
    root_ = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_ < 0) {
        error = "Arbeitsordner " + p + ": " + std::strerror(errno);
        return false;
    }
    std::error_code ec;
    // The canonical form is only used for Path(); if it cannot be found, the given path is kept.
    auto canonical = std::filesystem::canonical(p, ec);
    path_ = ec ? p : canonical.string();
    return true;
}

int WorkFolder::OpenPath(const std::vector<std::string>& parts, bool create) const {
    if (root_ < 0) return -1;
    // Duplicated so the loop can close each parent once the child is open, keeping root_ open and
    // holding one descriptor at a time. With no parts a copy of the root comes back.
    int fd = ::dup(root_);
    for (const auto& part : parts) {
        if (fd < 0) return -1;
        // EEXIST is accepted so existing folders are reused. If the existing entry is a link or a
        // file, the openat below fails and so does the path.
        if (create && ::mkdirat(fd, part.c_str(), 0755) != 0 && errno != EEXIST) {
            ::close(fd);
            return -1;
        }
        int next = ::openat(fd, part.c_str(), kDirFlags);
        ::close(fd);
        fd = next;
    }
    return fd;
}

bool WorkFolder::HasUser(const std::string& user) const {
    if (!SafeFolderName(user)) return false;
    int fd = OpenPath({user}, false);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

void WorkFolder::AddUser(const std::string& user, bool teacher, bool lmn7) {
    if (!SafeFolderName(user)) return;
    // Without LMN7 a pupil anna gets anna/__austeilen/austeilen-aktueller_raum and
    // anna/__einsammeln. Failures to create are ignored here and surface later when a hand-out or
    // collection opens the folder.
    std::vector<std::vector<std::string>> folders = {ReceiveFolder(lmn7), WorkFolderOfPupil(lmn7)};
    if (teacher) {
        folders.push_back(HandoutFolder(lmn7));
        // Only the top collection folder; the per-pupil folders below it are created by Collect.
        folders.push_back({"_eingesammelt"});
    }
    for (const auto& f : folders) {
        int fd = OpenPath(Join(user, f), true);
        if (fd >= 0) ::close(fd);
    }
}

void WorkFolder::Transfer(int from, int to, const std::string& rel, int depth, Walk& w) const {
    Outcome& out = *w.out;
    for (const std::string& name : Names(from)) {
        const std::string path = rel.empty() ? name : rel + "/" + name;
        // Once the budget is spent, each folder still open in the recursion adds one note and
        // returns.
        if (w.entriesLeft == 0) {
            Note(out.skipped, path + ": zu viele Einträge");
            return;
        }
        // Every name counts against the budget, skipped ones and folders included.
        --w.entriesLeft;
        struct stat st {};
        if (::fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            Note(out.skipped, path + ": " + std::strerror(errno));
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            Note(out.skipped, path + ": Verknüpfung");
        } else if (S_ISDIR(st.st_mode)) {
            // Skipping the target keeps the walk from copying the target into itself without end.
            if (st.st_dev == w.targetDev && st.st_ino == w.targetIno) {
                Note(out.skipped, path + ": der Zielordner selbst");
                continue;
            }
            if (depth >= kMaxDepth) {
                Note(out.skipped, path + ": zu tief verschachtelt");
                continue;
            }
            int sub = ::openat(from, name.c_str(), kDirFlags);
            if (sub < 0) {
                Note(out.skipped, path + ": " + std::strerror(errno));
                continue;
            }
            // Accepting EEXIST lets a repeated hand-out merge into folders copied before. If the
            // existing entry is not a real folder, the openat below reports it.
            if (::mkdirat(to, name.c_str(), 0755) != 0 && errno != EEXIST) {
                Note(out.skipped, path + ": " + std::strerror(errno));
                ::close(sub);
                continue;
            }
            int target = ::openat(to, name.c_str(), kDirFlags);
            if (target < 0) {
                Note(out.skipped, path + ": Ziel ist kein Ordner");
                ::close(sub);
                continue;
            }
            Transfer(sub, target, path, depth + 1, w);
            ::close(sub);
            ::close(target);
            // Emptied by the move (a folder with links left in it stays).
            if (w.move) ::unlinkat(from, name.c_str(), AT_REMOVEDIR);
        } else if (S_ISREG(st.st_mode)) {
            // The entry can change between the fstatat and the open, so it is opened without
            // following links and checked again as a regular file.
            int in = ::openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            struct stat opened {};
            if (in < 0 || ::fstat(in, &opened) != 0 || !S_ISREG(opened.st_mode)) {
                Note(out.skipped, path + ": nicht lesbar");
                if (in >= 0) ::close(in);
                continue;
            }
            std::string why;
            bool copied = CopyFile(in, to, name, w.bytesLeft, why);
            ::close(in);
            if (!copied) {
                Note(out.skipped, path + ": " + why);
                continue;
            }
            // The source is removed only after a complete copy. If removal fails, the file still
            // counts as transferred and is also noted.
            if (w.move && ::unlinkat(from, name.c_str(), 0) != 0)
                Note(out.skipped, path + ": nicht gelöscht: " + std::strerror(errno));
            ++out.files;
            Note(out.entries, path);
        } else {
            Note(out.skipped, path + ": weder Datei noch Ordner");
        }
    }
}

WorkFolder::Outcome WorkFolder::HandOut(const std::string& teacher, const std::string& pupil, bool lmn7) {
    Outcome out;
    if (!HasUser(teacher) || !HasUser(pupil)) {
        out.ok = false;
        // Names the user without a folder; if both lack one, the teacher is named.
        Note(out.skipped, "kein Ordner für " + std::string(HasUser(teacher) ? pupil : teacher));
        return out;
    }
    // Missing folders on the way are created; a link anywhere on the path makes the open fail.
    int from = OpenPath(Join(teacher, HandoutFolder(lmn7)), true);
    int to = OpenPath(Join(pupil, ReceiveFolder(lmn7)), true);
    struct stat target {};
    // The target's device and inode let Transfer recognise the target folder if the walk meets it.
    if (from < 0 || to < 0 || ::fstat(to, &target) != 0) {
        out.ok = false;
        Note(out.skipped, "Ordner nicht zu öffnen (Verknüpfung?)");
    } else {
        Walk w;
        w.targetDev = target.st_dev;
        w.targetIno = target.st_ino;
        w.out = &out;
        Transfer(from, to, "", 0, w);
    }
    if (from >= 0) ::close(from);
    if (to >= 0) ::close(to);
    return out;
}

WorkFolder::Outcome WorkFolder::Collect(const std::string& teacher, const std::string& pupil, bool lmn7, bool keep) {
    Outcome out;
    if (!HasUser(teacher) || !HasUser(pupil)) {
        out.ok = false;
        Note(out.skipped, "kein Ordner für " + std::string(HasUser(teacher) ? pupil : teacher));
        return out;
    }
    int from = OpenPath(Join(pupil, WorkFolderOfPupil(lmn7)), true);
    int to = OpenPath(Join(teacher, CollectionFolder(lmn7, pupil)), true);
    struct stat target {};
    if (from < 0 || to < 0 || ::fstat(to, &target) != 0) {
        out.ok = false;
        Note(out.skipped, "Ordner nicht zu öffnen (Verknüpfung?)");
    } else {
        Walk w;
        // keep copies; otherwise each copied file and each emptied folder is removed from the
        // pupil's folder.
        w.move = !keep;
        w.targetDev = target.st_dev;
        w.targetIno = target.st_ino;
        w.out = &out;
        Transfer(from, to, "", 0, w);
    }
    if (from >= 0) ::close(from);
    if (to >= 0) ::close(to);
    return out;
}

}  // namespace kora::sim
