// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/desktop.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <cmath>
#include <cstdint>
#include <ctime>

namespace kora::sim {

namespace {

// Makes the text valid UTF-8 and then cuts it to 80 bytes. The cut can split a multi-byte
// character, so the result is checked again and replaced by "?" when broken. For example, a
// 79-byte prefix followed by "ö" keeps only the first byte of "ö", so "?" is returned.
std::string Valid(const std::string& text) {
    gchar* v = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
    std::string out(v);
    g_free(v);
    if (out.size() > 80) out.resize(80);
    return g_utf8_validate(out.c_str(), -1, nullptr) ? out : std::string("?");
}

// Converts a hue in degrees (0 to 360) with saturation and value (0 to 1) to RGB in 0 to 1. c is
// the chroma, x the second-largest component and m the offset added to all three. For h=47,
// s=0.45, v=0.55 this gives c=0.2475, x≈0.194 and m=0.3025, so the colour is r=0.55, g≈0.496,
// b=0.3025.
void Hsv(double h, double s, double v, double& r, double& g, double& b) {
    double c = v * s, x = c * (1 - std::fabs(std::fmod(h / 60.0, 2) - 1)), m = v - c;
    double rr = 0, gg = 0, bb = 0;
    if (h < 60) rr = c, gg = x;
    else if (h < 120) rr = x, gg = c;
    else if (h < 180) gg = c, bb = x;
    else if (h < 240) gg = x, bb = c;
    else if (h < 300) rr = x, bb = c;
    else rr = c, bb = x;
    r = rr + m, g = gg + m, b = bb + m;
}

// Sets the font face and size on every call, because the cairo context keeps whichever font was
// set last.
void Text(cairo_t* cr, const std::string& text, double x, double y, double size, bool bold = false) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, Valid(text).c_str());
}

// Measures the same validated text with the same font as Text, so that right-aligning and centring
// match what is drawn.
double TextWidth(cairo_t* cr, const std::string& text, double size, bool bold = false) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, Valid(text).c_str(), &e);
    return e.x_advance;
}

void Centered(cairo_t* cr, const std::string& text, double cx, double y, double size, bool bold = false) {
    Text(cr, text, cx - TextWidth(cr, text, size, bold) / 2, y, size, bold);
}

