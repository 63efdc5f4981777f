// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How long the calling thread held its own work up: the wall clock minus the
// time the thread was ready to run but waited for a CPU. Running and blocked
// time (a sleep, a synchronous socket or program call) both count; only the
// machine's load does not. The kernel keeps the wait per thread in
// /proc/thread-self/schedstat ("time on CPU (ns) | time waiting on a run
// queue (ns) | time slices"); where that file is missing the wall clock
// alone counts.
#include <time.h>

#include <cstdint>
#include <cstdio>

namespace kora {

// The time in ns the calling thread waited on a run queue since it started,
// or 0 where the kernel does not tell.
inline std::int64_t ThreadRunQueueWaitNs() {
    std::FILE* f = std::fopen("/proc/thread-self/schedstat", "re");
    if (!f) return 0;
    unsigned long long onCpu = 0, waiting = 0;
    const int read = std::fscanf(f, "%llu %llu", &onCpu, &waiting);
    std::fclose(f);
    return read == 2 ? static_cast<std::int64_t>(waiting) : 0;
}

// A clock of the calling thread that advances while it runs or is blocked
// and stands while it waits for a CPU (ns). Differences of two readings on
// the same thread are what the thread's own work and waits took.
inline std::int64_t ThreadOwnTimeNs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec - ThreadRunQueueWaitNs();
}

}  // namespace kora
