// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/scramble.h"

#include <glib.h>
#include <sys/random.h>

#include <stdexcept>

namespace kora::sim {

std::string Base64(std::string_view bytes) {
    // An empty input returns early, without calling glib.
    if (bytes.empty()) return {};
    gchar* out = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string result(out);
    g_free(out);
    return result;
}

std::string Unbase64(std::string_view text) {
    if (text.empty()) return {};
    // The step decoder skips every character outside the alphabet.
    std::string out((text.size() / 4 + 1) * 3, '\0');
    gint state = 0;
    guint save = 0;
    gsize n = g_base64_decode_step(text.data(), text.size(), reinterpret_cast<guchar*>(out.data()),
                                   &state, &save);
    out.resize(n);
    return out;
}

// Byte i is XOR-ed with key[i % key size]. Applying the function twice with the same key restores
// the input.
std::string XorWithKey(std::string_view bytes, std::string_view key) {
    std::string out(bytes);
    if (key.size() < 2) return out;
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(static_cast<unsigned char>(out[i]) ^
                                   static_cast<unsigned char>(key[i % key.size()]));
    return out;
}

std::string Scramble(std::string_view plain, std::string_view key) {
    if (plain.empty()) return {};
    return Base64(XorWithKey(plain, key));
}

// Undoes Scramble in reverse order: first decode Base64, then XOR.
std::string Unscramble(std::string_view text, std::string_view key) {
    if (text.empty()) return {};
    return XorWithKey(Unbase64(text), key);
}

// The pairs are taken from the end backwards. For example, "abcdefg" gives "efcdab" followed by
// the odd "g", that is "efcdabg".
std::string SwapPairs(std::string_view text) {
    std::string tail;
    if (text.size() % 2 == 1) {
        tail = std::string(text.substr(text.size() - 1));
        text.remove_suffix(1);
    }
    std::string out;
    out.reserve(text.size() + tail.size());
    for (std::size_t i = text.size(); i >= 2; i -= 2) out.append(text.substr(i - 2, 2));
    return out + tail;
}

std::string Md5Hex(std::string_view bytes) {
    gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_MD5,
                                             reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string result(hex);
    g_free(hex);
    return result;
}

// A length difference already sets diff, but the loop still runs over all of a. Missing bytes of a
// shorter b are compared as zero.
bool SameSecret(std::string_view a, std::string_view b) {
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
    return diff == 0;
}

std::string RandomToken() {
    unsigned char raw[16];
    std::size_t got = 0;
    // getrandom may return fewer bytes than asked for, so it is called until all 16 are filled. A
    // failure throws.
    while (got < sizeof raw) {
        ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
        if (n < 0) throw std::runtime_error("getrandom failed");
        got += static_cast<std::size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Each byte becomes two lower-case hex digits, high nibble first.
    for (unsigned char c : raw) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace kora::sim
