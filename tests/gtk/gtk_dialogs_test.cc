// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gtk/gtk_dialogs.h"

#include <gtest/gtest.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <glibmm/main.h>
#include <gtkmm/messagedialog.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/gtk/gtk_test_support.h"

using kora::DialogButton;
using kora::GtkDialogs;
using kora::test::EnsureGtk;
using kora::test::WhenDialogAppears;

namespace {

// Searches depth first through nested containers and returns the first Gtk::Entry it meets, or
// nullptr when the tree under w has none; the input dialog's entry sits inside the dialog's own
// boxes, so a direct child check would not find it.
Gtk::Entry* FindEntry(Gtk::Widget& w) {
    if (auto* e = dynamic_cast<Gtk::Entry*>(&w)) return e;
    if (auto* c = dynamic_cast<Gtk::Container*>(&w))
        for (auto* child : c->get_children())
            if (auto* e = FindEntry(*child)) return e;
    return nullptr;
}

}  // namespace

// The answer is registered before ShowMessage is called; the expectations after the call rely on
// the timer callback having run while ShowMessage was waiting for the response.
TEST(GtkDialogs, MessageTextIsPlainWithLineBreaks) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    GtkDialogs dialogs;
    std::string shown, title;
    // Starts true so that the markup check fails when the callback never ran.
    bool markup = true;
    WhenDialogAppears([&](Gtk::Window& w) {
        auto& d = dynamic_cast<Gtk::MessageDialog&>(w);
        shown = d.property_text().get_value();
        markup = d.property_use_markup().get_value();
        title = d.get_title();
        d.response(Gtk::RESPONSE_OK);
    });
    // Each carriage return comes out as a line break, and the tag and ampersand stay literal text
    // because markup is off.
    dialogs.ShowMessage("Fehler!\r\r<b>pupil</b> & co", "");
    EXPECT_EQ(shown, "Fehler!\n\n<b>pupil</b> & co");
    EXPECT_FALSE(markup);
    EXPECT_EQ(title, "Kora-SK");
}

TEST(GtkDialogs, AskReturnsThePressedButtonAndCancelWhenClosed) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    GtkDialogs dialogs;
    // Ask's buttons answer with 100 plus the DialogButton value, and Ask maps that response id
    // back to the button: response 100 + int(Yes) gives Yes.
    WhenDialogAppears([](Gtk::Window& w) { dynamic_cast<Gtk::Dialog&>(w).response(100 + int(DialogButton::Yes)); });
    EXPECT_EQ(dialogs.Ask("Frage", "Wirklich?", {{DialogButton::Yes, ""}, {DialogButton::Cancel, ""}},
                          DialogButton::Cancel),
              DialogButton::Yes);
    // A closed window gives Cancel, even though Yes is passed as the default button.
    WhenDialogAppears([](Gtk::Window& w) { dynamic_cast<Gtk::Dialog&>(w).response(Gtk::RESPONSE_DELETE_EVENT); });
    EXPECT_EQ(dialogs.Ask("Frage", "Wirklich?", {{DialogButton::Yes, ""}, {DialogButton::Cancel, ""}},
                          DialogButton::Yes),
              DialogButton::Cancel);
}

TEST(GtkDialogs, SecretInputIsMaskedAndReturned) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    GtkDialogs dialogs;
    // Starts true so that the masking check fails when the callback never ran.
    bool visible = true;
    WhenDialogAppears([&](Gtk::Window& w) {
        auto* e = FindEntry(w);
        ASSERT_NE(e, nullptr);
        visible = e->get_visibility();
        e->set_text("geheim");
        dynamic_cast<Gtk::Dialog&>(w).response(Gtk::RESPONSE_OK);
    });
    // The last argument asks for a masked entry; the callback's typed text comes back as the
    // answer.
    auto answer = dialogs.Input("Passwort", "Bitte eingeben", "", true);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, "geheim");
    EXPECT_FALSE(visible);
    WhenDialogAppears([](Gtk::Window& w) { dynamic_cast<Gtk::Dialog&>(w).response(Gtk::RESPONSE_CANCEL); });
    // A cancelled input gives an empty optional rather than an empty string.
    EXPECT_FALSE(dialogs.Input("X", "Y", "z").has_value());
}

TEST(GtkDialogs, InvalidUtf8FromPeersIsRepaired) {
    // 0xFF and 0xFE never occur in UTF-8; the test only needs the result to validate (-1 means the
    // text ends at its NUL).
    std::string bad = "PC \xff\xfe name";
    auto shown = GtkDialogs::DisplayText(bad);
    EXPECT_TRUE(g_utf8_validate(shown.data(), -1, nullptr));
}

// A one-PC confirmation as the teacher sees it (with KORA_SCREENSHOT_DIR
// set, saved there as bestaetigung-neustart.png): plain text, "Ja" and
// "Nein", "Nein" pressed.
TEST(GtkDialogs, OnePcConfirmationAsShown) {
    ASSERT_NO_FATAL_FAILURE(EnsureGtk());
    GtkDialogs dialogs;
    std::string text, title;
    std::vector<std::string> knoepfe;
    WhenDialogAppears([&](Gtk::Window& win) {
        auto& d = dynamic_cast<Gtk::MessageDialog&>(win);
        text = d.property_text().get_value();
        title = d.get_title();
        for (auto* b : d.get_action_area()->get_children())
            if (auto* knopf = dynamic_cast<Gtk::Button*>(b)) knoepfe.push_back(knopf->get_label());
        // Spins the main context for 200 ms without blocking, so the dialog is drawn before it is
        // saved as a picture.
        const auto ende = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (std::chrono::steady_clock::now() < ende) Glib::MainContext::get_default()->iteration(false);
        if (const char* dir = std::getenv("KORA_SCREENSHOT_DIR")) {
            EXPECT_TRUE(kora::test::SaveWindowPng(d, std::string(dir) + "/bestaetigung-neustart.png"));
        }
        // Pressing "Nein" ends the modal run, so Ask returns No.
        d.response(100 + int(DialogButton::No));
    });
    EXPECT_EQ(dialogs.Ask("PC Reboot", "Wollen Sie den PC r7-pc03 (anna) neustarten?",
                          {{DialogButton::Yes, ""}, {DialogButton::No, ""}}, DialogButton::No),
              DialogButton::No);
    EXPECT_EQ(title, "PC Reboot");
    EXPECT_EQ(text, "Wollen Sie den PC r7-pc03 (anna) neustarten?");
    // Only Gtk::Button children of the action area are counted.
    EXPECT_EQ(knoepfe.size(), 2u);
}
