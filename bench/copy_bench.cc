// SPDX-License-Identifier: GPL-3.0-or-later
// The hand-out folder's copy in steps: copies a folder of many small files
// and a few large ones with the step budget the dialog uses (20 ms) and
// prints the longest step, the number of steps and the throughput. Every
// step is one turn of the main loop, so the longest step is how long the
// window can wait for a repaint during a copy.
//
//   build/bench/bench_copy [MB of large files, default 200] [small files, default 5000]
#include "actions/folder_copy.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

// CPU time of this thread in ms (what the step itself costs, without the
// time the machine gave to others).
static double CpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const int mb = argc > 1 ? std::atoi(argv[1]) : 200;
    const int small = argc > 2 ? std::atoi(argv[2]) : 5000;
    std::string tmpl = (fs::temp_directory_path() / "kora_copy_bench_XXXXXX").string();
    const std::string dir = ::mkdtemp(tmpl.data());
    const std::string src = dir + "/quelle";
    fs::create_directories(src + "/gross");
    const std::string block(1024 * 1024, 'x');
    for (int f = 0; f < 4; ++f) {
        std::ofstream out(src + "/gross/datei" + std::to_string(f), std::ios::binary);
        for (int i = 0; i < mb / 4; ++i) out << block;
    }
    for (int i = 0; i < small; ++i) {
        const std::string sub = src + "/klein/d" + std::to_string(i / 100);
        fs::create_directories(sub);
        std::ofstream(sub + "/f" + std::to_string(i)) << "Aufgabe " << i;
    }
    kora::FolderCopy copy(src, dir + "/ziel");
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    double longest = 0, longestCpu = 0;
    long steps = 0, over = 0;
    for (bool more = true; more; ++steps) {
        const auto t = Clock::now();
        const double c = CpuMs();
        more = copy.Step(std::chrono::milliseconds(20));
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
        longest = std::max(longest, ms);
        longestCpu = std::max(longestCpu, CpuMs() - c);
        if (ms > 50) ++over;
    }
    const double total = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("copied %zu files, %.1f MB in %.2f s (%.1f MB/s), %ld steps, longest step %.1f ms (CPU %.1f ms), %ld above 50 ms, problems %zu\n",
                copy.FilesCopied(), copy.BytesCopied() / 1048576.0, total, copy.BytesCopied() / 1048576.0 / total,
                steps, longest, longestCpu, over, copy.ProblemCount());
    fs::remove_all(dir);
    return 0;
}
