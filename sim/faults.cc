// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/faults.h"

namespace kora::sim {

// seen_ gets one counter per spec, starting at zero, so each fault counts only the requests that
// it matched.
Faults::Faults(std::vector<FaultSetup> specs) : specs_(std::move(specs)), seen_(specs_.size(), 0) {}

bool Faults::ForPc(const FaultSetup& f, const PcSetup* pc) {
    if (f.pc.empty()) return true;
    return pc && (f.pc == pc->name || f.pc == pc->ip);
}

const FaultSetup* Faults::Match(const std::string& peer, const std::string& code, const PcSetup* pc) {
    for (std::size_t i = 0; i < specs_.size(); ++i) {
        const FaultSetup& f = specs_[i];
        if (f.kind == "refuse" || f.peer != peer || (f.code != "*" && f.code != code) || !ForPc(f, pc)) continue;
        // The count includes skipped requests. With skip 2 and times 1, matches 1 and 2 pass it
        // over, match 3 returns it, and match 4 and later do not. A negative times never runs out.
        int n = ++seen_[i];
        if (n <= f.skip) continue;
        if (f.times >= 0 && n - f.skip > f.times) continue;
        return &f;
    }
    return nullptr;
}

bool Faults::Refuses(const PcSetup& pc) const {
    for (const auto& f : specs_)
        if (f.kind == "refuse" && f.peer == "pc" && ForPc(f, &pc)) return true;
    return false;
}

}  // namespace kora::sim
