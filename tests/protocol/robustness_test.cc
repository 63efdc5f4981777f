// SPDX-License-Identifier: GPL-3.0-or-later
// Replies are outside input: whatever bytes arrive, reading them must
// neither throw nor crash, and must end in an invalid record or defaults.
#include "protocol/json_data.h"
#include "protocol/masking.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kora {
namespace {

using namespace std::string_literals;

// Collects replies that break JSON in many ways: cut off mid-token, lone or reversed surrogate
// escapes, overlong or out-of-range UTF-8, embedded NUL bytes (the s suffix keeps them), numbers
// far out of range, duplicate keys, non-standard syntax, deep nesting, texts at the size limit and
// 300 seeded random strings.
std::vector<std::string> NastyInputs() {
    std::vector<std::string> v = {
        "", "{", "}", "{}", "{\"", "{\"a\"", "{\"a\":", "{\"a\":\"", "{\"a\":\"\\", "{\"a\":\"\\u", "{\"a\":\"\\ud800\"}",
        "{\"a\":\"\\udc00\\ud800\"}", "{\"a\":\"\xc0\x80\"}", "{\"a\":\"\xed\xa0\x80\"}", "{\"a\":\"\xf4\x90\x80\x80\"}",
        "{\"ANTWORT\":\"\0\"}"s, "{\0}"s, "\0\0\0"s, "{\"a\":1e99999}", "{\"a\":-1e99999}", "{\"a\":1e-99999}",
        "{\"TOKENTIME\":" + std::string(5000, '9') + "}", "{\"TOKENTIME\":-" + std::string(5000, '9') + "}",
        "{\"a\":1,\"a\":2,\"a\":\"x\"}", "{\"a\":NaN}", "{\"a\":Infinity}", "{\"a\":.5}", "{\"a\":01}",
        "{\"a\":tru}", "{\"a\":nul}", "{,}", "{\"a\":1,}", "{/*c*/\"a\":1}", "\xef\xbb\xbf{\"a\":1}",
    };
    // Deep nesting in every form the pre-scan must catch.
    for (size_t depth : {33u, 1000u, 100000u}) {
        // Per depth three forms: arrays opened and closed, objects nested through a member, and
        // arrays never closed.
        v.push_back("{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}");
        std::string objects;
        for (size_t i = 0; i < depth; ++i) objects += "{\"a\":";
        v.push_back(objects + "1" + std::string(depth, '}'));
        v.push_back("{\"a\":" + std::string(depth, '['));  // never closed
    }
    v.push_back("{\"a\":\"" + std::string(100000, '[') + "\"}");  // brackets in a string are harmless
    // The 14 is the wrapper: 12 bytes for {"ANTWORT":" and 2 for "}, so the whole text is exactly
    // kMaxReplyBytes long.
    std::string big = "{\"ANTWORT\":\"" + std::string(kMaxReplyBytes - 14, 'x') + "\"}";
    v.push_back(big);               // exactly the limit
    v.push_back(big + " ");         // one byte over
    v.push_back(std::string(kMaxReplyBytes, '{'));
    v.push_back(std::string(kMaxReplyBytes, '"'));
    v.push_back(std::string(kMaxReplyBytes, '\\'));
    std::string quotes;
    while (quotes.size() < kMaxReplyBytes) quotes += "\\\"PASS\\\":";
    // Each append adds 9 bytes and the loop stops once the limit is reached, so this text is
    // between kMaxReplyBytes and kMaxReplyBytes + 8 bytes long.
    v.push_back(quotes);
    // A fixed seed gives the same random inputs on every run, so a failure can be reproduced.
    std::mt19937 rng(4711);
    std::uniform_int_distribution<int> byte(0, 255);
    // JSON punctuation, digits and the letters of keywords and exponents, so the even-numbered
    // random strings stay close to JSON and get further into the parser.
    const std::string json_bytes = "{}[]\":,\\ ux0123456789eE+-.tfn";
    std::uniform_int_distribution<size_t> pick(0, json_bytes.size() - 1);
    for (int i = 0; i < 300; ++i) {
        // Lengths grow by 7 from 1 to 2094; odd i fill with raw bytes 0–255, even i with the
        // alphabet above, and two of every three are wrapped in braces.
        std::string s(1 + i * 7, '\0');
        for (auto& c : s) c = i % 2 ? static_cast<char>(byte(rng)) : json_bytes[pick(rng)];
        v.push_back(i % 3 ? "{" + s + "}" : s);
    }
    return v;
}

TEST(Robustness, ReaderNeverThrowsAndGivesDefaultsWhenInvalid) {
    for (const auto& text : NastyInputs()) {
        // Only the first 60 bytes go into the trace, so a failure names its input without printing
        // strings of 100000 bytes.
        SCOPED_TRACE(text.substr(0, 60));
        ASSERT_NO_THROW({
            myTJSONData d(text);
            if (!d.Gueltig) {
                // An invalid record must answer every getter with its default: empty string, 0 or
                // false.
                EXPECT_EQ(d.getANTWORT(), "");
                EXPECT_EQ(d.getTOKENTIME(), 0);
                EXPECT_FALSE(d.getLMN7());
                EXPECT_EQ(d.getREG(), "");
            }
            FuzzReplyBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        });
    }
}

TEST(Robustness, LimitsOfSizeAndDepth) {
    std::string big = "{\"ANTWORT\":\"" + std::string(kMaxReplyBytes - 14, 'x') + "\"}";
    // Guards the arithmetic of the 14 above.
    ASSERT_EQ(big.size(), kMaxReplyBytes);
    EXPECT_TRUE(myTJSONData(big).Gueltig);
    EXPECT_FALSE(myTJSONData(big + " ").Gueltig);

    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += "{\"a\":";
        return s + "1" + std::string(depth, '}');
    };
    // nested(n) is n objects deep, so the limit is inclusive: kMaxReplyDepth passes, one more
    // fails, and braces inside a string do not count.
    EXPECT_TRUE(myTJSONData(nested(kMaxReplyDepth)).Gueltig);
    EXPECT_FALSE(myTJSONData(nested(kMaxReplyDepth + 1)).Gueltig);
    EXPECT_TRUE(myTJSONData("{\"a\":\"" + std::string(1000, '{') + "\"}").Gueltig);
}

TEST(Robustness, DuplicateMembersGiveOneOfTheValues) {
    myTJSONData d(R"({"ANTWORT":"a","ANTWORT":"b"})");
    ASSERT_TRUE(d.Gueltig);
    auto a = d.getANTWORT();
    // Which of the two values wins is left open; the test only requires one of them.
    EXPECT_TRUE(a == "a" || a == "b") << a;
}

TEST(Robustness, MaskingKeepsSecretsOutOfTruncatedReplies) {
    // A reply cut anywhere must not show any part of the secret.
    const std::string reply = R"({ "ANTWORT" : "OK", "TOKEN" : "S3CR3T-T0K3N", "TOKENTIME" : 30 })";
    const auto start = reply.find("S3CR3T");
    // Every prefix from just past the first byte of the secret to the whole reply; from two bytes
    // on the raw text contains "S3", which the masked text must not.
    for (size_t cut = start + 1; cut <= reply.size(); ++cut) {
        auto masked = MaskSecrets(reply.substr(0, cut), "AUTH");
        EXPECT_EQ(masked.find("S3"), std::string::npos) << masked;
    }
}

}  // namespace
}  // namespace kora
