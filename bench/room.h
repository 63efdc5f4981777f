// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the benchmarks of the live room share: the korasim scenario of one
// room with n pupil PCs, the process's and the main thread's CPU clocks and
// memory, and the painting of a thumbnail into a tile bitmap as the window
// does it.
#include <cairo.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gdk/gdk.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <type_traits>

#include "roomview/thumbnail.h"

namespace kora::bench {

// Room R40 with pcs PCs pc01 … (each logged on, sending thumbnails of the
// given size) and one teacher lehrer1/pw; tag names the key and the service
// password.
inline std::string Scenario(int pcs, const std::string& thumbnail, const std::string& tag) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 1; i <= pcs; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "pc%02d", i);
        list.push_back({{"name", name}, {"user", std::string("schueler") + std::to_string(i)}, {"thumbnail", thumbnail}});
    }
    nlohmann::json s = {{"key", tag + "-Key"},
                        {"service_password", tag + "-Dienst"},
                        {"pc_auth", true},
                        {"teachers", nlohmann::json::array({{{"user", "lehrer1"}, {"password", "pw"}}})},
                        {"rooms", nlohmann::json::array({{{"name", "R40"}, {"pcs", list}}})}};
    return s.dump();
}

inline double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// CPU time of the whole process (all threads), user and system.
inline double ProcessCpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// The largest resident memory so far, in KiB.
inline long PeakRssKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The resident memory now, in KiB.
inline long RssKiB() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The machine as the benchmarks print it: "<CPU model>, <n> cores, <system> <release>".
inline std::string Machine() {
    utsname u{};
    uname(&u);
    std::string cpu = "?";
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0) {
            cpu = line.substr(line.find(':') + 2);
            break;
        }
    return cpu + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores, " + u.sysname + " " + u.release;
}

// Runs run() in a process of its own, so that the peak memory of what it
// measures is its own; its result, or a default one when the child failed.
template <class Result, class Run>
Result InChild(Run run) {
    static_assert(std::is_trivially_copyable_v<Result>);
    Result r{};
    int fds[2];
    if (pipe(fds) != 0) return r;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const Result mine = run();
        const ssize_t w = write(fds[1], &mine, sizeof mine);
        _exit(w == static_cast<ssize_t>(sizeof mine) ? 0 : 1);
    }
    close(fds[1]);
    if (read(fds[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) {
        std::fprintf(stderr, "case failed\n");
        r = Result{};
    }
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return r;
}

// A silver tile with the picture in its aspect-kept rectangle.
inline void PaintTile(cairo_surface_t* tile, GdkPixbuf* picture, const Rechteck& rect) {
    cairo_t* cr = cairo_create(tile);
    cairo_set_source_rgb(cr, 0xC0 / 255.0, 0xC0 / 255.0, 0xC0 / 255.0);
    cairo_paint(cr);
    gdk_cairo_set_source_pixbuf(cr, picture, rect.left, rect.top);
    cairo_rectangle(cr, rect.left, rect.top, rect.width, rect.height);
    cairo_fill(cr);
    cairo_destroy(cr);
}

}  // namespace kora::bench
