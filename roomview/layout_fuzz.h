// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Entry point for fuzzing the layout file reader: any bytes as layout.ini,
// read for a room of a few PCs, then edited and written back. A broken
// promise of the reader (positions and sizes within their bounds) aborts.
#include <cstddef>
#include <cstdint>

namespace kora {

int FuzzLayoutFile(const std::uint8_t* data, std::size_t size);

}  // namespace kora
