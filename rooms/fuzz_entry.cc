// SPDX-License-Identifier: GPL-3.0-or-later
#include "rooms/fuzz_entry.h"

#include <cstdlib>
#include <string>

#include "rooms/room_editor.h"
#include "rooms/rooms_file.h"
#include "rooms/workstations.h"

namespace kora {

namespace {

// Answers every question with its default, records nothing.
class StilleDialoge : public DialogPort {
public:
    // Messages are dropped, so a run never blocks on a window.
    void ShowMessage(const std::string&, const std::string&) override {}
    DialogButton Ask(const std::string&, const std::string&, const std::vector<DialogChoice>&,
                     DialogButton standard) override {
        // Returning the default lets any confirmation run its default branch.
        return standard;
    }
    std::optional<std::string> Input(const std::string&, const std::string&, const std::string&, bool) override {
        // Every input request counts as cancelled.
        return std::nullopt;
    }
};

// Aborting turns a broken promise into a crash that the fuzzer records together with its input.
void Pruefe(bool bedingung) {
    if (!bedingung) std::abort();
}

// Checks the table's limits: at most kMaxRaeume rooms, an active room that is either -1 or a
// 1-based index within the count, and at most kMaxRaumPCs PCs per room.
void PruefeGrenzen(const Raumtabelle& t) {
    Pruefe(t.Anzahl() <= kMaxRaeume);
    Pruefe(t.AktRaum == -1 || (t.AktRaum >= 1 && t.AktRaum <= t.Anzahl()));
    for (const auto& r : t.raeume) Pruefe(r.pcs.size() <= static_cast<size_t>(kMaxRaumPCs));
}

}  // namespace

int FuzzRoomsFile(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    IniFile datei(text);
    // The own address is one the file is likely to name.
    Raumtabelle t = RaeumeLesen(datei, "10.0.0.1");
    PruefeGrenzen(t);

    StilleDialoge dialoge;
    RaumEditor editor(t, dialoge, "/nonexistent/kora_offline.cfg");
    editor.Oeffnen();
    editor.FormShow();
    // Each room is selected and its grid is entered and committed, so every room read from the
    // file passes through the editor's grid path.
    for (int i = 0; i < editor.Raumanzahl(); ++i) {
        editor.RaumboxChange(i);
        editor.PC_gridEnter();
        editor.PC_gridExit();
    }
    // The list of own addresses handed to Geschlossen includes the address used for reading.
    editor.Geschlossen({"10.0.0.1", "127.0.0.1"});
    PruefeGrenzen(t);

    // Written back and read again, the counts stay.
    IniFile neu(text);
    // The rooms are written into an IniFile built from the original text. The written text is then
    // parsed again, with no own address, and it must give the same room count.
    RaeumeSchreiben(neu, t.raeume, t.Anzahl());
    Raumtabelle wieder = RaeumeLesen(IniFile(neu.Text()), "");
    Pruefe(wieder.Anzahl() == t.Anzahl());
    return 0;
}

int FuzzWorkstationsFile(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    WorkstationsErgebnis e = WorkstationsLesen(text);
    Pruefe(e.raeume.size() <= static_cast<size_t>(kMaxImportRaeume));
    for (const auto& r : e.raeume) {
        Pruefe(r.geraete.size() <= static_cast<size_t>(kMaxImportGeraete));
        for (const auto& g : r.geraete)
            Pruefe(g.ip.size() <= kMaxWorkstationsZeile && g.mac.size() <= kMaxWorkstationsZeile &&
                   g.name.size() <= kMaxWorkstationsZeile);
    }
    // The dialog reads in steps: any cut gives the result of the whole text
    // (the piece size is taken from the input so that the fuzzer varies it).
    const std::size_t stueck = size == 0 ? 1 : 1 + data[0] % 97;
    WorkstationsParser parser;
    // The last piece may be shorter, because substr stops at the end of the text.
    for (std::size_t pos = 0; pos < text.size(); pos += stueck) parser.Teil(text.substr(pos, stueck));
    WorkstationsErgebnis teile = parser.Ende();
    // The pieced result must equal the one-pass result field by field: counters, room names, and
    // IP, MAC and name of every device.
    Pruefe(teile.unlesbareZeilen == e.unlesbareZeilen && teile.raumLimitErreicht == e.raumLimitErreicht &&
           teile.raeume.size() == e.raeume.size());
    for (std::size_t r = 0; r < e.raeume.size(); ++r) {
        Pruefe(teile.raeume[r].name == e.raeume[r].name && teile.raeume[r].geraete.size() == e.raeume[r].geraete.size());
        for (std::size_t g = 0; g < e.raeume[r].geraete.size(); ++g)
            Pruefe(teile.raeume[r].geraete[g].ip == e.raeume[r].geraete[g].ip &&
                   teile.raeume[r].geraete[g].mac == e.raeume[r].geraete[g].mac &&
                   teile.raeume[r].geraete[g].name == e.raeume[r].geraete[g].name);
    }
    // The rooms are imported into an empty table, and the editor's room count must then stay
    // within kMaxRaeume.
    Raumtabelle t;
    StilleDialoge dialoge;
    RaumEditor editor(t, dialoge, "/nonexistent/kora_offline.cfg");
    editor.Oeffnen();
    editor.FormShow();
    editor.Importieren(e.raeume);
    Pruefe(editor.Raumanzahl() <= kMaxRaeume);
    return 0;
}

}  // namespace kora
