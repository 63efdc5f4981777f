// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the console finds the pictures of its tool-bar buttons (SVG files,
// one per button), and the text captions the buttons show when there are
// none. Toolkit-free: the window loads the files.
//
// The folders tried, in this order:
//  1. the folder named by the environment variable KORA_GLYPH_DIR, when it
//     is set; then nothing else is tried;
//  2. "glyphs" beside the program: a build folder, or a program folder
//     copied together with its glyphs (as schools deploy it on the server);
//  3. the installed data folder, found relative to the program
//     (<prefix>/lib/korask/korask → <prefix>/share/korask/glyphs), so a
//     package or an installation moved to another prefix finds it;
//  4. the source tree the program was built from (runs of the tests).
// A folder counts when it holds the internet button's picture.
#include <string>
#include <vector>

#include "roomview/toolbar_layout.h"

namespace kora {

struct GlyphSuche {
    std::string envDir;             // KORA_GLYPH_DIR, empty when unset
    std::string programDir;         // folder of the program file
    std::string installedRelative;  // data folder relative to the program folder
    std::string sourceDir;          // glyph folder of the source tree, may be empty
};

// The folders to try, in order (normalised, without empty entries).
std::vector<std::string> GlyphOrdnerKandidaten(const GlyphSuche& suche);

// The first folder that holds the glyphs, or "" when none does.
std::string FindeGlyphOrdner(const std::vector<std::string>& kandidaten);

// The search of this program: its environment, its folder and the folders
// it was built and installed with.
GlyphSuche GlyphSucheDiesesProgramms();

// The start-up note on the glyphs: the folder in use, or, when none was
// found, the folders tried and that the buttons show text instead.
std::string GlyphNotiz(const std::string& gefunden, const std::vector<std::string>& kandidaten);

// Short caption of a button shown instead of its picture (lines separated
// by "\n"); it names the state shown, as the picture does.
const char* ButtonCaption(ButtonId id);

}  // namespace kora
