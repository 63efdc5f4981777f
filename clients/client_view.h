// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the pupil-PC channel and the poller need from the window. The main
// window implements it; tests record the calls.
#include <cstdint>
#include <memory>
#include <string>

namespace kora {

class ClientView {
public:
    virtual ~ClientView() = default;

    // Shows the thumbnail of PC row `index`: the JPEG bytes `jpeg` (as the
    // PC sent them, at most the announced size), or the no-picture tile when
    // `jpeg` is null or empty. `locked` draws the lock mark.
    virtual void ZeigeBild(int index, std::shared_ptr<const std::string> jpeg, bool locked) = 0;

    // The save dialog for a single full-size screenshot of the PC `peer`
    // (`size` bytes in `file`). Modal: the file is deleted after the call
    // returns, so the dialog copies it before returning.
    virtual void SpeichereScreenshot(const std::string& file, std::int64_t size,
                                     const std::string& peer) = 0;

    // Enables or disables the controls that act on the PCs (screen-lock
    // buttons, message, power, command and the logout/reboot/power-off/WOL
    // menu entries) while a single screenshot is fetched.
    virtual void BildschirmButtonsAktiv(bool on) = 0;

};

}  // namespace kora
