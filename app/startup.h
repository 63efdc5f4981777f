// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Start-up rules of the console that need neither a window nor a socket:
// where the server is and whether another console already runs. The rules
// derived from the settings alone are ApplyRules (settings/settings.h).
#include <string>
#include <vector>

namespace kora {

// The server address used when none is configured and none can be derived
// from the own address. It is the school server's address in the classic
// school-network plan (10.16.0.0/12 with the server at .1.1 of its /16),
// the same plan the derivation below follows.
inline constexpr const char* kDefaultServerIP = "10.16.1.1";

// The server address for a console whose configured ServerIP is empty:
//   10.b.c.d with b >= 16      -> "10." + (b div 16 * 16) + ".1.1"
//   172.16.c.d                 -> "10." + (c div 16 * 16) + ".1.1"
//   anything else              -> kDefaultServerIP
// A configured value (non-empty after trimming) is returned trimmed.
std::string ServerAdresse(const std::string& configuredServerIP, const std::string& meineIP);

// The lines of pgrep's output that name a process ID (blank lines dropped).
std::vector<std::string> ProzessZeilen(const std::string& pgrepOutput);

// The warning shown to a second instance, built from pgrep's output.
std::string ZweiteInstanzText(const std::string& pgrepOutput);

}  // namespace kora
