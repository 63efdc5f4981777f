// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A scoped list of signal connections: every connection added ends when
// the list ends (or is cleared), so a handler that captured its owner can
// never run after the owner is gone. Windows and forms keep one as their
// last member: members end in reverse order, so the connections end before
// anything their handlers use.
#include <sigc++/connection.h>

#include <utility>
#include <vector>

namespace kora {

class Connections {
public:
    Connections() = default;
    ~Connections() { Clear(); }
    Connections(const Connections&) = delete;
    Connections& operator=(const Connections&) = delete;

    // Keeps the connection; returns it for callers that end it early.
    sigc::connection Add(sigc::connection c) {
        list_.push_back(c);
        return c;
    }
    Connections& operator+=(sigc::connection c) {
        Add(std::move(c));
        return *this;
    }
    // Ends every connection kept so far.
    void Clear() {
        for (auto& c : list_) c.disconnect();
        list_.clear();
    }
    std::size_t Size() const { return list_.size(); }

private:
    std::vector<sigc::connection> list_;
};

}  // namespace kora
