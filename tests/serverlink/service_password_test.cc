// SPDX-License-Identifier: GPL-3.0-or-later
#include "serverlink/service_password.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using kora::kDienstPasswortZeichen;
using kora::NeuesDienstPasswort;

// Checks that NeuesDienstPasswort gives sixteen characters, each taken from
// kDienstPasswortZeichen, that 200 calls give 200 different passwords, and that all 62 characters
// of the alphabet turn up.
TEST(DienstPasswort, SixteenCharactersOfTheAlphabetEachTimeNew) {
    const std::string alphabet = kDienstPasswortZeichen;
    ASSERT_EQ(alphabet.size(), 62u);
    std::set<std::string> seen;
    std::set<char> used;
    for (int i = 0; i < 200; ++i) {
        const std::string p = NeuesDienstPasswort();
        ASSERT_EQ(p.size(), 16u);
        for (char c : p) {
            ASSERT_NE(alphabet.find(c), std::string::npos) << p;
            used.insert(c);
        }
        seen.insert(p);
    }
    // A set keeps each value once, so any password repeated among the 200 calls makes this count
    // smaller than 200.
    EXPECT_EQ(seen.size(), 200u);
    // 3200 draws from 62 characters reach every one of them.
    EXPECT_EQ(used.size(), 62u);
}
