// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/json_data.h"

#include "protocol/masking.h"
#include "protocol/scramble.h"
#include "base/text_util.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

namespace kora {

namespace {

// The cast to unsigned keeps bytes from 0x80 up, negative as a signed char, from counting as
// blanks; every byte from 0x00 through the space counts.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Deepest nesting of objects and arrays, with strings skipped the way a
// JSON parser reads them. The parser is recursive, so nothing deeper than
// kMaxReplyDepth may reach it.
bool NestingWithinLimit(std::string_view s) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (inString) {
            // A backslash skips the byte after it, so in the text a\"{ the brace still lies inside
            // the string and is not counted.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // Fails as soon as one opener passes the limit, before any parsing is tried.
            if (++depth > kMaxReplyDepth) return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    // Unbalanced brackets still pass here; refusing them is left to the parser.
    return true;
}

bool ValidUtf8(std::string_view t) {
    for (size_t i = 0; i < t.size();) {
        const size_t len = Utf8Length(t, i);
        // A length of 0 from Utf8Length marks a byte that starts no valid sequence, which makes
        // the whole text invalid.
        if (len == 0) return false;
        i += len;
    }
    return true;
}

template <typename Int>
bool ParseDecimal(std::string_view s, Int& out) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    // One leading '+' is allowed because from_chars refuses it; a second one, as in "++5", or a
    // lone "+" is refused.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return false;
    Int value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 10);
    // Overflow counts only when every byte was read: "99999999999999999999" gives INT64_MAX for
    // int64_t but failure for int32_t, so getInt returns 0 where getInt64 clamps.
    if (ec == std::errc::result_out_of_range && end == s.data() + s.size()) {
        // More digits than the type holds: the far end of the range, so that
        // a size bound refuses it rather than reading it as nothing.
        out = s.front() == '-' ? std::numeric_limits<Int>::min() : std::numeric_limits<Int>::max();
        return std::is_same_v<Int, int64_t>;
    }
    // Trailing text spoils the whole value: "12abc" fails, while " 42 " reads as 42 after spaces
    // and tabs are trimmed.
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    out = value;
    return true;
}

}  // namespace

myTJSONData::myTJSONData(std::string_view text) {
    // The size bound applies to the untrimmed text, so surrounding blanks count against it.
    if (text.size() > kMaxReplyBytes) return;
    std::string_view t = Trim(text);
    if (t.size() < 2 || t.front() != '{' || t.back() != '}') return;
    if (!NestingWithinLimit(t)) return;
    // Declared outside the if so that t, which may then point into it, stays valid through the
    // parse.
    std::string repaired;
    if (!ValidUtf8(t)) {
        repaired = RepairUtf8(t);
        t = repaired;
    }
    try {
        // With exceptions off, a syntax error yields a discarded value that is no object and so
        // falls through; an empty object {} also leaves the record invalid.
        auto parsed = nlohmann::json::parse(t.begin(), t.end(), nullptr, /*allow_exceptions=*/false);
        if (parsed.is_object() && !parsed.empty()) {
            Daten = std::move(parsed);
            Gueltig = true;
        }
    } catch (...) {
        // A parser failure of any kind leaves the record invalid.
        Daten = nullptr;
        Gueltig = false;
    }
}

const nlohmann::json* myTJSONData::Find(std::string_view name) const {
    if (!Gueltig || !Daten.is_object()) return nullptr;
    auto it = Daten.find(name);
    // The pointer refers into Daten and stays valid only while this record lives unchanged.
    return it == Daten.end() ? nullptr : &*it;
}

bool myTJSONData::Has(std::string_view name) const { return Find(name) != nullptr; }

std::string myTJSONData::getText(std::string_view name) const {
    const auto* v = Find(name);
    if (!v) return {};
    switch (v->type()) {
        case nlohmann::json::value_t::string: return v->get_ref<const std::string&>();
        case nlohmann::json::value_t::boolean:
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        // Scalars other than strings come back in JSON form, true as "true" and 5 as "5"; null,
        // arrays and objects give an empty string.
        case nlohmann::json::value_t::number_float: return v->dump();
        default: return {};
    }
}

int32_t myTJSONData::getInt(std::string_view name) const {
    const auto* v = Find(name);
    if (!v) return 0;
    constexpr auto kMin = std::numeric_limits<int32_t>::min();
    constexpr auto kMax = std::numeric_limits<int32_t>::max();
    switch (v->type()) {
        case nlohmann::json::value_t::number_integer: {
            auto n = v->get<int64_t>();
            // A value outside the int32 range gives 0, not a clamped bound as getInt64 does.
            return n >= kMin && n <= kMax ? static_cast<int32_t>(n) : 0;
        }
        case nlohmann::json::value_t::number_unsigned: {
            auto n = v->get<uint64_t>();
            return n <= static_cast<uint64_t>(kMax) ? static_cast<int32_t>(n) : 0;
        }
        case nlohmann::json::value_t::number_float: {
            // std::round takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3; NaN and
            // infinities give 0.
            double d = std::round(v->get<double>());
            return std::isfinite(d) && d >= kMin && d <= kMax ? static_cast<int32_t>(d) : 0;
        }
        case nlohmann::json::value_t::string: {
            int32_t n = 0;
            return ParseDecimal(v->get_ref<const std::string&>(), n) ? n : 0;
        }
        default: return 0;
    }
}

