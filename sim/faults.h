#pragma once
// The faults a scenario injects, matched per request by peer, code and PC.
#include <string>
#include <vector>

#include "sim/scenario.h"

namespace kora::sim {

class Faults {
public:
    explicit Faults(std::vector<FaultSpec> specs);
    // The fault that applies to this request, counting it; nullptr for none.
    // pc is empty for the server.
    const FaultSpec* Match(const std::string& peer, const std::string& code, const PcSpec* pc);
    // A PC whose service refuses every connection.
    bool Refuses(const PcSpec& pc) const;

private:
    static bool ForPc(const FaultSpec& f, const PcSpec* pc);
    std::vector<FaultSpec> specs_;
    std::vector<int> seen_;
};

}  // namespace kora::sim
