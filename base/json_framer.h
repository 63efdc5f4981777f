// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Cuts a byte stream into complete JSON objects. TCP delivers bytes, not
// messages: one reply may arrive in several pieces and several replies may
// arrive in one piece. The framer keeps the bytes until an object is
// complete (brace matching that respects strings and escapes) and hands out
// each complete object in order.
//
// Outside the objects, blanks and line ends are skipped. Other bytes that
// do not start an object are handed out as a frame of their own (up to the
// next "{"), so that the reader reports them as invalid instead of silently
// dropping them.
//
// The bytes of one object are bounded: an object that grows beyond the
// limit is discarded and the rest of it is skipped up to its closing brace;
// TakeOverflows() tells the caller so that it can log it.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace kora {

class JsonFramer {
public:
    static constexpr std::size_t kDefaultLimit = 262144;

    explicit JsonFramer(std::size_t limit = kDefaultLimit) : limit_(limit) {}

    // Adds received bytes. Complete frames become available through Next().
    void Feed(std::string_view bytes);

    // Takes the next complete frame; false when there is none.
    bool Next(std::string& frame);
    bool HasFrame() const { return !frames_.empty(); }
    std::size_t Frames() const { return frames_.size(); }

    // Number of objects discarded for exceeding the limit since the last
    // call. Resets the count.
    std::size_t TakeOverflows();
    // True while the rest of an oversized object is being skipped.
    bool Discarding() const { return discarding_; }

    // Bytes of an incomplete object kept for the next Feed.
    std::size_t Pending() const { return buffer_.size(); }
    const std::string& PendingBytes() const { return buffer_; }
    std::size_t Limit() const { return limit_; }

    // Forgets everything (for a new connection).
    void Reset();

private:
    void Scan(char c);

    std::size_t limit_;
    std::string buffer_;        // bytes of the object (or stray text) under way
    std::deque<std::string> frames_;
    int depth_ = 0;             // brace depth inside the current object
    bool inString_ = false;
    bool escape_ = false;
    bool stray_ = false;        // collecting bytes outside an object
    bool discarding_ = false;   // skipping the rest of an oversized object
    std::size_t overflows_ = 0;
};

}  // namespace kora
