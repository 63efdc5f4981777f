// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Comma text: the list layout of the server's room status and of user
// lists. Items are separated by commas; an item holding blanks, commas or
// quotes is written in double quotes with inner quotes doubled.
#include <string>
#include <vector>

namespace kora {

// Splits a comma text. Outside quotes, blanks and control characters also
// end an item and are skipped; two commas in a row give an empty item, as
// does a comma at the very end.
std::vector<std::string> KommaTextTeilen(const std::string& text);

// Joins items to a comma text, quoting where needed.
std::string KommaTextVerbinden(const std::vector<std::string>& items);

}  // namespace kora
