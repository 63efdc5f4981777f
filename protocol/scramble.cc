// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/scramble.h"

#include "base/dialog_port.h"

#include <glib.h>

#include <array>
#include <memory>

namespace kora {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Builds the reverse lookup at compile time: every byte maps to -1 except the 64 alphabet
// characters, which map to their index, so '=', line breaks and any other byte read as -1 and the
// decoder skips them.
constexpr std::array<signed char, 256> MakeDecodeTable() {
    std::array<signed char, 256> table{};
    for (auto& v : table) v = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    return table;
}

constexpr auto kDecode = MakeDecodeTable();

}  // namespace

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    // Each started group of 3 bytes becomes 4 characters; for 5 bytes the reserve is (5 + 2) / 3 *
    // 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    auto byte = [&](size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form one 24-bit value that is cut into four 6-bit alphabet indices, highest
        // bits first.
        unsigned v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
    }
    // A tail of 1 byte gives two characters and "==", a tail of 2 bytes gives three characters and
    // "=". Example: "M" is 0x4D, so v = 0x4D0000, the indices are 19 and 16, and the output is
    // "TQ==".
    if (size_t rest = bytes.size() - i; rest > 0) {
        unsigned v = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0u);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> Base64DecodeLenient(std::string_view text, std::string* fehler) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    unsigned acc = 0;
    int count = 0;
    for (char c : text) {
        int v = kDecode[static_cast<unsigned char>(c)];
        // Skipping here is what makes the decoder lenient: padding and foreign characters never
        // enter the accumulator.
        if (v < 0) continue;
        // acc collects 6 bits per character and holds at most 24 bits, because it is emptied after
        // every fourth character.
        acc = acc << 6 | static_cast<unsigned>(v);
        if (++count == 4) {
            out += static_cast<char>(acc >> 16 & 0xFF);
            out += static_cast<char>(acc >> 8 & 0xFF);
            out += static_cast<char>(acc & 0xFF);
            acc = 0;
            count = 0;
        }
    }
    // The characters left over decide the tail. Two characters give 12 bits, of which the top 8
    // are one byte. Three characters give 18 bits, which make two bytes. One character gives only
    // 6 bits, which cannot form a byte. Example "TQ==": acc = 19 << 6 | 16 = 1232, and 1232 >> 4 =
    // 77 = 'M'. Empty or all-foreign text leaves count at 0 and gives an empty string, not a
    // failure.
    switch (count) {
        case 2: out += static_cast<char>(acc >> 4 & 0xFF); break;
        case 3:
            out += static_cast<char>(acc >> 10 & 0xFF);
            out += static_cast<char>(acc >> 2 & 0xFF);
            break;
        case 1:
            if (fehler) *fehler = "Ungültige Base64-Daten: unvollständige letzte Zeichengruppe";
            return std::nullopt;
        default: break;
    }
    return out;
}

std::string XorBytes(std::string_view text, std::string_view schluessel) {
    std::string out(text);
    // An empty key returns the text unchanged and keeps the modulo below from dividing by zero.
    if (schluessel.empty()) return out;
    // The key repeats over the text: with key "ab" and three bytes of text, byte 2 is XORed with
    // 'a' again.
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(out[i] ^ schluessel[i % schluessel.size()]);
    return out;
}

std::string XorBase64Encode(std::string_view klartext, std::string_view schluessel, bool useServerKey) {
    if (klartext.empty()) return {};
    if (schluessel.size() < 2) return useServerKey ? Base64Encode(klartext) : std::string(klartext);
    return Base64Encode(XorBytes(klartext, schluessel));
}

std::string Base64XorDecode(std::string_view text, std::string_view schluessel, DialogPort* dialogs) {
    if (text.empty()) return {};
    std::string fehler;
    auto decoded = Base64DecodeLenient(text, &fehler);
    if (!decoded) {
        // The text is passed on as it came: XORing undecodable bytes would
        // only turn them into a different kind of garbage.
        if (dialogs) dialogs->ShowMessage("Fehler\r\r" + fehler);
        return std::string(text);
    }
    // A key shorter than 2 bytes only undoes the Base64 step, matching the encoder's switch.
    if (schluessel.size() < 2) return *decoded;
    return XorBytes(*decoded, schluessel);
}

std::string TauschePaare(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t paare = text.size() / 2;
    // Pairs are taken from last to first. For "abcdefg", paare = 3 and the loop appends "ef",
    // "cd", "ab"; the odd 'g' is added after the loop.
    for (size_t p = paare; p-- > 0;) out.append(text.substr(2 * p, 2));
    if (text.size() % 2) out += text.back();
    return out;
}

std::string Md5Hex(std::string_view bytes) {
    // The unique_ptr frees the checksum with g_checksum_free when the function returns.
    std::unique_ptr<GChecksum, decltype(&g_checksum_free)> sum(g_checksum_new(G_CHECKSUM_MD5), &g_checksum_free);
    g_checksum_update(sum.get(), reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
    // The hex string belongs to the checksum, so it is copied into the returned std::string before
    // sum is freed.
    return g_checksum_get_string(sum.get());  // lower-case hex
}

}  // namespace kora
