// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The handlers of the server link's exchanges, keyed by the value of the
// awaited-exchange slot (a code of protocol/codes.h or a flow name there).
// Each feature registers the handler of its replies and of its reply
// time-out; the link looks them up, so its dispatcher knows no exchange by
// name. A registration is a handle: it ends when its owner drops it (or
// when the table is gone first), so no handler outlives the object it
// calls into.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace kora {

class myTJSONData;

// What the link does after a reply time-out's handler ran.
struct TimeoutOutcome {
    // Shown and logged under "FEHLER, TIMEOUT!"; empty: nothing is shown.
    std::string text;
    // A step of the log-on chain: while the log-on runs, it is tried again
    // after a pause, and the text is shown only for the first attempt.
    bool logonStep = false;
    // The handler took the exchange over (it ends the slot itself): the
    // link does nothing more for this time-out.
    bool taken = false;
};

using ReplyHandler = std::function<void(const myTJSONData& reply)>;
using TimeoutHandler = std::function<TimeoutOutcome()>;

class ReplyTable;

// One registered handler; move-only. Dropping it removes the handler.
class ReplyRegistration {
public:
    ReplyRegistration() = default;
    ~ReplyRegistration() { Reset(); }
    ReplyRegistration(ReplyRegistration&& other) noexcept;
    ReplyRegistration& operator=(ReplyRegistration&& other) noexcept;
    ReplyRegistration(const ReplyRegistration&) = delete;
    ReplyRegistration& operator=(const ReplyRegistration&) = delete;

    // Removes the handler now.
    void Reset();
    bool Active() const;

private:
    friend class ReplyTable;
    struct Entries;
    ReplyRegistration(std::weak_ptr<Entries> entries, std::string slot, bool timeout, unsigned id)
        : entries_(std::move(entries)), slot_(std::move(slot)), timeout_(timeout), id_(id) {}

    std::weak_ptr<Entries> entries_;
    std::string slot_;
    bool timeout_ = false;
    unsigned id_ = 0;
};

class ReplyTable {
public:
    ReplyTable();

    // Registers the handler of the replies awaited in slot. One handler per
    // slot: a second registration of a slot still held is a programming
    // error (std::logic_error).
    [[nodiscard]] ReplyRegistration OnReply(std::string_view slot, ReplyHandler handler);
    // Registers the handler of the reply time-out of slot; one per slot.
    [[nodiscard]] ReplyRegistration OnTimeout(std::string_view slot, TimeoutHandler handler);

    // The handler for slot, or nullptr. The returned function is a copy, so
    // that a handler may drop its own registration while it runs.
    ReplyHandler Reply(std::string_view slot) const;
    TimeoutHandler Timeout(std::string_view slot) const;

private:
    std::shared_ptr<ReplyRegistration::Entries> entries_;
};

}  // namespace kora
