// libFuzzer target: the layout file layout.ini (seeds: corpus/layout).
#include "roomview/layout_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return kora::FuzzLayoutFile(data, size); }
