// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs an outside program (wakeonlan, dpkg) from an argument vector, never
// through a shell, without holding up the main loop: the program is looked
// up on PATH, its standard input is /dev/null, its standard output and
// error output are collected (each bounded) while the loop turns, and the
// result is handed over on the main loop once the program has ended and
// both outputs are closed.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kora {

struct ProgramResult {
    bool started = false;  // false: the program could not be started (error holds why)
    int exitStatus = -1;   // the exit code; -1 when it ended by a signal or never started
    std::string out;       // standard output, at most kMaxOutput bytes
    std::string err;       // error output, at most kMaxOutput bytes
    std::string error;     // why it could not be started

    static constexpr std::size_t kMaxOutput = 64 * 1024;
    bool Ok() const { return started && exitStatus == 0; }
    // Both outputs as one text: the standard output, then, when there is
    // error output, "\r\r " and the error output (the error output alone
    // when there is no standard output).
    std::string MitFehlern() const;
};

using ProgramDone = std::function<void(const ProgramResult&)>;

// Starts argv[0] with argv. done runs later on the main loop, also when
// the program could not be started. Dropping the returned handle does not
// stop the program; resetting done's guard (see ProgramRun) keeps done
// from being called.
class ProgramRun {
public:
    // Starts the program; done is called once, from the main loop.
    static std::shared_ptr<ProgramRun> Start(const std::vector<std::string>& argv, ProgramDone done);
    // done will not be called any more (its owner is gone).
    void Forget() { done_ = nullptr; }

    struct Impl;

private:
    ProgramDone done_;
    friend struct Impl;
};

}  // namespace kora
