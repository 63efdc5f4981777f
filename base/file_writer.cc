// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/file_writer.h"

#include "base/text_util.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kora {

namespace {

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Flushes a folder's entries (the rename) to the disk; a failure only
// weakens the guarantee after a power cut, so it is not reported.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// The six characters mkstemp puts in place of "XXXXXX". Only names with a
// digit or a capital count as ours: a school's "kora_sk.cfg.backup" or
// ".sicher" is never taken for a temporary file (the writer below draws
// again when its name has neither).
bool IsTempSuffix(std::string_view s) {
    if (s.size() != 6) return false;
    bool mixed = false;
    for (char c : s) {
        const bool lower = c >= 'a' && c <= 'z';
        const bool other = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!lower && !other) return false;
        mixed = mixed || other;
    }
    return mixed;
}

}  // namespace

std::string LinkTarget(const std::string& path) {
    std::string p = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
        const ssize_t n = ::readlink(p.c_str(), to.data(), to.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= to.size()) return p;
        to.resize(static_cast<std::size_t>(n));
        if (to[0] != '/') {
            const std::string folder = DirectoryOf(p);
            if (!folder.empty()) to = folder + "/" + to;
        }
        p = to;
    }
    return p;  // a loop: the write below fails with the system's reason
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error,
                         const FileWriteOptions& options) {
    const std::string target = options.replaceLink ? path : LinkTarget(path);
    std::string tmp = target + ".XXXXXX";
    auto fail = [&](const char* step, int err, bool removeTmp) {
        if (removeTmp) ::unlink(tmp.c_str());
        if (error) *error = std::string(step) + ": " + target + " (" + std::strerror(err) + ")";
        return false;
    };

    int fd = -1;
    for (int attempt = 0; attempt < 20; ++attempt) {
        tmp = target + ".XXXXXX";
        fd = ::mkostemp(tmp.data(), O_CLOEXEC);
        if (fd < 0) return fail("Temporäre Datei kann nicht angelegt werden", errno, false);
        if (IsTempSuffix(std::string_view(tmp).substr(tmp.size() - 6))) break;
        ::close(fd);  // a name of lower-case letters only: drawn again
        ::unlink(tmp.c_str());
        fd = -1;
    }
    if (fd < 0) return fail("Temporäre Datei kann nicht angelegt werden", EEXIST, false);

    struct stat st {};
    mode_t mode = options.newFileMode;
    if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
    if (options.forceMode) mode = *options.forceMode;
    if (::fchmod(fd, mode) != 0) {
        const int err = errno;
        ::close(fd);
        return fail("Dateirechte können nicht gesetzt werden", err, true);
    }
    // On the disk before the rename: a crash leaves the old file or the new
    // one, never an empty one.
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return fail("Datei kann nicht geschrieben werden", err, true);
    }
    if (::close(fd) != 0) return fail("Datei kann nicht geschrieben werden", errno, true);
    if (::rename(tmp.c_str(), target.c_str()) != 0)
        return fail("Datei kann nicht ersetzt werden", errno, true);
    SyncFolder(DirectoryOf(target));
    return true;
}

int RemoveStaleTempFiles(const std::string& path, std::chrono::seconds olderThan) {
    const std::string target = LinkTarget(path);
    const std::string folder = DirectoryOf(target);
    const std::string prefix = BaseName(target) + ".";
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return 0;
    const std::time_t now = std::time(nullptr);
    int removed = 0;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (!IsTempSuffix(std::string_view(name).substr(prefix.size()))) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (now - st.st_mtime < olderThan.count()) continue;  // perhaps a save in progress
        if (::unlinkat(::dirfd(dir), name.c_str(), 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

}  // namespace kora
