// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/json_data.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

#include <string>
#include <vector>

namespace kora {
namespace {

using namespace std::string_literals;

// A record counts as valid only when the text, once trimmed, is exactly one non-empty JSON object.
// Arrays, empty objects, trailing text, two objects in a row, and an object held inside a JSON
// string are all refused, and so are numbers beyond the double range.
TEST(JsonData, Validity) {
    struct {
        std::string text;
        // The trailing NULs are trimmed like other control characters, but a NUL inside a string
        // value makes the record invalid, so the position of the byte decides.
        bool gueltig;
    } const cases[] = {
        {R"({ "ANTWORT" : "OK" })", true},
        {" \t{\"ANTWORT\":\"OK\"}\r\n", true},  // trimmed first
        {"{\"ANTWORT\":\"OK\"}\0\0"s, true},     // NUL counts as control character
        {"", false},
        {"   ", false},
        {"OK", false},
        {"{}", false},
        {"{ }", false},
        {"{", false},
        {"}", false},
        {"[1,2]", false},
        {R"([{"a":1}])", false},
        {R"({"a":})", false},
        {R"({"a":1} x)", false},
        {R"({"a":1}{"b":2})", false},
        {"\"{\\\"a\\\":1}\"", false},
        {"{\"a\":\"\xff\xfe\"}", true},  // invalid UTF-8: repaired (JsonData.InvalidUtf8IsRepaired)
        {"{\"a\":\"x\0y\"}"s, false},    // NUL inside a string
        {"{\"a\":1e400}", false},         // number out of range
        {R"({"a":{"b":{"c":[1,2,{"d":null}]}}})", true},
    };
    // Each case builds a fresh record, so no state carries over between cases.
    for (const auto& [text, gueltig] : cases) EXPECT_EQ(myTJSONData(text).Gueltig, gueltig) << text;
}

// Text readers return strings as they are, after JSON escapes are decoded. Numbers and booleans
// come back as their JSON text, for example 42 gives "42" and -1.5 gives "-1.5". Null, objects,
// arrays and absent members give "". Member names must match exactly in case.
TEST(JsonData, TextReaders) {
    struct {
        const char* text;
        // A pointer to a const member function lets one table drive every text getter through the
        // same loop at the end of the test.
        std::string (myTJSONData::*reader)() const;
        std::string expected;
    } const cases[] = {
        {R"({"ANTWORT":"OK"})", &myTJSONData::getANTWORT, "OK"},
        {R"({"ANTWORT":""})", &myTJSONData::getANTWORT, ""},
        {R"({"ANTWORT":42})", &myTJSONData::getANTWORT, "42"},
        {R"({"ANTWORT":-1.5})", &myTJSONData::getANTWORT, "-1.5"},
        {R"({"ANTWORT":true})", &myTJSONData::getANTWORT, "true"},
        {R"({"ANTWORT":null})", &myTJSONData::getANTWORT, ""},
        {R"({"ANTWORT":{"x":1}})", &myTJSONData::getANTWORT, ""},
        {R"({"ANTWORT":["OK"]})", &myTJSONData::getANTWORT, ""},
        {R"({"RAUM":"r101"})", &myTJSONData::getANTWORT, ""},
        {R"({"antwort":"OK"})", &myTJSONData::getANTWORT, ""},  // names are case-sensitive
        {R"({"ANTWORT":"M\u00fcller \"q\""})", &myTJSONData::getANTWORT, "M\xc3\xbcller \"q\""},
        {R"({"TOKEN":"t-1"})", &myTJSONData::getTOKEN, "t-1"},
        {R"({"RAUM":"r101"})", &myTJSONData::getRAUM, "r101"},
        {R"({"BENUTZER":"anna"})", &myTJSONData::getBENUTZER, "anna"},
        {R"({"DISPLAY":":0"})", &myTJSONData::getDISPLAY, ":0"},
        {R"({"REG":"HKLM\\Abc-XYZ"})", &myTJSONData::getREG, "hklm\\abc-xyz"},
        {"{\"REG\":\"\xc3\x84" "B\"}", &myTJSONData::getREG, "\xc3\x84" "b"},  // only A-Z lowered
        {R"({"REG":null})", &myTJSONData::getREG, ""},
    };
    // The ->* call applies the case's getter to a temporary record built from the case text.
    for (const auto& [text, reader, expected] : cases) EXPECT_EQ((myTJSONData(text).*reader)(), expected) << text;
}