// Works in the view's screen pixels, with every length scaled by u against a 1080-pixel-high
// design. At H=768, u≈0.711, so the 40-unit panel is about 28 pixels high. The background hue is
// index×47 mod 360, so neighbouring PCs differ in colour: index 8 gives 376 mod 360 = 16 degrees.
void Draw(cairo_t* cr, const DesktopView& v) {
    const double W = v.screen.width, H = v.screen.height, u = H / 1080.0;
    double r, g, b;
    Hsv(std::fmod(v.index * 47.0, 360.0), 0.45, 0.55, r, g, b);
    cairo_pattern_t* bg = cairo_pattern_create_linear(0, 0, W, H);
    cairo_pattern_add_color_stop_rgb(bg, 0, r, g, b);
    cairo_pattern_add_color_stop_rgb(bg, 1, r * 0.4, g * 0.4, b * 0.5);
    cairo_set_source(cr, bg);
    cairo_paint(cr);
    cairo_pattern_destroy(bg);

    // Panel with menu, clock and user.
    cairo_set_source_rgb(cr, 0.12, 0.12, 0.14);
    cairo_rectangle(cr, 0, 0, W, 40 * u);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
    Text(cr, "Anwendungen", 16 * u, 28 * u, 20 * u);
    Centered(cr, v.clock, W / 2, 28 * u, 22 * u, true);
    std::string who = v.user.empty() ? "" : v.user;
    // Right-aligns the user name 16 units from the edge; an empty name has width 0 and draws
    // nothing.
    Text(cr, who, W - TextWidth(cr, who, 20 * u) - 16 * u, 28 * u, 20 * u);

    // With no user logged on, a log-on box is drawn; otherwise icons and an open document window
    // are drawn.
    if (v.user.empty()) {
        // Log-on box.
        double bw = 560 * u, bh = 300 * u, bx = (W - bw) / 2, by = (H - bh) / 2;
        cairo_set_source_rgba(cr, 1, 1, 1, 0.92);
        cairo_rectangle(cr, bx, by, bw, bh);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.15, 0.15, 0.2);
        Centered(cr, "Anmeldung", W / 2, by + 60 * u, 36 * u, true);
        Centered(cr, v.pcName, W / 2, by + 110 * u, 26 * u);
        cairo_set_source_rgb(cr, 0.85, 0.85, 0.88);
        cairo_rectangle(cr, bx + 60 * u, by + 150 * u, bw - 120 * u, 44 * u);
        cairo_rectangle(cr, bx + 60 * u, by + 210 * u, bw - 120 * u, 44 * u);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.4, 0.4, 0.45);
        Text(cr, "Benutzername", bx + 72 * u, by + 180 * u, 20 * u);
        Text(cr, "Kennwort", bx + 72 * u, by + 240 * u, 20 * u);
    } else {
        // Desktop icons.
        const char* icons[] = {"Persönlicher Ordner", "Schule", "Papierkorb"};
        for (int i = 0; i < 3; ++i) {
            double y = 90 * u + i * 140 * u;
            cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
            cairo_rectangle(cr, 50 * u, y, 72 * u, 64 * u);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 1, 1, 1);
            Centered(cr, icons[i], 86 * u, y + 92 * u, 16 * u);
        }
        // An open window.
        double wx = W * 0.16, wy = H * 0.13, ww = W * 0.58, wh = H * 0.64;
        cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
        cairo_rectangle(cr, wx + 10 * u, wy + 10 * u, ww, wh);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.2, 0.35, 0.6);
        cairo_rectangle(cr, wx, wy, ww, 44 * u);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        Text(cr, "Aufgabe.odt - Textverarbeitung", wx + 16 * u, wy + 30 * u, 20 * u, true);
        cairo_rectangle(cr, wx, wy + 44 * u, ww, wh - 44 * u);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        Text(cr, "PC: " + v.pcName, wx + 40 * u, wy + 110 * u, 34 * u, true);
        Text(cr, "Benutzer: " + v.user, wx + 40 * u, wy + 160 * u, 30 * u);
        Text(cr, "Uhrzeit: " + v.clock, wx + 40 * u, wy + 205 * u, 30 * u);
        cairo_set_source_rgb(cr, 0.78, 0.78, 0.8);
        // Nine text-like grey bars whose widths depend on the line number and the index. All nine
        // are added to the path and filled together by the single cairo_fill after the loop.
        for (int i = 0; i < 9; ++i) {
            double lw = (ww - 80 * u) * (0.55 + 0.4 * std::fabs(std::sin(i * 1.7 + v.index)));
            cairo_rectangle(cr, wx + 40 * u, wy + 250 * u + i * 36 * u, lw, 14 * u);
        }
        cairo_fill(cr);
    }
    // The PC's name large in a corner, readable on a thumbnail.
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    double size = 96 * u;
    Text(cr, v.pcName, W - TextWidth(cr, v.pcName, size, true) - 40 * u, H - 50 * u, size, true);

    // Any lock value other than "none" darkens everything drawn so far. "clock" also shows the
    // time large at 40% of the height, above the notice at 68%.
    if (v.lock != "none") {
        cairo_set_source_rgba(cr, 0.05, 0.05, 0.08, 0.88);
        cairo_paint(cr);
        // The pupil's lock screen: a quiet notice low on the screen, so that the
        // console's own red mark in the middle of a thumbnail stays readable.
        cairo_set_source_rgb(cr, 0.75, 0.75, 0.8);
        Centered(cr, "Bildschirm gesperrt", W / 2, H * 0.68, 80 * u, true);
        if (v.lock == "clock") {
            cairo_set_source_rgb(cr, 1, 1, 1);
            Centered(cr, v.clock, W / 2, H * 0.40, 200 * u, true);
        }
        cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
        Centered(cr, v.pcName, W / 2, H * 0.78, 48 * u);
    }
}

}  // namespace

