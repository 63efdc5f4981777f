// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What became of a send, per target: a pupil PC reached through the
// channel, or the school server's answer to a request sent on the room's
// behalf. The channel reports the first four kinds; the server kinds are
// filled in by whoever sends through the server link.
#include <string>
#include <vector>

namespace kora {

enum class Outcome {
    Reached,         // connected and the message written
    Refused,         // the PC refused the connection
    TimedOut,        // no connection within the time-out
    NotSent,         // the channel was busy and dropped the message
    Failed,          // any other error on the way (address invalid, write failed)
    ServerSent,      // handed to the server; its answer is not tied to the send
    ServerOk,        // the server answered OK
    ServerError,     // the server answered FEHLER
    ServerDenied,    // the server answered DENY
    ServerNoAnswer,  // the server did not answer in time
    Skipped,         // left out on purpose (no usable address, or stopped before its turn)
};

// The German word for an outcome, as the result window and the journal show it.
const char* OutcomeText(Outcome o);
// The journal's stable English key for an outcome ("reached", "refused", ...).
const char* OutcomeKey(Outcome o);
// The target counts as reached (a PC reached, or the server answered OK).
bool IsReached(Outcome o);

// One call of the channel's Sende_Client_Befehl, once every PC had its turn
// (or at once, when the busy channel dropped it). data stays in memory for
// a repeat and is never written anywhere by the channel.
struct SendReport {
    std::string code;
    std::string data;
    std::vector<std::string> ips;
    std::vector<Outcome> outcomes;  // one per ip
};

}  // namespace kora
