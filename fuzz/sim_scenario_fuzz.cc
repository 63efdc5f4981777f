// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's scenario reader: any text is refused with a reason or
// read into a scenario whose PCs all have loopback addresses.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support.h"
#include "sim/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const char* net : {"", "127.9.8"}) {
        std::string error;
        auto s = kora::sim::LoadScenario(text, net, error);
        if (!s) {
            kora::fuzz::Check(!error.empty(), "scenario refused without a reason");
            continue;
        }
        for (const auto& room : s->rooms)
            for (const auto& pc : room.pcs)
                kora::fuzz::Check(kora::sim::IsLoopbackIpv4(pc.ip), "PC address outside loopback", pc.ip);
    }
    return 0;
}
