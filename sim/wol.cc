// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/wol.h"

#include "sim/net.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

namespace kora::sim {

namespace {
// With 16 copies, a magic packet is 6 + 16 × 6 = 102 bytes.
constexpr std::size_t kMacBytes = 6;
constexpr std::size_t kCopies = 16;
constexpr std::size_t kMagicBytes = kMacBytes + kCopies * kMacBytes;  // 102
// Datagrams are read into a buffer of this size; longer ones are cut (and
// a magic packet at their start still counts).
constexpr std::size_t kMaxDatagram = 2048;
// Datagrams handled per wake-up of the main loop, so that a flood cannot
// hold it.
constexpr int kPerWakeup = 64;
}  // namespace

// Slides a 102-byte window over the datagram and takes the first offset that matches; a 110-byte
// datagram is tried at offsets 0 to 8.
bool FindMagicPacket(std::string_view d, std::string& mac) {
    if (d.size() < kMagicBytes) return false;
    for (std::size_t at = 0; at + kMagicBytes <= d.size(); ++at) {
        bool sync = true;
        for (std::size_t i = 0; i < kMacBytes && sync; ++i) sync = static_cast<unsigned char>(d[at + i]) == 0xff;
        if (!sync) continue;
        std::string_view first = d.substr(at + kMacBytes, kMacBytes);
        bool copies = true;
        // Copy 0 is the reference itself, so only copies 1 to 15 are compared with it.
        for (std::size_t c = 1; c < kCopies && copies; ++c)
            copies = d.substr(at + kMacBytes + c * kMacBytes, kMacBytes) == first;
        if (!copies) continue;
        static const char* hex = "0123456789abcdef";
        mac.clear();
        // Each byte becomes two lower-case hex digits; for example, the bytes 00 1A 2B … give
        // "00:1a:2b:…".
        for (std::size_t i = 0; i < kMacBytes; ++i) {
            auto b = static_cast<unsigned char>(first[i]);
            if (i) mac += ':';
            mac += hex[b >> 4];
            mac += hex[b & 15];
        }
        return true;
    }
    return false;
}

// Only replaces '-' and lowers the case; "AA-BB-CC-DD-EE-FF" becomes "aa:bb:cc:dd:ee:ff". Length
// and digits are not checked.
std::string NormalMac(const std::string& mac) {
    std::string out;
    for (char c : mac) out += c == '-' ? ':' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

WolReceiver::~WolReceiver() { Close(); }

bool WolReceiver::Listen(const std::string& ip, std::uint16_t port, int& err) {
    // Closing first lets Listen be called again to move to a new address without leaving the old
    // socket or watch behind.
    Close();
    // BindSocket also stores the bound port in port_, which matters when port 0 lets the kernel
    // choose.
    fd_ = BindSocket(SOCK_DGRAM, ip, port, port_, err);
    if (fd_ < 0) return false;
    io_ = Glib::signal_io().connect(sigc::mem_fun(*this, &WolReceiver::OnEvent), fd_, Glib::IO_IN);
    return true;
}

void WolReceiver::Close() {
    io_.disconnect();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool WolReceiver::OnEvent(Glib::IOCondition) {
    char buffer[kMaxDatagram];
    // The fd_ check stops the loop if a callback closed the receiver during this wake-up.
    for (int i = 0; i < kPerWakeup && fd_ >= 0; ++i) {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&a), &len);
        if (n < 0) {
            // An interrupted read still uses up one of the 64 turns.
            if (errno == EINTR) continue;
            break;  // EAGAIN: nothing more; anything else: try on the next wake-up
        }
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        const std::string from = std::string(text) + ":" + std::to_string(ntohs(a.sin_port));
        std::string mac;
        // Only the n bytes actually received are searched, so a datagram cut at 2048 bytes is
        // searched only in its first 2048.
        if (FindMagicPacket(std::string_view(buffer, static_cast<std::size_t>(n)), mac)) {
            if (OnMagic) OnMagic(mac, from);
        } else if (OnInvalid) {
            OnInvalid(from, static_cast<std::size_t>(n));
        }
    }
    // Returning false removes the IO watch, which is the right result once Close has run inside a
    // callback.
    return fd_ >= 0;
}

}  // namespace kora::sim
