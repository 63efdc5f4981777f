// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the administrators' key reference of the configuration file
// (a Markdown table made from the key table) to standard output:
//   build/settings/kora_key_reference > schluessel.md
#include <iostream>

#include "settings/setting_table.h"

int main() {
    std::cout << kora::SettingKeyReference();
    return 0;
}
