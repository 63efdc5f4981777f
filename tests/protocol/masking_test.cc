// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/masking.h"
#include "protocol/request.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kora {
namespace {

// In this table, exchange names the request whose reply is being masked, and it is empty for plain
// text. The expected field is compared only when it is set, while the secrets are checked in every
// case.
struct Case {
    std::string text;
    std::string exchange;
    std::vector<std::string> secrets;  // none of these may remain
    std::string expected;              // exact result when non-empty
};

TEST(Masking, LeavesNoSecret) {
    // With GKEY, GTOK, GKDP, GVTP or GVPP as the exchange, in any case and even after a log
    // prefix, the ANTWORT value is secret. With AUTH, only TOKEN is masked. Values that hold
    // escaped quotes or fake member text must not shift where the next member is read.
    const Case cases[] = {
        {R"({ "BEFEHL" : "AUTH", "BENUTZER" : "lehrer", "PASS" : "NAYACRwI" })", "", {"NAYACRwI"},
         R"({ "BEFEHL" : "AUTH", "BENUTZER" : "lehrer", "PASS" : "********" })"},
        {R"({ "BEFEHL" : "GRST", "BENUTZER" : "lehrer", "TOKEN" : "tok123" })", "", {"tok123"},
         R"({ "BEFEHL" : "GRST", "BENUTZER" : "lehrer", "TOKEN" : "********" })"},
        {R"({ "BEFEHL" : "SPWD", "RAUM" : "10a", "NEWPASS" : "Neu-1", "BENUTZER" : "l", "TOKEN" : "t9" })", "",
         {"Neu-1", "t9"}, R"({ "BEFEHL" : "SPWD", "RAUM" : "10a", "NEWPASS" : "********", "BENUTZER" : "l", "TOKEN" : "********" })"},
        {R"({ "BEFEHL" : "SKDP", "KDPW" : "c2Ny", "KDP5" : "0cc175b9c0f1b6a8", "BENUTZER" : "l" })", "",
         {"c2Ny", "0cc175b9c0f1b6a8"}, ""},
        {R"({ "BEFEHL" : "SVTP", "VNCTextPW" : "dm5j", "BENUTZER" : "l" })", "", {"dm5j"},
         R"({ "BEFEHL" : "SVTP", "VNCTextPW" : "********", "BENUTZER" : "l" })"},
        {R"({ "BEFEHL" : "GINF", "PASS" : "efcdabg" })", "", {"efcdabg"}, ""},
        // escaped quotes and backslashes inside values
        {R"({"PASS":"ab\"cd\\\"ef","TEXT":"ok"})", "", {"ab", "cd", "ef"}, R"({"PASS":"********","TEXT":"ok"})"},
        {R"({"PASS":"ab\\", "TEXT":"ok"})", "", {"ab"}, R"({"PASS":"********", "TEXT":"ok"})"},
        // several occurrences, two replies in one read
        {R"({"TOKEN":"one"}{"TOKEN":"two","PASS":"three"})", "", {"one", "two", "three"}, ""},
        // not valid JSON
        {R"({"PASS":"secret")", "", {"secret"}, R"({"PASS":"********")"},
        {R"({"PASS":"secr)", "", {"secr"}, R"({"PASS":"********)"},
        {R"(FEHLER: "x {"PASS" : "secret"})", "", {"secret"}, ""},
        {R"({"PASS"   :
   "secret"})", "", {"secret"}, ""},
        {R"({'PASS': 'secret'})", "", {"secret"}, R"({'PASS': '********'})"},
        // values of other types
        {R"({"TOKEN": 12345 , "A":1})", "", {"12345"}, R"({"TOKEN": ******** , "A":1})"},
        {R"({"TOKEN": -1.5e3})", "", {"1.5e3"}, R"({"TOKEN": ********})"},
        {R"({"PASS": {"a":"s1","b":["s2", "}"]}, "T":1})", "", {"s1", "s2"}, R"({"PASS": ********, "T":1})"},
        {R"({"PASS": [1, "s3"]})", "", {"s3"}, R"({"PASS": ********})"},
        {R"({"PASS":""})", "", {}, R"({"PASS":"********"})"},
        // names in another case, escaped, or of the same kind
        {R"({"pass":"secret","Token":"tk"})", "", {"secret", "tk"}, ""},
        {R"({"P\u0041SS":"secret"})", "", {"secret"}, ""},
        {R"({"SERVERKEY":"k3y","KDPASSWORT":"pw1"})", "", {"k3y", "pw1"}, ""},
        // a request inside a JSON string (one and two levels)
        {R"({"TEXT":"{\"PASS\" : \"sec\\\"ret\", \"B\" : \"ok\"}"})", "", {"sec", "ret"},
         R"({"TEXT":"{\"PASS\" : \"********\", \"B\" : \"ok\"}"})"},
        {R"({"L":"{\"M\":\"{\\\"TOKEN\\\":\\\"deep\\\"}\"}"})", "", {"deep"}, ""},
        // replies: by exchange
        {R"({"ANTWORT":"Schluessel"})", "GKEY", {"Schluessel"}, R"({"ANTWORT":"********"})"},
        {R"({"ANTWORT":"newtok"})", "GTOK", {"newtok"}, ""},
        {R"({"ANTWORT":"a2Rwdw=="})", "GKDP", {"a2Rwdw=="}, ""},
        {R"({"ANTWORT":"dm5jcHc="})", "GVTP", {"dm5jcHc="}, ""},
        {R"({"ANTWORT":"dm5jZmlsZQ=="})", "GVPP", {"dm5jZmlsZQ=="}, ""},
        {R"({"ANTWORT":"dm5jZmlsZQ=="})", "gvpp", {"dm5jZmlsZQ=="}, ""},
        {R"(Receive (GKDP): {"ANTWORT":"c2VjcmV0"})", "GKDP", {"c2VjcmV0"}, ""},
        {R"({ "ANTWORT" : "OK", "TOKEN" : "tk", "TOKENTIME" : 30, "LMN7" : true })", "AUTH", {"tk"},
         R"({ "ANTWORT" : "OK", "TOKEN" : "********", "TOKENTIME" : 30, "LMN7" : true })"},
        {R"({"ANTWORT":"a,b}c"})", "GKEY", {"a,b}c"}, ""},
        // an earlier value that holds an escaped member text cannot shift the reading
        {R"({"ANTWORT":"\"PASS\" :x","TOKEN":"ab,geheim"})", "", {"geheim"}, ""},
        {R"({"ANTWORT":"\"PASS\" :\"x","TOKEN":"ab,geheim"})", "", {"geheim"}, ""},
        {R"({"A":"\\","TOKEN":"geheim"})", "", {"geheim"}, R"({"A":"\\","TOKEN":"********"})"},
        {R"({"A":"it's","PASS":"geheim"})", "", {"geheim"}, R"({"A":"it's","PASS":"********"})"},
        {R"({"A":"x","B":"{"PASS":"geheim"}})", "", {"geheim"}, ""},
        {R"({b" {"PASS":"geheim"}})", "", {"geheim"}, ""},
        {R"(["a{", {"PASS":"geheim"}])", "", {"geheim"}, ""},
        {R"("PASS" : "geheim")", "", {"geheim"}, ""},
        {R"(FEHLER: "{\"TOKEN\":\"geheim\"}")", "", {"geheim"}, ""},
        {R"({"TEXT":"{\"PASS\":\"gehe\u0069m\"}"})", "", {"gehe"}, ""},
    };
    // Every listed secret must be absent. Exact equality is demanded only for cases that give an
    // expected text.
    for (const auto& [text, exchange, secrets, expected] : cases) {
        auto masked = MaskSecrets(text, exchange);
        for (const auto& secret : secrets) {
            EXPECT_EQ(masked.find(secret), std::string::npos) << secret << " in " << masked;
        }
        if (!expected.empty()) {
            EXPECT_EQ(masked, expected) << text;
        }
    }
}

