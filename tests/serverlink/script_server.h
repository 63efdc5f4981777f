// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small scripted server on 127.0.0.1 for server-link tests, driven by the
// default main loop: it accepts connections, cuts what it receives into
// JSON requests and answers each one as the test's script says (several
// writes, delays, silence, a dropped connection).
#include <nlohmann/json.hpp>
#include <sigc++/connection.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kora::test {

class ScriptServer {
public:
    // One write of an answer: bytes after delayMs (counted from the request).
    struct Write {
        std::string bytes;
        unsigned delayMs = 0;
    };
    struct Answer {
        std::vector<Write> writes;  // empty: no answer
        bool close = false;         // close the connection after the writes
    };

    ScriptServer();
    ~ScriptServer();

    uint16_t Port() const { return port_; }

    // Decides the answer to a request (its parsed object and its text).
    std::function<Answer(const nlohmann::json& request, const std::string& text)> script;

    std::vector<std::string> requests;  // every request text in order
    int connections = 0;                // accepted so far
    int open = 0;                       // open now

    // Codes ("BEFEHL") of the requests in order.
    std::vector<std::string> Codes() const;

    // Plain answer helpers.
    static Answer Reply(const std::string& bytes) { return Answer{{{bytes, 0}}, false}; }
    static Answer Silence() { return Answer{}; }

private:
    struct Conn;
    bool OnAccept();
    bool OnRead(const std::shared_ptr<Conn>& c);
    void Close(const std::shared_ptr<Conn>& c);

    int fd_ = -1;
    uint16_t port_ = 0;
    std::vector<std::shared_ptr<Conn>> conns_;
    std::vector<sigc::connection> sources_;
};

}  // namespace kora::test
