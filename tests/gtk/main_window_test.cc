#include "app/gtk/main_window.h"

#include <gtest/gtest.h>

#include "tests/gtk/gtk_test_support.h"
#include "tests/support/event_loop.h"

namespace kora {
namespace {

TEST(MainWindow, Shows) {
    test::EnsureGtk();
    THauptfenster w;
    w.show();
    test::RunFor(300);
    test::SaveWindowPng(w, "/tmp/x/mw.png");
}

}  // namespace
}  // namespace kora
