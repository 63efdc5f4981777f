// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The school server's console service: one JSON request in, one JSON reply
// out (no delimiter either way). Checks the teacher's credentials, answers
// from the world's state and carries out the room actions.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "sim/faults.h"
#include "sim/files.h"
#include "sim/journal.h"
#include "sim/net.h"
#include "sim/request.h"
#include "sim/world.h"

namespace kora::sim {

class ServerService {
public:
    ServerService(World& world, Journal& journal, Faults& faults, WorkFolder& work);
    ~ServerService();
    bool Listen(const std::string& ip, std::uint16_t port, int& err);
    std::uint16_t Port() const { return listener_.Port(); }
    // Serves a connection accepted elsewhere (the TLS port's plain side).
    void Accept(int fd, const std::string& peer);

private:
    struct Client {
        std::shared_ptr<Connection> conn;
        std::string buffer;
        std::string held;  // a reply kept back to go out with the next one
    };
    struct Token {
        std::string user;
        std::optional<std::chrono::steady_clock::time_point> expires;
    };

    void Receive(Client& c, std::string_view bytes);
    void Handle(Client& c, const std::string& text);
    void Dispatch(Client& c, const Request& r, const FaultSetup* fault);
    void Reply(Client& c, const Request& r, ojson reply, const FaultSetup* fault, bool secret = false);
    void Refuse(Client& c, const Request& r, const std::string& reason, const FaultSetup* fault);
    bool CheckCredentials(const Client& c, const Request& r, std::string& reason);
    std::string KeyFor(const Client& c) const;
    std::string NewToken(const std::string& user);
    RoomState* RoomFor(const Client& c, const Request& r);
    std::string RoomStatus(const RoomState& room) const;
    std::vector<PcState*> PcsFromIpList(const std::string& list);
    std::string Switch(const Request& r, const std::string& what, bool on);
    std::string PcAction(const Request& r);
    std::string FileAction(const Request& r);

    World& world_;
    Journal& journal_;
    Faults& faults_;
    WorkFolder& work_;
    Listener listener_;
    std::map<Connection*, std::unique_ptr<Client>> clients_;
    std::set<std::string> keyed_;  // client addresses that fetched the key
    std::map<std::string, Token> tokens_;
};

}  // namespace kora::sim
