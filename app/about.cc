// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/about.h"

#include "base/tcp_client.h"

namespace kora {

namespace {

// Splits at every comma and keeps empty items, so "a,,b" gives "a", "", "b" and "a," gives "a",
// ""; only an empty text gives no items at all.
std::vector<std::string> SplitComma(const std::string& text) {
    std::vector<std::string> items;
    if (text.empty()) return items;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(',', start);
        items.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return items;
}

// Says only whether a value is held, so the key and token themselves never reach the text.
const char* Gehalten(bool set) { return set ? "gesetzt" : "nicht gesetzt"; }

}  // namespace

// A verified certificate is reported before any refusal; a peer that is neither verified nor
// refused counts as not yet checked.
std::string SslZustand(const TlsPeer* peer) {
    if (!peer) return "SSL aus: keine Verbindung zum Server";
    if (peer->verified) {
        std::string t = "mit SSL, Zertifikat geprüft: CN=" + peer->commonName + ", gültig bis " + peer->notAfter;
        // Only these two exact values of how add a note; any other value adds nothing.
        if (peer->how == "Fingerabdruck") t += " (per Fingerabdruck festgelegt)";
        if (peer->how == "CA-Datei") t += " (Schul-CA)";
        return t;
    }
    if (!peer->refusal.empty()) return "SSL: keine Verbindung, Zertifikat abgelehnt: " + peer->refusal;
    return "SSL: noch keine geprüfte Verbindung zum Server";
}

std::string AboutText(const AboutInfo& i) {
    std::string t = std::string("KoraSK (Version ") + kVersion + ")\r\r" + kVersionDatum + ".\r\r";
    // Online shows the live connection and room; offline lists every room of the rooms file
    // instead.
    if (!i.offline) {
        t += "myIP: " + i.meineIP;
        if (i.istAdmin) t += " (Admin-User: " + i.benutzer + ")";
        t += "\r";
        t += "Computername: " + i.hostName + " (Release: " + i.osRelease + "  )\r";
        t += "Server IP: " + i.serverIP + ":" + std::to_string(i.serverPort);
        if (i.useSSL) t += " (mit SSL) ";
        if (i.lmn7) t += " (LMN7) ";
        t += "\r";
        if (i.useSSL) t += i.sslZustand + "\r";
        t += "Raum: " + i.raumname + " (mit " + std::to_string(i.pcCount) + " Geräten)\r";
        t += i.druckerStatusText + "\r";
    } else {
        t += "myIP: " + i.meineIP + "\rComputername: " + i.hostName + "\r\r";
        t += "OFFLINE Modus mit " + std::to_string(i.raeume.size()) + " Räumen\r\r";
        for (std::size_t r = 0; r < i.raeume.size(); ++r) {
            t += "Raum " + std::to_string(r + 1) + ": " + i.raeume[r].name + " mit " +
                 std::to_string(i.raeume[r].pcCount) + " Computern";
            // aktRaum is 0-based and negative when no room was recognised, so then no row is
            // marked.
            if (static_cast<int>(r) == i.aktRaum) t += " -> Aktueller Raum";
            t += "\r";
        }
    }
    auto ips = SplitComma(i.alleIPs);
    if (ips.size() > 2) {
        t += "\rProblem: Client hat mehrere IP-Adressen bzw. Netzwerk-Interfaces. (";
        // The comma goes before every item but the first, rebuilding the list without a leading
        // comma.
        for (std::size_t k = 0; k < ips.size(); ++k) t += (k ? "," : "") + ips[k];
        t += ")";
    }
    // The switches print as 1 or 0; useAuth prints its number as it stands.
    if (i.debug) {
        t += "\r----- Konfig ------\r";
        t += "UseServerKey: " + std::to_string(i.useServerKey ? 1 : 0) + " (Schlüssel " +
             Gehalten(i.serverKeyGesetzt) + ")\r";
        t += "UseAuth: " + std::to_string(i.useAuth) + "\r";
        t += "UseToken: " + std::to_string(i.useToken ? 1 : 0) + " (Token " + Gehalten(i.tokenGesetzt) + ")\r";
        t += "Benutzer lokal: " + i.benutzerLokal + "  KoraSK: " + i.benutzer + "\r";
        t += "AdminUsers: " + i.adminUsers;
    }
    return t;
}

}  // namespace kora
