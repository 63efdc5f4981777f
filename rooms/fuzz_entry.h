// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Entry points for fuzzing the readers of outside files: each takes any
// bytes, runs the reader over them and checks the reader's promises (the
// limits). A broken promise aborts, so the fuzzer reports it. They return 0
// as libFuzzer expects.
#include <cstddef>
#include <cstdint>

namespace kora {

// The rooms file: read, recognise, editor open and close, write back and
// read again.
int FuzzRoomsFile(const std::uint8_t* data, std::size_t size);
// The workstations file of the room import, then the import into an
// editor.
int FuzzWorkstationsFile(const std::uint8_t* data, std::size_t size);

}  // namespace kora
