// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/credentials.h"

#include <gtest/gtest.h>

// The cases pin IstAdmin's rules: a space after a comma is ignored, names compare
// case-sensitively, a list that is exactly "*" admits every user, even the empty one, while " *"
// admits nobody, and an empty item or an empty list never admits the empty user.
TEST(Credentials, Administrators) {
    struct Case {
        const char* adminUsers;
        const char* user;
        bool admin;
    };
    const Case cases[] = {
        {"pgmadmin, global-admin", "global-admin", true},
        {"pgmadmin,global-admin", "pgmadmin", true},
        {"pgmadmin,global-admin", "Global-Admin", false},
        {"pgmadmin,global-admin", "", false},
        {"*", "", true},
        {"*", "anna", true},
        {" *", "anna", false},
        {"pgmadmin, ,", "", false},  // an empty item does not admit the unknown user
        {"", "", false},
    };
    // The streamed list and user name identify the failing case in the test output.
    for (const auto& c : cases) EXPECT_EQ(kora::IstAdmin(c.adminUsers, c.user), c.admin) << c.adminUsers << "/" << c.user;
}