// getTOKENTIME accepts a JSON number or a numeric string with surrounding spaces and at most one
// sign. Fractions are rounded, so 30.6 gives 31. Any value outside the int32 range gives 0 rather
// than being clamped. Hex, trailing letters, empty strings, booleans, null, arrays and a missing
// member all give 0 as well.
TEST(JsonData, IntegerReaders) {
    struct {
        const char* text;
        int32_t expected;
    } const cases[] = {
        {R"({"TOKENTIME":30})", 30},
        {R"({"TOKENTIME":"30"})", 30},
        {R"({"TOKENTIME":" 30 "})", 30},
        {R"({"TOKENTIME":"+7"})", 7},
        {R"({"TOKENTIME":"-5"})", -5},
        {R"({"TOKENTIME":-5})", -5},
        {R"({"TOKENTIME":30.6})", 31},
        {R"({"TOKENTIME":2147483647})", 2147483647},
        {R"({"TOKENTIME":-2147483648})", -2147483647 - 1},
        {R"({"TOKENTIME":2147483648})", 0},
        {R"({"TOKENTIME":"2147483648"})", 0},
        {R"({"TOKENTIME":18446744073709551615})", 0},
        {R"({"TOKENTIME":99999999999999999999999999})", 0},
        {R"({"TOKENTIME":1e300})", 0},
        {R"({"TOKENTIME":"3a"})", 0},
        {R"({"TOKENTIME":"0x1E"})", 0},
        {R"({"TOKENTIME":"++3"})", 0},
        {R"({"TOKENTIME":""})", 0},
        {R"({"TOKENTIME":true})", 0},
        {R"({"TOKENTIME":null})", 0},
        {R"({"TOKENTIME":[30]})", 0},
        {R"({"ANTWORT":"OK"})", 0},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(myTJSONData(text).getTOKENTIME(), expected) << text;
    // getDATEI reads the same way from a string or a number, and a missing member gives 0.
    EXPECT_EQ(myTJSONData(R"({"DATEI":"123456"})").getDATEI(), 123456);
    EXPECT_EQ(myTJSONData(R"({"DATEI":123456})").getDATEI(), 123456);
    EXPECT_EQ(myTJSONData(R"({"BENUTZER":"x"})").getDATEI(), 0);
    // Sizes are read as 64-bit: 2^31 and beyond stay large (a bound then
    // refuses them), and what is beyond 64 bits reads as the largest value.
    constexpr auto kMax = std::numeric_limits<int64_t>::max();
    // DATEI is read as int64 and saturates instead of falling back to 0. Everything from 2^63
    // upward, including 1e300 and a 20-digit string, reads as kMax. A fraction such as
    // 1099511627776.4 rounds down to 1099511627776, and negative sizes below the int32 range are
    // kept.
    const std::pair<const char*, int64_t> sizes[] = {
        {R"({"DATEI":2147483648})", 2147483648LL},
        {R"({"DATEI":"2147483648"})", 2147483648LL},
        {R"({"DATEI":4294967296})", 4294967296LL},
        {R"({"DATEI":1099511627776.4})", 1099511627776LL},
        {R"({"DATEI":9223372036854775808})", kMax},
        {R"({"DATEI":18446744073709551616})", kMax},
        {R"({"DATEI":"99999999999999999999"})", kMax},
        {R"({"DATEI":1e300})", kMax},
        {R"({"DATEI":-2147483649})", -2147483649LL},
    };
    for (const auto& [text, expected] : sizes) EXPECT_EQ(myTJSONData(text).getDATEI(), expected) << text;
}

// getLMN7 is true for JSON true, for the string "true" in any letter case, and for any non-zero
// number, so 0.5 counts as true. The strings "yes" and "1", as well as null, arrays and a missing
// member, give false.
TEST(JsonData, FlagReaders) {
    struct {
        const char* text;
        bool expected;
    } const cases[] = {
        {R"({"LMN7":true})", true},
        {R"({"LMN7":false})", false},
        {R"({"LMN7":"true"})", true},
        {R"({"LMN7":"TRUE"})", true},
        {R"({"LMN7":"false"})", false},
        {R"({"LMN7":"yes"})", false},
        {R"({"LMN7":"1"})", false},
        {R"({"LMN7":1})", true},
        {R"({"LMN7":0})", false},
        {R"({"LMN7":0.5})", true},
        {R"({"LMN7":null})", false},
        {R"({"LMN7":[true]})", false},
        {R"({"ANTWORT":"OK"})", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(myTJSONData(text).getLMN7(), expected) << text;
    // The same flag rules are exercised through a second getter, where an absent member reads as
    // false.
    EXPECT_TRUE(myTJSONData(R"({"GESPERRT":true})").getGESPERRT());
    EXPECT_FALSE(myTJSONData(R"({"BENUTZER":"x"})").getGESPERRT());
}

// When the text fails to parse, no member is read from it, even though the part before the missing
// brace is well formed. Every getter returns its default and Has finds nothing.
TEST(JsonData, InvalidRecordGivesDefaults) {
    myTJSONData d(R"({"ANTWORT":"OK","TOKEN":"t","TOKENTIME":5,"LMN7":true)");  // closing brace missing
    EXPECT_FALSE(d.Gueltig);
    EXPECT_EQ(d.getANTWORT(), "");
    EXPECT_EQ(d.getTOKEN(), "");
    EXPECT_EQ(d.getTOKENTIME(), 0);
    EXPECT_FALSE(d.getLMN7());
    EXPECT_FALSE(d.Has("ANTWORT"));
}

TEST(JsonData, FullServerAndClientReplies) {
    // This reply has spaces around the colons, and TOKENTIME is sent as a string. The integer
    // reader still yields 30.
    myTJSONData auth(R"({ "ANTWORT" : "OK", "TOKEN" : "abc", "TOKENTIME" : "30", "LMN7" : true })");
    ASSERT_TRUE(auth.Gueltig);
    EXPECT_EQ(auth.getANTWORT(), "OK");
    EXPECT_EQ(auth.getTOKEN(), "abc");
    EXPECT_EQ(auth.getTOKENTIME(), 30);
    EXPECT_TRUE(auth.getLMN7());

    // This PC reply mixes strings, a boolean and a number in a single record.
    myTJSONData pc(R"({"BENUTZER":"anna","REG":"JA","DISPLAY":":0","GESPERRT":false,"DATEI":40960})");
    ASSERT_TRUE(pc.Gueltig);
    EXPECT_EQ(pc.getBENUTZER(), "anna");
    // The "JA" value is lowered to "ja" by getREG's ASCII-only lowering.
    EXPECT_EQ(pc.getREG(), "ja");
    EXPECT_EQ(pc.getDISPLAY(), ":0");
    EXPECT_FALSE(pc.getGESPERRT());
    EXPECT_EQ(pc.getDATEI(), 40960);
}

// TeileListe splits at runs of whitespace, which includes CR, LF, tabs and NUL, while commas stay
// inside an item. A double-quoted item keeps its spaces, a doubled quote inside it yields one
// quote, "" yields an empty item, and an unclosed quote runs to the end. A quote that begins
// mid-item is kept literally.
TEST(JsonData, TeileListe) {
    struct {
        std::string text;
        std::vector<std::string> expected;
    } const cases[] = {
        {"", {}},
        {"  \r\n", {}},
        {"pc01,10.0.0.1,aa:bb pc02,10.0.0.2,cc:dd", {"pc01,10.0.0.1,aa:bb", "pc02,10.0.0.2,cc:dd"}},
        {"  a   b\r\nc\td ", {"a", "b", "c", "d"}},
        {"a\0b"s, {"a", "b"}},
        {R"("pc 1,10.0.0.1,aa" pc2,x,y)", {"pc 1,10.0.0.1,aa", "pc2,x,y"}},
        {R"("say ""hi"" now" x)", {"say \"hi\" now", "x"}},
        {R"("" x)", {"", "x"}},
        {R"("open end)", {"open end"}},
        {R"(a"b c")", {"a\"b", "c\""}},
        {R"(pc1,- pc2,anna)", {"pc1,-", "pc2,anna"}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(TeileListe(text), expected) << text;

    // The overload that fills a given vector replaces what it held: "old" is gone afterwards, not
    // kept in front of x and y.
    std::vector<std::string> liste = {"old"};
    TeileListe("x y", liste);
    EXPECT_EQ(liste, (std::vector<std::string>{"x", "y"}));
}

// Malformed UTF-8 does not invalidate the record. Each bad sequence is replaced by the bytes EF BF
// BD (U+FFFD). The lone FF after "pc" becomes one replacement, and the truncated E2 82 at the end
// becomes two, while the valid C3 A4 stays intact.
TEST(JsonData, InvalidUtf8IsRepaired) {
    // One bad PC name costs that name, not the whole list.
    myTJSONData d("{\"ANTWORT\":\"pc\xff" "01,127.0.1.1,aa pc02,127.0.1.2,bb r\xc3\xa4um\xe2\x82\"}");
    ASSERT_TRUE(d.Gueltig);
    EXPECT_EQ(d.getANTWORT(), "pc\xef\xbf\xbd" "01,127.0.1.1,aa pc02,127.0.1.2,bb r\xc3\xa4um\xef\xbf\xbd\xef\xbf\xbd");
    // For each of four more malformed sequences, the record stays valid, the raw bytes disappear
    // from the value, and the letters on either side survive.
    for (const char* bad : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xf8"}) {
        myTJSONData e(std::string("{\"BENUTZER\":\"a") + bad + "b\"}");
        ASSERT_TRUE(e.Gueltig) << bad;
        EXPECT_EQ(e.getBENUTZER().find(bad), std::string::npos);
        EXPECT_EQ(e.getBENUTZER().front(), 'a');
        EXPECT_EQ(e.getBENUTZER().back(), 'b');
    }
}

// TeileKommaText splits at every comma, trims spaces around items, and keeps empty items,
// including one after a trailing comma. Empty text gives no items at all. Quotes protect commas,
// and a doubled quote inside them gives one quote.
TEST(JsonData, TeileKommaText) {
    struct {
        std::string text;
        std::vector<std::string> expected;
    } const cases[] = {
        {"", {}},
        {"r101", {"r101"}},
        {"r101,r102,r103", {"r101", "r102", "r103"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {" a , b ", {"a", "b"}},
        {"Raum 1,Raum 2", {"Raum 1", "Raum 2"}},
        {R"("x,y",z)", {"x,y", "z"}},
        {R"("q""x",1)", {"q\"x", "1"}},
        {"pc1,-", {"pc1", "-"}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(TeileKommaText(text), expected) << text;
}

TEST(JsonData, EntferneQuotes) {
    EXPECT_EQ(EntferneQuotes("a\"b'c`d\\e"), "a b c d e");
    EXPECT_EQ(EntferneQuotes("M\xc3\xbcller"), "M\xc3\xbcller");
    EXPECT_EQ(EntferneQuotes(""), "");
}

}  // namespace
}  // namespace kora
