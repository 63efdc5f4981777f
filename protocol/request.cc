// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/request.h"

#include "protocol/codes.h"
#include "protocol/scramble.h"

#include <optional>

namespace kora {

namespace {

// The member that proves the teacher's identity, if any: the token once
// known (and wanted), else the scrambled password. UseAuth 2 sends one only
// when a password was entered (after a rejected log-on).
std::optional<std::pair<const char*, std::string>> CredentialMember(const Credentials& c) {
    // UseAuth 1 always sends a credential, UseAuth 2 only with a non-empty password, and any other
    // value sends none, so the request then carries just "BENUTZER".
    bool send = c.UseAuth == 1 || (c.UseAuth == 2 && !c.Passwort.empty());
    if (!send) return std::nullopt;
    // The token is preferred only when UseToken is set and a token is held; an empty token falls
    // back to "PASS", scrambled with ServerKey as UseServerKey says.
    if (c.UseToken && !c.Token.empty()) return std::pair{"TOKEN", c.Token};
    return std::pair{"PASS", XorBase64Encode(c.Passwort, c.ServerKey, c.UseServerKey)};
}

void AddCredentialMember(const Credentials& c, RequestMembers& m) {
    // When CredentialMember gives no value, nothing is added.
    if (auto member = CredentialMember(c)) m.Add(member->first, member->second);
}

void AddIfSet(RequestMembers& m, std::string_view name, std::string_view value) {
    if (!value.empty()) m.Add(name, value);
}

void AddPairIfSet(RequestMembers& m, std::string_view name, std::string_view value) {
    // Both halves must be non-empty: a pair with a name but an empty value is left out, as is a
    // value without a name.
    if (!name.empty() && !value.empty()) m.Add(name, value);
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char ch : text) {
        auto u = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (u < 0x20) {
                    out += "\\u00";
                    out += kHex[u >> 4];
                    out += kHex[u & 15];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

std::string RequestMembers::Text() const {
    if (members_.empty()) return "{}";
    std::string out = "{ ";
    bool first = true;
    for (const auto& [name, value] : members_) {
        // The separator goes before every member but the first: two members give { "A" : "1", "B"
        // : "2" }.
        if (!first) out += ", ";
        first = false;
        AppendJsonString(out, name);
        out += " : ";
        AppendJsonString(out, value);
    }
    out += " }";
    return out;
}

void Anmeldedaten(const Credentials& c, RequestMembers& members) {
    members.Add("BENUTZER", c.Benutzer);
    AddCredentialMember(c, members);
}

std::string JSON_Client(const Credentials& c, std::string_view befehl, std::string_view daten) {
    RequestMembers m;
    m.Add("BEFEHL", befehl);
    // For SHOT the data travel as "SCREENSIZE", for every other command as "TEXT"; empty data add
    // neither.
    AddIfSet(m, befehl == cmd::SHOT ? "SCREENSIZE" : "TEXT", daten);
    // The pupil-PC password depends only on KDUseAuth, not on UseAuth, and is sent through
    // TauschePaare rather than the server scrambling.
    if (c.KDUseAuth) m.Add("PASS", TauschePaare(c.KDPasswort));
    return m.Text();
}

std::string JSON_Server(const Credentials& c, std::string_view befehl, std::string_view raum,
                        std::string_view text) {
    RequestMembers m;
    m.Add("BEFEHL", befehl);
    AddIfSet(m, "RAUM", raum);
    AddIfSet(m, "TEXT", text);
    if (befehl == cmd::GTOK) {
        // A renewal proves the identity afresh: never with the old token.
        m.Add("BENUTZER", c.Benutzer);
        // This is the same test as in CredentialMember, minus its token branch.
        if (c.UseAuth == 1 || (c.UseAuth == 2 && !c.Passwort.empty()))
            m.Add("PASS", XorBase64Encode(c.Passwort, c.ServerKey, c.UseServerKey));
    } else if (befehl != cmd::GCLR && befehl != cmd::GKEY) {
        Anmeldedaten(c, m);
    }
    return m.Text();
}

std::string JSON_Server_Raeume(const Credentials& c, std::string_view befehl, std::string_view raum,
                               std::string_view raum2) {
    RequestMembers m;
    m.Add("BEFEHL", befehl);
    AddIfSet(m, "RAUM", raum);
    AddIfSet(m, "RAUM2", raum2);
    Anmeldedaten(c, m);
    return m.Text();
}

std::string JSON_Server_Userlist(const Credentials& c, std::string_view befehl, std::string_view raum,
                                 std::string_view raum2, std::string_view userliste) {
    RequestMembers m;
    m.Add("BEFEHL", befehl);
    // "USERLIST" is added even when empty, and "BENUTZER" comes before the rooms here, unlike the
    // other builders where Anmeldedaten adds it last.
    m.Add("USERLIST", userliste);
    m.Add("BENUTZER", c.Benutzer);
    AddIfSet(m, "RAUM", raum);
    AddIfSet(m, "RAUM2", raum2);
    AddCredentialMember(c, m);
    return m.Text();
}

std::string JSON_Server_Werte2(const Credentials& c, std::string_view befehl, std::string_view name1,
                               std::string_view wert1, std::string_view name2, std::string_view wert2) {
    // The empty third pair is dropped by AddPairIfSet, so the text equals a two-pair request.
    return JSON_Server_Werte3(c, befehl, name1, wert1, name2, wert2, {}, {});
}

std::string JSON_Server_Werte3(const Credentials& c, std::string_view befehl, std::string_view name1,
                               std::string_view wert1, std::string_view name2, std::string_view wert2,
                               std::string_view name3, std::string_view wert3) {
    RequestMembers m;
    m.Add("BEFEHL", befehl);
    AddPairIfSet(m, name1, wert1);
    AddPairIfSet(m, name2, wert2);
    AddPairIfSet(m, name3, wert3);
    Anmeldedaten(c, m);
    return m.Text();
}

}  // namespace kora
