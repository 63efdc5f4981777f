#include "protocol/masking.h"

#include <algorithm>
#include <optional>

namespace kora {

namespace {

// Member names are short; a longer "name" is not looked at.
constexpr size_t kMaxNameBytes = 256;
// Enclosing levels of JSON-in-a-JSON-string taken into account.
constexpr size_t kMaxLevelRun = 64;

bool IsQuote(char c) { return c == '"' || c == '\''; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A string opened by a quote preceded by k backslashes (k = 0 plain JSON,
// 1 for JSON inside a JSON string, 3 one level deeper, ...) is closed by a
// quote preceded by r backslashes when r leaves the same escape level: an
// escaped quote inside it carries 2k+1 more. Fewer than k means an
// enclosing string ends here, which ends this one too.
bool Closes(size_t r, size_t k) { return r < k || r % (2 * k + 2) == k; }

struct Closing {
    size_t pos;  // the quote
    size_t run;  // backslashes right before it
};

std::optional<Closing> FindClosing(std::string_view t, size_t from, char quote, size_t k, size_t limit) {
    size_t run = 0;
    size_t end = std::min(t.size(), limit);
    for (size_t j = from; j < end; ++j) {
        char c = t[j];
        if (c == quote && Closes(run, k)) return Closing{j, run};
        run = c == '\\' ? run + 1 : 0;
    }
    return std::nullopt;
}

size_t RunBefore(std::string_view t, size_t i) {
    size_t r = 0;
    while (r < i && r < kMaxLevelRun && t[i - 1 - r] == '\\') ++r;
    return r;
}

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

struct Span {
    size_t begin, end;
    bool quoted;  // a string value: masked even when empty
};

// The bytes of the value starting at p: the content of a string (without
// its quotes), or a bare value up to the next comma, line end or closing
// bracket at its level (objects and arrays whole).
Span ValueSpan(std::string_view t, size_t p) {
    const size_t n = t.size();
    size_t r = 0;
    while (p + r < n && t[p + r] == '\\') ++r;
    if (p + r < n && IsQuote(t[p + r])) {
        size_t start = p + r + 1;
        auto c = FindClosing(t, start, t[p + r], r, n);
        return {start, c ? c->pos - std::min(c->run, r) : n, true};
    }
    size_t j = p;
    size_t run = 0;
    int depth = 0;
    while (j < n) {
        char c = t[j];
        if (IsQuote(c)) {
            auto close = FindClosing(t, j + 1, c, run, n);
            if (!close) {
                j = n;
                break;
            }
            j = close->pos + 1;
            run = 0;
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0) break;
            --depth;
        } else if (depth == 0 && (c == ',' || c == '\r' || c == '\n')) {
            break;
        }
        run = c == '\\' ? run + 1 : 0;
        ++j;
    }
    size_t e = std::max(j, p);
    while (e > p && IsSpace(t[e - 1])) --e;
    return {p, e, false};
}

}  // namespace

std::string MaskSecrets(std::string_view text, std::string_view exchange) {
    const bool antwortSecret = IsAntwortSecretExchange(exchange);
    const size_t n = text.size();
    std::string out;
    out.reserve(n + 16);
    size_t copied = 0;
    size_t i = 0;
    while (i < n) {
        const char q = text[i];
        if (!IsQuote(q)) {
            ++i;
            continue;
        }
        // Take every quote as the possible start of a member name, so that a
        // stray quote earlier in the text cannot hide a secret.
        const size_t k = RunBefore(text, i);
        auto close = FindClosing(text, i + 1, q, k, i + 1 + kMaxNameBytes);
        if (!close) {
            ++i;
            continue;
        }
        size_t nameEnd = close->pos - std::min(close->run, k);
        if (!IsSecretName(NormalizedName(text.substr(i + 1, nameEnd - (i + 1))), antwortSecret)) {
            ++i;
            continue;
        }
        size_t p = close->pos + 1;
        while (p < n && IsSpace(text[p])) ++p;
        if (p >= n || text[p] != ':') {
            ++i;
            continue;
        }
        ++p;
        while (p < n && IsSpace(text[p])) ++p;
        Span v = ValueSpan(text, p);
        if (v.begin >= v.end && !v.quoted) {
            i = p;
            continue;
        }
        out.append(text.substr(copied, v.begin - copied));
        out += kSecretMask;
        copied = v.end;
        i = v.end;
    }
    out.append(text.substr(copied));
    return out;
}

}  // namespace kora
