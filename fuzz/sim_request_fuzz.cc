// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's request reader and list splitter: any text is refused
// with a reason or read into a request with a code and bounded members.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support.h"
#include "sim/request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    kora::sim::Request r;
    std::string why;
    if (kora::sim::ParseRequest(text, r, why)) {
        kora::fuzz::Check(r.members.size() <= kora::sim::kMaxMembers, "too many members");
        kora::fuzz::Check(r.Has("BEFEHL"), "request without BEFEHL");
    } else {
        kora::fuzz::Check(!why.empty(), "request refused without a reason");
    }
    auto list = kora::sim::SplitList(text, 16);
    kora::fuzz::Check(list.size() <= 16, "list beyond its bound");
    for (const auto& e : list) kora::fuzz::Check(!e.empty(), "empty list entry");
    return 0;
}
