// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the console finds the teachers' guide (lehrer.md), which "Hilfe"
// and F1 open. Toolkit-free: the window opens the file.
//
// The files tried, in this order:
//  1. the installed guide, found relative to the program
//     (<prefix>/lib/korask/korask → <prefix>/share/doc/korask/lehrer.md),
//     so a package or an installation moved to another prefix finds it;
//  2. the guide of the source tree the program was built from (a build
//     folder, the demo).
#include <string>
#include <vector>

namespace kora {

struct GuideSearch {
    std::string programDir;         // folder of the program file
    std::string installedRelative;  // the guide relative to the program folder
    std::string sourceFile;         // the guide in the source tree, may be empty
};

// The files to try, in order (normalised, without empty or repeated entries).
std::vector<std::string> GuideCandidates(const GuideSearch& search);

// The first candidate that is a regular file, or "" when none is.
std::string FindGuide(const std::vector<std::string>& candidates);

// The search of this program: its folder and the places it was built and
// installed with.
GuideSearch GuideSearchOfThisProgram();

// The German message when the guide cannot be opened: the files looked
// for, and the reason when there is one (plain text).
std::string GuideFailureText(const std::vector<std::string>& candidates, const std::string& reason);

}  // namespace kora
