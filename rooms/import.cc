// SPDX-License-Identifier: GPL-3.0-or-later
#include "rooms/import.h"

namespace kora {

// Every showing starts over: the confirmation, the rooms and the ticks are cleared, and the import
// hint is shown.
void ImportAuswahl::FormShow() {
    bestaetigt_ = false;
    raeume_.clear();
    haken_.clear();
    dialogs_.ShowMessage(kImportHinweis);
}

bool ImportAuswahl::DateiGewaehlt(const std::optional<std::string>& pfad) {
    // Any read still running is stopped before the selection is cleared.
    leser_.Abbrechen();
    raeume_.clear();
    haken_.clear();
    if (!pfad) return false;
    WorkstationsErgebnis e;
    std::string fehler;
    // The whole file is read here in one call; DateiLesen reads the same file through leser_
    // instead.
    const bool ok = WorkstationsDateiLesen(*pfad, e, &fehler);
    return Auswerten(ok, std::move(e), fehler);
}

// fertig learns whether there are rooms to show. With no path it is called at once with false.
void ImportAuswahl::DateiLesen(const std::optional<std::string>& pfad, std::function<void(bool zeigt)> fertig) {
    leser_.Abbrechen();
    raeume_.clear();
    haken_.clear();
    if (!pfad) {
        if (fertig) fertig(false);
        return;
    }
    // The callback uses this, so the reader must not finish after the object is gone. Each path
    // that clears the selection stops the reader first.
    leser_.Starten(*pfad, [this, fertig = std::move(fertig)](bool ok, WorkstationsErgebnis e, std::string fehler) {
        const bool zeigt = Auswerten(ok, std::move(e), fehler);
        if (fertig) fertig(zeigt);
    });
}

// A failed read shows only its error. Otherwise the hints come in this order: unreadable lines,
// the room limit, then nothing found. Rooms are kept only when there is at least one, and all
// their ticks start off.
bool ImportAuswahl::Auswerten(bool ok, WorkstationsErgebnis e, const std::string& fehler) {
    if (!ok) {
        dialogs_.ShowMessage(fehler);
        return false;
    }
    if (e.unlesbareZeilen > 0) dialogs_.ShowMessage(UnlesbareZeilenHinweis(e.unlesbareZeilen));
    if (e.raumLimitErreicht) dialogs_.ShowMessage(kImportRaumLimit);
    if (e.raeume.empty()) {
        dialogs_.ShowMessage(kImportNichtsGefunden);
        return false;
    }
    raeume_ = std::move(e.raeume);
    haken_.assign(raeume_.size(), 0);
    return true;
}

std::string ImportAuswahl::CheckBoxText(int k) const {
    if (k < 0 || k >= Raumanzahl()) return {};
    return ImportRaumText(raeume_[static_cast<size_t>(k)]);
}

void ImportAuswahl::SetHaken(int k, bool an) {
    if (k >= 0 && k < Raumanzahl()) haken_[static_cast<size_t>(k)] = an ? 1 : 0;
}

bool ImportAuswahl::Haken(int k) const { return k >= 0 && k < Raumanzahl() && haken_[static_cast<size_t>(k)]; }

// There are 15 boxes per column in steps of 25 pixels, each 20 high. k = 0 gives (10, 25), k = 14
// gives (10, 375), k = 15 gives (230, 25).
ImportAuswahl::Platz ImportAuswahl::CheckBoxPlatz(int k) {
    const int nummer = k + 1;
    if (nummer <= 15) return {10, nummer * 25, 20};
    return {230, (nummer - 15) * 25, 20};
}

bool ImportAuswahl::BT_importierenClick() {
    std::string namen;
    for (int k = 0; k < Raumanzahl(); ++k)
        if (Haken(k)) namen += raeume_[static_cast<size_t>(k)].name + "\r";
    if (namen.empty()) {
        dialogs_.ShowMessage(kImportKeineAuswahl);
        return false;
    }
    const std::vector<DialogChoice> jaNein = {{DialogButton::Yes, {}}, {DialogButton::No, {}}};
    if (dialogs_.Ask("Räume importieren", "Möchten Sie die ausgewählten Räume:\r" + namen + "importieren?", jaNein,
                     DialogButton::Yes) != DialogButton::Yes)
        return false;
    // Unticked rooms stay in raeume_ but lose their devices, so the list keeps its length.
    for (int k = 0; k < Raumanzahl(); ++k)
        if (!Haken(k)) raeume_[static_cast<size_t>(k)].geraete.clear();
    bestaetigt_ = true;
    return true;
}

void ImportAuswahl::BT_AbbrechenClick() {
    leser_.Abbrechen();
    raeume_.clear();
    haken_.clear();
}

}  // namespace kora
