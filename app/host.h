// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the console learns about the teacher PC it runs on, and the runners
// for external programs.
//
// The host facts come from system calls and files where they give what the
// programs print (the interface addresses, the host name, the release);
// the own address falls back to "hostname" and "ifconfig" only when no
// interface has an address, and those run without holding up the window.
//
// Programs are started from an argument vector, never through a shell. A
// command line given as one text is split at blanks (runs of blanks count
// as one; there is no quoting). RunProgram and the RunCommand family wait
// for the program, so the window does not react meanwhile; each run is
// bounded: it is killed after RunOptions::timeoutMs (default 3 s) and at
// most RunOptions::maxOutput bytes of each stream are kept. They are meant
// for the few quick commands of the dialogs; start-up uses
// RunCommandAsync. A program that cannot be started (missing, not
// executable) gives empty output.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/dialog_port.h"
#include "base/text_util.h"

namespace kora {

// Where the host operations look: the system programs of the own address's
// fallbacks (absolute paths), the release file, the root of the users' home
// folders, and the interface addresses. Tests put small scripts, files and
// lists in their place.
struct SystemPrograms {
    std::string hostname = "/bin/hostname";
    std::string ifconfig = "/sbin/ifconfig";
    std::string osRelease = "/etc/os-release";
    std::string homeRoot = "/home/";
    // The IPv4 addresses of the interfaces; empty: the system's (getifaddrs).
    std::function<std::vector<std::string>()> ipv4Adressen;
};

struct RunOptions {
    unsigned timeoutMs = 3000;
    size_t maxOutput = 256 * 1024;  // per stream
    // Empty: the console's own environment. Otherwise exactly these
    // "NAME=value" entries.
    std::vector<std::string> environment;
};

struct RunResult {
    bool started = false;   // false: the program could not be started
    bool timedOut = false;  // killed after the time bound
    std::string out;        // raw standard output (bounded)
    std::string err;        // raw standard error (bounded; only when asked for)
};

// Runs argv[0] (looked up on PATH when it has no "/") with the arguments
// argv[1..]. Standard input is empty; standard error is captured when
// captureErr is set, else discarded.
RunResult RunProgram(const std::vector<std::string>& argv, bool captureErr, const RunOptions& options = {});

// Splits a command line at blanks into program and arguments.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// The program's standard output as lines, each followed by "\n".
std::string RunCommand(std::string_view commandLine, const RunOptions& options = {});
std::string RunCommandArgv(const std::vector<std::string>& argv, const RunOptions& options = {});
// Standard output + "\r\r" + standard error, trimmed.
std::string RunCommandMitFehlern(std::string_view commandLine, const RunOptions& options = {});
std::string RunCommandMitFehlernArgv(const std::vector<std::string>& argv, const RunOptions& options = {});

// Runs argv without holding up the main loop; done gets, on the main loop,
// the standard output as lines (each followed by "\n"), or "" when the
// program could not be started or has not ended after timeoutMs (it is then
// left to itself and its output ignored).
void RunCommandAsync(const std::vector<std::string>& argv, unsigned timeoutMs, std::function<void(std::string)> done);

// The IPv4 addresses of the host's interfaces, loopback included, in the
// order the system lists them (the order of "ip -4 address").
std::vector<std::string> IPv4Adressen(const SystemPrograms& programs = {});

// The own IPv4 address, handed to done: the first interface address that is
// not 127.0.0.1; when there is none, the first word of "hostname
// --all-ip-addresses"; when that is no address either, the first address
// "ifconfig" prints with a neutral language (loopback included). When none
// is valid, the message "Fehler!\r\rEigene IP ist nicht ermittelbar!\r\r" +
// the last result is shown and done gets that (invalid) result. The two
// programs run only when needed and without holding up the loop; without
// them done runs before EigeneIP returns.
void EigeneIP(DialogPort& dialogs, const SystemPrograms& programs, std::function<void(std::string)> done);
// All IPv4 addresses of the interfaces (loopback included) joined by ",".
std::string AlleIPs(const SystemPrograms& programs = {});
// The host name (first line, trimmed) in lower case, or empty.
std::string HostName();
std::string HostNameAus(std::string_view name);
// The release number: the value of VERSION_ID in the os-release file (what
// lsb_release reports as "Release:"), or empty.
std::string OSRelease(const SystemPrograms& programs = {});
// The environment variable USER.
std::string BenutzerName();
// homeRoot + user + "/media/" + user + " (H:)" when that folder exists,
// else homeRoot + user + "/media/" + user.
std::string HomeVerzeichnis(const std::string& user, const std::string& homeRoot = "/home/");
std::string HomeVerzeichnis();
// XDG_CURRENT_DESKTOP is exactly "Unity".
bool IstUnityDesktop();


// The school server's address derived from the own address: 10.b.x.x with
// b >= 16 gives "10." + (b div 16 * 16) + ".1.1"; 172.16.c.x gives
// "10." + (c div 16 * 16) + ".1.1". Empty when no rule applies.
std::string ServerIPAusEigenerIP(std::string_view meineIP);

}  // namespace kora
