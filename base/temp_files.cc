// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/temp_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kora {

namespace {

// The noted paths, shared by every function below; built on first call, so it is ready whichever
// function runs first.
std::vector<std::string>& Noted() {
    static std::vector<std::string> files;  // the main loop's alone
    return files;
}

std::function<void()>& QuitAction() {
    static std::function<void()> quit;
    return quit;
}

// GLib calls this from the main loop, not inside the signal handler, so removing files and
// changing the vector are allowed here. G_SOURCE_CONTINUE keeps the source, so a second signal
// removes whatever was noted since and runs quit again.
gboolean OnEndSignal(gpointer) {
    RemoveNotedTempFiles();
    if (QuitAction()) QuitAction()();
    return G_SOURCE_CONTINUE;
}

}  // namespace

int CreateTempFile(const std::string& what, std::string& path, std::string* error) {
    // With a temporary folder of /tmp and what "vnc" this gives "/tmp/korask-vnc-XXXXXX";
    // g_mkstemp_full overwrites the six X in place, hence the writable NUL-terminated copy below.
    std::string name = std::string(g_get_tmp_dir()) + "/" + kTempPrefix + what + "-XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = g_mkstemp_full(buffer.data(), O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return -1;
    }
    // path changes only on success; after a failure the caller's value stays as it was.
    path = buffer.data();
    NoteTempFile(path);
    return fd;
}

void NoteTempFile(const std::string& path) {
    auto& files = Noted();
    // Empty paths and paths already noted are skipped, so each path appears at most once.
    if (!path.empty() && std::find(files.begin(), files.end(), path) == files.end()) files.push_back(path);
}

void ForgetTempFile(const std::string& path) {
    auto& files = Noted();
    files.erase(std::remove(files.begin(), files.end(), path), files.end());
}

void RemoveTempFile(const std::string& path) {
    if (path.empty()) return;
    g_remove(path.c_str());
    ForgetTempFile(path);
}

void RemoveNotedTempFiles() {
    // Removal results are ignored; the list is emptied even when a file could not be removed.
    for (const auto& path : Noted()) g_remove(path.c_str());
    Noted().clear();
}

std::size_t NotedTempFiles() { return Noted().size(); }

int RemoveStaleTempFiles(const std::string& folder) {
    const std::string dir = folder.empty() ? std::string(g_get_tmp_dir()) : folder;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return 0;
    int removed = 0;
    const std::size_t prefix = std::strlen(kTempPrefix);
    while (const dirent* e = ::readdir(d)) {
        if (std::strncmp(e->d_name, kTempPrefix, prefix) != 0) continue;
        const std::string path = dir + "/" + e->d_name;
        struct stat st {};
        // lstat looks at a link itself rather than its target; only entries owned by the running
        // user count.
        if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::getuid()) continue;
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(d);
    return removed;
}

void InstallEndSignals(std::function<void()> quit) {
    // The signal sources are added once; a later call only replaces the quit action that
    // OnEndSignal runs.
    static bool installed = false;
    QuitAction() = std::move(quit);
    if (installed) return;
    installed = true;
    g_unix_signal_add(SIGTERM, OnEndSignal, nullptr);
    g_unix_signal_add(SIGINT, OnEndSignal, nullptr);
}

}  // namespace kora
