// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Saving a single full-size screenshot that a pupil PC sent (the "Screen
// Shot" action): the save dialog's title, folder and proposed name, the
// overwrite question and the copy. The file chooser itself is the GTK
// layer's; it is handed in as a function.
#include "base/dialog_port.h"
#include "roomview/room_state.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kora {

struct DateiFilter {
    std::string name;                  // "JPG-Format (*.jpg)"
    std::vector<std::string> muster;   // glob patterns
};

struct SpeicherDialog {
    std::string titel;
    std::string ordner;     // initial folder
    std::string vorschlag;  // proposed file name (without folder)
    std::vector<DateiFilter> filter;
};

// Shows the save dialog; returns the chosen path, nothing when cancelled.
using DateiWaehler = std::function<std::optional<std::string>(const SpeicherDialog&)>;

// "/home/<user>/media/<user> (H:)" when that folder exists, else
// "/home/<user>/media/<user>".
std::string ScreenshotOrdner(const std::string& user);

// "Screen_<n>_<peer>.jpg" with the smallest n from 1 to 98 whose file does
// not exist in the folder (98 when all do). Characters of peer other than
// letters, digits, '.', ':', '-' and '_' become '_'.
std::string ScreenshotVorschlag(const std::string& ordner, const std::string& peer);

SpeicherDialog ScreenshotDialog(std::int64_t groesse, const std::string& peer, const std::string& user);

// SpeichereScreenshot(file, size, peer): offers the received file for
// saving. While it runs, SendeStatus_client is "Save-Screenshot" (polling
// pauses); on every way out it is empty again. An existing target is
// overwritten only after the teacher said Yes ("No" shows the dialog
// again). The copy keeps the received file's modification time unless
// overwriting was confirmed. Returns whether the file was saved.
bool SpeichereScreenshot(RoomState& room, const std::string& datei, std::int64_t groesse,
                         const std::string& peer, const std::string& user, DialogPort& dialogs,
                         const DateiWaehler& waehlen);

}  // namespace kora
