// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The receiver of Wake-on-LAN magic packets: a UDP socket on a loopback
// address. A magic packet holds six bytes 0xFF followed by sixteen copies of
// the MAC address of the PC to wake; it may sit anywhere in the datagram
// (some senders put a header before it, some a password after it).
#include <glibmm/main.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kora::sim {

// Finds the first magic packet in a datagram; its MAC goes to mac as six
// lower-case hexadecimal pairs joined by ':'.
bool FindMagicPacket(std::string_view datagram, std::string& mac);

// Lower-case, ':'-separated form of a MAC written with ':' or '-'.
std::string NormalMac(const std::string& mac);

class WolReceiver {
public:
    WolReceiver() = default;
    ~WolReceiver();
    WolReceiver(const WolReceiver&) = delete;
    WolReceiver& operator=(const WolReceiver&) = delete;

    // Binds ip:port (0: the kernel's choice). On failure returns false with
    // errno's value in err.
    bool Listen(const std::string& ip, std::uint16_t port, int& err);
    void Close();
    std::uint16_t Port() const { return port_; }

    // A magic packet arrived from "address:port".
    std::function<void(const std::string& mac, const std::string& from)> OnMagic;
    // A datagram that holds none.
    std::function<void(const std::string& from, std::size_t bytes)> OnInvalid;

private:
    bool OnEvent(Glib::IOCondition condition);
    int fd_ = -1;
    std::uint16_t port_ = 0;
    sigc::connection io_;
};

}  // namespace kora::sim
