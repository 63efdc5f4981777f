// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The simulator's own forms of the password values on the wire: Base64,
// the repeating-key XOR with the server key, the pair swap of the pupil-PC
// service password, and the MD5 digest. Written for the peers' side, apart
// from the console's code, so that the two can check each other.
#include <string>
#include <string_view>

namespace kora::sim {

std::string Base64(std::string_view bytes);
// Lenient: characters outside the Base64 alphabet are skipped.
std::string Unbase64(std::string_view text);
// XOR with the repeating key; keys shorter than two bytes leave the bytes as
// they are.
std::string XorWithKey(std::string_view bytes, std::string_view key);
// The scrambled form of a password value: Base64 of the XOR-ed bytes (only
// Base64 for a key shorter than two bytes); empty stays empty.
std::string Scramble(std::string_view plain, std::string_view key);
std::string Unscramble(std::string_view text, std::string_view key);
// Reverses the order of the character pairs; an odd last character stays
// at the end.
std::string SwapPairs(std::string_view text);
// MD5 as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::string_view bytes);
// Compares without an early exit on the first differing byte.
bool SameSecret(std::string_view a, std::string_view b);
// A fresh random token of 32 hexadecimal digits.
std::string RandomToken();

}  // namespace kora::sim
