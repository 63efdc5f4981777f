// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Offline mode's rooms: the room table read from the rooms file at start,
// the room the console stands in, and the room editor behind
// "Konfiguration → Räume". Toolkit-free; the editor's window implements
// RaumEditorForms and is handed over with SetForms.
//
// Start-up (the step after the own address): Laden reads the rooms file
// (the personal copy ~/.kora/kora_offline.cfg when it exists, else the
// program folder's) and recognises the current room. The menu entry runs
// IT_RaeumeClick: the own-PC rule is undone while the editor is open, the
// editor shown modally, then the room recognised again against all own
// addresses; the owner then shows the room anew (the main window's offline
// show step).
#include <string>
#include <vector>

#include "base/dialog_port.h"
#include "rooms/room_editor.h"
#include "rooms/rooms_file.h"

namespace kora {

// The room editor's window (TRaumKonfiguration): shows the prepared editor
// modally and returns when it was closed.
class RaumEditorForms {
public:
    virtual ~RaumEditorForms() = default;
    virtual void Bearbeiten(RaumEditor& editor) = 0;
};

class OfflineRaeume {
public:
    // programmVerzeichnis ends in "/"; home is the teacher's home folder
    // (where the personal copy lives).
    OfflineRaeume(DialogPort& dialogs, std::string programmVerzeichnis, std::string home);

    // The start-up step: reads the rooms file and recognises the room of
    // meineIP. The start-up note goes to startLogText. Returns whether a
    // rooms file was read.
    bool Laden(const std::string& meineIP, std::string& startLogText);

    // The menu entry "Räume": edits the rooms. Returns the own address that
    // matched a room (the new MeineIP) or empty when none did. Without a
    // window nothing is shown, but the recognition runs all the same.
    std::string IT_RaeumeClick(const std::vector<std::string>& eigeneIPs);
    void SetForms(RaumEditorForms* forms) { forms_ = forms; }

    const Raumtabelle& Tabelle() const { return tabelle_; }
    // The current room, or nullptr.
    const Raum* Aktuell() const { return tabelle_.Aktuell(); }
    // The rooms file in use (where the editor writes).
    const std::string& Pfad() const { return pfad_; }

private:
    DialogPort& dialogs_;
    std::string home_;
    std::string pfad_;
    Raumtabelle tabelle_;
    RaumEditorForms* forms_ = nullptr;
};

}  // namespace kora
