// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A teacher's action and what became of it at each target: the record the
// action log keeps, the result window lists and the journal writes, and its
// one-line German summary for the status line.
#include "clients/outcome.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kora {

struct TargetOutcome {
    std::string target;  // a PC's address, or what the server was asked about (room, users, PCs)
    Outcome outcome = Outcome::NotSent;
    std::string name;    // the PC's name when the room knows the address, else empty
};

struct ActionRecord {
    std::uint64_t id = 0;
    std::string time;      // ISO 8601, local with offset
    std::string action;    // German name, "Bildschirme sperren"
    std::string code;      // the command code sent
    std::string excerpt;   // a message's or command's text, bounded; else empty
    bool viaServer = false;
    // Sent by an outside program (wakeonlan), not through the channel: no repeat.
    bool viaProgram = false;
    std::vector<TargetOutcome> targets;
    // In memory only, for "Erneut senden": the data sent with the code.
    std::string data;

    std::size_t ReachedCount() const;
    // The targets not reached (a repeat goes to these).
    std::vector<std::string> Unreached() const;
    // A repeat can go through the pupil-PC channel to the unreached PCs.
    bool Resendable() const { return !viaServer && !viaProgram && !Unreached().empty(); }
};

// The action's German name for a command code ("Nachricht" for NACH);
// the code itself for one without a name.
std::string ActionName(const std::string& code);

// "Nachricht: 11 von 12 PCs erreicht", "Internet sperren: an den Server
// gesendet", "Bildschirme sperren: nicht gesendet (Verbindung belegt)".
std::string Summary(const ActionRecord& record);

// At most maxChars characters of text, cut at a character boundary, with
// invalid UTF-8 replaced and control characters shown as blanks; a cut text
// ends in "…" (counted among the maxChars).
std::string Excerpt(const std::string& text, std::size_t maxChars = 80);

// The current local time, "2026-12-14T13:05:09+01:00".
std::string LocalTimeIso();

}  // namespace kora
