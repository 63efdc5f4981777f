// SPDX-License-Identifier: GPL-3.0-or-later
#include "roomview/room_state.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

namespace kora {

// Walks the bytes with a pointer and counts output characters; dropped format characters do not
// count, so maxZeichen 0 gives "" and "a\nb" gives "a b".
std::string Klartext(const std::string& text, std::size_t maxZeichen) {
    std::string out;
    std::size_t zeichen = 0;
    const char* p = text.data();
    const char* ende = text.data() + text.size();
    while (p < ende && zeichen < maxZeichen) {
        // A NUL byte is taken as code point 0 without asking glib and becomes a blank below.
        gunichar c = *p == '\0' ? 0 : g_utf8_get_char_validated(p, static_cast<gssize>(ende - p));
        std::size_t laenge = 1;
        // glib reports -1 for an invalid sequence and -2 for one cut off at the end; laenge stays
        // 1, so the scan resumes at the very next byte.
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            c = 0xFFFD;  // invalid or cut-off sequence: one byte becomes U+FFFD
        } else if (c != 0) {
            laenge = static_cast<std::size_t>(g_utf8_next_char(p) - p);
        }
        if (c != 0xFFFD) {
            if (c == 0 || g_unichar_type(c) == G_UNICODE_CONTROL) {
                c = ' ';
            } else if (g_unichar_type(c) == G_UNICODE_FORMAT) {
                p += laenge;
                continue;
            }
        }
        char buffer[8];
        const int n = g_unichar_to_utf8(c, buffer);
        out.append(buffer, static_cast<std::size_t>(n));
        ++zeichen;
        p += laenge;
    }
    return out;
}

// Up to four digits are read per part so that "1234" is caught as too long; three digits cap the
// value at 999, so the int cannot overflow.
bool IstIPv4(const std::string& text) {
    int teile = 0;
    std::size_t p = 0;
    while (true) {
        std::size_t ziffern = 0;
        int wert = 0;
        while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p])) && ziffern < 4) {
            wert = wert * 10 + (text[p] - '0');
            ++p;
            ++ziffern;
        }
        if (ziffern == 0 || ziffern > 3 || wert > 255) return false;
        ++teile;
        if (p == text.size()) return teile == 4;
        if (text[p] != '.' || teile == 4) return false;
        ++p;
    }
}

RoomState::RoomState(const Settings& settings)
    : startWithScreensOffen(settings.StartWithScreens), settings_(settings) {}

void RoomState::Verbose(const std::string& text) const {
    if (settings_.verbose > 0) LogText(text);
}

void RoomState::LogText(const std::string& text) const {
    if (log_ != nullptr) log_->Log(text);
}

// ---- PC table ------------------------------------------------------------

void RoomState::NachTabellenAenderung() {
    // The views are built for the rows at the moment of building; a change
    // of the row count must rebuild them.
    if (AnsichtAufgebaut()) CLB_Clear();
}

