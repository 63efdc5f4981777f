// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Mnemonics of the menus: every entry of one menu gets its own letter,
// underlined in the caption ("_Raum wechseln"), so that Alt+letter opens a
// menu of the menu bar and the letter alone picks an entry of an open menu.
#include <string>
#include <vector>

namespace kora {

// The captions of one menu, in order, with a "_" before the letter each
// one is reached by; a "_" already in a caption is doubled (shown as it
// is). Letters are taken case-blind, first the initials of the words, then
// any other ASCII letter or digit; a caption left without a free letter
// gets none.
std::vector<std::string> WithMnemonics(const std::vector<std::string>& captions);

}  // namespace kora
