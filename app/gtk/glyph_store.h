// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tool-bar pictures, each drawn once per file and size and then kept for
// the run. Drawing one SVG picture takes a few milliseconds; twenty of them
// at once would hold up the main loop while the window is built, so
// GlyphBilderVorbereiten draws them ahead, one per idle turn of the loop
// (while the splash shows).
#include <gdkmm/pixbuf.h>

#include <string>
#include <vector>

namespace kora {

// The picture dir/name.svg at px × px: the kept one, or drawn now and kept;
// null when the file cannot be read as a picture.
Glib::RefPtr<Gdk::Pixbuf> GlyphBild(const std::string& dir, const std::string& name, int px);

// Draws the pictures of names in dir at px ahead, one per idle turn; the
// ones already kept are skipped. Nothing happens for an empty dir.
void GlyphBilderVorbereiten(const std::string& dir, std::vector<std::string> names, int px);

// How many pictures are kept (drawn once each).
std::size_t GlyphBilderGehalten();

}  // namespace kora
