// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/support.h"

namespace kora::fuzz {

std::vector<std::string_view> Pieces(std::string_view data, unsigned seed) {
    std::vector<std::string_view> out;
    unsigned x = seed * 2654435761u + 1;
    while (!data.empty()) {
        x = x * 1103515245u + 12345u;
        // Each piece holds 1 to 3 bytes when the seed is a multiple of 4, else 1 to 4096, and the
        // last is cut to what is left; equal seeds give equal cuts.
        size_t n = 1 + (x >> 16) % (seed % 4 == 0 ? 3 : 4096);
        n = std::min(n, data.size());
        out.push_back(data.substr(0, n));
        data.remove_prefix(n);
    }
    return out;
}

}  // namespace kora::fuzz
