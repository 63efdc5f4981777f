// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Listening TCP sockets on a loopback address for the in-test peers.
#include <cstdint>
#include <string>

namespace kora::test {

// Opens a listening TCP socket on ip (a 127.0.0.0/8 address) and port
// (0: the kernel's choice). flags are or-ed into the socket type
// (SOCK_NONBLOCK, SOCK_CLOEXEC is always set). Returns the descriptor, or -1
// when it cannot be opened (the port is then left 0); *boundPort receives
// the port in use.
int ListenLoopback(uint16_t* boundPort, int flags = 0, const std::string& ip = "127.0.0.1", uint16_t port = 0,
                   int backlog = 8);

}  // namespace kora::test
