// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <gtkmm/window.h>

#include <functional>
#include <string>

namespace kora::test {

// Initialises GTK once for the test program. Without a display it fails the
// test; call it as ASSERT_NO_FATAL_FAILURE(EnsureGtk()) so the test stops there.
void EnsureGtk();

// Runs fn on the first top-level window of the given type name ("GtkMessageDialog",
// "GtkDialog") that appears, from a timer on the main loop; used to answer
// modal dialogs that a test opens. Gives up after timeoutMs.
void WhenDialogAppears(std::function<void(Gtk::Window&)> fn, unsigned timeoutMs = 5000);

// Saves a screenshot of a window as PNG.
bool SaveWindowPng(Gtk::Window& window, const std::string& path);

}  // namespace kora::test
