// SPDX-License-Identifier: GPL-3.0-or-later
#include "rooms/offline_rooms.h"

namespace kora {

OfflineRaeume::OfflineRaeume(DialogPort& dialogs, std::string programmVerzeichnis, std::string home)
    : dialogs_(dialogs), home_(std::move(home)), pfad_(RaumDateiPfad(programmVerzeichnis, home_)) {}

bool OfflineRaeume::Laden(const std::string& meineIP, std::string& startLogText) {
    return RaeumeLaden(pfad_, meineIP, tabelle_, startLogText);
}

std::string OfflineRaeume::IT_RaeumeClick(const std::vector<std::string>& eigeneIPs) {
    // The personal copy is only offered when the program folder's file
    // cannot be written; writing there is never a silent second place.
    const std::string ersatz = home_.empty() ? std::string() : RaumDateiErsatzPfad(home_);
    RaumEditor editor(tabelle_, dialogs_, pfad_, ersatz);
    editor.Oeffnen();
    if (forms_) forms_->Bearbeiten(editor);
    pfad_ = editor.Pfad();  // the personal copy when the save went there
    return editor.Geschlossen(eigeneIPs);
}

}  // namespace kora
