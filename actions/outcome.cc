// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/outcome.h"

#include "protocol/codes.h"

#include <glib.h>

#include <algorithm>

namespace kora {

std::size_t ActionRecord::ReachedCount() const {
    return static_cast<std::size_t>(
        std::count_if(targets.begin(), targets.end(), [](const TargetOutcome& t) { return IsReached(t.outcome); }));
}

// Leaves out ServerSent targets as well as reached ones, so a repeat never goes to PCs that were
// only handed to the server.
std::vector<std::string> ActionRecord::Unreached() const {
    std::vector<std::string> out;
    for (const auto& t : targets)
        if (!IsReached(t.outcome) && t.outcome != Outcome::ServerSent) out.push_back(t.target);
    return out;
}

// Searches the table in order. Direct and server codes can share a name (NACH and NAPC are both
// "Nachricht"). An unlisted code is returned as it is, e.g. "XYZ" gives "XYZ".
std::string ActionName(const std::string& code) {
    struct Name {
        const char* code;
        const char* name;
    };
    static constexpr Name kNames[] = {
        {cmd::INON, "Internet freigeben"},   {cmd::INOF, "Internet sperren"},
        {cmd::IRON, "Intranet freigeben"},   {cmd::IROF, "Intranet sperren"},
        {cmd::UFON, "URL-Filter an"},        {cmd::UFOF, "URL-Filter aus"},
        {cmd::DRON, "Drucker freigeben"},    {cmd::DROF, "Drucker sperren"},
        {cmd::SPER, "Bildschirme sperren"},  {cmd::SPEU, "Bildschirme sperren (mit Uhr)"},
        {cmd::SLPC, "Bildschirme sperren"},  {cmd::SLPU, "Bildschirme sperren (mit Uhr)"},
        {cmd::FREI, "Bildschirme freigeben"}, {cmd::SUPC, "Bildschirme freigeben"},
        {cmd::LOUT, "Abmelden"},             {cmd::LOPC, "Abmelden"},
        {cmd::REBO, "Neu starten"},          {cmd::REPC, "Neu starten"},
        {cmd::POFF, "Ausschalten"},          {cmd::POPC, "Ausschalten"},
        {cmd::RWOL, "Wake On LAN"},          {cmd::NACH, "Nachricht"},
        {cmd::NAPC, "Nachricht"},            {cmd::BEFE, "Befehl"},
        {cmd::EXPC, "Befehl"},               {cmd::AARA, "Austeilen"},
        {cmd::EARC, "Einsammeln"},           {cmd::EARA, "Einsammeln"},
        {cmd::WLON, "WLAN freigeben"},       {cmd::WLOF, "WLAN sperren"},
    };
    for (const auto& n : kNames)
        if (code == n.code) return n.name;
    return code;
}

// Checks in order: no targets gives "kein Ziel"; a server send uses the first target's outcome;
// otherwise a count of reached PCs.
std::string Summary(const ActionRecord& r) {
    const std::string head = r.action + ": ";
    if (r.targets.empty()) return head + "kein Ziel";
    if (r.viaServer) {
        // Every target of a server send shares the server's one answer.
        return head + OutcomeText(r.targets.front().outcome);
    }
    const std::size_t n = r.targets.size();
    const std::size_t ok = r.ReachedCount();
    // Only when every target is NotSent does the summary name that reason. Mixed failures with
    // none reached still give "0 von 3 PCs erreicht". With 1 target the word is "PC", e.g. "1 von
    // 1 PC erreicht".
    if (ok == 0 && std::all_of(r.targets.begin(), r.targets.end(),
                               [](const TargetOutcome& t) { return t.outcome == Outcome::NotSent; }))
        return head + OutcomeText(Outcome::NotSent);
    return head + std::to_string(ok) + " von " + std::to_string(n) + (n == 1 ? " PC" : " PCs") + " erreicht";
}

// g_utf8_make_valid returns a newly allocated valid copy, freed at the end. If the text has more
// than maxChars characters, one place is kept for the ellipsis. Example: 100 characters with
// maxChars 80 gives 79 characters plus "…". Characters below 0x20 and DEL become a blank; others
// are copied with all their bytes.
std::string Excerpt(const std::string& text, std::size_t maxChars) {
    if (maxChars == 0) return {};
    gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
    const bool cut = static_cast<std::size_t>(g_utf8_strlen(valid, -1)) > maxChars;
    const std::size_t keep = cut ? maxChars - 1 : maxChars;
    std::string out;
    std::size_t chars = 0;
    for (const gchar* p = valid; *p && chars < keep; p = g_utf8_next_char(p), ++chars) {
        const gunichar c = g_utf8_get_char(p);
        if (c < 0x20 || c == 0x7f)
            out += ' ';
        else
            out.append(p, static_cast<std::size_t>(g_utf8_next_char(p) - p));
    }
    g_free(valid);
    if (cut) out += "\u2026";
    return out;
}

// %:z writes the offset with a colon. If formatting yields null, the result is empty. Both GLib
// objects are released before returning.
std::string LocalTimeIso() {
    GDateTime* now = g_date_time_new_now_local();
    gchar* s = g_date_time_format(now, "%Y-%m-%dT%H:%M:%S%:z");
    std::string out = s ? s : "";
    g_free(s);
    g_date_time_unref(now);
    return out;
}

}  // namespace kora
