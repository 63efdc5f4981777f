#include "tests/support/loop_probe.h"

#include <time.h>

namespace kora::test {

namespace {

int64_t ThreadCpuUs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t{t.tv_sec} * 1000000 + t.tv_nsec / 1000;
}

LoopProbe* active = nullptr;

}  // namespace

LoopProbe::LoopProbe() : lastCpuUs_(ThreadCpuUs()) {
    active = this;
    tick_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &LoopProbe::Tick), 5, Glib::PRIORITY_HIGH);
}

LoopProbe::~LoopProbe() {
    tick_.disconnect();
    if (active == this) active = nullptr;
}

void LoopProbe::LoopEntered() {
    if (active) active->lastCpuUs_ = ThreadCpuUs();
}

void LoopProbe::Reset() {
    lastCpuUs_ = ThreadCpuUs();
    longestCpuUs_ = 0;
}

bool LoopProbe::Tick() {
    const int64_t now = ThreadCpuUs();
    if (now - lastCpuUs_ > longestCpuUs_) longestCpuUs_ = now - lastCpuUs_;
    lastCpuUs_ = now;
    return true;
}

double LoopProbe::BoundMs() {
#if defined(__SANITIZE_ADDRESS__)
    return 400.0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return 400.0;
#else
    return 100.0;
#endif
#else
    return 100.0;
#endif
}

}  // namespace kora::test
