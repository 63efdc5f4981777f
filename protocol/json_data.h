// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A received reply (from the server or a pupil PC) and the helpers used on
// reply and payload texts. Replies are outside input: the record accepts any
// bytes, never throws, and hands out typed values with defaults.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kora {

// Largest reply the console reads in one piece; longer texts are not parsed.
inline constexpr size_t kMaxReplyBytes = 262144;
// Deepest nesting of objects and arrays a reply may have (replies are flat).
inline constexpr int kMaxReplyDepth = 32;

class myTJSONData {
public:
    // Parses text: blanks and control characters around it are trimmed; it
    // must then be one JSON object with at least one member. Anything else
    // gives an invalid record. Bytes that are not valid UTF-8 are replaced
    // by U+FFFD before parsing: a bad name in a list costs that name (it
    // reads with the replacement character), not the whole reply.
    explicit myTJSONData(std::string_view text);

    bool Gueltig = false;
    nlohmann::json Daten;  // the object; null when invalid

    // Readers: the member's value, or the default when the member is
    // missing, has a type that cannot be converted or the record is invalid.
    std::string getANTWORT() const { return getText("ANTWORT"); }
    std::string getTOKEN() const { return getText("TOKEN"); }
    int32_t getTOKENTIME() const { return getInt("TOKENTIME"); }
    bool getLMN7() const { return getFlag("LMN7"); }
    std::string getRAUM() const { return getText("RAUM"); }
    std::string getBENUTZER() const { return getText("BENUTZER"); }
    std::string getREG() const;  // lower-cased (A-Z only)
    std::string getDISPLAY() const { return getText("DISPLAY"); }
    // The announced size of a picture or file: 64-bit, so that no size wraps
    // into a small one before it is bounded.
    int64_t getDATEI() const { return getInt64("DATEI"); }
    bool getGESPERRT() const { return getFlag("GESPERRT"); }

    // The conversions behind the readers, for any member name.
    // Text: a string as it is; a number or boolean in its JSON form; else "".
    std::string getText(std::string_view name) const;
    // Integer: a number in the 32-bit range (fractions rounded), or a string
    // holding a decimal integer (surrounding blanks allowed); else 0.
    int32_t getInt(std::string_view name) const;
    // 64-bit integer, the same forms; a number beyond the range reads as the
    // nearest end of the range (a size then is "too large", never small).
    int64_t getInt64(std::string_view name) const;
    // Flag: a boolean; a string "true"/"false" (any case); a number (non-zero
    // is true); else false.
    bool getFlag(std::string_view name) const;
    bool Has(std::string_view name) const;

private:
    const nlohmann::json* Find(std::string_view name) const;
};

// Splits a list answer into records: records are separated by blanks or any
// other byte up to and including the blank (line ends, tabs); runs of them
// separate once. A record starting with a double quote runs to the closing
// quote and may contain blanks; a doubled quote inside stands for one quote;
// the quotes are removed. liste is cleared first.
void TeileListe(std::string_view text, std::vector<std::string>& liste);
std::vector<std::string> TeileListe(std::string_view text);

// Splits a comma text into fields: fields are separated by commas; a field
// in double quotes may contain commas (a doubled quote stands for one);
// blanks around a field are dropped. Empty text gives no field; "a,,b"
// gives an empty middle field.
std::vector<std::string> TeileKommaText(std::string_view text);

// text with every double quote, single quote, backquote and backslash
// replaced by a blank.
std::string EntferneQuotes(std::string_view text);

// Entry for fuzzing: runs every reader and text helper over bytes that came
// from outside. Never throws.
void FuzzReplyBytes(const uint8_t* data, size_t size);

}  // namespace kora
