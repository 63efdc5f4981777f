// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The faults a scenario injects, matched per request by peer, code and PC.
#include <string>
#include <vector>

#include "sim/scenario.h"

namespace kora::sim {

class Faults {
public:
    explicit Faults(std::vector<FaultSetup> specs);
    // The fault that applies to this request, counting it; nullptr for none.
    // pc is empty for the server.
    const FaultSetup* Match(const std::string& peer, const std::string& code, const PcSetup* pc);
    // A PC whose service refuses every connection.
    bool Refuses(const PcSetup& pc) const;

private:
    static bool ForPc(const FaultSetup& f, const PcSetup* pc);
    std::vector<FaultSetup> specs_;
    std::vector<int> seen_;
};

}  // namespace kora::sim
