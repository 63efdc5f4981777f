// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Saving a single full-size screenshot that a pupil PC sent (the "Screen
// Shot" action): the save dialog's title, folder and proposed name, the
// overwrite question and the copy. The file chooser itself is the GTK
// layer's; it is handed in as a function.
#include "base/dialog_port.h"
#include "roomview/room_state.h"

#include <cstdint>
#include <ctime>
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

// A text from outside made fit for a part of a file name: slashes,
// backslashes and control characters dropped, blanks become '_', no
// leading dots, valid UTF-8, at most maxZeichen characters. Empty when
// nothing is left.
std::string DateinamenTeil(const std::string& text, std::size_t maxZeichen = 40);

// What names the PC a screenshot came from: its name and its user (either
// may be empty: the peer's address stands in for a PC not in the table).
struct ScreenshotHerkunft {
    std::string pcName;
    std::string benutzer;
};
// The PC of the room with the address peer (name and user); a PC not in
// the table is named by its address.
ScreenshotHerkunft ScreenshotHerkunftVon(const RoomState& room, const std::string& peer);

// "<PC>_<user>_<YYYY-MM-DD_HH-MM-SS>.jpg" (without the user part when
// nobody is logged in) at the local time zeit; when that file exists in the
// folder, "_2" … "_98" is put before ".jpg".
std::string ScreenshotVorschlag(const std::string& ordner, const ScreenshotHerkunft& herkunft, std::time_t zeit);

SpeicherDialog ScreenshotDialog(std::int64_t groesse, const ScreenshotHerkunft& herkunft, const std::string& user,
                                std::time_t zeit);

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
