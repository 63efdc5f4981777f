// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/masking.h"

#include "base/text_util.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kora {

namespace {

// Levels of JSON inside JSON strings that are read; deeper strings that may
// hold members are masked whole.
constexpr int kMaxNesting = 8;

bool IsQuote(char c) { return c == '"' || c == '\''; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The name as a JSON reader would see it (escapes resolved, as often as it
// is nested), trimmed and in upper case. Only ASCII matters for the check.
std::string NormalizedName(std::string_view raw) {
    std::string cur(raw);
    for (int round = 0; round < 8 && cur.find('\\') != std::string::npos; ++round) {
        std::string next;
        for (size_t i = 0; i < cur.size(); ++i) {
            if (cur[i] != '\\' || i + 1 >= cur.size()) {
                next += cur[i];
                continue;
            }
            if (cur[i + 1] == 'u' && i + 5 < cur.size()) {
                int v = 0;
                bool hex = true;
                for (size_t h = 2; h < 6; ++h) {
                    int d = HexValue(cur[i + h]);
                    if (d < 0) hex = false;
                    v = v * 16 + std::max(d, 0);
                }
                if (hex) {
                    next += v < 0x80 ? static_cast<char>(v) : '?';
                    i += 5;
                    continue;
                }
            }
            next += cur[i + 1];
            ++i;
        }
        cur = std::move(next);
    }
    size_t b = 0, e = cur.size();
    while (b < e && IsSpace(cur[b])) ++b;
    while (e > b && IsSpace(cur[e - 1])) --e;
    std::string name = cur.substr(b, e - b);
    for (auto& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

bool IsSecretName(const std::string& name, bool antwortSecret) {
    if (name.empty()) return false;
    if (antwortSecret && name == "ANTWORT") return true;
    if (name == "KDP5") return true;  // digest of the service password
    if (name == "TOKENTIME") return false;
    for (const char* part : {"PASS", "PW", "TOKEN", "KEY", "SECRET"})
        if (name.find(part) != std::string::npos) return true;
    return false;
}

bool IsAntwortSecretExchange(std::string_view exchange) {
    std::string ex(exchange);
    for (auto& c : ex)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const char* code : {"GKEY", "GTOK", "GKDP", "GVTP", "GVPP"})
        if (ex == code) return true;
    return false;
}

// Bytes [begin, end) of the text that are replaced by the mask; an empty
// span (an empty secret string) gets the mask inserted.
struct Span {
    size_t begin, end;
};

// A string token: the opening quote, its content and the position after
// the closing quote (the end of the text when it is not closed).
struct Str {
    size_t open, begin, end, after;
    bool closed;
};

// Reads one text as a stream of JSON tokens and collects the spans of the
// values of secret members.
//
// Outside any object the text is prose: a quote may start a member name
// (its string followed by a colon; a secret one has its value masked), and
// "{" or "[" starts a value read by the JSON grammar. Inside a value the tokens are read as JSON: strings
// (with their escapes, double or single quoted), punctuation and bare words.
// A token the grammar does not allow there (invalid or cut JSON) ends the
// value; reading goes on as prose from the content of the last string (its
// closing quote may have been an opening one) or from the token itself.
// String contents that may hold members (JSON inside a JSON string, e.g. a
// logged request) are decoded and read the same way, one level deeper; their
// spans are mapped back onto the raw bytes.
class Scanner {
public:
    Scanner(std::string_view text, bool antwortSecret, int level, std::vector<Span>& spans)
        : t_(text), n_(text.size()), antwortSecret_(antwortSecret), level_(level), spans_(spans),
          budget_(16 * text.size() + 4096) {}

    void Run() {
        size_t p = 0;
        while (p < n_) {
            if (work_ > budget_) {
                // Input that keeps the reader going back and forth: what is
                // left is masked rather than read any further.
                spans_.push_back({p, n_});
                return;
            }
            ++work_;
            const char c = t_[p];
            if (c == '{' || c == '[') {
                p = Value(p);
            } else if (IsQuote(c) && !Escaped(p)) {
                Str s = Lex(p);
                size_t after = SkipSpace(s.after);
                // The content is read as prose as well (the quote may not
                // open a string at all), so nothing inside it is skipped.
                if (s.closed && after < n_ && t_[after] == ':' && Secret(s)) {
                    MaskValue(SkipSpace(after + 1));
                } else {
                    Nested(s);
                }
                ++p;
            } else {
                ++p;
            }
        }
    }

private:
    bool Escaped(size_t p) const {
        size_t run = 0;
        while (run < p && t_[p - 1 - run] == '\\') ++run;
        return run % 2 == 1;
    }

    size_t SkipSpace(size_t p) const {
        while (p < n_ && IsSpace(t_[p])) ++p;
        return p;
    }

    Str Lex(size_t q) {
        const char quote = t_[q];
        size_t i = q + 1;
        while (i < n_) {
            const char c = t_[i];
            if (c == '\\') {
                i += 2;
                continue;
            }
            if (c == quote) {
                work_ += i - q;
                return {q, q + 1, i, i + 1, true};
            }
            ++i;
        }
        work_ += n_ - q;
        return {q, q + 1, n_, n_, false};
    }

    bool Secret(const Str& name) const {
        return IsSecretName(NormalizedName(t_.substr(name.begin, name.end - name.begin)), antwortSecret_);
    }

    static bool IsBare(char c) {
        return !IsSpace(c) && !IsQuote(c) && c != ',' && c != ':' && c != '{' && c != '}' && c != '[' &&
               c != ']';
    }

    // Masks the value starting at v and returns the position after it: a
    // string's content, an object or array whole, any other value up to the
    // next comma, line end or closing bracket at its level.
    size_t MaskValue(size_t v) {
        if (v >= n_) return n_;
        if (IsQuote(t_[v])) {
            Str s = Lex(v);
            spans_.push_back({s.begin, s.end});
            return s.after;
        }
        size_t j = v;
        int depth = 0;
        while (j < n_) {
            const char c = t_[j];
            if (IsQuote(c)) {
                j = Lex(j).after;
                continue;
            }
            ++work_;
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (depth == 0) break;
                if (--depth == 0 && (t_[v] == '{' || t_[v] == '[')) {
                    ++j;
                    break;
                }
            } else if (depth == 0 && (c == ',' || c == '\r' || c == '\n')) {
                break;
            }
            ++j;
        }
        size_t e = j;
        while (e > v && IsSpace(t_[e - 1])) --e;
        if (e > v) spans_.push_back({v, e});
        return j;
    }

    // Reads an object or array starting at p by the JSON grammar. Returns
    // the position after it, or where prose reading resumes when the
    // grammar fails.
    size_t Value(size_t p) {
        enum class Want { Name, NameOrClose, Colon, Value, ValueOrClose, CommaOrClose };
        std::vector<char> stack{t_[p]};
        Want want = t_[p] == '{' ? Want::NameOrClose : Want::ValueOrClose;
        size_t lastString = std::string_view::npos;
        Str name{};
        size_t i = p + 1;
        auto resume = [&](size_t at) { return lastString != std::string_view::npos ? lastString + 1 : at; };
        while (true) {
            i = SkipSpace(i);
            if (i >= n_) return n_;
            if (work_ > budget_) return i;
            ++work_;
            const char c = t_[i];
            const bool inObject = stack.back() == '{';
            if (IsQuote(c)) {
                Str s = Lex(i);
                lastString = i;
                // A name may hold JSON as well when the text is not what
                // it seems (a value cut short of its closing bracket).
                Nested(s);
                if (want == Want::Name || want == Want::NameOrClose) {
                    name = s;
                    want = Want::Colon;
                } else if (want == Want::Value || want == Want::ValueOrClose) {
                    want = Want::CommaOrClose;
                } else {
                    return resume(i);
                }
                i = s.after;
            } else if (c == ':') {
                if (want != Want::Colon) return resume(i);
                ++i;
                if (Secret(name)) {
                    i = MaskValue(SkipSpace(i));
                    want = Want::CommaOrClose;
                } else {
                    want = Want::Value;
                }
            } else if (c == ',') {
                if (want != Want::CommaOrClose) return resume(i);
                want = inObject ? Want::Name : Want::Value;
                ++i;
            } else if (c == '{' || c == '[') {
                if (want != Want::Value && want != Want::ValueOrClose) return resume(i);
                stack.push_back(c);
                want = c == '{' ? Want::NameOrClose : Want::ValueOrClose;
                ++i;
            } else if (c == '}' || c == ']') {
                const bool fits = (c == '}') == inObject;
                const bool may = want == Want::CommaOrClose ||
                                 (inObject ? want == Want::NameOrClose : want == Want::ValueOrClose);
                if (!fits || !may) return resume(i);
                stack.pop_back();
                ++i;
                if (stack.empty()) return i;
                want = Want::CommaOrClose;
            } else {
                if (want != Want::Value && want != Want::ValueOrClose) return resume(i);
                while (i < n_ && IsBare(t_[i])) ++i;
                work_ += 1;
                want = Want::CommaOrClose;
            }
        }
    }

    // The content of a string, when it may hold members, read one level
    // deeper.
    void Nested(const Str& s) {
        std::string_view raw = t_.substr(s.begin, s.end - s.begin);
        const bool colon = raw.find(':') != std::string_view::npos || raw.find("\\u") != std::string_view::npos;
        const bool quote = raw.find('\\') != std::string_view::npos || raw.find('\'') != std::string_view::npos ||
                           (t_[s.open] == '\'' && raw.find('"') != std::string_view::npos);
        if (!colon || !quote) return;
        if (level_ >= kMaxNesting) {
            spans_.push_back({s.begin, s.end});
            return;
        }
        // Decoded bytes and, for each, the raw bytes it came from.
        std::string text;
        std::vector<uint32_t> from, to;
        text.reserve(raw.size());
        from.reserve(raw.size() + 1);
        to.reserve(raw.size());
        auto add = [&](char c, size_t b, size_t e) {
            text += c;
            from.push_back(static_cast<uint32_t>(s.begin + b));
            to.push_back(static_cast<uint32_t>(s.begin + e));
        };
        for (size_t i = 0; i < raw.size();) {
            if (raw[i] != '\\' || i + 1 >= raw.size()) {
                add(raw[i], i, i + 1);
                ++i;
                continue;
            }
            const char e = raw[i + 1];
            if (e == 'u' && i + 5 < raw.size()) {
                int v = 0;
                bool hex = true;
                for (size_t h = 2; h < 6; ++h) {
                    int d = HexValue(raw[i + h]);
                    if (d < 0) hex = false;
                    v = v * 16 + std::max(d, 0);
                }
                if (hex) {
                    add(v < 0x80 ? static_cast<char>(v) : '?', i, i + 6);
                    i += 6;
                    continue;
                }
            }
            char c = e;
            if (e == 'n') c = '\n';
            if (e == 'r') c = '\r';
            if (e == 't') c = '\t';
            if (e == 'b') c = '\b';
            if (e == 'f') c = '\f';
            add(c, i, i + 2);
            i += 2;
        }
        from.push_back(static_cast<uint32_t>(s.end));
        work_ += raw.size();
        std::vector<Span> inner;
        Scanner(text, antwortSecret_, level_ + 1, inner).Run();
        for (const Span& sp : inner) {
            size_t b = from[sp.begin];
            size_t e = sp.end > sp.begin ? to[sp.end - 1] : b;
            spans_.push_back({b, e});
        }
    }

    std::string_view t_;
    size_t n_;
    bool antwortSecret_;
    int level_;
    std::vector<Span>& spans_;
    size_t budget_;
    size_t work_ = 0;
};

}  // namespace

bool IsSecretAnswerExchange(std::string_view exchange) { return IsAntwortSecretExchange(exchange); }

std::string MaskSecrets(std::string_view text, std::string_view exchange) {
    std::vector<Span> spans;
    Scanner(text, IsAntwortSecretExchange(exchange), 0, spans).Run();
    if (spans.empty()) return std::string(text);
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.end > b.end;
    });
    std::string out;
    out.reserve(text.size() + 16);
    size_t copied = 0;
    size_t lastMask = std::string_view::npos;
    for (const Span& sp : spans) {
        if (sp.begin < copied || (sp.begin == lastMask && sp.end == sp.begin)) {
            // Inside (or an empty span at the start of) a span already masked.
            if (sp.end > copied) copied = sp.end;
            continue;
        }
        out.append(text.substr(copied, sp.begin - copied));
        out += kSecretMask;
        lastMask = sp.begin;
        copied = sp.end;
    }
    out.append(text.substr(copied));
    return out;
}

