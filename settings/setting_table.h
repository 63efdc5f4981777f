// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one table of the configuration file's keys. Every key of the sections
// [Programm] and [KoraDienst] is declared here once: its section and name,
// the field of Settings that holds it, its default, its bounds, who may
// write it in the configuration dialog, whether a change needs a restart,
// whether its value is a secret, and a one-line German meaning for the
// administrators' key reference. The reader, the writers, the personal
// file, the configuration dialog's field map and the masking of the
// configuration dump are all made from it; Settings() takes its defaults
// from it.
//
// Adding a key: its field in Settings (settings.h), one row in
// SettingKeys() (setting_table.cc), and, when the dialog writes it, one
// field on a page of the dialog (config_dialog.cc); the tests in
// tests/app/settings_test.cc fail when the row and the page disagree.
#include <climits>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "settings/settings.h"

namespace kora {

using SettingMember = std::variant<bool Settings::*, int Settings::*, std::string Settings::*>;
using SettingDefault = std::variant<bool, int, const char*>;

// Who writes the key into the personal file (the configuration dialog).
enum class Writer {
    None,          // edited in the file only; never written
    Admin,         // administrators
    AdminChanged,  // administrators, only by the dialog's writing of changed keys
    Everyone,      // every user (the look of the window)
};

// When a changed value takes effect in the running console.
enum class Wirkung {
    Sofort,    // applied when saved (tool bar, window, menus, values read when acting)
    Neustart,  // built at start: takes effect after a restart
};

// Whether a teacher's personal file sets the key, and with which value when
// the personal file lacks it.
enum class Personal {
    No,
    MainValue,     // the value of the main file
    TableDefault,  // the table's default again (a personal file without it resets it)
};

// Bounds of a number. Outside them a value takes the nearer bound
// (clamp) or the key's default.
struct Bounds {
    int min = INT_MIN;
    int max = INT_MAX;
    bool clamp = false;

    bool Active() const { return min != INT_MIN || max != INT_MAX; }
    int Apply(int value, int fallback) const {
        if (value < min) return clamp ? min : fallback;
        if (value > max) return clamp ? max : fallback;
        return value;
    }
};

struct SettingKey {
    const char* section;
    const char* key;
    SettingMember member;
    SettingDefault standard;
    Writer writer = Writer::None;
    Wirkung wirkung = Wirkung::Neustart;
    const char* meaning = "";
    bool secret = false;
    Personal personal = Personal::No;
    Bounds file{};    // reading: a number outside counts as unreadable (the default)
    Bounds rules{};   // the rules applied after reading (ApplyRules)
    Bounds dialog{};  // a save of the configuration dialog
};

// Every key, in the order of writing (new keys are added to a file in this
// order).
const std::vector<SettingKey>& SettingKeys();
// The row of a field; nullptr when the field is no key of the file.
const SettingKey* FindSettingKey(const SettingMember& member);
// The row of a key (names compared without regard to ASCII case, as the
// INI file does); nullptr when the table has none.
const SettingKey* FindSettingKey(std::string_view section, std::string_view key);

// The value of a row's field as the file holds it: switches "0"/"1",
// numbers in decimal, texts as they stand.
std::string SettingText(const SettingKey& k, const Settings& s);
// The default as the file would hold it.
std::string DefaultText(const SettingKey& k);
// Sets the row's field of s to the row's default.
void SetDefault(const SettingKey& k, Settings& s);

// The administrators' key reference: a Markdown table (section, key,
// default, bounds, who may change it, restart, meaning), one line per key,
// [Programm] first, each section in table order.
std::string SettingKeyReference();

}  // namespace kora
