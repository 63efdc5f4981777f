// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One thumbnail of the screens grid: an image control of ThumbBreite x
// (ThumbHoehe - 20) pixels that keeps its own bitmap, and the check box
// under it (TileCheck). Pictures and plain tiles are painted into the
// bitmap; the widget only copies the bitmap to the screen.
#include <cairomm/surface.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/drawingarea.h>

#include <cstdint>
#include <string>

namespace kora {

// An RGB colour as 0xRRGGBB.
inline constexpr uint32_t kSilber = 0xC0C0C0;
inline constexpr uint32_t kHimmelblau = 0xA6CAF0;

// The check box under a thumbnail: a toggle button that draws its box and
// tick itself, announced as a check box. The theme's check button computes
// its tick from an SVG icon whenever its style is computed (about 2.5 ms per
// ticked button, even with the indicator hidden), so a grid of 40 ticked
// tiles cost the loop about 100 ms; this one costs a few lines of cairo.
// Everything else is the button's: a click or the space key toggles it,
// get_active/set_active and signal_toggled, the caption is its Gtk::Label
// child.
class TileCheck : public Gtk::ToggleButton {
public:
    TileCheck();

private:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
};

class TileImage : public Gtk::DrawingArea {
public:
    TileImage(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }

    // LoescheBild: a plain tile of the colour with a black 1-pixel frame,
    // the red bold " GESPERRT " in the middle when locked, and a small
    // caption (what the tile waits for, plain text) at its foot.
    void PaintPlain(uint32_t rgb, bool locked, const std::string& caption = {});
    // ZeigeBild: a silver tile, the picture stretched into the rectangle
    // (left, top, width, height), and the locked mark when locked.
    void PaintPicture(const Glib::RefPtr<Gdk::Pixbuf>& picture, int left, int top, int width, int height,
                      bool locked);

    // The tile's caption (PC, pupil) as its accessible name; the state (a
    // picture or waiting for one, locked) goes into the description of the
    // image and of the widget given here (the tile's check box, which takes
    // the focus).
    void SetCaption(const std::string& caption);
    void DescribeAlso(Gtk::Widget* widget);
    // The state as announced ("gesperrt; wartet auf Bild", ...).
    std::string StateText() const;

    // The bitmap as it is drawn (for tests and screenshots).
    Cairo::RefPtr<Cairo::ImageSurface> Bitmap() const { return bitmap_; }

private:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
    void PaintLockMark(const Cairo::RefPtr<Cairo::Context>& cr);
    void Describe();
    void Paint(uint32_t rgb, bool locked, const std::string& caption = {});
    void PaintCaption(const Cairo::RefPtr<Cairo::Context>& cr, const std::string& caption);

    int width_;
    int height_;
    Cairo::RefPtr<Cairo::ImageSurface> bitmap_;
    std::string caption_;
    std::string waits_;  // what a plain tile says it waits for ("keine Antwort", ...)
    bool locked_ = false;
    bool picture_ = false;
    Gtk::Widget* described_ = nullptr;
};

}  // namespace kora
