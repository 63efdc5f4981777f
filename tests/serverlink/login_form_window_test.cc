// SPDX-License-Identifier: GPL-3.0-or-later
#include "serverlink/gtk/login_form.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "tests/gtk/gtk_test_support.h"
#include "tests/support/event_loop.h"

using kora::GtkLoginDialog;
using kora::LoginFields;
using kora::TLoginForm;
using kora::test::EnsureGtk;
using kora::test::WhenDialogAppears;

namespace {

// passVisible starts true and the focus and default flags start false. A capture that never ran
// then fails the checks that expect otherwise.
struct Seen {
    std::string title, name, pass;
    bool passVisible = true;
    bool nameFocus = false, passFocus = false;
    bool defaultIsLogin = false;
};

// Reads the form first, then overwrites both fields and ends the modal run with the given
// response. In that order the captured values are the ones RunLogin filled in, not the typed
// answers.
Seen Answer(Gtk::Window& w, const std::string& name, const std::string& pass, int response) {
    auto& form = dynamic_cast<TLoginForm&>(w);
    Seen s;
    s.title = form.get_title();
    s.name = form.ED_Name.get_text();
    s.pass = form.ED_Pass.get_text();
    s.passVisible = form.ED_Pass.get_visibility();
    s.nameFocus = form.ED_Name.is_focus();
    s.passFocus = form.ED_Pass.is_focus();
    s.defaultIsLogin = form.BT_Login->has_default();
    form.ED_Name.set_text(name);
    form.ED_Pass.set_text(pass);
    form.response(response);
    return s;
}

}  // namespace

TEST(TLoginForm, OpensWithTheFieldsAndFocusTheCoreChose) {
    EnsureGtk();
    Gtk::Window main;
    main.set_default_size(600, 200);
    main.show();
    GtkLoginDialog dialog(&main);
    Seen seen;
    WhenDialogAppears([&](Gtk::Window& w) {
        auto& form = dynamic_cast<TLoginForm&>(w);
        // The password is filled only for the saved picture and cleared again, so Answer still
        // sees the empty password RunLogin put in.
        form.ED_Pass.set_text("geheim");
        // Running the loop lets the dialog draw before the picture is taken.
        kora::test::RunFor(300);
        kora::test::SaveWindowPng(w, std::string(KORA_BINARY_DIR) + "/login_form.png");
        form.ED_Pass.set_text("");
        // The spaces around the name check that the dialog hands the text back untrimmed.
        seen = Answer(w, "  lehrer1 ", "ge heim", Gtk::RESPONSE_OK);
    });
    // With a name given and the password empty, focus is expected on the password field and the
    // login button is expected to be the default.
    auto answer = dialog.RunLogin(LoginFields{"lehrer1", "", true});
    EXPECT_EQ(seen.title, "Login für KoraSK");
    EXPECT_EQ(seen.name, "lehrer1");
    EXPECT_EQ(seen.pass, "");
    EXPECT_FALSE(seen.passVisible) << "the password must show as *";
    EXPECT_TRUE(seen.passFocus);
    EXPECT_FALSE(seen.nameFocus);
    EXPECT_TRUE(seen.defaultIsLogin);
    ASSERT_TRUE(answer.has_value());
    // The core trims the name; the dialog hands back what was typed.
    EXPECT_EQ(answer->name, "  lehrer1 ");
    EXPECT_EQ(answer->password, "ge heim");
}

TEST(TLoginForm, FocusOnTheNameWhenItIsEmptyAndCancelGivesNothing) {
    EnsureGtk();
    GtkLoginDialog dialog;
    Seen seen;
    // Cancel here and closing the window below both make RunLogin return nothing, even though both
    // fields were typed into first.
    WhenDialogAppears([&](Gtk::Window& w) { seen = Answer(w, "x", "y", Gtk::RESPONSE_CANCEL); });
    EXPECT_FALSE(dialog.RunLogin(LoginFields{"", "", false}).has_value());
    EXPECT_TRUE(seen.nameFocus);
    WhenDialogAppears([&](Gtk::Window& w) { Answer(w, "x", "y", Gtk::RESPONSE_DELETE_EVENT); });
    EXPECT_FALSE(dialog.RunLogin(LoginFields{"", "", false}).has_value());
}
