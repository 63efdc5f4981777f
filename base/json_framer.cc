// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/json_framer.h"

namespace kora {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

}  // namespace

void JsonFramer::Feed(std::string_view bytes) {
    for (char c : bytes) Scan(c);
    // Stray text is handed out at the end of each piece (it never completes).
    if (stray_ && !buffer_.empty()) {
        frames_.push_back(std::move(buffer_));
        buffer_.clear();
        stray_ = false;
    }
}

void JsonFramer::Scan(char c) {
    if (depth_ == 0) {
        // Between objects.
        if (c == '{') {
            // A new object begins here. Stray text collected before it goes out first, so frames
            // keep the order of the stream.
            if (stray_) {
                frames_.push_back(std::move(buffer_));
                buffer_.clear();
                stray_ = false;
            }
            depth_ = 1;
            inString_ = escape_ = false;
            buffer_.push_back(c);
            return;
        }
        if (stray_) {
            // Once stray text reaches the limit, further bytes are dropped without counting an
            // overflow; the stray frame keeps only its first limit bytes.
            if (buffer_.size() < limit_) buffer_.push_back(c);
            return;
        }
        if (IsBlank(c)) return;
        stray_ = true;
        buffer_.push_back(c);
        return;
    }

    // Inside an object.
    if (!discarding_) buffer_.push_back(c);
    if (inString_) {
        if (escape_) {
            escape_ = false;
        } else if (c == '\\') {
            escape_ = true;
        } else if (c == '"') {
            inString_ = false;
        }
    } else if (c == '"') {
        inString_ = true;
    } else if (c == '{' || c == '[') {
        // Braces and brackets share one depth counter. Only their count decides where an object
        // ends, not whether they match in kind.
        ++depth_;
    } else if (c == '}' || c == ']') {
        --depth_;
    }

    // The bound holds for the closing byte too: an object of limit + 1
    // bytes is refused.
    if (!discarding_ && buffer_.size() > limit_) {
        discarding_ = true;
        ++overflows_;
        buffer_.clear();
        buffer_.shrink_to_fit();
    }
    if (depth_ == 0) {
        if (discarding_) {
            discarding_ = false;
        } else {
            frames_.push_back(std::move(buffer_));
        }
        buffer_.clear();
    }
}

bool JsonFramer::Next(std::string& frame) {
    if (frames_.empty()) return false;
    frame = std::move(frames_.front());
    frames_.pop_front();
    return true;
}

std::size_t JsonFramer::TakeOverflows() {
    std::size_t n = overflows_;
    overflows_ = 0;
    return n;
}

void JsonFramer::Reset() {
    buffer_.clear();
    frames_.clear();
    depth_ = 0;
    inString_ = escape_ = stray_ = discarding_ = false;
    overflows_ = 0;
}

}  // namespace kora