int64_t myTJSONData::getInt64(std::string_view name) const {
    const auto* v = Find(name);
    if (!v) return 0;
    constexpr auto kMin = std::numeric_limits<int64_t>::min();
    constexpr auto kMax = std::numeric_limits<int64_t>::max();
    switch (v->type()) {
        case nlohmann::json::value_t::number_integer: return v->get<int64_t>();
        case nlohmann::json::value_t::number_unsigned: {
            auto n = v->get<uint64_t>();
            // Unsigned values above INT64_MAX clamp to it.
            return n <= static_cast<uint64_t>(kMax) ? static_cast<int64_t>(n) : kMax;
        }
        case nlohmann::json::value_t::number_float: {
            double d = std::round(v->get<double>());
            if (std::isnan(d)) return 0;
            // 9.2e18 lies below 2^63, so any double passing both tests converts without overflow;
            // infinities clamp to the bounds.
            if (d >= 9.2e18) return kMax;
            if (d <= -9.2e18) return kMin;
            return static_cast<int64_t>(d);
        }
        case nlohmann::json::value_t::string: {
            int64_t n = 0;
            return ParseDecimal(v->get_ref<const std::string&>(), n) ? n : 0;
        }
        default: return 0;
    }
}

bool myTJSONData::getFlag(std::string_view name) const {
    const auto* v = Find(name);
    if (!v) return false;
    switch (v->type()) {
        case nlohmann::json::value_t::boolean: return v->get<bool>();
        case nlohmann::json::value_t::number_integer: return v->get<int64_t>() != 0;
        case nlohmann::json::value_t::number_unsigned: return v->get<uint64_t>() != 0;
        // Any nonzero number, 0.5 included, counts as set.
        case nlohmann::json::value_t::number_float: return v->get<double>() != 0.0;
        case nlohmann::json::value_t::string: {
            // Only the text "true" in any letter case counts as set; "1" or "yes" gives false.
            std::string s = v->get<std::string>();
            for (auto& c : s)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            return s == "true";
        }
        default: return false;
    }
}

std::string myTJSONData::getREG() const {
    std::string s = getText("REG");
    // Only ASCII capitals are lowered; other bytes, UTF-8 included, pass unchanged.
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Records are separated by runs of bytes up to 0x20; a quoted record may hold blanks and writes a
// quote as two, so a "b c" "x""y" gives a, b c and x"y. An unclosed quote takes the rest, and text
// right after a closing quote starts a new record: "a"b gives a and b.
void TeileListe(std::string_view text, std::vector<std::string>& liste) {
    // Cleared first, so blank text leaves the list empty rather than keeping old records.
    liste.clear();
    size_t i = 0;
    const size_t n = text.size();
    while (true) {
        while (i < n && IsBlankOrControl(text[i])) ++i;
        if (i >= n) break;
        std::string record;
        if (text[i] == '"') {
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        record += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                record += text[i++];
            }
        } else {
            size_t start = i;
            while (i < n && !IsBlankOrControl(text[i])) ++i;
            record.assign(text.substr(start, i - start));
        }
        liste.push_back(std::move(record));
    }
}

std::vector<std::string> TeileListe(std::string_view text) {
    std::vector<std::string> liste;
    TeileListe(text, liste);
    return liste;
}

// Splits at commas, skipping leading spaces; an unquoted field loses trailing spaces, a quoted one
// keeps them and writes a quote as two. Example: ' "x, y" ,b' gives x, y and b; a trailing comma,
// as in "a,", adds an empty last field.
std::vector<std::string> TeileKommaText(std::string_view text) {
    std::vector<std::string> felder;
    // Text that Trim leaves empty yields no fields, while any other text yields at least one.
    if (Trim(text).empty()) return felder;
    size_t i = 0;
    const size_t n = text.size();
    while (true) {
        while (i < n && text[i] == ' ') ++i;
        std::string feld;
        if (i < n && text[i] == '"') {
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        feld += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                feld += text[i++];
            }
            while (i < n && text[i] != ',') ++i;  // anything after the closing quote is dropped
        } else {
            size_t start = i;
            while (i < n && text[i] != ',') ++i;
            std::string_view raw = text.substr(start, i - start);
            while (!raw.empty() && raw.back() == ' ') raw.remove_suffix(1);
            feld.assign(raw);
        }
        felder.push_back(std::move(feld));
        if (i >= n) break;
        ++i;  // the comma
    }
    return felder;
}

// Each double quote, apostrophe, backtick and backslash becomes a space, so the length and all
// other bytes stay as they were.
std::string EntferneQuotes(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c == '"' || c == '\'' || c == '`' || c == '\\') c = ' ';
    return out;
}

// Runs one input through the reply record, each getter and the splitters, and discards every
// result.
void FuzzReplyBytes(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    myTJSONData d(text);
    (void)d.getANTWORT();
    (void)d.getTOKEN();
    (void)d.getTOKENTIME();
    (void)d.getLMN7();
    (void)d.getRAUM();
    (void)d.getBENUTZER();
    (void)d.getREG();
    (void)d.getDISPLAY();
    (void)d.getDATEI();
    (void)d.getGESPERRT();
    // Each ANTWORT record is further split into comma fields, so the comma splitter also runs on
    // text the list splitter produced.
    for (const auto& record : TeileListe(d.getANTWORT())) (void)TeileKommaText(record);
    (void)TeileListe(text);
    (void)TeileKommaText(text);
    (void)EntferneQuotes(text);
    (void)MaskSecrets(text, "GKEY");
    (void)MaskSecrets(text);
    (void)Base64XorDecode(text, "ab", nullptr);
}

}  // namespace kora
