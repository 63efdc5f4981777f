// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The import dialog's logic (form TImportForm, "Importieren von Räumen aus
// der Workstations-Datei") without widgets: reading the chosen
// workstations file, the ticks of the rooms found, and the result the room
// editor takes over (RaumEditor::Importieren). The form shows the check
// boxes at the places computed here and runs the file dialog itself.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/dialog_port.h"
#include "rooms/workstations.h"

namespace kora {

class ImportAuswahl {
public:
    explicit ImportAuswahl(DialogPort& dialogs) : dialogs_(dialogs) {}

    static constexpr const char* kCaption = "Importieren von Räumen aus der Workstations-Datei";
    static constexpr const char* kAuswahlText = "Wählen Sie die zu importierenden Räume aus:";

    // FormShow, first part: the result is cleared and the hint shown; the
    // form then opens its file dialog.
    void FormShow();
    // The file the teacher chose (nullopt: the file dialog was cancelled),
    // read at once (the dialog uses DateiLesen below). Reads it and reports what the teacher must know (an unreadable file,
    // skipped lines, the 30-room limit, nothing found). Returns whether the
    // dialog shows its rooms; false: it closes.
    bool DateiGewaehlt(const std::optional<std::string>& pfad);
    // The same, with the file read in steps on the main loop (the dialog
    // stays responsive): fertig(zeigt) follows once the file was read and
    // the messages were shown; at once when there is nothing to read.
    void DateiLesen(const std::optional<std::string>& pfad, std::function<void(bool zeigt)> fertig);
    bool LiestNoch() const { return leser_.Laeuft(); }

    // One check box per room, in order.
    int Raumanzahl() const { return static_cast<int>(raeume_.size()); }
    std::string CheckBoxText(int k) const;  // k 0-based
    void SetHaken(int k, bool an);
    bool Haken(int k) const;
    struct Platz {
        int left, top, height;
    };
    static Platz CheckBoxPlatz(int k);  // k 0-based

    // "Importieren": returns whether the dialog closes (confirmed).
    bool BT_importierenClick();
    // "Abbrechen" (also while the file is still being read).
    void BT_AbbrechenClick();

    // The result for the room editor: rooms that were not ticked have no
    // devices left.
    bool Bestaetigt() const { return bestaetigt_; }
    const std::vector<ImportRaum>& Raeume() const { return raeume_; }

private:
    bool Auswerten(bool ok, WorkstationsErgebnis e, const std::string& fehler);

    DialogPort& dialogs_;
    WorkstationsDateiLeser leser_;
    std::vector<ImportRaum> raeume_;
    std::vector<char> haken_;
    bool bestaetigt_ = false;
};

}  // namespace kora
