// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Screenshots of the simulated pupil PCs: a desktop-like picture with the
// PC's name, the user, a clock and an open window (a log-on box when nobody
// is logged in), dimmed with a lock sign when the screen is locked. Drawn
// with cairo in the coordinates of the full desktop, scaled to the size
// asked for, and encoded as JPEG with gdk-pixbuf.
#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "sim/scenario.h"

namespace kora::sim {

struct DesktopView {
    std::string pcName;
    std::string user;
    std::string lock = "none";  // "none", "lock", "clock"
    std::string clock;          // "HH:MM"
    int index = 0;              // picks the background colour
    Size screen{1920, 1080};
};

// Empty on failure.
std::string RenderDesktopJpeg(const DesktopView& view, Size out, int quality = 80);

// Keeps rendered pictures per state, so that polling a room that does not
// change costs no drawing.
class ShotCache {
public:
    std::shared_ptr<const std::string> Get(const DesktopView& view, Size out);

private:
    std::map<std::string, std::shared_ptr<const std::string>> cache_;
};

std::string ClockNow();  // local time "HH:MM"

}  // namespace kora::sim
