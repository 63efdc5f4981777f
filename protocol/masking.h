// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Masking of secret values in request and reply texts before they are
// logged or shown. Every logged request and reply passes through here.
#include <cstdint>
#include <string>
#include <string_view>

namespace kora {

inline constexpr const char* kSecretMask = "********";

// Replaces every secret value in a request or reply text by kSecretMask.
// exchange: the awaited exchange (SendeStatus, e.g. "GKEY") for a reply,
// empty for a request or an unknown line.
//
// Always secret: the values of "PASS", "TOKEN", "NEWPASS", "KDPW", "KDP5",
// "VNCTextPW" and of any member whose name contains PASS, PW, TOKEN, KEY or
// SECRET (except "TOKENTIME"); names compared without regard to case.
// Secret by exchange: "ANTWORT" in the replies to GKEY, GTOK, GKDP, GVTP and
// GVPP (the AUTH reply's secret is its "TOKEN").
//
// Works on any text, valid JSON or not. The text is read as a stream of
// JSON tokens (strings with their escapes, double or single quoted; then
// names, colons and values): a string followed by a colon is a member name,
// and a secret member's value is masked: a string's content up to its
// closing quote (or to the end of a cut text), an object or array whole,
// any other value up to the next comma, line end or closing bracket. Text
// around or between JSON values (a log prefix, invalid or cut JSON) is read
// as far as the tokens go, then again from the last string's content. A
// string that holds JSON (a logged request, a reply inside a reply) is
// decoded and read the same way, up to eight levels deep.
std::string MaskSecrets(std::string_view text, std::string_view exchange = {});

// Whether the whole answer ("ANTWORT") of this exchange is a secret: the
// key, a token, the service or the VNC password.
bool IsSecretAnswerExchange(std::string_view exchange);

// Text from outside (a server reply, a PC's header) made safe for a log
// line: control characters (C0 except the tab, DEL, C1), and with
// lineBreaks also "\r" and "\n", are written as "\xHH" or "\u00HH", the
// marks and overrides of the writing direction (U+061C, U+200E, U+200F,
// U+202A..U+202E, U+2066..U+2069) as "\uHHHH", and bytes that are not valid
// UTF-8 as "\xHH"; every other byte is kept. A terminal that shows the log
// file then shows the text, it does not obey it.
std::string EscapeControls(std::string_view text, bool lineBreaks = true);
// Whether the code point changes the writing direction of what follows.
bool IsDirectionMark(std::uint32_t cp);

// A received text for the log: its secrets masked, then its control
// characters and line breaks escaped.
std::string MaskedLogText(std::string_view text, std::string_view exchange = {});

}  // namespace kora
