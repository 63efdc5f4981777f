// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/text_util.h"

#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace kora {

// Every byte at or below 0x20 counts as blank; comparing as unsigned char keeps bytes 0x80 and up,
// so UTF-8 text at either end is not cut.
std::string_view Trim(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    return text.substr(b, e - b);
}

std::string TrimCopy(std::string_view text) { return std::string(Trim(text)); }

// Precondition: i < t.size(). Lead bytes 0xc0, 0xc1 and 0xf5 and above fall to the final else,
// which excludes overlong two-byte forms. Example: C3 A9 gives cp = (0x03 << 6) | 0x29 = 0xE9 and
// length 2.
std::size_t Utf8Length(std::string_view t, std::size_t i) {
    const auto b = static_cast<unsigned char>(t[i]);
    std::size_t len;
    std::uint32_t cp;
    if (b < 0x80) return 1;
    if (b >= 0xc2 && b <= 0xdf) {
        len = 2;
        cp = b & 0x1f;
    } else if (b >= 0xe0 && b <= 0xef) {
        len = 3;
        cp = b & 0x0f;
    } else if (b >= 0xf0 && b <= 0xf4) {
        len = 4;
        cp = b & 0x07;
    } else {
        return 0;
    }
    if (i + len > t.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(t[i + k]);
        if ((c & 0xc0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3f);
    }
    // Longer forms must carry a code point that needs their length: E0 80 80 decodes to 0, below
    // 0x800, and is rejected as overlong.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10ffff)) ||
        (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    return len;
}

std::string RepairUtf8(std::string_view t) {
    std::string out;
    out.reserve(t.size() + 8);
    for (size_t i = 0; i < t.size();) {
        // Only one byte is skipped per failure, so each bad byte gets its own replacement: a cut
        // "E2 82" at the end becomes two U+FFFD, and the next valid sequence after bad bytes is
        // kept.
        const size_t len = Utf8Length(t, i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(t.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string ToLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Folds only A-Z; every other byte, including UTF-8, must match exactly.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string JoinWithCommas(const std::vector<std::string>& items) {
    std::string t;
    for (const auto& s : items) {
        if (!t.empty()) t += ',';
        t += s;
    }
    return t;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(pos));
            break;
        }
        lines.emplace_back(text.substr(pos, end - pos));
        // A \r followed by \n is one break; a lone \r or \n is one too. Example: "a\r\nb\n" gives
        // "a", "b", since after the last break pos equals the size and the loop ends, while
        // "a\n\nb" gives "a", "", "b".
        pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    return lines;
}

bool ParseInt(std::string_view text, int& out) {
    text = Trim(text);
    // from_chars accepts a leading minus but not a plus, so a plus is dropped here first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    int value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A range error (a value too big for int) and trailing text such as "4x" both fail; out is
    // written only on success.
    if (ec != std::errc() || ptr != text.data() + text.size()) return false;
    out = value;
    return true;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool ReadSmallFile(const std::string& path, size_t maxBytes, std::string& out, std::string* error) {
    out.clear();
    auto fail = [&](int err) {
        if (error) *error = std::strerror(err);
        out.clear();
        return false;
    };
    // O_NONBLOCK keeps open from waiting on a FIFO with no writer, so the type check below gets to
    // reject it.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return fail(errno);
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        return fail(err);
    }
    if (S_ISDIR(st.st_mode)) {
        close(fd);
        return fail(EISDIR);
    }
    if (!S_ISREG(st.st_mode)) {  // no FIFOs or devices: they may never end
        close(fd);
        return fail(EINVAL);
    }
    char buf[8192];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            close(fd);
            return fail(err);
        }
        if (n == 0) break;
        // Checked before appending, so out never exceeds maxBytes. With maxBytes 10000, a file of
        // 10000 bytes passes as reads of 8192 and 1808; one byte more fails with EFBIG.
        if (out.size() + static_cast<size_t>(n) > maxBytes) {
            close(fd);
            return fail(EFBIG);
        }
        out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes ends the loop as a failure instead of retrying.
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string DirectoryOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // A file directly under the root keeps "/" as its directory: "/c.log" gives "/".
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string ReplaceTilde(const std::string& path, const std::string& home) {
    // Only the first character is replaced: "~/docs" becomes home followed by "/docs".
    if (!path.empty() && path.front() == '~') return home + path.substr(1);
    return path;
}

std::optional<std::array<int, 4>> IPv4Zerlegen(std::string_view text) {
    text = Trim(text);
    int dots = 0;
    // Only digits and dots pass, so signs, inner blanks and hex letters are refused before any
    // parsing.
    for (char c : text) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return std::nullopt;
    }
    if (dots != 3) return std::nullopt;
    std::array<int, 4> parts{};
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        auto dot = text.find('.', pos);
        auto part = text.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
        int value = 256;
        // An empty part, as in "1..2.3", fails ParseInt and leaves 256, which is then rejected
        // like any part above 255.
        if (!ParseInt(part, value) || value < 0) value = 256;
        if (value > 255) return std::nullopt;
        parts[static_cast<size_t>(i)] = value;
        pos = dot + 1;
    }
    return parts;
}

bool IPv4Gueltig(std::string_view text) { return IPv4Zerlegen(text).has_value(); }

bool MACGueltig(std::string_view text) {
    // Lowercasing first lets A-F count as digits. "aa:bb:cc:dd:ee:ff" gives 5 separators and 12
    // digits; "aabbccddeeff" gives 0 and 12.
    std::string mac = ToLowerAscii(Trim(text));
    if (mac.empty()) return false;
    int separators = 0, digits = 0;
    for (char c : mac) {
        if (c == ':' || c == '-')
            ++separators;
        else if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))
            ++digits;
    }
    return (separators == 0 || separators == 5) && digits == 12;
}

}  // namespace kora
