// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small INI reader and writer that keeps a file as it is: unknown
// sections and keys, comments, blank lines and their order survive a
// read-modify-write. Backslashes are ordinary characters (the files carry
// Windows paths such as "H:\.kora\kora_sk.log").
//
// Format: "[Section]" opens a section; "key=value" sets a key. Section and
// key names are compared without regard to ASCII case and without the
// blanks around them; the value is everything after the first "=" up to the
// line end, taken as written. Lines starting with ";" or "#" are comments.
// When a key occurs twice in a section, the first one counts. A UTF-8 byte
// order mark and "\r\n" line ends are kept when the file is written again.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kora {

class IniFile {
public:
    IniFile() = default;
    explicit IniFile(std::string_view text) { SetText(text); }

    // Reads a file. A missing or unreadable file gives an empty document and
    // false; *error then holds the reason.
    bool Load(const std::string& path, std::string* error = nullptr);
    // Writes the document with WriteFileAtomically (base/file_writer.h): a
    // link stays a link and its target is written; a failed write never
    // leaves a half-written file. *error holds a German reason.
    bool Save(const std::string& path, std::string* error = nullptr) const;

    void SetText(std::string_view text);
    std::string Text() const;

    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    bool HasSection(std::string_view section) const;

    // Replaces the first line of the key, or adds the key at the end of its
    // section (after the section's last key), or adds the section at the end
    // of the file.
    void Set(std::string_view section, std::string_view key, std::string_view value);
    // Removes every line of the key in the section.
    void Remove(std::string_view section, std::string_view key);
    // Removes the section: its heading and every line up to the next
    // heading (keys, comments and blank lines), in every block of that name.
    void RemoveSection(std::string_view section);

private:
    struct Line {
        std::string text;     // the line as in the file, without its line end
        std::string section;  // the section the line belongs to ("" before the first)
        bool isSection = false;
        bool isKey = false;
        std::string key;      // trimmed key name (isKey)
        std::string value;    // value as written (isKey)
    };
    static Line Parse(std::string text, const std::string& currentSection);
    int FindKey(std::string_view section, std::string_view key) const;

    std::vector<Line> lines_;
    std::string bom_;
    std::string eol_ = "\n";
};

}  // namespace kora
