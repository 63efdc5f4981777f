// SPDX-License-Identifier: GPL-3.0-or-later
// MaskSecrets over any text: no crash, bounded output, and for every text
// that a JSON reader accepts, every secret member (also inside JSON held by
// a string) reads back as the mask. The debug log in front of it masks a
// registered secret (the first bytes of the input) wherever it appears.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/support.h"
#include "protocol/masking.h"

namespace {

using nlohmann::json;

std::string Upper(std::string s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    size_t e = s.find_last_not_of(" \t\r\n");
    s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool SecretName(const std::string& raw, bool antwort) {
    std::string n = Upper(raw);
    if (n.empty()) return false;
    if (antwort && n == "ANTWORT") return true;
    if (n == "KDP5") return true;
    if (n == "TOKENTIME") return false;
    for (const char* p : {"PASS", "PW", "TOKEN", "KEY", "SECRET"})
        if (n.find(p) != std::string::npos) return true;
    return false;
}

bool Container(const json& j) { return j.is_object() || j.is_array(); }

// original: the text's value; masked: the same place in the masked text.
void Compare(const json& original, const json& masked, bool antwort, int depth) {
    using kora::fuzz::Check;
    if (depth > 64) return;
    if (original.is_object()) {
        Check(masked.is_object(), "object lost its shape");
        for (auto it = original.begin(); it != original.end(); ++it) {
            auto m = masked.find(it.key());
            if (m == masked.end()) continue;  // a name that held a member text was masked
            if (SecretName(it.key(), antwort)) {
                if (it->is_string()) Check(*m == json(kora::kSecretMask), "secret member left", m->dump());
                continue;
            }
            Compare(*it, *m, antwort, depth + 1);
        }
    } else if (original.is_array()) {
        Check(masked.is_array() && masked.size() == original.size(), "array lost its shape");
        for (size_t i = 0; i < original.size(); ++i) Compare(original[i], masked[i], antwort, depth + 1);
    } else if (original.is_string()) {
        // JSON inside a string is read as well.
        const std::string& s = original.get_ref<const std::string&>();
        json inner = json::parse(s, nullptr, false);
        if (inner.is_discarded() || !Container(inner)) return;
        Check(masked.is_string(), "string lost its shape");
        json innerMasked = json::parse(masked.get_ref<const std::string&>(), nullptr, false);
        if (innerMasked.is_discarded()) return;  // a secret held a bare value: masked, not valid JSON
        Compare(inner, innerMasked, antwort, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* exchanges[] = {"", "GKDP", "AUTH", "GTOK"};
    const char* exchange = exchanges[data[0] % 4];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::string masked = kora::MaskSecrets(text, exchange);
    kora::fuzz::Check(masked.size() <= 9 * text.size() + 16, "masked text grew beyond bound");
    const bool antwort = data[0] % 4 == 1 || data[0] % 4 == 3;

    json original = json::parse(text, nullptr, false);
    if (!original.is_discarded() && Container(original)) {
        json m = json::parse(masked, nullptr, false);
        if (!m.is_discarded()) Compare(original, m, antwort, 0);
    }

    // The log: a registered secret (the text up to its first blank) never
    // reaches a line, however the line is cut, escaped or repeated. The
    // secret is looked for in the masked text before escaping (in every
    // form the log knows it by): an escape of another byte may spell it
    // ("\\xFFW" holds "xFFW"), which is no leak. The line then must be that
    // masked text escaped and cut, so escaping adds nothing else.
    const size_t blank = text.find(' ');
    if (blank != std::string::npos && blank >= kora::DebugLog::kMinSecretLength) {
        const std::string secret = text.substr(0, blank);
        if (secret.find('*') == std::string::npos && secret.find('\\') == std::string::npos) {
            kora::fuzz::Log log;
            log.log.AddSecret(secret);
            const std::string forms[] = {secret, kora::EscapeControls(secret, true),
                                         kora::EscapeControls(secret, false)};
            const std::string rest = text.substr(blank);
            for (int i = 0; i < 3; ++i) log.log.Log(rest);
            log.log.Log(text);
            for (const std::string* logged : {&rest, &text}) {
                const std::string masked = log.log.Mask(*logged);
                for (const auto& form : forms)
                    kora::fuzz::Check(masked.find(form) == std::string::npos, "registered secret in a log text",
                                      masked);
            }
            kora::fuzz::Check(!log.window.lines.empty() &&
                                  log.window.lines.front() ==
                                      kora::Gekuerzt(kora::EscapeControls(log.log.Mask(rest), true),
                                                     kora::DebugLog::kMaxText),
                              "a log line is not its masked text escaped", log.window.lines.front());
        }
    }
    return 0;
}
