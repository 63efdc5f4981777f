// SPDX-License-Identifier: GPL-3.0-or-later
#include "serverlink/service_password.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace kora {

namespace {

// Hands out the 64-byte pool from its end downwards and refills the whole pool with getrandom only
// once every byte has been used; each byte handed out is wiped from the pool at once.
uint8_t RandomByte() {
    static uint8_t pool[64];
    static std::size_t left = 0;
    if (left == 0) {
        std::size_t got = 0;
        while (got < sizeof pool) {
            // A short read is continued at the offset reached so far; an interruption by a signal
            // retries, and any other failure throws.
            ssize_t n = getrandom(pool + got, sizeof pool - got, 0);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw std::runtime_error("getrandom failed");
            }
            got += static_cast<std::size_t>(n);
        }
        left = sizeof pool;
    }
    uint8_t b = pool[--left];
    pool[left] = 0;
    return b;
}

}  // namespace

std::string NeuesDienstPasswort() {
    constexpr unsigned kAnzahl = sizeof kDienstPasswortZeichen - 1;  // 62
    constexpr unsigned kGrenze = 256 - 256 % kAnzahl;                // 248: no bias
    std::string passwort;
    // Bytes 248 to 255 are dropped so that all 62 characters stay equally likely: 248 is 4 × 62,
    // so b % 62 hits each character exactly four times. For example, b = 70 gives index 8, the
    // character '8'.
    while (passwort.size() < 16) {
        unsigned b = RandomByte();
        if (b < kGrenze) passwort.push_back(kDienstPasswortZeichen[b % kAnzahl]);
    }
    return passwort;
}

}  // namespace kora
