// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text of the About box ("Info"): version, the teacher PC's network
// identity, the server connection and the room, and in debug mode the
// log-on settings. Secrets are never part of it: for the server key and the
// token only whether one is held is said.
#include <string>
#include <vector>

namespace kora {

inline constexpr const char* kVersion = "0.94h";
inline constexpr const char* kVersionDatum = "Dez 2021";

struct AboutInfo {
    bool offline = false;
    std::string meineIP;
    std::string hostName;
    std::string osRelease;
    bool istAdmin = false;
    std::string benutzer;  // the teacher logged on at the console
    std::string serverIP;
    int serverPort = 9731;
    bool useSSL = false;
    // With useSSL: what is in force ("mit SSL, Zertifikat geprüft: CN=…,
    // gültig bis …") or why no verified TLS connection is up.
    std::string sslZustand;
    bool lmn7 = false;
    std::string raumname;
    int pcCount = 0;
    std::string druckerStatusText;

    struct Raum {
        std::string name;
        int pcCount = 0;
    };
    std::vector<Raum> raeume;  // offline: the rooms of the rooms file
    int aktRaum = -1;          // offline: index of the recognised room

    std::string alleIPs;  // all own IPv4 addresses, comma-separated

    bool debug = false;
    bool useServerKey = false;
    bool serverKeyGesetzt = false;
    int useAuth = 1;
    bool useToken = false;
    bool tokenGesetzt = false;
    std::string benutzerLokal;  // the operating-system user
    std::string adminUsers;
};

// The TLS line of the About box for the certificate of the server
// connection (null: no server link).
struct TlsPeer;
std::string SslZustand(const TlsPeer* peer);

// Lines are separated by "\r".
std::string AboutText(const AboutInfo& info);

}  // namespace kora
