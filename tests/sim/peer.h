// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A plain blocking TCP client for talking to korasim from a test: it runs in
// another process, so the test may wait on the socket directly.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kora::test {

using Json = nlohmann::json;

// A request text in the console's layout: { "BEFEHL" : "GKEY", "RAUM" : "R1" }.
inline std::string Req(std::initializer_list<std::pair<std::string, std::string>> members) {
    std::string text = "{";
    bool first = true;
    for (const auto& [name, value] : members) {
        text += first ? " " : ", ";
        text += Json(name).dump() + " : " + Json(value).dump();
        first = false;
    }
    return text + (first ? "}" : " }");
}

class Peer {
public:
    Peer() = default;
    Peer(const std::string& ip, std::uint16_t port, const std::string& from = {}) { Connect(ip, port, from); }
    ~Peer() { Close(); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Returns 0 or the connect's errno (ECONNREFUSED for a PC that is down).
    int Connect(const std::string& ip, std::uint16_t port, const std::string& from = {}) {
        Close();
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (!from.empty()) {
            sockaddr_in b{};
            b.sin_family = AF_INET;
            inet_pton(AF_INET, from.c_str(), &b.sin_addr);
            if (::bind(fd_, reinterpret_cast<sockaddr*>(&b), sizeof b) < 0) return errno;
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
        error_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 ? errno : 0;
        return error_;
    }
    bool Connected() const { return fd_ >= 0 && error_ == 0; }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        error_ = 0;
        closed_ = false;
        buffer_.clear();
    }

    bool Send(const std::string& text) {
        return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }

    // Waits for one complete JSON object (the whole buffer parsing as one).
    std::optional<Json> Reply(unsigned ms = 3000) {
        auto deadline = Deadline(ms);
        for (;;) {
            auto j = Json::parse(buffer_, nullptr, false);
            if (!j.is_discarded() && j.is_object()) {
                buffer_.clear();
                return j;
            }
            if (!ReadSome(deadline)) return std::nullopt;
        }
    }
    // A server reply's "ANTWORT" ("<none>" when there was no reply).
    std::string Answer(const std::string& request, unsigned ms = 3000) {
        Send(request);
        auto j = Reply(ms);
        return j && j->contains("ANTWORT") ? (*j)["ANTWORT"].get<std::string>() : std::string("<none>");
    }
    // Everything that arrives within ms.
    std::string ReadFor(unsigned ms) {
        auto deadline = Deadline(ms);
        while (ReadSome(deadline)) {
        }
        std::string out;
        out.swap(buffer_);
        return out;
    }
    // Exactly n bytes (fewer when the time runs out or the peer closes), and
    // how many reads they took.
    std::string ReadBytes(std::size_t n, unsigned ms, int* reads = nullptr) {
        auto deadline = Deadline(ms);
        int count = 0;
        while (buffer_.size() < n && ReadSome(deadline)) ++count;
        if (reads) *reads = count;
        std::string out = buffer_.substr(0, n);
        buffer_.erase(0, out.size());
        return out;
    }
    // Whether the peer closed the connection within ms (data before is dropped).
    bool ClosedByPeer(unsigned ms) {
        auto deadline = Deadline(ms);
        while (ReadSome(deadline)) {
        }
        return closed_;
    }

private:
    using Clock = std::chrono::steady_clock;
    static Clock::time_point Deadline(unsigned ms) { return Clock::now() + std::chrono::milliseconds(ms); }
    // Reads once; false on time-out, close or error.
    bool ReadSome(Clock::time_point deadline) {
        if (fd_ < 0 || closed_) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left < 0) left = 0;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        char chunk[65536];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            closed_ = true;
            return false;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    int fd_ = -1;
    int error_ = 0;
    bool closed_ = false;
    std::string buffer_;
};

}  // namespace kora::test
