// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: the rooms file kora_offline.cfg (seeds: corpus/fuzz_rooms).
#include "rooms/fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return kora::FuzzRoomsFile(data, size); }
