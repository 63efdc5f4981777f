// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small text, file and address helpers shared by every subsystem.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kora {

// Removes leading and trailing characters up to the blank (control
// characters, line breaks, tabs and blanks).
std::string_view Trim(std::string_view text);
std::string TrimCopy(std::string_view text);

// Length of the valid UTF-8 sequence that starts at text[i] (1 to 4), 0
// when none starts there (a stray byte, an overlong or cut sequence, a
// surrogate, a code point beyond U+10FFFF).
std::size_t Utf8Length(std::string_view text, std::size_t i);

// The text with every byte that is not part of valid UTF-8 replaced by
// U+FFFD (outside text shown in a widget, or parsed).
std::string RepairUtf8(std::string_view text);

std::string ToLowerAscii(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// Splits at "\r\n", "\n" or "\r". A line end after the last line does not
// give an empty last line; an empty text gives no lines.
std::vector<std::string> SplitLines(std::string_view text);
// The items joined by "," as they are (no quoting).
std::string JoinWithCommas(const std::vector<std::string>& items);

// Decimal integer, optionally signed; nothing else around it except blanks.
// Returns false for anything that is not a whole number fitting an int.
bool ParseInt(std::string_view text, int& out);

bool FileExists(const std::string& path);       // anything that is not a directory
bool DirectoryExists(const std::string& path);
bool PathExists(const std::string& path);

// Reads a whole regular file of at most maxBytes. On failure *error holds a
// text for the teacher (the system's error text).
bool ReadSmallFile(const std::string& path, size_t maxBytes, std::string& out, std::string* error = nullptr);

// Writes all bytes to fd, continuing after short writes and interruptions.
bool WriteAll(int fd, std::string_view data);

// The directory part of a path ("/a/b/c.log" -> "/a/b"; "c.log" -> "").
std::string DirectoryOf(const std::string& path);

// Replaces a "~" at the first position by home (the rest of the text
// follows it unchanged); any other text is returned as it is.
std::string ReplaceTilde(const std::string& path, const std::string& home);

// Address texts: a dotted IPv4 address of four parts 0..255 (blanks around
// it allowed), and a MAC address of twelve hex digits, with no separators
// or five ":" or "-".
std::optional<std::array<int, 4>> IPv4Zerlegen(std::string_view text);
bool IPv4Gueltig(std::string_view text);
bool MACGueltig(std::string_view text);

}  // namespace kora
