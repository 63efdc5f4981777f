// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// New pupil-PC service passwords.
#include <string>

namespace kora {

// The 62 characters a service password is made of, in this order.
inline constexpr char kDienstPasswortZeichen[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// 16 characters, each drawn uniformly from kDienstPasswortZeichen with the
// operating system's cryptographically secure random source. Throws
// std::runtime_error when that source fails (it does not on Linux 3.17+).
std::string NeuesDienstPasswort();

}  // namespace kora