// Text that holds no secret value comes back byte for byte. This includes secret names used as
// values, TOKENTIME despite starting with TOKEN, an ANTWORT under no exchange or a non-secret one,
// a lone quote, and the empty string.
TEST(Masking, KeepsWhatIsNotSecret) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({ "BEFEHL" : "GKEY" })", ""},
        {R"({"ANTWORT":"Schluessel"})", ""},  // a plain action's reply
        {R"({"ANTWORT":"r101,on,off,on,45"})", "GRST"},
        {R"({"ANTWORT":"OK"})", "AUTH"},
        {R"({"TEXT":"PASS","RAUM":"TOKEN"})", ""},
        {R"({"TOKENTIME":"30"})", ""},
        {"", ""},
        {"\"", ""},
        {"no json at all", ""},
    };
    for (const auto& [text, exchange] : cases) EXPECT_EQ(MaskSecrets(text, exchange), text);
}

// The fixed seed makes all 300 rounds reproducible. Each secret is framed by the markers Q7 and
// Z7, with 14 characters from an alphabet of quotes, backslashes, brackets, control bytes and a
// multibyte letter between them. A marker left in the output proves that part of a value escaped
// masking.
TEST(Masking, BuiltRequestsWithAwkwardSecrets) {
    std::mt19937 rng(99);
    const std::string alphabet = "abcXYZ019 \"\\'{}[],:\t\n\x01\xc3\xbc";
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    auto secret = [&] {
        std::string s = "Q7";
        for (int i = 0; i < 14; ++i) s += alphabet[pick(rng)];
        return s + "Z7";
    };
    for (int round = 0; round < 300; ++round) {
        Credentials c;
        c.Benutzer = "lehrer";
        c.Passwort = secret();
        // The round number varies the credentials: a server key is set every third round,
        // UseServerKey alternates, and the token is empty one round in four.
        c.ServerKey = round % 3 ? "" : "Schluessel";
        c.UseServerKey = round % 2;
        c.Token = round % 4 ? secret() : "";
        c.KDPasswort = secret();
        std::string newpass = secret(), kdpw = secret(), vnc = secret();
        std::vector<std::string> requests = {
            JSON_Server(c, "AUTH"),
            JSON_Server(c, "GTOK"),
            JSON_Server_Werte3(c, "SPWD", "RAUM", "10a", "NEWPASS", newpass, "USERLIST", "a,b"),
            JSON_Server_Werte2(c, "SKDP", "KDPW", kdpw, "KDP5", "0cc175b9"),
            JSON_Server_Werte2(c, "SVTP", "VNCTextPW", vnc, "", ""),
            JSON_Client(c, "SHOT", "800x600"),
        };
        // The same requests once more, embedded as a string in a log record.
        const size_t plain = requests.size();
        // The loop bound is taken before the loop, because push_back grows the vector. Each
        // request is wrapped once more as the string value of LOG, so its secrets sit behind
        // escaped quotes.
        for (size_t i = 0; i < plain; ++i) {
            std::string embedded = R"({"LOG":)";
            AppendJsonString(embedded, requests[i]);
            embedded += "}";
            requests.push_back(embedded);
        }
        // These calls pass no exchange, so only named secret members can be masked.
        for (const auto& r : requests) {
            auto masked = MaskSecrets(r);
            EXPECT_EQ(masked.find("Q7"), std::string::npos) << masked;
            EXPECT_EQ(masked.find("Z7"), std::string::npos) << masked;
        }
    }
}

