// SPDX-License-Identifier: GPL-3.0-or-later
#include "serverlink/reply_table.h"

#include <stdexcept>
#include <utility>

namespace kora {

// Shared by the table and all its registrations. A registration holds this only weakly, so it can
// outlive the table.
struct ReplyRegistration::Entries {
    template <class H>
    struct Entry {
        unsigned id = 0;
        H handler;
    };
    // std::less<> lets lookups use a string_view without building a std::string.
    std::map<std::string, Entry<ReplyHandler>, std::less<>> replies;
    std::map<std::string, Entry<TimeoutHandler>, std::less<>> timeouts;
    // Starts at 1 so that id 0 can mean "no registration". Replies and time-outs draw from the
    // same counter.
    unsigned nextId = 1;
};

namespace {

// Erases only when the id matches. A stale registration whose slot has since been taken by a newer
// handler leaves that handler in place.
template <class Map>
void Erase(Map& map, const std::string& slot, unsigned id) {
    auto it = map.find(slot);
    if (it != map.end() && it->second.id == id) map.erase(it);
}

// Throws std::logic_error for an empty slot, an empty handler or a slot that already has a
// handler. The id is drawn only after all checks pass.
template <class Map, class H>
unsigned Add(Map& map, unsigned& nextId, std::string_view slot, H handler, const char* what) {
    if (slot.empty()) throw std::logic_error(std::string("ReplyTable: ") + what + " handler for the empty slot");
    if (!handler) throw std::logic_error(std::string("ReplyTable: empty ") + what + " handler for " + std::string(slot));
    if (map.find(slot) != map.end())
        throw std::logic_error(std::string("ReplyTable: second ") + what + " handler for " + std::string(slot));
    const unsigned id = nextId++;
    map.emplace(std::string(slot), typename Map::mapped_type{id, std::move(handler)});
    return id;
}

// Returns a copy of the handler, or an empty one built from nullptr when the slot has no entry.
template <class Map>
auto Find(const Map& map, std::string_view slot) -> decltype(map.begin()->second.handler) {
    auto it = map.find(slot);
    if (it == map.end()) return nullptr;
    return it->second.handler;
}

}  // namespace

// The source is left without entries and with id 0, so its Reset or destruction removes nothing.
ReplyRegistration::ReplyRegistration(ReplyRegistration&& other) noexcept
    : entries_(std::move(other.entries_)), slot_(std::move(other.slot_)), timeout_(other.timeout_), id_(other.id_) {
    other.entries_.reset();
    other.id_ = 0;
}

ReplyRegistration& ReplyRegistration::operator=(ReplyRegistration&& other) noexcept {
    if (this != &other) {
        // Drops this object's own registration before taking over the other's.
        Reset();
        entries_ = std::move(other.entries_);
        slot_ = std::move(other.slot_);
        timeout_ = other.timeout_;
        id_ = other.id_;
        other.entries_.reset();
        other.id_ = 0;
    }
    return *this;
}

void ReplyRegistration::Reset() {
    // If the table is gone, there is nothing to erase and only the local state is cleared.
    if (auto e = entries_.lock()) {
        if (timeout_)
            Erase(e->timeouts, slot_, id_);
        else
            Erase(e->replies, slot_, id_);
    }
    entries_.reset();
    id_ = 0;
}

// A registration counts as active only while its slot still holds the same id, so it turns false
// once it has been reset or replaced.
bool ReplyRegistration::Active() const {
    auto e = entries_.lock();
    if (!e) return false;
    if (timeout_) {
        auto it = e->timeouts.find(slot_);
        return it != e->timeouts.end() && it->second.id == id_;
    }
    auto it = e->replies.find(slot_);
    return it != e->replies.end() && it->second.id == id_;
}

ReplyTable::ReplyTable() : entries_(std::make_shared<ReplyRegistration::Entries>()) {}

ReplyRegistration ReplyTable::OnReply(std::string_view slot, ReplyHandler handler) {
    const unsigned id = Add(entries_->replies, entries_->nextId, slot, std::move(handler), "reply");
    return ReplyRegistration(entries_, std::string(slot), false, id);
}

ReplyRegistration ReplyTable::OnTimeout(std::string_view slot, TimeoutHandler handler) {
    const unsigned id = Add(entries_->timeouts, entries_->nextId, slot, std::move(handler), "time-out");
    return ReplyRegistration(entries_, std::string(slot), true, id);
}

ReplyHandler ReplyTable::Reply(std::string_view slot) const { return Find(entries_->replies, slot); }

TimeoutHandler ReplyTable::Timeout(std::string_view slot) const { return Find(entries_->timeouts, slot); }

}  // namespace kora
