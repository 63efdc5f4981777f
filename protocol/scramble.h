// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keyed scrambling of password values inside messages, and the helpers it
// rests on. None of this is encryption: it only keeps passwords from
// appearing literally in messages and files. All functions work on bytes.
#include <optional>
#include <string>
#include <string_view>

namespace kora {

class DialogPort;

// Standard Base64 (A-Z a-z 0-9 + /, "=" padding, no line breaks).
std::string Base64Encode(std::string_view bytes);

// Lenient Base64 decoding: every character outside the alphabet (padding
// included) is skipped. Fails only when the characters left over form an
// incomplete group that cannot hold a byte; then *fehler (when given)
// receives a German description and nothing is returned.
std::optional<std::string> Base64DecodeLenient(std::string_view text, std::string* fehler = nullptr);

// Byte i of text XOR byte (i mod key length) of schluessel.
std::string XorBytes(std::string_view text, std::string_view schluessel);

// Scrambles a value sent to the server. Empty text gives the empty string.
// A key of fewer than 2 bytes switches the XOR step off: the result is
// Base64(klartext) when useServerKey is set, otherwise klartext unchanged.
// Otherwise the result is Base64(klartext XOR repeating key).
std::string XorBase64Encode(std::string_view klartext, std::string_view schluessel,
                            bool useServerKey = true);

// Inverse of XorBase64Encode for values the server sends back. Always
// decodes Base64 (leniently); a key of 2 bytes or more is then XORed in.
// When the Base64 text cannot be decoded, a message box "Fehler\r\r" + the
// reason is shown through dialogs (when given) and text is returned
// unchanged.
std::string Base64XorDecode(std::string_view text, std::string_view schluessel, DialogPort* dialogs);

// Reverses the order of the byte pairs of text; an odd last byte stays at
// the end. "abcdefg" -> "efcdabg". Applying it twice gives text back.
std::string TauschePaare(std::string_view text);

// MD5 digest of bytes as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::string_view bytes);

}  // namespace kora
