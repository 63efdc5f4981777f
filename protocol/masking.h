#pragma once
// Masking of secret values in request and reply texts before they are
// logged or shown. Every logged request and reply passes through here.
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
// Works on any text, valid JSON or not: every quoted name (double or single
// quotes, also escaped inside an enclosing JSON string) followed by a colon
// is checked; a string value is masked up to its closing quote (escaped
// quotes inside it included) or to the end of the text, any other value up
// to the next comma or closing bracket at its level.
std::string MaskSecrets(std::string_view text, std::string_view exchange = {});

}  // namespace kora
