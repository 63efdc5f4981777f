// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/test_settings.h"

namespace kora::test {

Settings ShortSettings() {
    Settings s;
    s.ServerIP = "127.0.0.1";
    s.TCPTimeout_SE = 1000;
    s.TCPTimeout_CL = 600;
    s.Netzwerk_delayTime = 20;
    // The rules are applied after the overrides, with "/opt/kora/" as the program folder.
    ApplyRules(s, "/opt/kora/");
    return s;
}

}  // namespace kora::test
