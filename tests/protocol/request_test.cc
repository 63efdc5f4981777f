// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/codes.h"
#include "protocol/request.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>

namespace kora {
namespace {

// "geheim" XOR "Schluessel", Base64: NAYACRwI. Plain Base64: Z2VoZWlt.
Credentials Teacher() {
    // Baseline credentials for the table below: UseAuth mode 1 with UseToken on, a multi-byte
    // ServerKey so PASS goes out scrambled, and service authentication on so client requests carry
    // a PASS built from KDPasswort.
    Credentials c;
    c.Benutzer = "lehrer";
    c.Passwort = "geheim";
    c.ServerKey = "Schluessel";
    // UseAuth is an integer mode, not a flag; the cases set 0, 1 and 2, and each gives a different
    // set of credential members.
    c.UseAuth = 1;
    c.UseToken = true;
    c.KDUseAuth = true;
    // Seven characters, an odd length, so the client cases also show that the pair swap leaves the
    // last character in place: "abcdefg" is sent as "efcdabg".
    c.KDPasswort = "abcdefg";
    return c;
}

// Same as Teacher() plus a token; with UseAuth 1 and UseToken on, server requests then send TOKEN
// where Teacher() sends PASS, except for GTOK.
Credentials WithToken() {
    auto c = Teacher();
    c.Token = "tok123";
    return c;
}

// The credentials come in by value, so change edits a private copy and each case starts from a
// fresh Teacher() or WithToken() without affecting the others.
template <typename F>
Credentials Changed(Credentials c, F change) {
    change(c);
    return c;
}

// One table row: build turns cred into a request text that must equal expected exactly, so
// spacing, member order and left-out members are all part of the check.
struct Case {
    const char* name;
    Credentials cred;
    std::function<std::string(const Credentials&)> build;
    const char* expected;
};

TEST(Request, LayoutsByteForByte) {
    // Order shown by these expectations: BEFEHL first, then the data members, then BENUTZER, then
    // PASS or TOKEN. JSON_Server_Userlist differs, with USERLIST before BENUTZER and the rooms
    // between BENUTZER and the credential. An empty value drops its member in the room and Werte
    // helpers, while BENUTZER and USERLIST are written even when empty.
    const Case cases[] = {
        {"GKEY bare", WithToken(), [](auto& c) { return JSON_Server(c, cmd::GKEY); },
         R"({ "BEFEHL" : "GKEY" })"},
        {"GCLR without user", WithToken(), [](auto& c) { return JSON_Server(c, cmd::GCLR); },
         R"({ "BEFEHL" : "GCLR" })"},
        {"GTOK with user and password, never token", WithToken(),
         [](auto& c) { return JSON_Server(c, cmd::GTOK); },
         R"({ "BEFEHL" : "GTOK", "BENUTZER" : "lehrer", "PASS" : "NAYACRwI" })"},
        {"GTOK under UseAuth 2 without password", Changed(WithToken(), [](auto& c) { c.UseAuth = 2; c.Passwort.clear(); }),
         [](auto& c) { return JSON_Server(c, cmd::GTOK); },
         R"({ "BEFEHL" : "GTOK", "BENUTZER" : "lehrer" })"},
        {"GTOK under UseAuth 0", Changed(WithToken(), [](auto& c) { c.UseAuth = 0; }),
         [](auto& c) { return JSON_Server(c, cmd::GTOK); },
         R"({ "BEFEHL" : "GTOK", "BENUTZER" : "lehrer" })"},
        {"AUTH without token sends scrambled password", Teacher(),
         [](auto& c) { return JSON_Server(c, cmd::AUTH); },
         R"({ "BEFEHL" : "AUTH", "BENUTZER" : "lehrer", "PASS" : "NAYACRwI" })"},
        {"token instead of PASS under UseAuth 1", WithToken(),
         [](auto& c) { return JSON_Server(c, cmd::GRST); },
         R"({ "BEFEHL" : "GRST", "BENUTZER" : "lehrer", "TOKEN" : "tok123" })"},
        {"UseToken off keeps sending PASS", Changed(WithToken(), [](auto& c) { c.UseToken = false; }),
         [](auto& c) { return JSON_Server(c, cmd::GRST); },
         R"({ "BEFEHL" : "GRST", "BENUTZER" : "lehrer", "PASS" : "NAYACRwI" })"},
        {"UseAuth 2 without password: user only, even with a token",
         Changed(WithToken(), [](auto& c) { c.UseAuth = 2; c.Passwort.clear(); }),
         [](auto& c) { return JSON_Server(c, cmd::AUTH); },
         R"({ "BEFEHL" : "AUTH", "BENUTZER" : "lehrer" })"},
        {"UseAuth 2 with password uses the token", Changed(WithToken(), [](auto& c) { c.UseAuth = 2; }),
         [](auto& c) { return JSON_Server(c, cmd::GDST, "r101"); },
         R"({ "BEFEHL" : "GDST", "RAUM" : "r101", "BENUTZER" : "lehrer", "TOKEN" : "tok123" })"},
        {"UseAuth 0: user only", Changed(WithToken(), [](auto& c) { c.UseAuth = 0; }),
         [](auto& c) { return JSON_Server(c, cmd::AUTH); },
         R"({ "BEFEHL" : "AUTH", "BENUTZER" : "lehrer" })"},
        {"empty user is still sent", Changed(Teacher(), [](auto& c) { c.UseAuth = 0; c.Benutzer.clear(); }),
         [](auto& c) { return JSON_Server(c, cmd::DISC); },
         R"({ "BEFEHL" : "DISC", "BENUTZER" : "" })"},
        {"empty password gives an empty PASS", Changed(Teacher(), [](auto& c) { c.Passwort.clear(); }),
         [](auto& c) { return JSON_Server(c, cmd::AUTH); },
         R"({ "BEFEHL" : "AUTH", "BENUTZER" : "lehrer", "PASS" : "" })"},
        {"one-byte key: plain Base64", Changed(Teacher(), [](auto& c) { c.ServerKey = "x"; }),
         [](auto& c) { return JSON_Server(c, cmd::AUTH); },
         R"({ "BEFEHL" : "AUTH", "BENUTZER" : "lehrer", "PASS" : "Z2VoZWlt" })"},
        {"no key and UseServerKey off: unchanged",
         Changed(Teacher(), [](auto& c) { c.ServerKey.clear(); c.UseServerKey = false; }),
         [](auto& c) { return JSON_Server(c, cmd::AUTH); },
         R"({ "BEFEHL" : "AUTH", "BENUTZER" : "lehrer", "PASS" : "geheim" })"},
        {"room and text", WithToken(), [](auto& c) { return JSON_Server(c, cmd::RWOL, "r101", "*"); },
         R"({ "BEFEHL" : "RWOL", "RAUM" : "r101", "TEXT" : "*", "BENUTZER" : "lehrer", "TOKEN" : "tok123" })"},
        {"two rooms", WithToken(), [](auto& c) { return JSON_Server_Raeume(c, cmd::INON, "r101", "r102"); },
         R"({ "BEFEHL" : "INON", "RAUM" : "r101", "RAUM2" : "r102", "BENUTZER" : "lehrer", "TOKEN" : "tok123" })"},
        {"two rooms, second empty", WithToken(), [](auto& c) { return JSON_Server_Raeume(c, cmd::IROF, "r101", ""); },
         R"({ "BEFEHL" : "IROF", "RAUM" : "r101", "BENUTZER" : "lehrer", "TOKEN" : "tok123" })"},
        {"user list: rooms between user and credential", WithToken(),
         [](auto& c) { return JSON_Server_Userlist(c, cmd::INON, "r101", "r102", "anna,ben"); },
         R"({ "BEFEHL" : "INON", "USERLIST" : "anna,ben", "BENUTZER" : "lehrer", "RAUM" : "r101", "RAUM2" : "r102", "TOKEN" : "tok123" })"},
        {"user list always carries USERLIST", Teacher(),
         [](auto& c) { return JSON_Server_Userlist(c, cmd::AARA, "", "", ""); },
         R"({ "BEFEHL" : "AARA", "USERLIST" : "", "BENUTZER" : "lehrer", "PASS" : "NAYACRwI" })"},
        {"user list under UseAuth 2 without password",
         Changed(WithToken(), [](auto& c) { c.UseAuth = 2; c.Passwort.clear(); }),
         [](auto& c) { return JSON_Server_Userlist(c, cmd::INOF, "r101", "", "anna"); },
         R"({ "BEFEHL" : "INOF", "USERLIST" : "anna", "BENUTZER" : "lehrer", "RAUM" : "r101" })"},
        {"Werte2 leaves out a pair with empty value", WithToken(),
         [](auto& c) { return JSON_Server_Werte2(c, cmd::SKDP, "KDPW", "c2NyYW1ibGVk", "KDP5", ""); },
         R"({ "BEFEHL" : "SKDP", "KDPW" : "c2NyYW1ibGVk", "BENUTZER" : "lehrer", "TOKEN" : "tok123" })"},
        {"Werte2 leaves out a pair with empty name", WithToken(),
         [](auto& c) { return JSON_Server_Werte2(c, cmd::SVTP, "", "x", "VNCTextPW", "enc"); },
         R"({ "BEFEHL" : "SVTP", "VNCTextPW" : "enc", "BENUTZER" : "lehrer", "TOKEN" : "tok123" })"},
        {"Werte3 in order", WithToken(),
         [](auto& c) { return JSON_Server_Werte3(c, cmd::SPWD, "RAUM", "10a", "USERLIST", "anna,ben", "NEWPASS", "Neu-1"); },
         R"({ "BEFEHL" : "SPWD", "RAUM" : "10a", "USERLIST" : "anna,ben", "NEWPASS" : "Neu-1", "BENUTZER" : "lehrer", "TOKEN" : "tok123" })"},
        {"Werte3 for a whole class has no USERLIST", WithToken(),
         [](auto& c) { return JSON_Server_Werte3(c, cmd::SPWD, "RAUM", "10a", "USERLIST", "", "NEWPASS", "Neu-1"); },
         R"({ "BEFEHL" : "SPWD", "RAUM" : "10a", "NEWPASS" : "Neu-1", "BENUTZER" : "lehrer", "TOKEN" : "tok123" })"},
        {"client SHOT with SCREENSIZE and pair-reversed service password", WithToken(),
         [](auto& c) { return JSON_Client(c, cmd::SHOT, "800x600"); },
         R"({ "BEFEHL" : "SHOT", "SCREENSIZE" : "800x600", "PASS" : "efcdabg" })"},
        {"client message as TEXT", WithToken(), [](auto& c) { return JSON_Client(c, cmd::NACH, "Hallo"); },
         R"({ "BEFEHL" : "NACH", "TEXT" : "Hallo", "PASS" : "efcdabg" })"},
        {"client poll without data", WithToken(), [](auto& c) { return JSON_Client(c, cmd::GINF); },
         R"({ "BEFEHL" : "GINF", "PASS" : "efcdabg" })"},
        {"client without service auth", Changed(WithToken(), [](auto& c) { c.KDUseAuth = false; }),
         [](auto& c) { return JSON_Client(c, cmd::GSCR); }, R"({ "BEFEHL" : "GSCR" })"},
        {"client with an empty service password", Changed(WithToken(), [](auto& c) { c.KDPasswort.clear(); }),
         [](auto& c) { return JSON_Client(c, cmd::SPER); }, R"({ "BEFEHL" : "SPER", "PASS" : "" })"},
        {"escaping: quote, backslash, control characters; UTF-8 unchanged", WithToken(),
         [](auto& c) { return JSON_Client(c, cmd::BEFE, "echo \"a\\b\"\n\r\t\b\f\x01\x1f/ü"); },
         "{ \"BEFEHL\" : \"BEFE\", \"TEXT\" : \"echo \\\"a\\\\b\\\"\\n\\r\\t\\b\\f\\u0001\\u001f/\xc3\xbc\", \"PASS\" : \"efcdabg\" }"},
    };
    // EXPECT_EQ keeps going after a mismatch, so one run reports every failing row, each labelled
    // with its name.
    for (const auto& [name, cred, build, expected] : cases) EXPECT_EQ(build(cred), expected) << name;
}

// Checks, for each code, which credential members JSON_Server adds, not their order or their
// values.
TEST(Request, EveryServerCodeCarriesTheRightCredentials) {
    const char* codes[] = {cmd::GKEY, cmd::AUTH, cmd::GTOK, cmd::GCLR, cmd::GKDP, cmd::GVTP, cmd::GVPP, cmd::GRST,
                           cmd::SRST, cmd::GROO, cmd::GDST, cmd::GLIN, cmd::GGRP, cmd::GKLI, cmd::SPWD, cmd::SKDP,
                           cmd::SVTP, cmd::INON, cmd::INOF, cmd::IRON, cmd::IROF, cmd::UFON, cmd::UFOF, cmd::DRON,
                           cmd::DROF, cmd::SLPU, cmd::SLPC, cmd::SUPC, cmd::LOPC, cmd::REPC, cmd::POPC, cmd::RWOL,
                           cmd::NAPC, cmd::EXPC, cmd::AARA, cmd::EARC, cmd::EARA, cmd::WLON, cmd::WLOF, cmd::DISC,
                           cmd::GIPS, cmd::GDRU, cmd::GDAT};
    // Every code gets the same token-carrying credentials and the room "r101".
    const auto c = WithToken();
    for (std::string_view code : codes) {
        // nlohmann::json::parse throws on malformed text, so each request is also checked to be
        // valid JSON.
        auto j = nlohmann::json::parse(JSON_Server(c, code, "r101"));
        // The code comes back unchanged as BEFEHL.
        EXPECT_EQ(j["BEFEHL"], code);
        // GKEY and GCLR are the bare codes: no BENUTZER, TOKEN or PASS.
        bool bare = code == cmd::GKEY || code == cmd::GCLR;
        EXPECT_EQ(j.contains("BENUTZER"), !bare) << code;
        // With a token present every other code sends TOKEN, GTOK excepted.
        EXPECT_EQ(j.contains("TOKEN"), !bare && code != cmd::GTOK) << code;
        // PASS appears for GTOK alone; everywhere else the token takes its place.
        EXPECT_EQ(j.contains("PASS"), code == cmd::GTOK) << code;
    }
}

// With no members the writer gives "{}" without the inner spaces that a member list gets.
TEST(Request, WriterWithoutMembersWritesBracesOnly) { EXPECT_EQ(RequestMembers().Text(), "{}"); }

TEST(Request, NulByteInValueIsEscaped) {
    RequestMembers m;
    m.Add("BEFEHL", std::string_view("A\0B", 3));
    EXPECT_EQ(m.Text(), R"({ "BEFEHL" : "A\u0000B" })");
}

}  // namespace
}  // namespace kora
