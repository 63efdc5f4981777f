// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ini_file.h"

#include "base/file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/text_util.h"

namespace kora {

namespace {

// Configuration files are small; anything beyond this is not one of ours.
constexpr size_t kMaxIniSize = 4 * 1024 * 1024;

bool SameName(std::string_view a, std::string_view b) {
    // Every lookup below compares section and key names through this, so spacing around a name
    // does not matter, nor letter case as EqualsIgnoreCase treats it.
    return EqualsIgnoreCase(Trim(a), Trim(b));
}

}  // namespace

// Each line keeps its raw text, so lines no call changes are written back exactly. "[name]" starts
// a section, and text after the "]" is ignored; a "[" line without "]", a comment (; or #) or a
// line without "=" is kept as plain text. A key line splits at its first "=": "xpos = 5" gives the
// key "xpos" and the untrimmed value " 5". Lines before the first heading carry the section the
// caller passes in.
IniFile::Line IniFile::Parse(std::string text, const std::string& currentSection) {
    Line line;
    line.section = currentSection;
    std::string_view t = Trim(text);
    if (!t.empty() && t.front() == '[') {
        auto close = t.find(']');
        if (close != std::string_view::npos) {
            line.isSection = true;
            line.section = std::string(Trim(t.substr(1, close - 1)));
        }
    } else if (!t.empty() && t.front() != ';' && t.front() != '#') {
        auto eq = text.find('=');
        if (eq != std::string::npos) {
            line.key = std::string(Trim(std::string_view(text).substr(0, eq)));
            if (!line.key.empty()) {
                line.isKey = true;
                line.value = text.substr(eq + 1);
            }
        }
    }
    line.text = std::move(text);
    return line;
}

void IniFile::SetText(std::string_view text) {
    lines_.clear();
    bom_.clear();
    eol_ = "\n";
    // A UTF-8 byte order mark is removed from the lines and written back in front by Text().
    if (text.starts_with("\xEF\xBB\xBF")) {
        bom_ = "\xEF\xBB\xBF";
        text.remove_prefix(3);
    }
    bool eolKnown = false;
    std::string section;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        std::string raw(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
        // A last line without a break is still a line; a trailing break adds no empty line, and
        // Text() ends the file with eol_.
        if (end == std::string_view::npos) {
            pos = text.size();
        } else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
            // Only the first line break found decides eol_: "a\r\nb\nc" is written back with
            // "\r\n" after every line.
            if (!eolKnown) eol_ = "\r\n";
            pos = end + 2;
        } else {
            if (!eolKnown) eol_ = std::string(1, text[end]);
            pos = end + 1;
        }
        eolKnown = eolKnown || end != std::string_view::npos;
        Line line = Parse(std::move(raw), section);
        if (line.isSection) section = line.section;
        lines_.push_back(std::move(line));
    }
}

std::string IniFile::Text() const {
    std::string out = bom_;
    for (const auto& l : lines_) {
        out += l.text;
        out += eol_;
    }
    return out;
}

bool IniFile::Load(const std::string& path, std::string* error) {
    // Cleared first, so a failed read leaves an empty file, not the lines of an earlier load.
    SetText({});
    std::string text;
    std::string why;
    if (!ReadSmallFile(path, kMaxIniSize, text, &why)) {
        if (error) *error = why;
        return false;
    }
    SetText(text);
    return true;
}

bool IniFile::Save(const std::string& path, std::string* error) const {
    return WriteFileAtomically(path, Text(), error);
}

int IniFile::FindKey(std::string_view section, std::string_view key) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line& l = lines_[i];
        // The first match wins; Get and Set ignore later duplicates of a key, while Remove erases
        // them all.
        if (l.isKey && SameName(l.section, section) && SameName(l.key, key)) return static_cast<int>(i);
    }
    return -1;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
    int i = FindKey(section, key);
    if (i < 0) return std::nullopt;
    return lines_[static_cast<size_t>(i)].value;
}

bool IniFile::HasSection(std::string_view section) const {
    for (const auto& l : lines_)
        if (l.isSection && SameName(l.section, section)) return true;
    return false;
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view rawValue) {
    // A line end inside a value would break the file apart; it has no
    // meaning in a one-line value, so it is dropped.
    std::string value;
    for (char c : rawValue)
        if (c != '\r' && c != '\n') value += c;
    int i = FindKey(section, key);
    // An existing line is rewritten as key=value with no spaces, keeping the key's spelling from
    // the file but dropping its old layout.
    if (i >= 0) {
        Line& l = lines_[static_cast<size_t>(i)];
        l.text = l.key + "=" + std::string(value);
        l.value = value;
        return;
    }
    std::string text = std::string(key) + "=" + value;
    // Insert after the last key line of the first block of that section.
    int sectionStart = -1;
    for (size_t k = 0; k < lines_.size(); ++k) {
        if (lines_[k].isSection && SameName(lines_[k].section, section)) {
            sectionStart = static_cast<int>(k);
            break;
        }
    }
    if (sectionStart < 0) {
        // A blank line separates a new section from a last line that is not blank; the blank line
        // belongs to the section before it.
        if (!lines_.empty() && !Trim(lines_.back().text).empty()) lines_.push_back(Parse("", lines_.back().section));
        Line head = Parse("[" + std::string(section) + "]", std::string(section));
        std::string name = head.section;
        lines_.push_back(std::move(head));
        lines_.push_back(Parse(std::move(text), name));
        return;
    }
    size_t insertAt = static_cast<size_t>(sectionStart) + 1;
    // The new key goes after the last key of the section's first block, before trailing comments
    // or blank lines; a section without keys gets it right after its heading.
    for (size_t k = insertAt; k < lines_.size() && !lines_[k].isSection; ++k)
        if (lines_[k].isKey) insertAt = k + 1;
    std::string name = lines_[static_cast<size_t>(sectionStart)].section;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), Parse(std::move(text), name));
}

void IniFile::Remove(std::string_view section, std::string_view key) {
    std::erase_if(lines_, [&](const Line& l) {
        return l.isKey && SameName(l.section, section) && SameName(l.key, key);
    });
}

void IniFile::RemoveSection(std::string_view section) {
    if (Trim(section).empty()) return;  // the lines before the first heading are no section
    // Every block of the section goes, including its heading, comments and blank lines.
    std::erase_if(lines_, [&](const Line& l) { return SameName(l.section, section); });
}

}  // namespace kora
