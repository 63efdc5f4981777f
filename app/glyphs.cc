// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/glyphs.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "settings/settings.h"

#ifndef KORA_GLYPH_SOURCE_DIR
// When no source folder is compiled in, this stays empty and GlyphOrdnerKandidaten leaves it out
// of the candidates.
#define KORA_GLYPH_SOURCE_DIR ""
#endif
#ifndef KORA_GLYPH_INSTALLED_RELATIVE
// It is joined to the program folder and then normalised: with the program in /usr/lib/korask,
// /usr/lib/korask/../../share/korask/glyphs becomes /usr/share/korask/glyphs.
#define KORA_GLYPH_INSTALLED_RELATIVE "../../share/korask/glyphs"
#endif

namespace kora {

namespace fs = std::filesystem;

namespace {

// It is tested with is_regular_file, so a directory of this name does not make a folder count.
constexpr const char* kProbe = "internet_on.svg";

// Gives the spellings a form that compares equal, so duplicates can be found: "/opt/k/./glyphs/"
// becomes "/opt/k/glyphs". The size check keeps the root "/" whole.
std::string Normal(const fs::path& p) {
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

std::vector<std::string> GlyphOrdnerKandidaten(const GlyphSuche& suche) {
    // A set variable is the only candidate, even when that folder lacks the glyphs.
    if (!suche.envDir.empty()) return {Normal(suche.envDir)};
    std::vector<std::string> out;
    // Drops a folder that another route already produced, keeping its first place; in a build tree
    // the source folder may equal programDir/glyphs.
    auto add = [&out](const fs::path& p) {
        std::string s = Normal(p);
        for (const auto& o : out)
            if (o == s) return;
        out.push_back(std::move(s));
    };
    if (!suche.programDir.empty()) {
        add(fs::path(suche.programDir) / "glyphs");
        // The installed folder is relative to the program, so it is only tried when the program
        // folder is known.
        if (!suche.installedRelative.empty()) add(fs::path(suche.programDir) / suche.installedRelative);
    }
    if (!suche.sourceDir.empty()) add(suche.sourceDir);
    return out;
}

std::string FindeGlyphOrdner(const std::vector<std::string>& kandidaten) {
    for (const auto& dir : kandidaten) {
        // The error_code overload reports a missing or unreadable path as false instead of
        // throwing, so the search moves on to the next folder.
        std::error_code ec;
        if (fs::is_regular_file(fs::path(dir) / kProbe, ec)) return dir;
    }
    return "";
}

GlyphSuche GlyphSucheDiesesProgramms() {
    GlyphSuche s;
    // An empty value counts as unset, so the normal search runs.
    if (const char* env = std::getenv("KORA_GLYPH_DIR"); env && *env) s.envDir = env;
    s.programDir = ProgrammVerzeichnis();
    s.installedRelative = KORA_GLYPH_INSTALLED_RELATIVE;
    s.sourceDir = KORA_GLYPH_SOURCE_DIR;
    return s;
}

std::string GlyphNotiz(const std::string& gefunden, const std::vector<std::string>& kandidaten) {
    if (!gefunden.empty()) return "Symbolbilder: " + gefunden + "\n";
    std::string text = "FEHLER: Keine Symbolbilder gefunden, die Knöpfe zeigen Text. Gesucht in:";
    for (const auto& k : kandidaten) text += " " + k;
    // The list is empty only when the variable is unset and neither the program folder nor the
    // source folder is known.
    if (kandidaten.empty()) text += " (nirgends)";
    return text + "\n";
}

const char* ButtonCaption(ButtonId id) {
    switch (id) {
        case ButtonId::BT_I_green: return "Internet\nfrei";
        case ButtonId::BT_I_red: return "Internet\ngesperrt";
        case ButtonId::BT_IR_green: return "Intranet\nfrei";
        case ButtonId::BT_IR_red: return "Intranet\ngesperrt";
        case ButtonId::BT_U_aktiv: return "URL-Filter\nan";
        case ButtonId::BT_U_frei: return "URL-Filter\naus";
        case ButtonId::BT_L_green: return "Bildschirme\nfrei";
        case ButtonId::BT_L_red: return "Bildschirme\ngesperrt";
        case ButtonId::BT_D_Green: return "Drucker\nfrei";
        case ButtonId::BT_D_red: return "Drucker\ngesperrt";
        case ButtonId::bt_wlan_blau: return "WLAN";
        case ButtonId::bt_wlan_red: return "WLAN\ngesperrt";
        case ButtonId::bt_wlan_green: return "WLAN\nfrei";
        case ButtonId::BT_Austeilen: return "Austeilen";
        case ButtonId::BT_Einsammeln: return "Einsammeln";
        case ButtonId::BT_Nachricht: return "Nachricht";
        case ButtonId::BT_Power: return "Ein / Aus";
        case ButtonId::BT_Befehl: return "Befehl";
        case ButtonId::BT_unten: return "Liste\naufklappen";
        case ButtonId::BT_oben: return "Liste\nzuklappen";
    }
    // Reached only for a value that no case of the switch names.
    return "";
}

}  // namespace kora
