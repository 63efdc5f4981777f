// SPDX-License-Identifier: GPL-3.0-or-later
#include "clients/outcome.h"

namespace kora {

const char* OutcomeText(Outcome o) {
    switch (o) {
        case Outcome::Reached: return "erreicht";
        case Outcome::Refused: return "Verbindung abgelehnt";
        case Outcome::TimedOut: return "keine Verbindung (Zeitüberschreitung)";
        case Outcome::NotSent: return "nicht gesendet (Verbindung belegt)";
        case Outcome::Failed: return "Fehler beim Senden";
        case Outcome::ServerSent: return "an den Server gesendet";
        case Outcome::ServerOk: return "Server: OK";
        case Outcome::ServerError: return "Server: FEHLER";
        case Outcome::ServerDenied: return "Server: verweigert (DENY)";
        case Outcome::ServerNoAnswer: return "Server: keine Antwort";
        case Outcome::Skipped: return "nicht gesendet";
    }
    return "";
}

const char* OutcomeKey(Outcome o) {
    switch (o) {
        case Outcome::Reached: return "reached";
        case Outcome::Refused: return "refused";
        case Outcome::TimedOut: return "timeout";
        case Outcome::NotSent: return "not_sent";
        case Outcome::Failed: return "failed";
        case Outcome::ServerSent: return "sent_to_server";
        case Outcome::ServerOk: return "server_ok";
        case Outcome::ServerError: return "server_error";
        case Outcome::ServerDenied: return "server_deny";
        case Outcome::ServerNoAnswer: return "server_no_answer";
        case Outcome::Skipped: return "skipped";
    }
    return "";
}

bool IsReached(Outcome o) { return o == Outcome::Reached || o == Outcome::ServerOk; }

}  // namespace kora