// Random JSON-like texts with secret members whose values carry the
// markers "Q7" ... "Z7" (no other text contains a Q or a Z): whatever the
// nesting, escaping, cutting or junk around them, no marker may survive.
class Generator {
public:
    // A seeded mt19937 means each seed regenerates exactly the same text.
    explicit Generator(unsigned seed) : rng_(seed) {}

    // Three of five picks put either a log prefix or plain junk in front. One or two objects
    // follow. In one of three texts the result is cut at a random point, and in one of four junk
    // is appended after it.
    std::string Text() {
        std::string t;
        switch (Pick(5)) {
        case 0: t = "Receive (GKDP): "; break;
        case 1: t = "FEHLER: JDATA not valid: "; break;
        case 2: t = Plain(6); break;
        default: break;
        }
        const int objects = 1 + Pick(2);
        for (int i = 0; i < objects; ++i) t += Object(0);
        // Pick(size + 1) yields a cut length from 0 to the full size, so the text may become empty
        // or stay whole.
        if (Pick(3) == 0) t = t.substr(0, Pick(static_cast<int>(t.size()) + 1));  // cut anywhere
        if (Pick(4) == 0) t += Plain(5);
        return t;
    }

private:
    // Pick returns a uniform value from 0 to n - 1.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    // Awkward text without Q and Z.
    std::string Plain(int max) {
        static const std::string alphabet = "abc019 \"\\'{}[],:\t\n\x01\xc3\xbc/u";
        static const char* fragments[] = {"\"PASS\" :", "\\\"TOKEN\\\":", "'PASS':", "{\"", "\\u0022", "\\"};
        std::string s;
        const int len = Pick(max + 1);
        for (int i = 0; i < len; ++i) {
            if (Pick(6) == 0) {
                s += fragments[Pick(6)];
            } else {
                s += alphabet[static_cast<size_t>(Pick(static_cast<int>(alphabet.size())))];
            }
        }
        return s;
    }