bool IsDirectionMark(std::uint32_t cp) {
    return cp == 0x061c || cp == 0x200e || cp == 0x200f || (cp >= 0x202a && cp <= 0x202e) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

std::string EscapeControls(std::string_view text, bool lineBreaks) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const size_t len = Utf8Length(text, i);
        if (len == 0) {
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
            ++i;
            continue;
        }
        if (len == 2 && b == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0) {
            // C1 control (U+0080 .. U+009F): some terminals take U+009B as an escape.
            const auto c = static_cast<unsigned char>(text[i + 1]);
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
            i += 2;
            continue;
        }
        if (len == 3 || len == 2) {
            // Marks and overrides of the writing direction: a right-to-left
            // override would show the rest of the line reversed.
            std::uint32_t cp = len == 2 ? ((b & 0x1fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3fu)
                                        : ((b & 0x0fu) << 12) |
                                              ((static_cast<unsigned char>(text[i + 1]) & 0x3fu) << 6) |
                                              (static_cast<unsigned char>(text[i + 2]) & 0x3fu);
            if (IsDirectionMark(cp)) {
                out += "\\u";
                for (int shift = 12; shift >= 0; shift -= 4) out += hex[(cp >> shift) & 15];
                i += len;
                continue;
            }
        }
        const bool control = b < 0x20 || b == 0x7f;
        const bool kept = b == '\t' || (!lineBreaks && (b == '\r' || b == '\n'));
        if (control && !kept) {
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out.append(text.substr(i, len));
        }
        i += len;
    }
    return out;
}

std::string MaskedLogText(std::string_view text, std::string_view exchange) {
    return EscapeControls(MaskSecrets(text, exchange), true);
}

}  // namespace kora
