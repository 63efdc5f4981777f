// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gtk/thumb_tile.h"

#include <algorithm>

#include <gdkmm/general.h>
#include <gdkmm/screen.h>
#include <atkmm/object.h>
#include <gtkmm/cssprovider.h>
#include <pangomm/layout.h>

#include "roomview/room_state.h"

namespace kora {

namespace {

// Splits 0xRRGGBB into its three bytes and scales each to 0..1; kSilber 0xC0C0C0 gives 192/255,
// about 0.753, for red, green and blue.
void SetRgb(const Cairo::RefPtr<Cairo::Context>& cr, uint32_t rgb) {
    cr->set_source_rgb(((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

// The box of the check mark: its side and its left edge.
constexpr int kBox = 14;
// With these values the box spans x 3 to 16, and the caption padding set below starts 3 pixels
// further on, at 20.
constexpr int kBoxLeft = 3;

}  // namespace

TileCheck::TileCheck() {
    // The theme draws only the caption and the focus ring, no background.
    get_style_context()->add_class("thumbcheck");
    // The button is announced as a check box rather than a toggle button.
    get_accessible()->set_role(Atk::ROLE_CHECK_BOX);
    // The provider is a function-local static, so only the first TileCheck builds it and adds it
    // to the default screen; later instances reuse it. The left padding of kBoxLeft + kBox + 3 =
    // 20 pixels moves the caption clear of the box that on_draw paints.
    static const Glib::RefPtr<Gtk::CssProvider> css = [] {
        auto p = Gtk::CssProvider::create();
        p->load_from_data(
            "button.thumbcheck { background: none; border: none; box-shadow: none; text-shadow: none;"
            " padding: 0 2px 0 " + std::to_string(kBoxLeft + kBox + 3) + "px; min-height: 0; min-width: 0;"
            " border-radius: 0; }");
        Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), p,
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        return p;
    }();
}

bool TileCheck::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    // The button draws first (caption, focus ring), so the box and tick painted afterwards lie on
    // top of it.
    Gtk::ToggleButton::on_draw(cr);
    const int h = get_allocated_height();
    const double x = kBoxLeft + 0.5;
    // The box is centred with integer division, and the 0.5 offsets put 1-pixel lines on pixel
    // centres. Example: height 24 gives y = 5 + 0.5 = 5.5, and a 13-pixel side plus its stroke
    // covers the 14 pixels of kBox.
    const double y = (h - kBox) / 2 + 0.5;
    const bool an = is_sensitive();
    cr->rectangle(x, y, kBox - 1, kBox - 1);
    if (an)
        cr->set_source_rgb(1, 1, 1);
    else
        cr->set_source_rgb(0.9, 0.9, 0.9);
    // fill_preserve keeps the rectangle as the current path, so the same outline is stroked next.
    cr->fill_preserve();
    cr->set_line_width(1);
    if (an)
        cr->set_source_rgb(0.33, 0.33, 0.33);
    else
        cr->set_source_rgb(0.65, 0.65, 0.65);
    cr->stroke();
    // The tick is three points relative to the box and is drawn only when active; an insensitive
    // box uses lighter greys for fill, frame and tick.
    if (get_active()) {
        cr->set_line_width(2);
        cr->set_line_cap(Cairo::LINE_CAP_ROUND);
        cr->set_line_join(Cairo::LINE_JOIN_ROUND);
        cr->move_to(x + 2.5, y + 6.5);
        cr->line_to(x + 5.5, y + 9.5);
        cr->line_to(x + 10.5, y + 3.0);
        if (an)
            cr->set_source_rgb(0.1, 0.1, 0.1);
        else
            cr->set_source_rgb(0.6, 0.6, 0.6);
        cr->stroke();
    }
    // Returning true marks the draw as handled, so no further handler paints over the box.
    return true;
}

// Sizes below 1 are raised to 1, so the surface and the frame always have at least one pixel.
TileImage::TileImage(int width, int height)
    : width_(width < 1 ? 1 : width),
      height_(height < 1 ? 1 : height),
      bitmap_(Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, width_, height_)) {
    set_size_request(width_, height_);
    // A new tile starts as a plain silver, unlocked tile without caption; this also sets its
    // accessible name and description.
    PaintPlain(kSilber, false);
}

// Paints first, then records the state that StateText reads. The caption is kept in waits_, where
// it later decides the waiting part of the announcement.
void TileImage::PaintPlain(uint32_t rgb, bool locked, const std::string& caption) {
    Paint(rgb, locked, caption);
    picture_ = false;
    locked_ = locked;
    waits_ = caption;
    Describe();
}

void TileImage::Paint(uint32_t rgb, bool locked, const std::string& caption) {
    auto cr = Cairo::Context::create(bitmap_);
    SetRgb(cr, rgb);
    // The whole bitmap is filled, so nothing of an earlier picture survives.
    cr->paint();
    // A pen of width 1 along the outer pixels.
    cr->set_source_rgb(0, 0, 0);
    cr->set_line_width(1);
    cr->rectangle(0.5, 0.5, width_ - 1, height_ - 1);
    cr->stroke();
    // The lock mark and the caption come after the frame, so they are painted over it. queue_draw
    // makes the widget copy the changed bitmap to the screen.
    if (locked) PaintLockMark(cr);
    if (!caption.empty()) PaintCaption(cr, caption);
    queue_draw();
}

void TileImage::PaintCaption(const Cairo::RefPtr<Cairo::Context>& cr, const std::string& caption) {
    auto layout = Pango::Layout::create(cr);
    layout->set_font_description(Pango::FontDescription("Sans Italic 9"));
    layout->set_text(caption);  // plain text, never markup
    // Pango widths are in Pango units, hence SCALE. The 8 pixels leave a 4-pixel margin on each
    // side, and max keeps the width positive on very narrow tiles; longer text is cut with an
    // ellipsis.
    layout->set_width(std::max(1, width_ - 8) * Pango::SCALE);
    layout->set_ellipsize(Pango::ELLIPSIZE_END);
    layout->set_alignment(Pango::ALIGN_CENTER);
    int tw = 0, th = 0;
    layout->get_pixel_size(tw, th);
    // Dark grey on the tile's colour, at its foot.
    cr->set_source_rgb(0.2, 0.2, 0.2);
    // The caption's top sits th + 4 pixels above the bottom but never above y 2; for height 100
    // and a 14-pixel line it starts at y 82.
    cr->move_to(4, std::max(2, height_ - th - 4));
    layout->show_in_cairo_context(cr);
}

void TileImage::PaintPicture(const Glib::RefPtr<Gdk::Pixbuf>& picture, int left, int top, int width, int height,
                              bool locked) {
    // Starts from a silver framed tile without caption or lock, so the area outside the picture's
    // rectangle stays silver.
    Paint(kSilber, false);
    // Only a non-null picture with a positive size counts as shown; otherwise the tile stays
    // silver and is announced as waiting. waits_ is left as it was and is ignored while picture_
    // is set.
    picture_ = picture && width > 0 && height > 0;
    locked_ = locked;
    Describe();
    auto cr = Cairo::Context::create(bitmap_);
    if (picture && width > 0 && height > 0) {
        // Pictures come decoded at the rectangle's size; others are scaled.
        auto scaled = picture->get_width() == width && picture->get_height() == height
                          ? picture
                          : picture->scale_simple(width, height, Gdk::INTERP_BILINEAR);
        // The pixbuf is placed at (left, top) and the rectangle limits the fill to it, so the
        // picture also covers the frame wherever the rectangle reaches the edge.
        Gdk::Cairo::set_source_pixbuf(cr, scaled, left, top);
        cr->rectangle(left, top, width, height);
        cr->fill();
    }
    if (locked) PaintLockMark(cr);
    queue_draw();
}

void TileImage::PaintLockMark(const Cairo::RefPtr<Cairo::Context>& cr) {
    // A dark red badge with white text and a white rim: readable on any
    // picture (white on the badge 7.4:1, the badge on silver 4:1).
    auto layout = Pango::Layout::create(cr);
    Pango::FontDescription font("Sans Bold 10");
    layout->set_font_description(font);
    layout->set_text(" GESPERRT ");
    int tw = 0, th = 0;
    layout->get_pixel_size(tw, th);
    // The badge is centred with integer division; a 160-pixel tile and 80-pixel text give x = 40.
    const int x = (width_ - tw) / 2;
    const int y = (height_ - th) / 2;
    // The white outline is drawn half a pixel outside the badge first. Then the badge is filled
    // one pixel beyond the text, and finally the text goes on it in white from its top-left
    // corner.
    cr->rectangle(x - 1.5, y - 1.5, tw + 3, th + 3);
    cr->set_source_rgb(1, 1, 1);
    cr->set_line_width(1);
    cr->stroke();
    cr->rectangle(x - 1, y - 1, tw + 2, th + 2);
    SetRgb(cr, kFarbeGesperrt);
    cr->fill();
    cr->set_source_rgb(1, 1, 1);
    cr->move_to(x, y);
    layout->show_in_cairo_context(cr);
}

void TileImage::SetCaption(const std::string& caption) {
    caption_ = caption;
    Describe();
}

void TileImage::DescribeAlso(Gtk::Widget* widget) {
    described_ = widget;
    Describe();
}

std::string TileImage::StateText() const {
    std::string waiting = "wartet auf Bild";
    // An empty waits_ and the plain "wartet" both give the default phrase. Example: locked, no
    // picture, waits_ "keine Antwort" gives "gesperrt; keine Antwort".
    if (!waits_.empty() && waits_ != "wartet") waiting = waits_;  // "keine Antwort", "ausgeschaltet"
    return std::string(locked_ ? "gesperrt" : "nicht gesperrt") + "; " + (picture_ ? "Bild da" : waiting);
}

void TileImage::Describe() {
    const std::string state = StateText();
    // PaintPlain, PaintPicture, SetCaption and DescribeAlso all end here, so the accessible name
    // and description follow the last change.
    get_accessible()->set_name(caption_.empty() ? "Bildschirm" : "Bildschirm " + caption_);
    get_accessible()->set_description(state);
    // The same state goes to the extra widget when one was given; it is held as a raw pointer, so
    // that widget must outlive the tile's later calls here.
    if (described_) described_->get_accessible()->set_description(state);
}

bool TileImage::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    cr->set_source(bitmap_, 0, 0);
    cr->paint();
    return true;
}

}  // namespace kora
