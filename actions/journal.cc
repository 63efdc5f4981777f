// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

namespace kora {

Journal::Journal(std::string folder, std::uint64_t maxBytes, int keep)
    : folder_(std::move(folder)), path_(folder_ + "/journal.jsonl"), maxBytes_(maxBytes), keep_(keep < 1 ? 1 : keep) {}

std::string Journal::DefaultFolder(const std::string& home) {
    const char* state = std::getenv("XDG_STATE_HOME");
    // The variable must name an absolute path; anything else is ignored.
    if (state && state[0] == '/') return std::string(state) + "/korask";
    return home + "/.local/state/korask";
}

std::string Journal::Line(const ActionRecord& r, const std::string& teacher, const std::string& room) {
    nlohmann::json j;
    j["time"] = r.time;
    j["teacher"] = teacher;
    j["room"] = room;
    j["action"] = r.action;
    j["code"] = r.code;
    j["via"] = r.viaServer ? "server" : r.viaProgram ? "program" : "pc";
    if (!r.excerpt.empty()) j["excerpt"] = r.excerpt;
    nlohmann::json targets = nlohmann::json::array();
    for (const auto& t : r.targets) {
        nlohmann::json e = {{"target", t.target}, {"outcome", OutcomeKey(t.outcome)}};
        if (!t.name.empty()) e["name"] = t.name;
        targets.push_back(std::move(e));
    }
    j["targets"] = std::move(targets);
    // Invalid UTF-8 from outside (a room or user name) becomes U+FFFD
    // instead of ending the dump with an exception.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void Journal::Rotate() {
    for (int k = keep_; k >= 1; --k) {
        const std::string from = k == 1 ? path_ : path_ + "." + std::to_string(k - 1);
        const std::string to = path_ + "." + std::to_string(k);
        ::rename(from.c_str(), to.c_str());  // a missing one is simply not there
    }
}

bool Journal::Append(const ActionRecord& record, const std::string& teacher, const std::string& room,
                     std::string* error) {
    auto refuse = [&](const std::string& what, const std::string& why) {
        if (error) *error = what + ": " + why;
        return false;
    };
    auto fail = [&](const std::string& what) { return refuse(what, std::strerror(errno)); };
    // The journal's own folder is the owner's alone, also when it existed;
    // a link in its place is not followed.
    struct stat st{};
    if (::lstat(folder_.c_str(), &st) != 0) {
        if (errno != ENOENT) return fail(folder_);
        if (g_mkdir_with_parents(folder_.c_str(), 0700) != 0) return fail(folder_);
        if (::lstat(folder_.c_str(), &st) != 0) return fail(folder_);
    }
    if (S_ISLNK(st.st_mode)) return refuse(folder_, "ist eine symbolische Verknüpfung");
    if (!S_ISDIR(st.st_mode)) return refuse(folder_, "ist kein Ordner");
    if ((st.st_mode & 077) != 0 && ::chmod(folder_.c_str(), 0700) != 0) return fail(folder_);

    const std::string line = Line(record, teacher, room) + "\n";
    if (::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
        static_cast<std::uint64_t>(st.st_size) + line.size() > maxBytes_ && st.st_size > 0)
        Rotate();

    // O_NOFOLLOW: a link planted in place of the journal is not written
    // through; nor is a file with a second name elsewhere (a hard link),
    // whose mode would otherwise be changed too.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK,
                          0600);
    if (fd < 0 && errno == ELOOP) return refuse(path_, "ist eine symbolische Verknüpfung");
    if (fd < 0) return fail(path_);
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return fail(path_);
    }
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
        ::close(fd);
        return refuse(path_, S_ISREG(st.st_mode) ? "hat mehr als einen Verweis (harte Verknüpfung)"
                                                 : "ist keine gewöhnliche Datei");
    }
    if ((st.st_mode & 077) != 0) ::fchmod(fd, 0600);
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t w = ::write(fd, line.data() + done, line.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            errno = e;
            return fail(path_);
        }
        done += static_cast<std::size_t>(w);
    }
    ::close(fd);
    return true;
}

}  // namespace kora
