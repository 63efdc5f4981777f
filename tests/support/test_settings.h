// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Settings for tests: the server on loopback, short times that still hold
// on a loaded machine, and the rules applied as the owner applies them.
#include "settings/settings.h"

namespace kora::test {

// ServerIP 127.0.0.1, TCPTimeout_SE 1000, TCPTimeout_CL 600,
// Netzwerk_delayTime 20; every other key its default.
Settings ShortSettings();

}  // namespace kora::test