    std::string Secret() { return "Q7" + Plain(8) + "Z7"; }

    std::string Quoted(const std::string& value) {
        std::string out;
        AppendJsonString(out, value);
        return out;
    }

    // Beyond depth 2, only the leaf kinds 0 and 1 are drawn, which ends the recursion. In an
    // array, only the first element inherits secret. A nested object gets no secret flag of its
    // own, so its markers come only from its own secret members.
    std::string Value(int depth, bool secret) {
        const int kind = depth > 2 ? Pick(2) : Pick(5);
        switch (kind) {
        case 0: return Quoted(secret ? Secret() : Plain(10));
        case 1: return secret ? "[" + Quoted(Secret()) + "]" : std::to_string(Pick(100000));
        case 2: return Object(depth + 1);
        case 3: return "[" + Value(depth + 1, secret) + ", " + Value(depth + 1, false) + "]";
        default: return Quoted(Object(depth + 1));  // JSON inside a string
        }
    }

    std::string Object(int depth) {
        static const char* secretNames[] = {"PASS", "TOKEN", "NEWPASS", "KDPW", "VNCTextPW", "pass", "P\\u0041SS"};
        static const char* names[] = {"TEXT", "RAUM", "ANTWORT", "BEFEHL", "A", "TOKENTIME"};
        std::string o = "{";
        const int members = Pick(4);
        for (int i = 0; i < members; ++i) {
            if (i) o += Pick(2) ? ", " : ",";
            const bool secret = Pick(3) == 0;
            o += "\"" + std::string(secret ? secretNames[Pick(7)] : names[Pick(6)]) + "\"";
            o += Pick(2) ? " : " : ":";
            o += Value(depth, secret);
        }
        return o + (Pick(8) ? "}" : "");
    }

    std::mt19937 rng_;
};

// Odd seeds use GKDP as the exchange, so the reply rule for ANTWORT is exercised too. ASSERT stops
// at the first failure and prints the seed and the text so the case can be reproduced.
TEST(Masking, NoSecretMemberValueSurvives) {
    for (unsigned seed = 1; seed <= 3000; ++seed) {
        Generator gen(seed);
        const std::string text = gen.Text();
        const std::string masked = MaskSecrets(text, seed % 2 ? "GKDP" : "");
        ASSERT_EQ(masked.find("Q7"), std::string::npos) << "seed " << seed << ": " << text << "\n" << masked;
        ASSERT_EQ(masked.find("Z7"), std::string::npos) << "seed " << seed << ": " << text << "\n" << masked;
    }
}

// The inputs are 100000 quotes, 20000 broken members, 20000 escaped quotes, 100000 open braces
// before a secret, and a secret value opening 100000 brackets.
TEST(Masking, HostileTextStaysCheap) {
    // Texts that make a reader go back and forth are read within a bounded
    // amount of work (the result is masked, not read any further).
    const std::string texts[] = {
        std::string(100000, '"'),
        [] { std::string s; for (int i = 0; i < 20000; ++i) s += "{\"a\":\"b\"x"; return s; }(),
        [] { std::string s; for (int i = 0; i < 20000; ++i) s += "\\\""; return s; }(),
        std::string(100000, '{') + "\"PASS\":\"Q7geheimZ7\"",
        "{\"PASS\":" + std::string(100000, '['),
    };
    for (const auto& t : texts) {
        auto masked = MaskSecrets(t);
        EXPECT_EQ(masked.find("Q7"), std::string::npos);
        // Masking may grow a text, since {"PASS":""} becomes 8 bytes longer, but no input here may
        // grow by more than 64 bytes.
        EXPECT_LE(masked.size(), t.size() + 64);
    }
}

}  // namespace
}  // namespace kora
