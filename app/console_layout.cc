// SPDX-License-Identifier: GPL-3.0-or-later
// The owner's part of the thumbnail layouts: the layout file's reader for
// the room view and the layout editor's logic.
#include "app/console.h"

namespace kora {

void KoraConsole::LayoutDateiEinrichten() {
    // The file chosen at start, or the personal copy once the editor has
    // switched to it: read anew at every grid build.
    room_.LeseLayout = [this](RoomState& room) { return kora::LeseLayout(room, layoutDatei_, dialogs_); };
    layoutEditor();
}

LayoutEditor& KoraConsole::layoutEditor() {
    if (!layoutEditor_)
        layoutEditor_ = std::make_unique<LayoutEditor>(dialogs_, layoutDatei_, PersoenlicheLayoutDatei(options_.homeDir));
    return *layoutEditor_;
}

LayoutEditorEingabe KoraConsole::LayoutEingabe(int fensterBreite, int verfuegbareHoehe) {
    LayoutEditorEingabe e;
    e.raum = room_.Raumname;
    e.pcNamen = room_.PCNamen();
    e.eigenerPCName = room_.EigenerPCName;
    e.FensterBreite = fensterBreite;
    e.verfuegbareHoehe = verfuegbareHoehe;
    e.ThumbnailWidth = settings_.ThumbnailWidth;
    e.ThumbnailHeight = settings_.ThumbnailHeight;
    e.layout = LayoutDateiLesen(layoutDatei_, room_.Raumname, room_.PCNamen(), room_.EigenerPCName, dialogs_);
    return e;
}

}  // namespace kora
