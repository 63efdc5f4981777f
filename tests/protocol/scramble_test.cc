// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/scramble.h"
#include "tests/support/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kora {
namespace {

using namespace std::string_literals;

// Returns n bytes drawn uniformly from 0–255, NUL included; the string is sized first, so embedded
// zeros do not end it.
std::string RandomBytes(std::mt19937& rng, size_t n) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(byte(rng));
    return s;
}

TEST(Scramble, Base64KnownVectors) {
    // Input lengths 0 to 6 cover every padding case: one leftover byte gives two '=', two give
    // one, a multiple of three gives none. The last input uses the s suffix so its NUL stays:
    // three bytes, four characters.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\0"s, "//4A"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(Base64Encode(plain), encoded);
        EXPECT_EQ(Base64DecodeLenient(encoded), plain);
    }
}

TEST(Scramble, LenientDecoderSkipsForeignCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"Zm9v\r\nYmFy", "foobar"},
        {"Zm9v!!YmE=", "fooba"},
        {"Z m 9 v", "foo"},
        {"@@@", ""},
        {"Zm8=Zm8=", "fo\x19\x9b"},  // padding is skipped like any foreign character
    };
    // Line breaks, spaces, '!' and '@' are dropped before decoding; since '=' is skipped too,
    // "Zm8=Zm8=" decodes as one run of six characters.
    for (const auto& [text, decoded] : cases) EXPECT_EQ(Base64DecodeLenient(text), decoded) << text;

    std::string fehler;
    // Five usable characters leave one that carries only six bits, not a whole byte, so the
    // decoder returns nullopt and fills the error text.
    EXPECT_EQ(Base64DecodeLenient("Zm9vY", &fehler), std::nullopt);
    EXPECT_FALSE(fehler.empty());
}

// From these examples: a key of two bytes or more XORs and then Base64-encodes; a key of zero or
// one byte gives plain Base64 by default, and the text unchanged when the third argument is false.
TEST(Scramble, EncodeExamples) {
    EXPECT_EQ(XorBase64Encode("geheim", "Schluessel"), "NAYACRwI");
    EXPECT_EQ(XorBase64Encode("", "Schluessel"), "");
    EXPECT_EQ(XorBase64Encode("", "", false), "");
    EXPECT_EQ(XorBase64Encode("geheim", "x"), "Z2VoZWlt");
    EXPECT_EQ(XorBase64Encode("geheim", ""), "Z2VoZWlt");
    EXPECT_EQ(XorBase64Encode("geheim", "x", false), "geheim");
    EXPECT_EQ(XorBase64Encode("geheim", "", false), "geheim");
    // A key of two bytes or more is used whatever UseServerKey says.
    EXPECT_EQ(XorBase64Encode("geheim", "Schluessel", false), "NAYACRwI");
    // A key longer than the text uses only its first bytes.
    EXPECT_EQ(XorBase64Encode("ab", "xyzzy"), XorBase64Encode("ab", "xy"));
}

TEST(Scramble, RoundTripsForArbitraryBytes) {
    std::mt19937 rng(20240611);
    // Keys cover empty, one byte, NUL-only, NUL-containing, and random keys both shorter and
    // longer than many texts, so the no-key path and the repeated-key path are both round-tripped.
    std::vector<std::string> keys = {"", "k", "\0"s, "ab", "\0\xff"s, "Schluessel", RandomBytes(rng, 7),
                                     RandomBytes(rng, 64), RandomBytes(rng, 300)};
    std::vector<std::string> texts = {"x", "\0"s, "geheim", "M\xc3\xbcller-\xe2\x82\xac"};
    std::string all;
    // All 256 byte values in one text.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    texts.push_back(all);
    // Random texts of every length 0–79 hit each remainder modulo 3 and many positions within the
    // key.
    for (size_t n = 0; n < 80; ++n) texts.push_back(RandomBytes(rng, n));
    texts.push_back(RandomBytes(rng, 5000));

    test::ScriptedDialogs dialogs;
    for (const auto& key : keys) {
        for (const auto& text : texts) {
            auto scrambled = XorBase64Encode(text, key);
            EXPECT_EQ(Base64XorDecode(scrambled, key, &dialogs), text) << "key length " << key.size();
        }
    }
    // No box shown means no round trip ran into a decode error.
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST(Scramble, DecoderErrorShowsBoxAndPassesTextOn) {
    test::ScriptedDialogs dialogs;
    // The undecodable text comes back as it was, after one box.
    EXPECT_EQ(Base64XorDecode("Zm9vY", "Schluessel", &dialogs), "Zm9vY");
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    const std::string box = dialogs.Messages()[0];
    // rfind with position 0 is a starts-with test.
    EXPECT_EQ(box.rfind("Fehler\r\r", 0), 0u);
    EXPECT_GT(box.size(), std::string("Fehler\r\r").size());
    EXPECT_EQ(box.find("Zm9vY"), std::string::npos);  // the value itself is not shown

    // A null dialog port means no box, and still the text unchanged.
    EXPECT_EQ(Base64XorDecode("Zm9vY", "", nullptr), "Zm9vY");  // no port: no box, no crash
}

TEST(Scramble, DecoderWithoutUsableKeyOnlyDecodesBase64) {
    test::ScriptedDialogs dialogs;
    EXPECT_EQ(Base64XorDecode("Z2VoZWlt", "", &dialogs), "geheim");
    EXPECT_EQ(Base64XorDecode("Z2VoZWlt", "x", &dialogs), "geheim");
    EXPECT_EQ(Base64XorDecode("", "Schluessel", &dialogs), "");
    EXPECT_EQ(Base64XorDecode("NAYACRwI", "Schluessel", &dialogs), "geheim");
    // "!!!" has no Base64 characters, so the lenient decoder sees an empty input and returns empty
    // without an error, unlike "Zm9vY".
    EXPECT_EQ(Base64XorDecode("!!!", "", &dialogs), "");  // nothing valid: nothing decoded
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST(Scramble, TauschePaare) {
    // TauschePaare reverses the order of the two-byte pairs and keeps a last odd byte at the end:
    // "ab|cd|ef|g" becomes "ef|cd|ab|g"; with one pair or less nothing moves.
    const std::pair<std::string, std::string> cases[] = {
        {"abcdefg", "efcdabg"}, {"abcdef", "efcdab"}, {"efcdabg", "abcdefg"}, {"a", "a"},
        {"", ""},               {"ab", "ab"},         {"abc", "abc"},         {"abcd", "cdab"},
    };
    for (const auto& [text, swapped] : cases) EXPECT_EQ(TauschePaare(text), swapped) << text;

    std::mt19937 rng(7);
    for (size_t n = 0; n < 40; ++n) {
        auto text = RandomBytes(rng, n);
        // Reversing the pair order is its own inverse, so applying it twice returns the input for
        // every length 0–39.
        EXPECT_EQ(TauschePaare(TauschePaare(text)), text);
    }
}

TEST(Scramble, Md5Hex) {
    // Two well-known MD5 digests, written as lower-case hex.
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
}

}  // namespace
}  // namespace kora
