// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/host.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include <glibmm/main.h>

#include "actions/program.h"
#include "base/text_util.h"

// The console's own environment, passed to the child when RunOptions::environment is empty.
extern char** environ;

namespace kora {

namespace {

using Clock = std::chrono::steady_clock;

// Gives the time left to the deadline, clamped at 0. Callers treat 0 as expired, so poll never
// gets a negative, unbounded wait.
int MillisLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Owns both ends of a pipe and closes whatever is still open when it goes out of scope, so the
// early returns in RunProgram leave no descriptors open.
struct Pipe {
    int r = -1, w = -1;
    bool Open() {
        int fds[2];
        // O_CLOEXEC keeps the pipe ends out of the child; only the copies duplicated onto
        // descriptors 1 and 2 survive the spawn.
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        r = fds[0];
        w = fds[1];
        return true;
    }
    void CloseRead() {
        if (r >= 0) close(r);
        r = -1;
    }
    void CloseWrite() {
        if (w >= 0) close(w);
        w = -1;
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
};

// Reads what is there; returns false at the end of the stream.
bool Drain(int fd, std::string& into, size_t maxOutput) {
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            // Reads until the pipe is empty. Bytes beyond maxOutput are still read but dropped, so
            // the child never blocks on a full pipe. Example: maxOutput 10, 8 bytes kept and 4096
            // read, so 2 more are kept. EAGAIN means empty for now and gives true; end of stream
            // or an error gives false, and the caller then closes the read end.
            size_t room = maxOutput > into.size() ? maxOutput - into.size() : 0;
            into.append(buf, std::min(room, static_cast<size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;  // end of stream or error
    }
}

std::string AsLines(std::string_view raw) {
    std::string out;
    for (const auto& line : SplitLines(raw)) {
        out += line;
        out += '\n';
    }
    return out;
}

// The first word of "hostname --all-ip-addresses".
std::string AdresseAusHostname(std::string_view output) {
    std::string all = TrimCopy(output);
    return all.substr(0, all.find(' '));
}

// The first address "ifconfig" prints, in any of its three forms.
std::string AdresseAusIfconfig(std::string_view output) {
    struct Form {
        const char* keyword;
        size_t start;
        const char* end;
    };
    // start is the keyword's length plus one separator, so the address begins right after "inet "
    // or "inet addr:". The longer keywords come first because "inet" is contained in both.
    static constexpr Form kForms[] = {
        {"inet Adresse", 13, "Bcast:"},
        {"inet addr", 10, "Bcast:"},
        {"inet", 5, "netmask"},
    };
    for (const auto& line : SplitLines(output)) {
        for (const auto& form : kForms) {
            auto p = line.find(form.keyword);
            if (p == std::string::npos) continue;
            auto s = line.find(form.end);
            if (s != std::string::npos && p + 7 < s) {
                size_t begin = p + form.start;
                return (s >= begin + 2) ? TrimCopy(std::string_view(line).substr(begin, s - 2 - begin)) : "";
            }
            // A keyword found without a usable end keyword ends the check of this line, so the
            // shorter forms are not tried on it.
            break;  // only the first keyword present in the line counts
        }
    }
    return {};
}

}  // namespace

// Splits at spaces only, so tabs stay inside words. "  ls   -l " gives {"ls", "-l"}; an empty or
// all-blank line gives an empty vector, which RunProgram refuses.
std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
    std::vector<std::string> argv;
    size_t pos = 0;
    while (pos < commandLine.size()) {
        auto start = commandLine.find_first_not_of(' ', pos);
        if (start == std::string_view::npos) break;
        auto end = commandLine.find(' ', start);
        if (end == std::string_view::npos) end = commandLine.size();
        argv.emplace_back(commandLine.substr(start, end - start));
        pos = end;
    }
    return argv;
}

RunResult RunProgram(const std::vector<std::string>& argv, bool captureErr, const RunOptions& options) {
    RunResult result;
    // An empty argv or program name, or an argument with an embedded NUL that c_str would cut
    // short, returns a result with started false.
    if (argv.empty() || argv.front().empty()) return result;
    for (const auto& a : argv)
        if (a.find('\0') != std::string::npos) return result;

    Pipe out, err;
    if (!out.Open() || (captureErr && !err.Open())) return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is /dev/null, so a program that reads input sees end of file at once.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.w, 1);
    if (captureErr)
        posix_spawn_file_actions_adddup2(&actions, err.w, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // With glibc 2.34 or later, every other inherited descriptor above 2 is closed in the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif

    // Own process group, so that a program that outlives its time is
    // killed together with whatever it started; default signal handling
    // and no blocked signals, whatever the console itself uses.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Group 0 makes the child the leader of a new process group whose id is its pid; kill(-pid)
    // below relies on this.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    // posix_spawn takes char* arrays; the strings are only read, and argv outlives the call.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    char** envp = environ;
    // A given environment replaces the console's completely; nothing is merged.
    if (!options.environment.empty()) {
        for (const auto& e : options.environment) env.push_back(const_cast<char*>(e.c_str()));
        env.push_back(nullptr);
        envp = env.data();
    }

    pid_t pid = -1;
    // A name without "/" is searched on PATH by posix_spawnp; a path is used as given.
    bool searchPath = argv.front().find('/') == std::string::npos;
    int rc = searchPath ? posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp)
                        : posix_spawn(&pid, args[0], &actions, &attr, args.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent must close its write ends, otherwise it keeps the pipes open and never sees end
    // of file when the child exits. CloseWrite on an unopened err pipe does nothing.
    out.CloseWrite();
    err.CloseWrite();
    // A failed spawn leaves started false and the output empty.
    if (rc != 0) return result;
    result.started = true;

    auto deadline = Clock::now() + std::chrono::milliseconds(options.timeoutMs);
    // Non-blocking reads let Drain stop at an empty pipe instead of waiting inside read.
    fcntl(out.r, F_SETFL, O_NONBLOCK);
    if (err.r >= 0) fcntl(err.r, F_SETFL, O_NONBLOCK);

    // Reads both streams until each reaches end of file or the deadline passes. Reading them
    // together keeps the child from stalling on a full standard error while standard output is
    // being waited for.
    while (out.r >= 0 || err.r >= 0) {
        pollfd fds[2];
        nfds_t n = 0;
        if (out.r >= 0) fds[n++] = {out.r, POLLIN, 0};
        if (err.r >= 0) fds[n++] = {err.r, POLLIN, 0};
        int left = MillisLeft(deadline);
        if (left == 0) {
            result.timedOut = true;
            break;
        }
        int ready = poll(fds, n, left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        for (nfds_t i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            bool isOut = fds[i].fd == out.r;
            // A stream that has ended is closed here and drops out of the next poll set.
            if (!Drain(fds[i].fd, isOut ? result.out : result.err, options.maxOutput))
                (isOut ? out : err).CloseRead();
        }
    }

    int status = 0;
    // Both streams may have ended while the child still runs, so it is checked every 5 ms until it
    // exits or the deadline passes. A reaped child returns at once, without a kill.
    while (!result.timedOut) {
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid || (w < 0 && errno != EINTR)) return result;
        if (MillisLeft(deadline) == 0) {
            result.timedOut = true;
            break;
        }
        poll(nullptr, 0, 5);
    }
    // On a timeout the whole process group is killed, including whatever the program started in
    // it. Then the child is reaped so that no zombie remains.
    kill(-pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return result;
}

// Only standard output counts; standard error goes to /dev/null.
std::string RunCommandArgv(const std::vector<std::string>& argv, const RunOptions& options) {
    return AsLines(RunProgram(argv, false, options).out);
}

std::string RunCommand(std::string_view commandLine, const RunOptions& options) {
    return RunCommandArgv(SplitCommandLine(commandLine), options);
}

std::string RunCommandMitFehlernArgv(const std::vector<std::string>& argv, const RunOptions& options) {
    auto r = RunProgram(argv, true, options);
    // Example: output "a" and error "b" give "a\n\r\rb\n" before trimming.
    return TrimCopy(AsLines(r.out) + "\r\r" + AsLines(r.err));
}

std::string RunCommandMitFehlern(std::string_view commandLine, const RunOptions& options) {
    return RunCommandMitFehlernArgv(SplitCommandLine(commandLine), options);
}

void RunCommandAsync(const std::vector<std::string>& argv, unsigned timeoutMs, std::function<void(std::string)> done) {
    struct Pending {
        std::function<void(std::string)> done;
        std::shared_ptr<ProgramRun> run;
        sigc::connection timeout;
        // Finish runs for whichever comes first, the timeout or the program's end. done is moved
        // out and cleared, so the later call finds it empty and does nothing.
        void Finish(std::string out) {
            timeout.disconnect();
            if (run) run->Forget();
            auto d = std::move(done);
            done = nullptr;
            if (d) d(std::move(out));
        }
    };
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);
    // Both the timeout and the program callback hold the shared Pending, which keeps it alive
    // until both have run. Returning false makes the timeout fire only once.
    pending->timeout = Glib::signal_timeout().connect(
        [pending] {
            pending->Finish({});
            return false;
        },
        timeoutMs);
    // The program's output is turned into lines, as in RunCommandArgv.
    pending->run = ProgramRun::Start(argv, [pending](const ProgramResult& r) { pending->Finish(AsLines(r.out)); });
}

std::vector<std::string> IPv4Adressen(const SystemPrograms& programs) {
    // A list supplied through programs replaces the system's interfaces entirely.
    if (programs.ipv4Adressen) return programs.ipv4Adressen();
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return addresses;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        // Interfaces without an address, or with another family such as IPv6, are skipped.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) addresses.emplace_back(text);
    }
    freeifaddrs(list);
    return addresses;
}

void EigeneIP(DialogPort& dialogs, const SystemPrograms& programs, std::function<void(std::string)> done) {
    // 1. The interfaces: the first address that is not 127.0.0.1.
    for (const auto& address : IPv4Adressen(programs)) {
        // Step 1 calls done before EigeneIP returns; the later steps call it from the main loop.
        if (address != "127.0.0.1" && IPv4Gueltig(address)) {
            done(address);
            return;
        }
    }
    constexpr unsigned kBound = 3000;
    // dialogs is captured by reference and used when the ifconfig run ends, so it must outlive
    // that run. An invalid result still reaches done, after the message.
    auto notFound = [&dialogs, done](std::string result) {
        if (IPv4Gueltig(result)) {
            done(result);
            return;
        }
        dialogs.ShowMessage("Fehler!\r\rEigene IP ist nicht ermittelbar!\r\r" + result);
        done(result);
    };
    // 2. "hostname --all-ip-addresses", 3. "ifconfig" with LANG=C as its
    // only environment entry.
    std::vector<std::string> ifconfig{"/usr/bin/env", "-i", "LANG=C", programs.ifconfig};
    RunCommandAsync({programs.hostname, "--all-ip-addresses"}, kBound,
                    [done, notFound, ifconfig](std::string out) {
                        std::string result = AdresseAusHostname(out);
                        if (IPv4Gueltig(result)) {
                            done(result);
                            return;
                        }
                        // ifconfig runs only when hostname gave no valid address. Its first
                        // address, valid or not, goes to notFound, which shows the message when
                        // the address is invalid.
                        RunCommandAsync(ifconfig, kBound,
                                        [notFound](std::string out) { notFound(AdresseAusIfconfig(out)); });
                    });
}

std::string AlleIPs(const SystemPrograms& programs) {
    std::string joined;
    for (const auto& address : IPv4Adressen(programs)) {
        // A comma goes only between entries: two addresses give "a,b", and none gives "".
        if (!joined.empty()) joined += ',';
        joined += address;
    }
    return joined;
}

std::string HostNameAus(std::string_view name) {
    auto lines = SplitLines(name);
    if (lines.empty()) return {};
    // Only the first line is used, trimmed and lowered in ASCII: "PC01\n" gives "pc01".
    return ToLowerAscii(Trim(lines.front()));
}

std::string HostName() {
    char name[256] = {};
    // Passing one byte less than the zeroed buffer keeps a terminating zero even when the name is
    // cut.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return HostNameAus(name);
}

std::string OSRelease(const SystemPrograms& programs) {
    std::ifstream in(programs.osRelease);
    std::string release, line;
    while (std::getline(in, line)) {
        // Every VERSION_ID line is read and the last one wins; a missing file gives "".
        if (!line.starts_with("VERSION_ID=")) continue;
        std::string value = TrimCopy(std::string_view(line).substr(11));
        // Matching single or double quotes around the value are removed, so VERSION_ID="1.2" gives
        // 1.2; a lone quote stays.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        release = value;
    }
    return release;
}

std::string BenutzerName() {
    const char* user = std::getenv("USER");
    // An unset USER gives "".
    return user ? user : "";
}

std::string HomeVerzeichnis(const std::string& user, const std::string& homeRoot) {
    std::string base = homeRoot + user + "/media/" + user;
    // For the user "lehrer" this gives /home/lehrer/media/lehrer (H:) if that folder exists,
    // otherwise /home/lehrer/media/lehrer.
    if (DirectoryExists(base + " (H:)")) return base + " (H:)";
    return base;
}

std::string HomeVerzeichnis() { return HomeVerzeichnis(BenutzerName()); }

bool IstUnityDesktop() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    // The comparison is exact, so a list such as "Unity:Unity7" does not count.
    return desktop && std::string_view(desktop) == "Unity";
}

std::string ServerIPAusEigenerIP(std::string_view meineIP) {
    auto ip = IPv4Zerlegen(meineIP);
    if (!ip) return {};
    auto [a, b, c, d] = *ip;
    (void)d;
    if (a == 10 && b >= 16) return "10." + std::to_string(b / 16 * 16) + ".1.1";
    if (a == 172 && b == 16) return "10." + std::to_string(c / 16 * 16) + ".1.1";
    return {};
}

}  // namespace kora
