// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <glibmm/main.h>

#include <functional>

namespace kora::test {

// Runs the default main context until done() holds or timeoutMs passed.
// Returns whether done() held.
bool RunUntil(const std::function<bool()>& done, unsigned timeoutMs = 5000);

// Runs the default main context for about ms milliseconds.
void RunFor(unsigned ms);

}  // namespace kora::test
