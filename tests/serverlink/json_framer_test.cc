// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/json_framer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kora::JsonFramer;

namespace {

// Feeds the pieces in order and, after each one, drains every frame Next can give, so an object
// completed by a later piece shows up only after that piece.
std::vector<std::string> FeedAll(JsonFramer& f, const std::vector<std::string>& pieces) {
    std::vector<std::string> out;
    for (const auto& p : pieces) {
        f.Feed(p);
        std::string frame;
        while (f.Next(frame)) out.push_back(frame);
    }
    return out;
}

// pending is the number of bytes the framer still holds after the last piece, for example 13 for
// the unfinished {"ANTWORT":"O.
struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> frames;
    std::size_t pending;
};

}  // namespace

TEST(JsonFramer, CutsTheStreamIntoObjects) {
    // The framer tracks quotes and backslash escapes, so braces inside strings do not count, even
    // when an escape is split across pieces. Blanks and line ends between objects are dropped,
    // while text outside any object comes out as its own frame up to the next brace.
    const std::vector<Case> cases = {
        {"one object", {R"({ "ANTWORT" : "OK" })"}, {R"({ "ANTWORT" : "OK" })"}, 0},
        {"split in two", {R"({ "ANTW)", R"(ORT" : "OK" })"}, {R"({ "ANTWORT" : "OK" })"}, 0},
        {"split byte by byte", {"{", "\"", "A", "\"", ":", "1", "}"}, {R"({"A":1})"}, 0},
        {"two merged", {R"({"ANTWORT":"a"}{"ANTWORT":"b"})"}, {R"({"ANTWORT":"a"})", R"({"ANTWORT":"b"})"}, 0},
        {"merged with blanks and line ends", {" {\"A\":1}\r\n {\"B\":2}\n"}, {R"({"A":1})", R"({"B":2})"}, 0},
        {"second half with the next object", {R"({"A":)", R"("x"}{"B")", R"(:"y"})"},
         {R"({"A":"x"})", R"({"B":"y"})"}, 0},
        {"braces inside strings", {R"({"A":"}{ }}"}{"B":"{"})"}, {R"({"A":"}{ }}"})", R"({"B":"{"})"}, 0},
        {"escaped quote inside a string", {R"({"A":"x\"}y"})"}, {R"({"A":"x\"}y"})"}, 0},
        {"escaped backslash before the closing quote", {R"({"A":"x\\"})"}, {R"({"A":"x\\"})"}, 0},
        {"escape split across pieces", {R"({"A":"x\)", R"("}"})"}, {R"({"A":"x\"}"})"}, 0},
        {"nested objects and arrays", {R"({"A":{"B":[1,{"C":"}"}]}})"}, {R"({"A":{"B":[1,{"C":"}"}]}})"}, 0},
        {"incomplete object waits", {R"({"ANTWORT":"O)"}, {}, 13},
        {"stray text is handed out up to the next object", {R"(Hallo{"A":1})"}, {"Hallo", R"({"A":1})"}, 0},
        {"stray text alone", {"kaputt"}, {"kaputt"}, 0},
        {"blanks alone", {" \r\n"}, {}, 0},
    };
    for (const auto& c : cases) {
        JsonFramer f;
        EXPECT_EQ(FeedAll(f, c.pieces), c.frames) << c.name;
        EXPECT_EQ(f.Pending(), c.pending) << c.name;
        EXPECT_EQ(f.TakeOverflows(), 0u) << c.name;
    }
}

// With a limit of 64, the 200-byte string makes the first object oversized. It is dropped in full,
// including the braces in its string, and the framer then frames the next object.
TEST(JsonFramer, DiscardsAnOversizedObjectAndGoesOn) {
    JsonFramer f(64);
    std::string big = R"({"ANTWORT":")" + std::string(200, 'x') + R"(}{"})";
    // The oversized object spans several pieces; braces inside its string do
    // not end it.
    auto frames = FeedAll(f, {big.substr(0, 100), big.substr(100), R"({"B":1})"});
    EXPECT_EQ(frames, std::vector<std::string>{R"({"B":1})"});
    // TakeOverflows returns the count of dropped objects and resets it, so the second call gives
    // 0.
    EXPECT_EQ(f.TakeOverflows(), 1u);
    EXPECT_EQ(f.TakeOverflows(), 0u);
    EXPECT_EQ(f.Pending(), 0u);
}

// An object that never closes keeps the framer discarding while it holds at most the limit; Reset
// clears that state so the next object frames normally.
TEST(JsonFramer, KeepsAtMostTheLimitWhileAnObjectNeverEnds) {
    JsonFramer f(1024);
    f.Feed("{\"A\":[");
    for (int i = 0; i < 100; ++i) f.Feed(std::string(1000, '1'));
    EXPECT_LE(f.Pending(), 1024u);
    EXPECT_TRUE(f.Discarding());
    EXPECT_EQ(f.TakeOverflows(), 1u);
    f.Reset();
    EXPECT_EQ(FeedAll(f, {R"({"B":2})"}), std::vector<std::string>{R"({"B":2})"});
}

// The default limit is above 70000, since the object is split at that offset, and an object of
// exactly that length still comes out as one frame.
TEST(JsonFramer, ObjectOfExactlyTheLimitIsKept) {
    const std::string obj = R"({"A":")" + std::string(JsonFramer::kDefaultLimit - 8, 'z') + R"("})";
    ASSERT_EQ(obj.size(), JsonFramer::kDefaultLimit);
    JsonFramer f;
    EXPECT_EQ(FeedAll(f, {obj.substr(0, 70000), obj.substr(70000)}), std::vector<std::string>{obj});
    EXPECT_EQ(f.TakeOverflows(), 0u);
}

TEST(JsonFramer, TheBoundIsExact) {
    // An object of limit bytes passes, one of limit + 1 bytes is refused,
    // also when its last byte is the one too many.
    struct Bound {
        std::size_t limit;
        std::string object;
        bool kept;
    };
    // sized(n) builds an object of exactly n bytes: the 6 bytes {"A":" and the 2 bytes "} around n
    // - 8 letters z.
    const auto sized = [](std::size_t n) { return R"({"A":")" + std::string(n - 8, 'z') + R"("})"; };
    // {"a"} is 5 bytes, so a limit of 4 refuses it and a limit of 5 keeps it.
    const Bound bounds[] = {
        {4, R"({"a"})", false},
        {5, R"({"a"})", true},
        {65536, sized(65536), true},
        {65536, sized(65537), false},
        {JsonFramer::kDefaultLimit, sized(JsonFramer::kDefaultLimit), true},
        {JsonFramer::kDefaultLimit, sized(JsonFramer::kDefaultLimit + 1), false},
    };
    for (const auto& b : bounds) {
        SCOPED_TRACE(std::to_string(b.limit) + " / " + std::to_string(b.object.size()));
        JsonFramer f(b.limit);
        // The trailing {} checks that the framer frames again after an object is refused.
        const auto frames = FeedAll(f, {b.object, "{}"});
        const std::vector<std::string> want =
            b.kept ? std::vector<std::string>{b.object, "{}"} : std::vector<std::string>{"{}"};
        EXPECT_EQ(frames, want);
        EXPECT_EQ(f.TakeOverflows(), b.kept ? 0u : 1u);
    }
}
