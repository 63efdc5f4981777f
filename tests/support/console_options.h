// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The options of a console started on a temporary folder of its own: the
// program folder prog/, the home folder home/, and an os-release file with
// the given release. The single-instance check is left to the test.
#include "app/console.h"
#include "tests/support/temp_dir.h"

#include <string>

namespace kora::test {

struct ConsoleOptionsRig {
    std::string programName = "korask-test";
    std::string benutzer = "lehrer1";
    std::string eigeneIP = "127.0.9.100";
    std::string release = "22.04";
};

inline ConsoleOptions TestConsoleOptions(const TempDir& dir, const ConsoleOptionsRig& rig = {}) {
    ConsoleOptions o;
    o.programDir = dir / "prog/";
    o.programName = rig.programName;
    o.homeDir = dir / "home";
    o.benutzerName = rig.benutzer;
    o.eigeneIP = rig.eigeneIP;
    o.programs.osRelease = dir.Write("etc/os-release", "NAME=\"Schul-Linux\"\nVERSION_ID=\"" + rig.release + "\"\n");
    return o;
}

}  // namespace kora::test
