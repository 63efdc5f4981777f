// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/gtk/gtk_test_support.h"

#include <gdkmm/general.h>
#include <gdkmm/pixbuf.h>
#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/application.h>

#include <memory>

namespace kora::test {

void EnsureGtk() {
    // The lambda runs only on the first call; its result is kept, so later calls repeat the
    // assertion without initialising GTK again.
    static bool ok = [] {
        // No desktop session: settings stay in memory.
        g_setenv("GSETTINGS_BACKEND", "memory", FALSE);
        int argc = 0;
        char** argv = nullptr;
        if (!gtk_init_check(&argc, &argv)) return false;
        // gtkmm's wrappers need their own initialisation as well.
        static auto app = Gtk::Application::create("org.korask.test", Gio::APPLICATION_NON_UNIQUE);
        return true;
    }();
    ASSERT_TRUE(ok) << "no display: run the window tests under Xvfb";
}

// Polls every 20 ms from a main loop timer; waited is shared by the ticks, so the default 5000 ms
// ends after 250 ticks without fn having run. fn runs at most once, on the first visible top-level
// dialog found.
void WhenDialogAppears(std::function<void(Gtk::Window&)> fn, unsigned timeoutMs) {
    auto waited = std::make_shared<unsigned>(0);
    Glib::signal_timeout().connect(
        [fn, waited, timeoutMs]() {
            for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
                if (w->get_visible() && GTK_IS_DIALOG(w->gobj())) {
                    fn(*w);
                    return false;
                }
            }
            *waited += 20;
            return *waited < timeoutMs;
        },
        20);
}

bool SaveWindowPng(Gtk::Window& window, const std::string& path) {
    auto gdkWindow = window.get_window();
    if (!gdkWindow) return false;
    // Copies the whole window area from its GdkWindow; a failing save is reported by gtkmm as an
    // exception, not as false.
    auto pixbuf = Gdk::Pixbuf::create(gdkWindow, 0, 0, gdkWindow->get_width(), gdkWindow->get_height());
    if (!pixbuf) return false;
    pixbuf->save(path, "png");
    return true;
}

}  // namespace kora::test
