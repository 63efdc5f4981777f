// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: the workstations file of the room import (seeds:
// corpus/fuzz_workstations).
#include "rooms/fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return kora::FuzzWorkstationsFile(data, size);
}
