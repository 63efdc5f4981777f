// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a periodic asker (the login poll) needs from the server link: whether
// an exchange is awaited, the credentials its request is built with, and
// the request call itself. The link owns its slot and its reply time-out;
// callers only ask.
#include "protocol/credentials.h"

#include <string>
#include <string_view>

namespace kora {

// Whether the reply time-out runs for a request.
enum class ReplyTimeout { Run, None };

class RequestPort {
public:
    virtual ~RequestPort() = default;

    // The awaited exchange (a code or flow name of protocol/codes.h); empty
    // when none is awaited.
    virtual const std::string& SendeStatus() const = 0;
    // Log-on values the request builders read.
    virtual const Credentials& credentials() const = 0;
    // Sends the request text and awaits its reply in slot (empty: no reply
    // awaited), with the reply time-out running unless told otherwise.
    virtual void Request(std::string_view slot, const std::string& text, ReplyTimeout timeout = ReplyTimeout::Run) = 0;
    // Gives up the awaited exchange when it is slot (its reply is taken as
    // unexpected when it still comes).
    virtual void EndExchange(std::string_view slot) = 0;
};

}  // namespace kora
