// SPDX-License-Identifier: GPL-3.0-or-later
#include "rooms/rooms_file.h"

#include <algorithm>

#include "base/text_util.h"
#include "roomview/comma_text.h"

namespace kora {

namespace {

// Section name of room i (1-based); for example, 2 gives "Raum2".
std::string RaumSektion(int i) { return "Raum" + std::to_string(i); }

// A missing key or unparsable text gives 0, so, for example, Raumanzahl=abc reads no rooms.
int ZahlOderNull(const std::optional<std::string>& text) {
    int n = 0;
    if (!text || !ParseInt(*text, n)) return 0;
    return n;
}

}  // namespace

// Returns nullptr for AktRaum -1 or for a number beyond the table.
const Raum* Raumtabelle::Aktuell() const {
    if (AktRaum < 1 || AktRaum > Anzahl()) return nullptr;
    return &raeume[static_cast<size_t>(AktRaum - 1)];
}

RaumPC PCWertTeilen(const std::string& value) {
    auto items = KommaTextTeilen(value);
    RaumPC pc;
    if (!items.empty()) pc.ip = items[0];
    if (items.size() > 1) pc.mac = items[1];
    if (items.size() > 2) pc.name = items[2];
    return pc;
}

// No quoting is done; the editor's NameFuerDatei keeps commas and quotes out of names.
std::string PCWertBilden(const RaumPC& pc) { return pc.ip + "," + pc.mac + "," + pc.name; }

// Both the name and the fallback IP are trimmed; a blank name gives the IP.
std::string PCAnzeigeName(const RaumPC& pc) {
    std::string name = TrimCopy(pc.name);
    return name.empty() ? TrimCopy(pc.ip) : name;
}

// The teacher fields are copied before the erase, since pc refers into the list. Callers pass p =
// 0 for "no match", which changes nothing.
void EigenenPCHerausnehmen(Raum& raum, int p) {
    if (p < 1 || p > static_cast<int>(raum.pcs.size())) return;
    const RaumPC& pc = raum.pcs[static_cast<size_t>(p - 1)];
    raum.lehrerIP = pc.ip;
    raum.lehrerMAC = pc.mac;
    raum.lehrerName = pc.name;
    raum.pcs.erase(raum.pcs.begin() + (p - 1));
    raum.eigenerPC = p;
}

// p is capped at size + 1, so a list that shrank gets the PC appended. Example: eigenerPC 5 with 2
// PCs inserts it at position 3. Resetting eigenerPC makes a second call a no-op; lehrerMAC and
// lehrerName are left as they are.
void EigenenPCZuruecklegen(Raum& raum) {
    int p = raum.eigenerPC;
    if (p < 1) return;
    p = std::min(p, static_cast<int>(raum.pcs.size()) + 1);
    raum.pcs.insert(raum.pcs.begin() + (p - 1), RaumPC{raum.lehrerIP, raum.lehrerMAC, raum.lehrerName});
    raum.lehrerIP = "*";
    raum.eigenerPC = 0;
}

Raumtabelle RaeumeLesen(const IniFile& datei, const std::string& meineIP) {
    Raumtabelle t;
    // An address that could not be determined matches nothing, not even an
    // empty teacher IP or PC entry.
    const bool eigeneBekannt = !meineIP.empty();
    // Clamped to 0..kMaxRaeume: a negative count reads nothing, and 15 reads Raum1..Raum10 only.
    int anzahl = std::clamp(ZahlOderNull(datei.Get("Programm", "Raumanzahl")), 0, kMaxRaeume);
    for (int i = 1; i <= anzahl; ++i) {
        const std::string sektion = RaumSektion(i);
        Raum raum;
        raum.name = datei.Get(sektion, "Raumname").value_or("");
        // The teacher IP is trimmed and the name is not. Later matching rooms overwrite AktRaum,
        // so the last one wins.
        raum.lehrerIP = TrimCopy(datei.Get(sektion, "LehrerIP").value_or(""));
        if (eigeneBekannt && raum.lehrerIP == meineIP) t.AktRaum = i;
        // Clamped to 0..kMaxRaumPCs. A missing SchuelerIP<j> gives an empty PC rather than being
        // skipped, so positions stay stable.
        int pcs = std::clamp(ZahlOderNull(datei.Get(sektion, "PC-Anzahl")), 0, kMaxRaumPCs);
        int eigener = 0;
        for (int j = 1; j <= pcs; ++j) {
            raum.pcs.push_back(PCWertTeilen(datei.Get(sektion, "SchuelerIP" + std::to_string(j)).value_or("")));
            // Only "*" rooms are searched. The last matching PC ends up in eigener, and the rule
            // is applied once, after the loop.
            if (eigeneBekannt && raum.lehrerIP == "*" && raum.pcs.back().ip == meineIP) {
                t.AktRaum = i;
                eigener = j;
            }
        }
        EigenenPCHerausnehmen(raum, eigener);
        t.raeume.push_back(std::move(raum));
    }
    return t;
}

// AktRaum is reset first, and the rule is undone and reapplied in every room, so repeated calls
// give the same table. Empty IPs never match.
std::string RaumErkennen(Raumtabelle& t, const std::vector<std::string>& eigeneIPs) {
    auto eigen = [&](const std::string& ip) {
        return !ip.empty() && std::find(eigeneIPs.begin(), eigeneIPs.end(), ip) != eigeneIPs.end();
    };
    std::string meineIP;
    t.AktRaum = -1;
    for (int i = 1; i <= t.Anzahl(); ++i) {
        Raum& raum = t.raeume[static_cast<size_t>(i - 1)];
        EigenenPCZuruecklegen(raum);  // a table the editor did not undo
        if (eigen(raum.lehrerIP)) {
            t.AktRaum = i;
            meineIP = raum.lehrerIP;
        }
        int eigener = 0;
        if (raum.lehrerIP == "*") {
            for (int j = 1; j <= static_cast<int>(raum.pcs.size()); ++j) {
                const std::string& ip = raum.pcs[static_cast<size_t>(j - 1)].ip;
                if (eigen(ip)) {
                    t.AktRaum = i;
                    eigener = j;
                    meineIP = ip;
                }
            }
        }
        EigenenPCHerausnehmen(raum, eigener);
    }
    return meineIP;
}

// Example: home "/h" gives "/h/.kora/kora_offline.cfg".
std::string RaumDateiErsatzPfad(const std::string& home) { return home + "/.kora/" + kRaumDateiName; }

// An empty home skips the personal copy.
std::string RaumDateiPfad(const std::string& programmVerzeichnis, const std::string& home) {
    if (!home.empty()) {
        std::string ersatz = RaumDateiErsatzPfad(home);
        if (FileExists(ersatz)) return ersatz;
    }
    return programmVerzeichnis + kRaumDateiName;
}

bool RaeumeLaden(const std::string& pfad, const std::string& meineIP, Raumtabelle& tabelle,
                 std::string& startLogText) {
    // Reset first, so both failures leave an empty table with AktRaum -1. A missing file adds no
    // note to the log.
    tabelle = Raumtabelle{};
    if (!FileExists(pfad)) return false;
    IniFile datei;
    std::string fehler;
    if (!datei.Load(pfad, &fehler)) {
        startLogText += "Raum-Konfiguration nicht lesbar: " + pfad + " (" + fehler + ")\n";
        return false;
    }
    tabelle = RaeumeLesen(datei, meineIP);
    startLogText += "Raum-Konfiguration geladen: " + pfad + "\n";
    return true;
}

void RaeumeSchreiben(IniFile& datei, const std::vector<Raum>& raeume, int vorherigeAnzahl) {
    const int anzahl = static_cast<int>(raeume.size());
    // Each room section is removed before it is written, so keys beyond the new PC count vanish.
    // Example: going from 5 rooms to 3 with vorherigeAnzahl 5 erases Raum4 and Raum5.
    datei.Set("Programm", "Raumanzahl", std::to_string(anzahl));
    for (int i = 1; i <= anzahl; ++i) {
        const Raum& raum = raeume[static_cast<size_t>(i - 1)];
        const std::string sektion = RaumSektion(i);
        datei.RemoveSection(sektion);
        datei.Set(sektion, "Raumname", raum.name);
        datei.Set(sektion, "LehrerIP", raum.lehrerIP);
        datei.Set(sektion, "PC-Anzahl", std::to_string(raum.pcs.size()));
        for (size_t j = 0; j < raum.pcs.size(); ++j)
            datei.Set(sektion, "SchuelerIP" + std::to_string(j + 1), PCWertBilden(raum.pcs[j]));
    }
    for (int i = anzahl + 1; i <= vorherigeAnzahl; ++i) datei.RemoveSection(RaumSektion(i));
}

}  // namespace kora
