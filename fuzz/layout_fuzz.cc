// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: the layout file layout.ini (seeds: corpus/fuzz_layout).
#include "roomview/layout_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return kora::FuzzLayoutFile(data, size); }
