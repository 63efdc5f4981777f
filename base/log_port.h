// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where handlers write their trace lines. The console's implementation
// (app/) stamps the time, masks secrets and writes to the debug window and
// the log file; tests record the lines.
#include <string>

namespace kora {

class LogPort {
public:
    virtual ~LogPort() = default;
    virtual void Log(const std::string& text) = 0;
};

}  // namespace kora
