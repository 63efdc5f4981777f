// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/program.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace kora {

std::string ProgramResult::MitFehlern() const {
    if (err.empty()) return out;
    if (out.empty()) return err;
    return out + "\r\r " + err;
}

// The running program's state, kept alive by its sources until all three
// (child watch and the two pipes) are done.
struct ProgramRun::Impl {
    // Holds the handle so done_ stays reachable while the program runs, even when the caller has
    // dropped its own handle.
    std::shared_ptr<ProgramRun> run;
    ProgramResult result;
    // Each of the three sources calls Finished once; the last call deletes the Impl.
    int pending = 3;  // child watch + two pipes

    struct Pipe {
        Impl* owner;
        int fd;
        std::string* text;
    };
    Pipe pipes[2];

    // done and the result are moved to locals before delete this, and done runs afterwards, so the
    // callback never touches a freed Impl, even if it starts another program.
    void Finished() {
        if (--pending > 0) return;
        ProgramDone done = std::move(run->done_);
        run->done_ = nullptr;
        ProgramResult r = std::move(result);
        delete this;
        if (done) done(r);
    }

    // Reads until the pipe would block; bytes past kMaxOutput are still read and dropped so the
    // child never stalls on a full pipe. E.g. 65,000 bytes kept and a 4096-byte read: room is 536,
    // so 536 bytes are appended.
    static gboolean Readable(gint fd, GIOCondition, gpointer data) {
        auto* p = static_cast<Pipe*>(data);
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                const std::size_t room = ProgramResult::kMaxOutput - std::min(p->text->size(), ProgramResult::kMaxOutput);
                p->text->append(buf, std::min(room, static_cast<std::size_t>(n)));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // Nothing more for now keeps the watch; end of file (0) or any other error closes the
            // pipe and counts it as done.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
            break;  // end of output or an error
        }
        ::close(fd);
        p->owner->Finished();
        return G_SOURCE_REMOVE;
    }

    static void Exited(GPid pid, gint status, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        g_spawn_close_pid(pid);
        // A program ended by a signal reports -1, like one never started.
        self->result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        self->Finished();
    }
};

std::shared_ptr<ProgramRun> ProgramRun::Start(const std::vector<std::string>& argv, ProgramDone done) {
    auto run = std::make_shared<ProgramRun>();
    run->done_ = std::move(done);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    GPid pid = 0;
    int out = -1, err = -1;
    GError* error = nullptr;
    // An empty argv is refused before any spawn and reported as "kein Programm".
    const bool ok = !argv.empty() &&
                    g_spawn_async_with_pipes(nullptr, args.data(), nullptr,
                                             static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                                      G_SPAWN_STDIN_FROM_DEV_NULL),
                                             nullptr, nullptr, &pid, nullptr, &out, &err, &error);
    if (!ok) {
        ProgramResult r;
        r.error = error ? error->message : "kein Programm";
        g_clear_error(&error);
        // Reported from the loop, like every other end.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                // The pair keeps the handle alive until the idle callback has run; the destroy
                // function frees it afterwards.
                auto* pair = static_cast<std::pair<std::shared_ptr<ProgramRun>, ProgramResult>*>(data);
                ProgramDone d = std::move(pair->first->done_);
                pair->first->done_ = nullptr;
                if (d) d(pair->second);
                return G_SOURCE_REMOVE;
            },
            new std::pair<std::shared_ptr<ProgramRun>, ProgramResult>(run, std::move(r)),
            [](gpointer data) { delete static_cast<std::pair<std::shared_ptr<ProgramRun>, ProgramResult>*>(data); });
        return run;
    }
    auto* impl = new Impl;
    impl->run = run;
    impl->result.started = true;
    impl->pipes[0] = {impl, out, &impl->result.out};
    impl->pipes[1] = {impl, err, &impl->result.err};
    for (auto& p : impl->pipes) {
        ::fcntl(p.fd, F_SETFL, ::fcntl(p.fd, F_GETFL) | O_NONBLOCK);
        // &p points into impl->pipes and stays valid until the Impl is deleted, which happens only
        // after the last source has made its final Finished call.
        g_unix_fd_add(p.fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &Impl::Readable, &p);
    }
    g_child_watch_add(pid, &Impl::Exited, impl);
    return run;
}

}  // namespace kora