namespace {

// PC names and MACs end up in files (viewer connection files, screenshot
// names) and labels: a line break or other control character in them comes
// from a broken or hostile server list, never from a real PC.
bool HatSteuerzeichen(const std::string& text) {
    // Only C0 controls and DEL count; bytes from 0x80 up pass, so UTF-8 names stay allowed.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

}  // namespace

bool RoomState::AddPC(const std::string& name, const std::string& ip, const std::string& mac) {
    // Every check comes before the first change, so a refused row leaves the table and the views
    // as they were.
    if (!IstIPv4(ip) || Anzahl() >= kMaxPCZeilen) return false;
    if (name.empty() || HatSteuerzeichen(name) || HatSteuerzeichen(mac)) return false;
    // Clearing a built view also empties haken_, so ticks never outlive a change of the row count.
    NachTabellenAenderung();
    namen_.push_back(name);
    ips_.push_back(ip);
    macs_.push_back(mac);
    benutzerServer_.emplace_back();
    benutzerClient_.emplace_back();
    display_.emplace_back();
    // Every column grows by one, keeping all parallel columns the same length as namen_.
    kachel_.push_back(KachelZustand::Wartet);
    ausgeschaltet_.push_back(0);
    LayoutX.resize(namen_.size(), 0);
    LayoutY.resize(namen_.size(), 0);
    return true;
}

RoomState::Zeilenart RoomState::PCZeileUebernehmen(const std::string& name, const std::string& ip,
                                                   const std::string& mac) {
    // The own PC never becomes a row; with MeineIP empty no line matches it, not even one with an
    // empty IP.
    if (!MeineIP.empty() && ip == MeineIP) {
        EigenerPCName = name;
        return Zeilenart::EigenerPC;
    }
    return AddPC(name, ip, mac) ? Zeilenart::Zeile : Zeilenart::Abgelehnt;
}

void RoomState::ClearPCs() { TruncatePCs(0); }

void RoomState::TruncatePCs(int n) {
    // A negative n counts as 0; an n at or above the row count changes nothing and keeps a built
    // view.
    if (n < 0) n = 0;
    if (n >= Anzahl()) return;
    NachTabellenAenderung();
    const auto k = static_cast<std::size_t>(n);
    namen_.resize(k);
    ips_.resize(k);
    macs_.resize(k);
    benutzerServer_.resize(k);
    benutzerClient_.resize(k);
    display_.resize(k);
    kachel_.resize(k);
    ausgeschaltet_.resize(k);
    LayoutX.resize(k);
    LayoutY.resize(k);
    // A running poll at a removed row ends the cycle: with 30 rows, a poll at row 25 and n = 20,
    // the counter becomes -1.
    if (kanal.getinfo_zaehler >= n) kanal.getinfo_zaehler = -1;
}

const char* KachelText(KachelZustand zustand) {
    switch (zustand) {
        case KachelZustand::Wartet: return "wartet";
        case KachelZustand::Geantwortet: return "";
        case KachelZustand::KeineAntwort: return "keine Antwort";
        case KachelZustand::Ausgeschaltet: return "ausgeschaltet";
    }
    return "";
}

KachelZustand RoomState::Kachel(int i) const {
    return GueltigerIndex(i) ? kachel_[static_cast<std::size_t>(i)] : KachelZustand::Wartet;
}

void RoomState::PCGeantwortet(int i) {
    if (!GueltigerIndex(i)) return;
    kachel_[static_cast<std::size_t>(i)] = KachelZustand::Geantwortet;
    // An answer drops the power-off mark, so a later miss reads "keine Antwort" again.
    ausgeschaltet_[static_cast<std::size_t>(i)] = 0;
}

void RoomState::PCNichtErreicht(int i) {
    if (!GueltigerIndex(i)) return;
    const auto n = static_cast<std::size_t>(i);
    // Example: PCAusschalten(3), then PCNichtErreicht(3) gives Ausgeschaltet; after
    // PCGeantwortet(3) the next miss gives KeineAntwort.
    kachel_[n] = ausgeschaltet_[n] ? KachelZustand::Ausgeschaltet : KachelZustand::KeineAntwort;
}

void RoomState::PCAusschalten(int i) {
    if (GueltigerIndex(i)) ausgeschaltet_[static_cast<std::size_t>(i)] = 1;
}

void RoomState::PCsAusschalten(const std::vector<std::string>& ips) {
    // Every row with a matching IP is marked, duplicates included; addresses not in the table are
    // ignored.
    for (const auto& ip : ips)
        for (int i = 0; i < Anzahl(); ++i)
            if (ips_[static_cast<std::size_t>(i)] == ip) PCAusschalten(i);
}

void RoomState::SetBenutzerServer(int i, const std::string& benutzer) {
    if (!GueltigerIndex(i)) return;
    benutzerServer_[static_cast<std::size_t>(i)] = benutzer == "-" ? std::string() : benutzer;
}

void RoomState::SetBenutzerClient(int i, const std::string& benutzer) {
    if (GueltigerIndex(i)) benutzerClient_[static_cast<std::size_t>(i)] = benutzer;
}

void RoomState::SetDisplay(int i, const std::string& display) {
    if (GueltigerIndex(i)) display_[static_cast<std::size_t>(i)] = display;
}

bool RoomState::ClientAntwort(int i, const std::string& benutzer, const std::string& reg,
                              const std::string& display) {
    if (!GueltigerIndex(i) || benutzer.empty() || benutzer == "???") return false;
    std::string r = reg;
    // Only ASCII A..Z are lowered, so "REG" and "Reg" count as registered; "unreg" or "" append
    // "*", e.g. "anna" becomes "anna*".
    std::transform(r.begin(), r.end(), r.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    SetBenutzerClient(i, r == "reg" ? benutzer : benutzer + "*");
    SetDisplay(i, display);
    return true;
}

bool RoomState::Angemeldet(int i) const {
    if (!GueltigerIndex(i)) return false;
    const auto k = static_cast<std::size_t>(i);
    return !benutzerServer_[k].empty() || !benutzerClient_[k].empty();
}

// ---- Labels --------------------------------------------------------------

Kennung RoomState::KennungFuer(int i) const {
    Kennung k;
    if (!GueltigerIndex(i)) return k;
    const auto n = static_cast<std::size_t>(i);
    const std::string name = Klartext(namen_[n]);
    // The server's user wins over the PC's own answer; both are cleaned by Klartext, so lang can
    // reach 64 + 64 + 3 characters.
    const std::string& benutzer =
        !benutzerServer_[n].empty() ? benutzerServer_[n] : benutzerClient_[n];
    if (benutzer.empty()) {
        k.kurz = name;
        k.lang = name;
        return k;
    }
    k.mitBenutzer = true;
    k.kurz = Klartext(benutzer);
    k.lang = name + " (" + k.kurz + ")";
    return k;
}

void RoomState::CLB_PC_setKennung(int i) {
    Verbose("CLB_PC_setKennung START (" + std::to_string(i) + ")");
    if (GueltigerIndex(i)) {
        const Kennung k = KennungFuer(i);
        KennungAnzeige a;
        a.index = i;
        // Only a tile that exists (i below the thumbnail count) of a PC without a user is emptied.
        a.kachelLeeren = !k.mitBenutzer && screensSichtbar_ && i < anzahlThumbnails_;
        if (!settings_.OfflineMode) a.menuText = k.kurz;
        if (listeSichtbar_) a.listenText = k.lang;
        if (screensSichtbar_ && i < anzahlThumbnails_) {
            a.checkBoxText = settings_.NurNutzernamenAnzeigen ? k.kurz : k.lang;
        }
        // For an out-of-range i the sink hears nothing; only the two log lines remain.
        if (sink_ != nullptr) sink_->KennungAnzeigen(a);
    }
    Verbose("CLB_PC_setKennung END");
}

std::uint32_t RoomState::ListenTextFarbe(int i, const std::string& text) const {
    // List texts come from KennungFuer, so a text equal to the cleaned name means no user is
    // shown.
    if (GueltigerIndex(i) && text == Klartext(namen_[static_cast<std::size_t>(i)])) {
        return kFarbeListeName;
    }
    return kFarbeListeBenutzer;
}

// ---- Views ---------------------------------------------------------------

void RoomState::BT_EinAusBlendenClick() {
    nurAngehakte_ = !nurAngehakte_;
    // The count of visible tiles changes, so the grid must be laid out again.
    GridSpalten = 0;
}

bool RoomState::Haken(int i) const {
    // haken_ is empty while no view is built, so every row reads as unticked then.
    return HatCheckBox(i) && haken_[static_cast<std::size_t>(i)] != 0;
}

void RoomState::SetHaken(int i, bool an) {
    if (HatCheckBox(i)) haken_[static_cast<std::size_t>(i)] = an ? 1 : 0;
}

bool RoomState::HatCheckBox(int i) const {
    return GueltigerIndex(i) && static_cast<std::size_t>(i) < haken_.size();
}

void RoomState::AlleHaken(bool an) {
    std::fill(haken_.begin(), haken_.end(), an ? 1 : 0);
    if (sink_ != nullptr) sink_->HakenGeaendert();
}

void RoomState::HakenNachAnmeldung() {
    // Rows are set to exactly their login state; rows not logged in lose any tick they had.
    for (std::size_t k = 0; k < haken_.size(); ++k) haken_[k] = Angemeldet(static_cast<int>(k)) ? 1 : 0;
    if (sink_ != nullptr) sink_->HakenGeaendert();
}

AufklappPlan RoomState::BT_untenClick(const std::string& sendeStatus) {
    // While the server link rebuilds the PC list the click is ignored: the plan is Nichts and no
    // state changes.
    if (sendeStatus == "GetPC-start" || sendeStatus == "GRST" || sendeStatus == "SRST") return {};
    if (ausgeklappt_) {
        // Collapsing keeps the built view, so the next expand takes ListeZeigen or ScreensZeigen
        // instead of rebuilding.
        ausgeklappt_ = false;
        AufklappPlan plan;
        plan.schritt = AufklappSchritt::Einklappen;
        return plan;
    }
    return Ausklappen(sendeStatus);
}

AufklappPlan RoomState::Ausklappen(const std::string& sendeStatus) {
    AufklappPlan plan;
    if (sendeStatus == "GetPC-start" || sendeStatus == "GRST" || sendeStatus == "SRST") return plan;
    plan.loginTimerStoppen = true;

    if (!settings_.GetScreenAbfragen) {
        if (!listeSichtbar_) {
            listeSichtbar_ = true;
            haken_.assign(namen_.size(), 1);  // all PCs start selected
            plan.schritt = AufklappSchritt::ListeAufbauen;
        } else {
            plan.schritt = AufklappSchritt::ListeZeigen;
        }
    } else if (!screensSichtbar_) {
        // Counts are zeroed and the layout columns padded to one entry per row before the reader
        // runs; an unset LeseLayout means no stored layout.
        anzahlThumbnails_ = 0;
        eigenerPCTile_ = 0;
        LayoutX.resize(namen_.size(), 0);
        LayoutY.resize(namen_.size(), 0);
        layoutAktiv_ = LeseLayout ? LeseLayout(*this) : false;
        if (!layoutAktiv_) {
            // Without a layout the settings' tile size applies; with one, ThumbBreite and
            // ThumbHoehe keep what they hold after the reader.
            ThumbBreite = settings_.ThumbnailWidth;
            ThumbHoehe = settings_.ThumbnailHeight;
        }
        nurAngehakte_ = false;
        screensSichtbar_ = true;
        haken_.assign(namen_.size(), 1);
        // The own-PC tile needs a layout, a known own PC name and a non-negative EigenerPCX.
        if (layoutAktiv_ && !EigenerPCName.empty() && EigenerPCX >= 0) eigenerPCTile_ = 1;
        anzahlThumbnails_ = Anzahl();
        GridSpalten = 0;
        plan.schritt = AufklappSchritt::ScreensAufbauen;
    } else {
        plan.schritt = AufklappSchritt::ScreensZeigen;
    }

    ausgeklappt_ = true;
    if (!settings_.OfflineMode) {
        plan.pollingStarten = true;
        plan.timerLogins = settings_.LoginsAbfragen;
        plan.timerGetinfo = settings_.GetinfoAbfragen;
    }
    return plan;
}

void RoomState::CLB_Clear() {
    if (listeSichtbar_) {
        LogText("CLB-Clear START");
        listeSichtbar_ = false;
        ausgeklappt_ = false;
        // Ticks are shared by both views: they are cleared here only when no grid remains to use
        // them; otherwise the grid branch below clears them.
        if (!screensSichtbar_) haken_.clear();
        if (sink_ != nullptr) sink_->AnsichtGeleert(true, false);
        LogText("CLB-Clear END");
    }
    // With both views built, one call clears both, with two separate sink calls.
    if (screensSichtbar_) {
        LogText("Screen-Bilder-Clear START (" + std::to_string(Anzahl()) + ")");
        screensSichtbar_ = false;
        ausgeklappt_ = false;
        haken_.clear();
        if (sink_ != nullptr) sink_->AnsichtGeleert(false, true);
        anzahlThumbnails_ = 0;
        eigenerPCTile_ = 0;
        LogText("Screen-Bilder-Clear END");
    }
}

}  // namespace kora
