// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared pieces of the simulator's tests: a scenario to start from, the
// password forms written out by hand, picture decoding and the log-on.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <string>

#include "tests/sim/peer.h"
#include "tests/support/korasim_runner.h"

namespace kora::test {

inline constexpr const char* kKey = "TestSchluessel9";
inline constexpr const char* kTeacherPass = "Lehrer-Pw1";
inline constexpr const char* kServicePass = "Dienst-Pw1";
inline constexpr const char* kVncPass = "vnc12345";

// R1: four pupil PCs (anna, ben with a locked screen, nobody, one switched
// off) and the teacher PC; R2 with one PC and no printers; a room that is
// no computer room and one the server denies. Addresses come from the
// runner's block.
inline Json BaseScenario() {
    return Json::parse(R"({
      "key": "TestSchluessel9",
      "lmn7": true,
      "token_minutes": 30,
      "service_password": "Dienst-Pw1",
      "vnc_password": "vnc12345",
      "reboot_ms": 300,
      "teachers": [
        {"user": "lehrer1", "password": "Lehrer-Pw1"},
        {"user": "lehrer2", "password": "Lehrer-Pw2", "client_login": false}
      ],
      "client_rooms": {"127.0.0.1": "R1"},
      "rooms": [
        {"name": "R1", "internet": "on", "intranet": "off", "urlfilter": "on", "printers": "ACCEPT",
         "printer_names": ["r1-drucker"], "reset_minutes": 30, "pcs": [
          {"name": "r1-pc1", "user": "anna", "mac": "00:11:22:33:44:01", "screen": "640x480"},
          {"name": "r1-pc2", "user": "ben", "reg": false, "lock": "clock", "screen": "640x480"},
          {"name": "r1-pc3", "screen": "640x480"},
          {"name": "r1-pc4", "powered": false},
          {"name": "r1-lehrer", "user": "lehrer1", "teacher": true}
        ]},
        {"name": "R2", "printers": "KEINE", "reset_minutes": 0, "pcs": [
          {"name": "r2-pc1", "user": "carla"}
        ]},
        {"name": "Halle", "answer": "NO"},
        {"name": "Zu", "answer": "DENY"}
      ],
      "groups": [
        {"name": "7a", "members": ["anna", "ben", "carla"]},
        {"name": "p_robotik_ag", "members": ["ben"]},
        {"name": "teachers", "members": ["lehrer1", "lehrer2"]},
        {"name": "p_wifi", "members": ["anna"]},
        {"name": "fremd", "members": ["xaver"], "owners": ["lehrer2"]}
      ]
    })");
}

inline std::string Base64(const std::string& bytes) {
    if (bytes.empty()) return {};
    gchar* b = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string out(b);
    g_free(b);
    return out;
}

inline std::string Unbase64(const std::string& text) {
    gsize n = 0;
    guchar* raw = g_base64_decode(text.c_str(), &n);
    std::string out(reinterpret_cast<char*>(raw), n);
    g_free(raw);
    return out;
}

inline std::string Xor(std::string bytes, const std::string& key) {
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ key[i % key.size()]);
    return bytes;
}

// The key-scrambled form of a password value.
inline std::string Scrambled(const std::string& plain, const std::string& key = kKey) {
    return Base64(Xor(plain, key));
}

// "abcdefg" -> "efcdabg"
inline std::string PairsSwapped(const std::string& text) {
    std::string out;
    std::size_t even = text.size() - text.size() % 2;
    for (std::size_t i = even; i >= 2; i -= 2) out += text.substr(i - 2, 2);
    return out + text.substr(even);
}

inline std::string Md5(const std::string& text) {
    gchar* h = g_compute_checksum_for_string(G_CHECKSUM_MD5, text.c_str(), static_cast<gssize>(text.size()));
    std::string out(h);
    g_free(h);
    return out;
}

struct Picture {
    bool valid = false;
    int width = 0, height = 0;
};

inline Picture DecodeJpeg(const std::string& bytes) {
    Picture p;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("jpeg", nullptr);
    if (!loader) return p;
    bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf) {
        p.valid = true;
        p.width = gdk_pixbuf_get_width(pixbuf);
        p.height = gdk_pixbuf_get_height(pixbuf);
    }
    g_object_unref(loader);
    return p;
}

// Logs lehrer1 on with a key-scrambled password; returns the token.
inline std::string Logon(Peer& server) {
    server.Send(Req({{"BEFEHL", "GKEY"}}));
    auto key = server.Reply();
    if (!key) return {};
    server.Send(Req({{"BEFEHL", "AUTH"}, {"BENUTZER", "lehrer1"},
                     {"PASS", Scrambled(kTeacherPass, (*key)["ANTWORT"].get<std::string>())}}));
    auto auth = server.Reply();
    return auth && auth->value("ANTWORT", "") == "OK" ? auth->value("TOKEN", "") : std::string();
}

// Matches journal lines by a few members.
inline auto Line(Json fields) {
    return [fields](const Json& j) {
        for (const auto& [k, v] : fields.items())
            if (!j.contains(k) || j[k] != v) return false;
        return true;
    };
}

}  // namespace kora::test
