#include "app/gtk/thumb_tile.h"

#include <gdkmm/general.h>
#include <pangomm/layout.h>

namespace kora {

namespace {

void SetRgb(const Cairo::RefPtr<Cairo::Context>& cr, uint32_t rgb) {
    cr->set_source_rgb(((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

}  // namespace

ThumbImage::ThumbImage(int width, int height)
    : width_(width < 1 ? 1 : width),
      height_(height < 1 ? 1 : height),
      bitmap_(Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, width_, height_)) {
    set_size_request(width_, height_);
    PaintPlain(kSilber, false);
}

void ThumbImage::PaintPlain(uint32_t rgb, bool locked) {
    auto cr = Cairo::Context::create(bitmap_);
    SetRgb(cr, rgb);
    cr->paint();
    // A pen of width 1 along the outer pixels.
    cr->set_source_rgb(0, 0, 0);
    cr->set_line_width(1);
    cr->rectangle(0.5, 0.5, width_ - 1, height_ - 1);
    cr->stroke();
    if (locked) PaintLockMark(cr);
    queue_draw();
}

void ThumbImage::PaintPicture(const Glib::RefPtr<Gdk::Pixbuf>& picture, int left, int top, int width, int height,
                              bool locked) {
    PaintPlain(kSilber, false);
    auto cr = Cairo::Context::create(bitmap_);
    if (picture && width > 0 && height > 0) {
        // Pictures come decoded at the rectangle's size; others are scaled.
        auto scaled = picture->get_width() == width && picture->get_height() == height
                          ? picture
                          : picture->scale_simple(width, height, Gdk::INTERP_BILINEAR);
        Gdk::Cairo::set_source_pixbuf(cr, scaled, left, top);
        cr->rectangle(left, top, width, height);
        cr->fill();
    }
    if (locked) PaintLockMark(cr);
    queue_draw();
}

void ThumbImage::PaintLockMark(const Cairo::RefPtr<Cairo::Context>& cr) {
    auto layout = Pango::Layout::create(cr);
    Pango::FontDescription font("Sans Bold 10");
    layout->set_font_description(font);
    layout->set_text(" GESPERRT ");
    int tw = 0, th = 0;
    layout->get_pixel_size(tw, th);
    cr->set_source_rgb(1, 0, 0);
    cr->move_to((width_ - tw) / 2, (height_ - th) / 2);
    layout->show_in_cairo_context(cr);
}

bool ThumbImage::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    cr->set_source(bitmap_, 0, 0);
    cr->paint();
    return true;
}

}  // namespace kora
