#pragma once
// What the console learns about the teacher PC it runs on, and the runner
// for external programs.
//
// Programs are started from an argument vector, never through a shell. A
// command line given as one text is split at blanks (runs of blanks count
// as one; there is no quoting). Every run is bounded: it is killed after
// RunOptions::timeoutMs (default 3 s) and at most RunOptions::maxOutput
// bytes of each stream are kept. The runner waits for the program, so the
// window does not react meanwhile; it is meant for the short system
// programs used at start-up ("ip", "hostname", "lsb_release", "pgrep") and
// for the few quick commands of the dialogs. A program that cannot be
// started (missing, not executable) gives empty output.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/dialog_port.h"
#include "base/text_util.h"

namespace kora {

// Absolute paths of the system programs the host operations run, and the
// root of the users' home folders. Tests put small scripts in their place.
struct SystemPrograms {
    std::string ip = "/bin/ip";
    std::string hostname = "/bin/hostname";
    std::string ifconfig = "/sbin/ifconfig";
    std::string lsbRelease = "/usr/bin/lsb_release";
    std::string homeRoot = "/home/";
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

// The own IPv4 address from "ip -4 address", "hostname --all-ip-addresses"
// or "ifconfig", in this order. When none gives a valid address, the
// message "Fehler!\r\rEigene IP ist nicht ermittelbar!\r\r" + the last
// result is shown and that (invalid) result is returned.
std::string EigeneIP(DialogPort& dialogs, const SystemPrograms& programs = {});
// All IPv4 addresses of "ip -4 address" (loopback included) joined by ",".
std::string AlleIPs(const SystemPrograms& programs = {});
// Host name in lower case, or empty.
std::string HostName(const SystemPrograms& programs = {});
// Release number from "lsb_release -a", or empty.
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