// Renders the view into an image of size out and encodes it as JPEG. It returns an empty string if
// creating the surface, drawing, making the pixbuf or saving fails.
std::string RenderDesktopJpeg(const DesktopView& view, Size out, int quality) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, out.width, out.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return {};
    }
    cairo_t* cr = cairo_create(surface);
    // Scales screen coordinates to the output size. For example, a 1920×1080 screen rendered at
    // 320×180 is scaled by 1/6 in both directions.
    cairo_scale(cr, out.width / static_cast<double>(view.screen.width),
                out.height / static_cast<double>(view.screen.height));
    Draw(cr, view);
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    // Flushes pending drawing before the pixel data is read directly.
    cairo_surface_flush(surface);
    std::string jpeg;
    if (ok) {
        GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, out.width, out.height);
        if (pixbuf) {
            const unsigned char* src = cairo_image_surface_get_data(surface);
            int srcStride = cairo_image_surface_get_stride(surface);
            guchar* dst = gdk_pixbuf_get_pixels(pixbuf);
            int dstStride = gdk_pixbuf_get_rowstride(pixbuf);
            // RGB24 keeps each pixel as a native-endian 32-bit word with red in bits 16–23 and the
            // top byte unused. Each row is repacked into the pixbuf's 3-byte pixels, and each
            // side's row stride is used because it can exceed the width times the pixel size.
            for (int y = 0; y < out.height; ++y) {
                const auto* s = reinterpret_cast<const std::uint32_t*>(src + y * srcStride);
                guchar* d = dst + y * dstStride;
                for (int x = 0; x < out.width; ++x) {
                    std::uint32_t p = s[x];
                    d[3 * x] = static_cast<guchar>((p >> 16) & 255);
                    d[3 * x + 1] = static_cast<guchar>((p >> 8) & 255);
                    d[3 * x + 2] = static_cast<guchar>(p & 255);
                }
            }
            gchar* buffer = nullptr;
            gsize size = 0;
            GError* error = nullptr;
            // gdk_pixbuf_save_to_buffer takes its options as string pairs, ending with a null
            // pointer.
            std::string q = std::to_string(quality);
            if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", &error, "quality", q.c_str(),
                                          static_cast<char*>(nullptr))) {
                jpeg.assign(buffer, size);
                g_free(buffer);
            } else if (error) {
                g_error_free(error);
            }
            g_object_unref(pixbuf);
        }
    }
    cairo_surface_destroy(surface);
    return jpeg;
}

// The key joins every field Draw uses plus the output size. Any change, such as the clock's next
// minute, therefore gives a new key and a fresh rendering.
std::shared_ptr<const std::string> ShotCache::Get(const DesktopView& v, Size out) {
    std::string key = v.pcName + '\n' + v.user + '\n' + v.lock + '\n' + v.clock + '\n' + std::to_string(v.index) +
                      '\n' + std::to_string(v.screen.width) + 'x' + std::to_string(v.screen.height) + '\n' +
                      std::to_string(out.width) + 'x' + std::to_string(out.height);
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    // When 512 entries are reached the whole cache is emptied rather than one entry dropped.
    if (cache_.size() >= 512) cache_.clear();
    auto jpeg = std::make_shared<const std::string>(RenderDesktopJpeg(v, out));
    // A failed, empty rendering is not stored, so the next call tries again. The shared pointer
    // keeps the bytes alive for callers after the cache is cleared.
    if (jpeg->empty()) return jpeg;
    cache_[key] = jpeg;
    return jpeg;
}

// Returns the local time as "HH:MM"; the five characters and the terminating NUL fit in the 8-byte
// buffer.
std::string ClockNow() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &tm);
    return text;
}

}  // namespace kora::sim
