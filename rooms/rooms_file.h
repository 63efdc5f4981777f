// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rooms file of offline mode, kora_offline.cfg, and the room table
// Raumtabelle that holds it in memory.
//
// Without the school server the console learns its rooms from this INI
// file: per room a name, the teacher PC's address (or "*" when the teacher
// PC is one of the listed PCs) and up to 40 pupil PCs with IP, MAC and
// name. The room the console stands in is the one whose teacher IP is the
// own address, or, for "*" rooms, whose PC list holds the own address; that
// PC is then taken out of the list and becomes the room's teacher PC (the
// own-PC rule). The room editor undoes the rule while it is open, so that
// the PC is edited and written back in its old place.
//
// File layout:
//   [Programm]  Raumanzahl=<n>           (at most 10 are read)
//   [Raum<i>]   Raumname=<text>          (not trimmed)
//               LehrerIP=<IPv4 or *>     (trimmed)
//               PC-Anzahl=<m>            (at most 40 are read)
//               SchuelerIP<j>=IP,MAC,Name  (a comma list)
// Writing keeps every other section and key of the file, rewrites each room
// section from scratch and erases the sections of rooms that were deleted.
#include <string>
#include <vector>

#include "settings/ini_file.h"

namespace kora {

inline constexpr int kMaxRaeume = 10;
inline constexpr int kMaxRaumPCs = 40;
inline constexpr const char* kRaumDateiName = "kora_offline.cfg";

struct RaumPC {
    std::string ip;
    std::string mac;
    std::string name;
    bool operator==(const RaumPC&) const = default;
};

struct Raum {
    std::string name;
    std::string lehrerIP;
    std::string lehrerMAC;   // filled by the own-PC rule only
    std::string lehrerName;  // filled by the own-PC rule only
    // Position (1-based) the own PC had in the PC list before the own-PC
    // rule took it out; 0 when the rule did not apply.
    int eigenerPC = 0;
    std::vector<RaumPC> pcs;  // at most kMaxRaumPCs
};

struct Raumtabelle {
    std::vector<Raum> raeume;  // at most kMaxRaeume; room i is raeume[i - 1]
    int AktRaum = -1;          // 1-based current room, -1 for none

    int Anzahl() const { return static_cast<int>(raeume.size()); }
    // The current room, or nullptr.
    const Raum* Aktuell() const;
};

// A PC value split as a comma list: item 1 the IP, item 2 the MAC, item 3
// the name; missing items are empty, further items are ignored.
RaumPC PCWertTeilen(const std::string& value);
// IP + "," + MAC + "," + name.
std::string PCWertBilden(const RaumPC& pc);
// The name a PC of the rooms file is shown by: its name, or its address
// when the line leaves the name empty ("10.99.1.4,,").
std::string PCAnzeigeName(const RaumPC& pc);

// The room table of a rooms file for a console whose own address is
// meineIP: limits applied, current room recognised (the last matching room
// wins; in a "*" room the last matching PC), own-PC rule applied.
Raumtabelle RaeumeLesen(const IniFile& datei, const std::string& meineIP);

// The own-PC rule: PC p (1-based) becomes the room's teacher PC and leaves
// the PC list. Nothing happens for a p outside the list.
void EigenenPCHerausnehmen(Raum& raum, int p);
// Its undo: the teacher PC goes back to its old place in the PC list and
// the teacher IP becomes "*". Nothing happens when the rule did not apply.
void EigenenPCZuruecklegen(Raum& raum);

// Recognition after the editor closed, against all own addresses: the last
// matching room becomes AktRaum and the own-PC rule is applied to every "*"
// room that holds an own address. Returns the own address that matched
// (the new MeineIP), or empty when no room matched.
std::string RaumErkennen(Raumtabelle& tabelle, const std::vector<std::string>& eigeneIPs);

// Where the rooms file is: the personal copy home + "/.kora/kora_offline.cfg"
// when it exists (written there because the program folder was not
// writable), else programmVerzeichnis (ending in "/") + "kora_offline.cfg".
std::string RaumDateiPfad(const std::string& programmVerzeichnis, const std::string& home);
// The personal copy's path.
std::string RaumDateiErsatzPfad(const std::string& home);

// The start-up step: reads the rooms file at pfad into tabelle. Returns
// false (tabelle empty, AktRaum -1) when the file is missing or cannot be
// read. Appends the start-up note ("Raum-Konfiguration geladen: " + path)
// to startLogText.
bool RaeumeLaden(const std::string& pfad, const std::string& meineIP, Raumtabelle& tabelle,
                 std::string& startLogText);

// Writes the rooms into the document: Programm/Raumanzahl, each room
// section erased and written anew, the sections of rooms
// raeume.size() + 1 .. vorherigeAnzahl erased. Everything else stays.
void RaeumeSchreiben(IniFile& datei, const std::vector<Raum>& raeume, int vorherigeAnzahl);

}  // namespace kora
