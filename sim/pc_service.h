// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The service on each pupil PC: every PC listens on its own loopback
// address at the one service port. One request per connection, each
// followed by a carriage return; info and screenshot requests are answered
// with a JSON header, a screenshot's JPEG bytes follow on "STARTE".
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/desktop.h"
#include "sim/faults.h"
#include "sim/journal.h"
#include "sim/net.h"
#include "sim/request.h"
#include "sim/world.h"

namespace kora::sim {

class PcService {
public:
    PcService(World& world, Journal& journal, Faults& faults);
    ~PcService();
    // Opens the listening sockets of every PC that is on. Port 0: the
    // kernel chooses a port for the first PC, the others take the same.
    // On failure: false, errno's value in err, the address in failedIp.
    bool Start(std::uint16_t port, int& err, std::string& failedIp);
    std::uint16_t Port() const { return port_; }
    void Stop();

private:
    struct Session {
        std::shared_ptr<Connection> conn;
        PcState* pc = nullptr;
        std::string buffer;
        std::shared_ptr<const std::string> jpeg;  // announced, waiting for STARTE
        const FaultSetup* transferFault = nullptr;
        std::int64_t id = 0;  // the connection's number, in order of acceptance
    };

    void UpdateListener(PcState& pc);
    void Accept(PcState& pc, int fd, const std::string& peer);
    void Receive(Session& s, std::string_view bytes);
    void Handle(Session& s, const std::string& text);
    void Header(Session& s, const Request& r, const FaultSetup* fault);
    void SendJpeg(Session& s);
    void Write(Session& s, const Request& r, const ojson& reply, const FaultSetup* fault);
    void Sweep();

    World& world_;
    Journal& journal_;
    Faults& faults_;
    ShotCache shots_;
    std::uint16_t port_ = 0;
    std::vector<std::unique_ptr<Listener>> listeners_;  // by PC index
    std::map<Connection*, std::unique_ptr<Session>> sessions_;
    std::int64_t accepted_ = 0;
};

}  // namespace kora::sim
