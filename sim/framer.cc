// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/framer.h"

namespace kora::sim {

namespace {
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
constexpr int kMaxDepth = 16;
}  // namespace

// Leading blanks are dropped, among them the carriage return after a request to a pupil PC. Bytes
// before the next "{" come back as Garbage: buffer xy{"a":1} gives object xy and leaves {"a":1}.
Frame NextObject(std::string& buffer, std::string& object) {
    std::size_t start = 0;
    while (start < buffer.size() && Blank(buffer[start])) ++start;
    buffer.erase(0, start);
    if (buffer.empty()) return Frame::Incomplete;
    if (buffer[0] != '{') {
        std::size_t next = buffer.find('{');
        object = buffer.substr(0, next);
        buffer.erase(0, next == std::string::npos ? buffer.size() : next);
        return Frame::Garbage;
    }
    int depth = 0;
    bool inString = false, escaped = false;
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        char c = buffer[i];
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // Braces and brackets count together; beyond kMaxDepth the whole buffer is dropped as
            // Garbage.
            if (++depth > kMaxDepth) {
                object = buffer;
                buffer.clear();
                return Frame::Garbage;
            }
        } else if (c == '}' || c == ']') {
            // The object ends where depth first returns to zero: {"a":{"b":1}} goes 1, 2, 1, 0 at
            // its last character. On Incomplete the buffer stays whole, and the next call scans it
            // again from the start.
            if (--depth == 0) {
                object = buffer.substr(0, i + 1);
                buffer.erase(0, i + 1);
                return Frame::Complete;
            }
        }
    }
    return Frame::Incomplete;
}

}  // namespace kora::sim
