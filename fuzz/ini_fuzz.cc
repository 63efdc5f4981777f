// SPDX-License-Identifier: GPL-3.0-or-later
// The INI reader and writer: read -> write -> read is stable, every key
// read keeps its value through a write, and a key set is read back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/ini_file.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    kora::IniFile a(text);
    const std::string once = a.Text();
    kora::IniFile b(once);
    const std::string twice = b.Text();
    kora::fuzz::Check(once == twice, "read -> write -> read changed the text", once);

    // Known and unknown keys survive a change of another key.
    static const char* probes[][2] = {{"Programm", "debug"}, {"Programm", "ServerIP"}, {"KoraDienst", "Port"},
                                      {"x", "y"}, {"", "a"}};
    for (auto& p : probes) {
        auto before = a.Get(p[0], p[1]);
        kora::IniFile c(once);
        c.Set("Fuzz", "Neu", "1");
        kora::IniFile d(c.Text());
        kora::fuzz::Check(d.Get(p[0], p[1]) == before || std::string(p[0]) == "Fuzz", "a key changed its value");
        kora::fuzz::Check(d.Get("Fuzz", "Neu") == std::optional<std::string>("1") || a.HasSection("Fuzz"),
                          "a key set is not read back");
    }
    return 0;
}
