// SPDX-License-Identifier: GPL-3.0-or-later
#include "roomview/mnemonics.h"

#include <gtest/gtest.h>

namespace kora {
namespace {

TEST(Mnemonics, EachEntryOfAMenuGetsItsOwnLetter) {
    struct Fall {
        std::vector<std::string> captions;
        std::vector<std::string> expected;
    } faelle[] = {
        // The menu bar: "P" is taken by "PC", so "Passwörter" takes its "a".
        {{"Raum", "PC", "Konfiguration", "Debug", "Passwörter"},
         {"_Raum", "_PC", "_Konfiguration", "_Debug", "P_asswörter"}},
        // Initials of later words before inner letters; case-blind.
        {{"Raum wechseln", "Raum hinzufügen", "Reset Raumnetz", "raum"},
         {"_Raum wechseln", "Raum _hinzufügen", "R_eset Raumnetz", "r_aum"}},
        // An underscore is shown as it is; a caption without a free letter
        // has none.
        {{"IT_a", "a", "t", "i"}, {"_IT__a", "_a", "_t", "i"}},
        {{"ab", "ba", "AB"}, {"_ab", "_ba", "AB"}},
    };
    for (const auto& f : faelle) EXPECT_EQ(WithMnemonics(f.captions), f.expected);
}

}  // namespace
}  // namespace kora
