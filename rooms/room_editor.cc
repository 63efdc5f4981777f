// SPDX-License-Identifier: GPL-3.0-or-later
#include "rooms/room_editor.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/text_util.h"

namespace kora {

namespace {

// The Yes/No choice list shared by every question the editor asks; each call passes its own
// default button.
const std::vector<DialogChoice> kJaNein = {{DialogButton::Yes, {}}, {DialogButton::No, {}}};

constexpr const char* kMaxRaeumeText =
    "Die maximale Anzahl der Räume ist erreicht.\rEs kann kein weiterer Raum mehr angelegt werden.";
constexpr const char* kMaxPCsText =
    "Die maximale Anzahl der PC ist erreicht (40 Stück).\rEs kann kein weiterer PC mehr angelegt werden.";

// Label of room box entry i (1-based), also used as the default name of unnamed and new rooms; for
// example, i = 3 gives "Raum 3".
std::string RaumboxText(int i) { return "Raum " + std::to_string(i); }

// The rooms file is a comma list: blanks, control characters, commas and
// double quotes would cut or group a name when it is read again.
std::string NameFuerDatei(std::string_view text) {
    // Trimming first makes outer blanks vanish instead of turning into underscores. The cast to
    // unsigned char keeps bytes of 0x80 and above, such as UTF-8 umlauts. Example: " PC 1, a"
    // becomes "PC 1, a" and then "PC_1__a".
    std::string name(Trim(text));
    for (char& c : name)
        if (static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"') c = '_';
    return name;
}

}  // namespace

// Only references to the table and the DialogPort are held, so both must outlive the editor.
RaumEditor::RaumEditor(Raumtabelle& tabelle, DialogPort& dialogs, std::string pfad, std::string ersatzPfad)
    : tabelle_(tabelle), dialogs_(dialogs), pfad_(std::move(pfad)), ersatzPfad_(std::move(ersatzPfad)) {}

// The shown room in the working copy, or nullptr when angezeigt_ is outside 1..Raumanzahl. That
// happens, for example, after the last room was deleted. Every handler checks this before touching
// a room.
Raum* RaumEditor::Angezeigt() {
    if (angezeigt_ < 1 || angezeigt_ > Raumanzahl()) return nullptr;
    return &kopie_[static_cast<size_t>(angezeigt_ - 1)];
}

// The same room number in the table, used as the state before editing to decide whether an edit
// changed anything. It returns nullptr for numbers beyond the table, so such rooms always count as
// changed.
const Raum* RaumEditor::InTabelle(int raum) const {
    if (raum < 1 || raum > tabelle_.Anzahl()) return nullptr;
    return &tabelle_.raeume[static_cast<size_t>(raum - 1)];
}

// This writes into the table itself: blank names are filled and the own-PC rule is undone. The
// table and the copy therefore start out equal, and changes are compared against this undone form.
// It must run before FormShow.
void RaumEditor::Oeffnen() {
    raumbox_.clear();
    kopie_.clear();
    for (int i = 1; i <= tabelle_.Anzahl(); ++i) {
        Raum& raum = tabelle_.raeume[static_cast<size_t>(i - 1)];
        if (Trim(raum.name).empty()) raum.name = RaumboxText(i);
        raumbox_.push_back(RaumboxText(i));
        EigenenPCZuruecklegen(raum);
        kopie_.push_back(raum);
    }
    // Selects the recognised room, the first room when none was recognised (AktRaum -1), or -1 for
    // an empty table. Example: AktRaum 3 of 5 rooms gives index 2 and angezeigt_ 3. The next line
    // falls back to 0 when AktRaum lies beyond the table.
    raumboxIndex_ = raumbox_.empty() ? -1 : (tabelle_.AktRaum >= 1 ? tabelle_.AktRaum - 1 : 0);
    if (raumboxIndex_ >= static_cast<int>(raumbox_.size())) raumboxIndex_ = 0;
    angezeigt_ = raumboxIndex_ + 1;
}

// RaumErkennen applies the own-PC rule to the table again, which BT_SpeichernClick left in its
// undone form.
std::string RaumEditor::Geschlossen(const std::vector<std::string>& eigeneIPs) {
    return RaumErkennen(tabelle_, eigeneIPs);
}

// The marker is cleared before showing, so opening the form never counts as a change.
void RaumEditor::FormShow() {
    geaendert_ = false;
    RaumboxChange(raumboxIndex_);
}

// The room box index is 0-based and angezeigt_ is 1-based. RaumAnzeigen rebuilds the grid, so grid
// edits that PC_gridExit has not yet taken over are lost.
void RaumEditor::RaumboxChange(int index) {
    raumboxIndex_ = index;
    angezeigt_ = index + 1;
    RaumAnzeigen();
}

// Rebuilds both edit texts and the grid from the working copy; with no room shown, all three end
// up empty.
void RaumEditor::RaumAnzeigen() {
    grid_.clear();
    const Raum* raum = Angezeigt();
    if (!raum) {
        raumnameText_.clear();
        lehrerIPText_.clear();
        return;
    }
    lehrerIPText_ = raum->lehrerIP;
    raumnameText_ = raum->name;
    for (const auto& pc : raum->pcs) grid_.push_back({pc.ip, pc.mac, pc.name});
}

// The text goes into the copy at once. The marker is set when the text differs from the table's
// name, and it is never cleared again when the old text is typed back.
void RaumEditor::ED_RaumnameChange(const std::string& text) {
    raumnameText_ = text;
    Raum* raum = Angezeigt();
    if (!raum) return;
    raum->name = text;
    const Raum* alt = InTabelle(angezeigt_);
    if (!alt || alt->name != text) geaendert_ = true;
}

// Not validated here; Pruefen checks the teacher IP only when saving.
void RaumEditor::Ed_LehrerIPChange(const std::string& text) {
    lehrerIPText_ = text;
    Raum* raum = Angezeigt();
    if (!raum) return;
    raum->lehrerIP = text;
    const Raum* alt = InTabelle(angezeigt_);
    if (!alt || alt->lehrerIP != text) geaendert_ = true;
}

// Rows outside the grid and columns outside 1..3 are ignored. Column 1 maps to array index 0, and
// this call does not set the changed marker.
void RaumEditor::SetZelle(int zeile, int spalte, const std::string& text) {
    if (zeile < 1 || zeile > static_cast<int>(grid_.size()) || spalte < 1 || spalte > 3) return;
    grid_[static_cast<size_t>(zeile - 1)][static_cast<size_t>(spalte - 1)] = text;
}

// Entering the grid of a shown room counts as a change even when nothing is edited.
void RaumEditor::PC_gridEnter() {
    if (Angezeigt()) geaendert_ = true;
}

void RaumEditor::PC_gridExit() {
    Raum* raum = Angezeigt();
    if (!raum) {
        grid_.clear();
        return;
    }
    const Raum* alt = InTabelle(angezeigt_);
    std::vector<RaumPC> pcs;
    bool zuViele = false;
    bool ungueltig = false;
    for (const auto& zeile : grid_) {
        // IP and MAC are trimmed, and the name is made fit for the comma list.
        RaumPC pc{TrimCopy(zeile[0]), TrimCopy(zeile[1]), NameFuerDatei(zeile[2])};
        // Rows are dropped here, so the rows after them move up one place.
        if (pc.ip.empty()) continue;  // deleting the IP deletes the PC
        // Invalid IPs are kept; they are only reported once, after the loop.
        if (!IPv4Gueltig(pc.ip)) ungueltig = true;
        // The check runs before the push: exactly 40 non-empty rows pass silently, while a 41st
        // ends the loop, drops it and the rows after it, and shows the message.
        if (static_cast<int>(pcs.size()) >= kMaxRaumPCs) {
            zuViele = true;
            break;
        }
        const size_t k = pcs.size();
        // PCs are compared by position with the table's list, so a PC beyond the old list, or one
        // moved up by a deletion, counts as a change.
        RaumPC vorher = (alt && k < alt->pcs.size()) ? alt->pcs[k] : RaumPC{};
        if (!(vorher == pc)) geaendert_ = true;
        pcs.push_back(std::move(pc));
    }
    if (zuViele) dialogs_.ShowMessage(kMaxPCsText);
    if (ungueltig) dialogs_.ShowMessage("Liste enthält ungültige IPs!");
    raum->pcs = std::move(pcs);
    // Shows the rows as stored: trimmed, with names cleaned and rows without an IP removed.
    RaumAnzeigen();
}

// The empty row only reaches the copy once it gets an IP and PC_gridExit runs.
void RaumEditor::BT_ZeileClick() {
    if (Angezeigt()) grid_.push_back({});
}

void RaumEditor::BT_neuClick() {
    if (Raumanzahl() >= kMaxRaeume) {
        dialogs_.ShowMessage(kMaxRaeumeText);
        return;
    }
    kopie_.emplace_back();
    const int n = Raumanzahl();
    angezeigt_ = n;
    raumbox_.push_back(RaumboxText(n));
    raumboxIndex_ = n - 1;
    Ed_LehrerIPChange("10.0.0.0");
    ED_RaumnameChange(RaumboxText(n));
    geaendert_ = true;
    grid_ = {{"10.16.0.0", "00:00:00:00:00:00", ""}};
    PC_gridExit();
}

// Asks with No as the default. The room box drops its last entry, because entries are only the
// numbers 1..n, so the labels stay contiguous. The first room is shown afterwards.
void RaumEditor::BT_LoeschClick() {
    const Raum* raum = Angezeigt();
    if (!raum) return;
    std::string text = "Möchten Sie den angezeigten Raum\r" + raum->name + "\r" + "mit allen Schüler PC (" +
                       std::to_string(raum->pcs.size()) + " Stück) löschen?";
    if (dialogs_.Ask("Raum Löschen", text, kJaNein, DialogButton::No) != DialogButton::Yes) return;
    kopie_.erase(kopie_.begin() + (angezeigt_ - 1));
    if (!raumbox_.empty()) raumbox_.pop_back();
    angezeigt_ = 1;
    raumboxIndex_ = raumbox_.empty() ? -1 : 0;
    RaumAnzeigen();
    geaendert_ = true;
}

// Appends the room, selects it and shows it; it always counts as a change.
void RaumEditor::Anhaengen(Raum raum) {
    kopie_.push_back(std::move(raum));
    const int n = Raumanzahl();
    raumbox_.push_back(RaumboxText(n));
    raumboxIndex_ = n - 1;
    angezeigt_ = n;
    geaendert_ = true;
    RaumAnzeigen();
}

// Rooms with no devices left are skipped. Each imported room gets "*" as its teacher IP, so
// recognition looks for the own address in its PC list. At kMaxRaeume the message is shown and the
// loop stops, keeping the rooms already appended. Devices beyond kMaxRaumPCs are dropped silently.
void RaumEditor::Importieren(const std::vector<ImportRaum>& raeume) {
    for (const auto& importiert : raeume) {
        if (importiert.geraete.empty()) continue;
        if (Raumanzahl() >= kMaxRaeume) {
            dialogs_.ShowMessage(kMaxRaeumeText);
            return;
        }
        Raum raum;
        raum.lehrerIP = "*";
        raum.name = importiert.name;
        for (const auto& g : importiert.geraete) {
            if (static_cast<int>(raum.pcs.size()) >= kMaxRaumPCs) break;
            raum.pcs.push_back({g.ip, g.mac, g.name});
        }
        Anhaengen(std::move(raum));
    }
}

// Checks the rooms in order, and the first failing room ends the check. The trimming of name and
// teacher IP stays in the copy even on failure. A teacher IP that is neither "*" nor valid IPv4,
// or one equal to a pupil IP, stops the save outright. Invalid MACs and IPs are only asked about,
// with No as the default.
bool RaumEditor::Pruefen() {
    for (int i = 1; i <= Raumanzahl(); ++i) {
        Raum& raum = kopie_[static_cast<size_t>(i - 1)];
        raum.name = TrimCopy(raum.name);
        raum.lehrerIP = TrimCopy(raum.lehrerIP);
        const std::string kopf = "Fehler!\r\rDie Lehrer-IP \"" + raum.lehrerIP + "\" im Raum " + std::to_string(i);
        if (raum.lehrerIP != "*" && !IPv4Gueltig(raum.lehrerIP)) {
            dialogs_.ShowMessage(kopf + " ist ungültig.\rDas Speichern wird abgebrochen.");
            return false;
        }
        for (const auto& pc : raum.pcs) {
            if (pc.ip == raum.lehrerIP) {
                dialogs_.ShowMessage(kopf + " ist auch als Schüler-IP vorhanden.\rDas Speichern wird abgebrochen.");
                return false;
            }
        }
        std::string macs, ips;
        for (const auto& pc : raum.pcs) {
            if (!pc.mac.empty() && !MACGueltig(pc.mac)) macs += pc.ip + " --- " + pc.mac + "\r";
            if (!pc.ip.empty() && !IPv4Gueltig(pc.ip)) ips += pc.ip + "\r";
        }
        const std::string nummer = std::to_string(i);
        if (!macs.empty() &&
            dialogs_.Ask("Fehler in den MAC-Adressen!",
                         "Die MAC-Adressen im Raum " + nummer + " enthalten ungültige Werte.\r\r" + macs +
                             "\rDadurch wird Wake-On-Lan nicht korrekt funktionieren.\r\rWollen Sie die Daten "
                             "trotzdem speichern?",
                         kJaNein, DialogButton::No) != DialogButton::Yes)
            return false;
        if (!ips.empty() &&
            dialogs_.Ask("Fehler in den IP-Adressen!",
                         "Die IP-Adressen im Raum " + nummer + " enthalten ungültige Werte.\r\r" + ips +
                             "\rWollen Sie die Daten trotzdem speichern?",
                         kJaNein, DialogButton::No) != DialogButton::Yes)
            return false;
    }
    return true;
}

// mkdir creates only the last folder level, with mode 0755. A missing parent makes it fail, and
// fehler then holds the strerror text.
bool RaumEditor::SchreibenNach(const std::string& ziel, IniFile& datei, std::string& fehler) {
    std::string ordner = DirectoryOf(ziel);
    if (!ordner.empty() && !DirectoryExists(ordner) && mkdir(ordner.c_str(), 0755) != 0) {
        fehler = std::strerror(errno);
        return false;
    }
    return datei.Save(ziel, &fehler);
}

bool RaumEditor::Schreiben() {
    IniFile datei;
    std::string fehler;
    // An existing file that cannot be read is not replaced: its other
    // sections and keys would be lost.
    if (FileExists(pfad_) && !datei.Load(pfad_, &fehler)) {
        dialogs_.ShowMessage("Die Raum-Datei kann nicht gelesen werden:\r" + pfad_ + "\r" + fehler +
                             "\r\rDie Räume wurden nicht gespeichert.");
        return false;
    }
    // Loading the existing file first lets RaeumeSchreiben keep its other sections; a missing file
    // starts from an empty document. The table's room count is passed so that the sections of
    // deleted rooms are erased.
    RaeumeSchreiben(datei, kopie_, tabelle_.Anzahl());
    if (SchreibenNach(pfad_, datei, fehler)) return true;

    const std::string nichtGeschrieben = "Die Raum-Datei kann nicht geschrieben werden:\r" + pfad_ + "\r" + fehler;
    // There is no fallback when no personal path was given, or when it is the very file that just
    // failed.
    if (ersatzPfad_.empty() || ersatzPfad_ == pfad_) {
        dialogs_.ShowMessage(nichtGeschrieben + "\r\rDie Räume wurden nicht gespeichert.");
        return false;
    }
    // Yes is the default here; on No nothing is saved and pfad_ stays as it was.
    if (dialogs_.Ask("Räume Speichern",
                     nichtGeschrieben + "\r\rSoll sie stattdessen in Ihrem Home-Verzeichnis gespeichert werden?\r" +
                         ersatzPfad_,
                     kJaNein, DialogButton::Yes) != DialogButton::Yes)
        return false;
    if (!SchreibenNach(ersatzPfad_, datei, fehler)) {
        dialogs_.ShowMessage("Die Raum-Datei kann nicht geschrieben werden:\r" + ersatzPfad_ + "\r" + fehler +
                             "\r\rDie Räume wurden nicht gespeichert.");
        return false;
    }
    // Later saves go to the personal copy, and OfflineRaeume takes this path over through Pfad().
    pfad_ = ersatzPfad_;
    return true;
}

// RaumAnzeigen runs in both branches so the form shows the names and IPs Pruefen trimmed. The
// table takes over the copy only after the file was written. The resize drops deleted rooms, and
// eigenerPC is cleared because the copy holds the undone form. AktRaum is left for Geschlossen.
bool RaumEditor::BT_SpeichernClick() {
    if (!Pruefen()) {
        RaumAnzeigen();
        return false;
    }
    RaumAnzeigen();
    if (!Schreiben()) return false;
    const size_t n = kopie_.size();
    tabelle_.raeume.resize(n);
    for (size_t i = 0; i < n; ++i) {
        Raum& ziel = tabelle_.raeume[i];
        ziel.name = kopie_[i].name;
        ziel.lehrerIP = kopie_[i].lehrerIP;
        ziel.pcs = kopie_[i].pcs;
        ziel.eigenerPC = 0;
    }
    dialogs_.ShowMessage("Konfigurationsdatei wurde neu geschrieben:\r\r" + pfad_);
    geaendert_ = false;
    return true;
}

// Nothing is asked when unchanged; a failed or declined save still lets the form close.
void RaumEditor::BeendenClick() {
    if (!geaendert_) return;
    if (dialogs_.Ask("Konfiguration geändert",
                     "Die Konfiguration wurde geändert.\r\rWollen Sie die Änderungen speichern?", kJaNein,
                     DialogButton::Yes) == DialogButton::Yes)
        BT_SpeichernClick();
}

}  // namespace kora
