// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/passwords.h"

#include "actions/wlan.h"
#include "base/text_util.h"
#include "clients/poll_timers.h"
#include "protocol/codes.h"
#include "protocol/json_data.h"
#include "protocol/request.h"
#include "roomview/comma_text.h"
#include "roomview/room_state.h"
#include "serverlink/server_link.h"

#include <algorithm>

namespace kora {

namespace {

// "§" is absent here because it takes two bytes in UTF-8; Pruefe handles it separately.
constexpr std::string_view kSonderzeichen = "!+-@#$%&*()[]{}";

// Overwrites a secret before its memory is given back.
void Loeschen(std::string& s) {
    // clear() alone leaves the old bytes in the buffer; filling with '\0' first overwrites them.
    std::fill(s.begin(), s.end(), '\0');
    s.clear();
}

constexpr const char* kNiemandAngehakt =
    "Niemand ist angehakt.\rBitte haken Sie die Schüler an, deren Passwort gesetzt werden soll.";

std::string NichtErfuelltText(std::string_view pw);

// Splits the answer with TeileKommaText and removes empty entries, so an empty answer or stray
// commas add no names.
std::vector<std::string> Liste(const std::string& antwort) {
    std::vector<std::string> l = TeileKommaText(antwort);
    std::erase_if(l, [](const std::string& e) { return e.empty(); });
    return l;
}

}  // namespace

namespace {

// One password's check result; RichtlinieErfuellt and RichtlinienGrund both rely on it.
struct Pruefung {
    bool laenge = false;         // at least seven bytes
    bool zeichen = true;         // only allowed characters
    int klassen = 0;             // classes present
};

// Length counts bytes, not characters. A disallowed byte clears zeichen, but the scan goes on so
// classes are still counted. Example: "Abc1234" has 7 bytes and upper, lower and digit, so 3
// classes and it passes. "abc 1234" fails zeichen because of the blank.
Pruefung Pruefe(std::string_view pw) {
    Pruefung p;
    p.laenge = pw.size() >= 7;
    bool gross = false, klein = false, ziffer = false, sonder = false;
    for (std::size_t i = 0; i < pw.size(); ++i) {
        const char c = pw[i];
        if (c >= 'A' && c <= 'Z') {
            gross = true;
        } else if (c >= 'a' && c <= 'z') {
            klein = true;
        } else if (c >= '0' && c <= '9') {
            ziffer = true;
        } else if (kSonderzeichen.find(c) != std::string_view::npos) {
            sonder = true;
        } else if (c == '\xC2' && i + 1 < pw.size() && pw[i + 1] == '\xA7') {
            // "§": both of its bytes are special characters.
            sonder = true;
            // Skips the second byte of "§". A 0xC2 not followed by 0xA7 falls through to the
            // disallowed branch.
            ++i;
        } else {
            p.zeichen = false;
        }
    }
    p.klassen = int(gross) + int(klein) + int(ziffer) + int(sonder);
    return p;
}

}  // namespace

bool RichtlinieErfuellt(std::string_view pw) {
    const Pruefung p = Pruefe(pw);
    return p.laenge && p.zeichen && p.klassen >= 3;
}

// Builds one line per unmet rule, joined by "\r", and empty when all rules hold. RichtlinienText
// and NichtErfuelltText both build on this.
std::string RichtlinienGrund(std::string_view pw) {
    const Pruefung p = Pruefe(pw);
    std::string grund;
    // The first line gets no leading "\r".
    auto zeile = [&](const char* text) { grund += (grund.empty() ? "" : "\r") + std::string(text); };
    if (!p.laenge) zeile("- mindestens 7 Zeichen");
    if (!p.zeichen)
        zeile("- nur A-Z, a-z, 0-9 und ! \xC2\xA7 + - @ # $ % & * ( ) [ ] { }\r"
              "  (keine Leerzeichen, Umlaute, Punkte, Unterstriche)");
    if (p.klassen < 3) zeile("- mindestens 3 von 4 Arten: Großbuchstaben,\r  Kleinbuchstaben, Ziffern, Sonderzeichen");
    return grund;
}

std::string RichtlinienText(std::string_view pw) {
    const std::string grund = RichtlinienGrund(pw);
    return grund.empty() ? "Passwort Richtlinien\rerfüllt" : "Passwort Richtlinien\rnicht erfüllt:\r" + grund;
}

namespace {
std::string NichtErfuelltText(std::string_view pw) {
    return "Passwort Richtlinien nicht erfüllt:\r" + RichtlinienGrund(pw) + "\r\rABBRUCH!";
}
}  // namespace

// Trims, then lowercases only ASCII A-Z; other bytes such as umlauts stay as they are. Example: "
// Mül " gives "mül".
std::string NamensAnfang(std::string_view eingabe) {
    std::string s = TrimCopy(eingabe);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

Passwords::Passwords(const Settings& settings, RoomState& room, ServerLink& server, PollTimers& timers,
                     DialogPort& dialogs, LogPort& log)
    : settings_(settings),
      room_(room),
      server_(server),
      timers_(timers),
      dialogs_(dialogs),
      log_(log),
      Password_Timer(300, true),
      Password2_Timer(300, true),
      Password3_Timer(300, true) {
    // Each timer's tick runs the next step of its flow. Each step stops its own timer first, so it
    // runs once per start.
    Password_Timer.OnTimer = [this] { Password_TimerTimer(); };
    Password2_Timer.OnTimer = [this] { Password2_TimerTimer(); };
    Password3_Timer.OnTimer = [this] { Password3_TimerTimer(); };
    // Each answer is kept and its timer continues the flow.
    const struct {
        const char* slot;
        std::string Passwords::*antwort;
        Timer Passwords::*weiter;
    } kSchritte[] = {{flow::GetPasswordGruppen, &Passwords::gruppenAntwort_, &Passwords::Password_Timer},
                     {flow::GetPasswordListe, &Passwords::mitgliederAntwort_, &Passwords::Password2_Timer},
                     {flow::GetPassEinzelListe, &Passwords::mitgliederAntwort_, &Passwords::Password3_Timer}};
    // GetPasswordListe and GetPassEinzelListe both store into mitgliederAntwort_; each starts its
    // own timer, so the class flow and the single-pupil flow continue in different handlers.
    for (const auto& s : kSchritte) {
        replies_.push_back(server_.OnReply(s.slot, [this, s](const myTJSONData& r) {
            this->*s.antwort = r.getANTWORT();
            (this->*s.weiter).Start();
        }));
        // No answer: the flow ends without a message, the polling resumes.
        replies_.push_back(server_.OnTimeout(s.slot, [this] {
            log_.Log("Reset all Timer (after Passwort)");
            PollingWiederherstellen();
            return TimeoutOutcome{};
        }));
    }
}

// Queued WhenFree callbacks hold a weak_ptr to this flag and do nothing once it is false or gone.
Passwords::~Passwords() { *alive_ = false; }

void Passwords::PollingWiederherstellen() { timers_.Wiederherstellen(); }

// The request is queued until the server link is free. The room name is moved into the callback,
// and the alive check skips the request if this object has been destroyed.
void Passwords::Frage(const char* slot, const char* befehl, std::string raum) {
    server_.WhenFree([this, alive = std::weak_ptr<bool>(alive_), slot, befehl, raum = std::move(raum)] {
        if (auto a = alive.lock(); !a || !*a) return;
        server_.Request(slot, JSON_Server(server_.credentials(), befehl, raum));
    });
}

// The secret is copied into shared storage and the caller's string is wiped at once. The group is
// captured now, so later changes to passwortGruppe_ do not affect this send. The request text and
// the copy are both wiped after sending, and the copy is wiped even when the object is gone.
void Passwords::Setze(std::string userlist, std::string& password) {
    auto pw = std::make_shared<std::string>(password);
    Loeschen(password);
    server_.WhenFree([this, alive = std::weak_ptr<bool>(alive_), gruppe = passwortGruppe_,
                      userlist = std::move(userlist), pw] {
        if (auto a = alive.lock(); a && *a) {
            std::string request = JSON_Server_Werte3(server_.credentials(), cmd::SPWD, "RAUM", gruppe, "USERLIST",
                                                     userlist, "NEWPASS", *pw);
            server_.Sende_Server_Befehl("", request);
            Loeschen(request);
        }
        Loeschen(*pw);
    });
}

// ---- class flow ----------------------------------------------------------

void Passwords::IT_PWDKlasseClick() {
    // Polling stops before the exchange; each later path of the flow ends in
    // PollingWiederherstellen.
    timers_.BeideStoppen();
    log_.Log("Befehl GGRP fuer Password wird ausgeführt.");
    Frage(flow::GetPasswordGruppen, cmd::GGRP, room_.Raumname);
}

// Offers the groups from the server's answer. Only a confirmed choice with an index inside the
// list asks for that group's members. A cancel or an out-of-range index restores polling and ends
// the flow.
void Passwords::Password_TimerTimer() {
    log_.Log("Password_TimerTimer START");
    server_.EndExchange(flow::GetPasswordGruppen);
    Password_Timer.Stop();
    const std::vector<std::string> gruppen = WaehlbareGruppen(gruppenAntwort_);
    const auto a =
        WaehleGruppe(gruppen, "Passwörter", "Passwörter für Gruppen setzen", settings_.xpos, dialogs_, chooser_);
    if (a && a->confirmed && a->selected >= 0 && a->selected < static_cast<int>(gruppen.size())) {
        const std::string gruppe = gruppen[static_cast<std::size_t>(a->selected)];
        timers_.BeideStoppen();
        log_.Log("Befehl GKLI fuer Password wird ausgeführt.");
        passwortGruppe_ = gruppe;
        Frage(flow::GetPasswordListe, cmd::GKLI, gruppe);
    } else {
        PollingWiederherstellen();
    }
    log_.Log("Password_TimerTimer FINISH");
}

// An empty member list or one longer than kMaxMitglieder ends the flow with a message. Otherwise
// the sorted list is shown with nothing ticked.
void Passwords::Password2_TimerTimer() {
    log_.Log("Password2_TimerTimer START");
    Password2_Timer.Stop();
    server_.EndExchange(flow::GetPasswordListe);
    const std::vector<std::string> mitglieder = Liste(mitgliederAntwort_);
    if (mitglieder.empty()) {
        dialogs_.ShowMessage("Die Klasse " + passwortGruppe_ + "\r" + "hat keine Mitglieder!");
    } else if (mitglieder.size() > kMaxMitglieder) {
        dialogs_.ShowMessage("Die Klasse " + passwortGruppe_ + "\r" + " hat zu viele Mitglieder zum Bearbeiten!" +
                             "\r" + "\r" + "ABBRUCH!!!");
    } else if (forms_) {
        // The list shows the members sorted.
        std::vector<std::string> liste = mitglieder;
        std::sort(liste.begin(), liste.end());
        std::vector<bool> checked(liste.size(), false);
        std::string password;
        std::vector<std::string> gewaehlt;
        bool gesetzt = false;
        // Nobody ticked: the form comes back with the group, the ticks and
        // the password as they were, and says why.
        while ((gesetzt = forms_->PasswordForm(passwortGruppe_, liste, checked, password))) {
            gewaehlt.clear();
            for (std::size_t i = 0; i < liste.size(); ++i)
                if (i < checked.size() && checked[i]) gewaehlt.push_back(liste[i]);
            if (!gewaehlt.empty()) break;
            dialogs_.ShowMessage(kNiemandAngehakt);
            checked.assign(liste.size(), false);
        }
        if (gesetzt) {
            if (password.empty()) {
                dialogs_.ShowMessage("Passwort fehlt ... ABBRUCH!");
            } else if (RichtlinieErfuellt(password)) {
                const DialogButton b = dialogs_.Ask(
                    "Passwort Änderung",
                    "WARNING!\r\rMöchten Sie für " + std::to_string(gewaehlt.size()) + " Schüler das Passwort setzen?",
                    {{DialogButton::Yes, "Setzen"}, {DialogButton::Cancel, "Abbrechen"}}, DialogButton::Cancel);
                if (b == DialogButton::Yes) {
                    const std::string userlist = KommaTextVerbinden(gewaehlt);
                    // When every member is ticked, an empty userlist is sent for the whole group;
                    // the log still shows the full list.
                    Setze(gewaehlt.size() == liste.size() ? std::string() : userlist, password);
                    log_.Log("Passwörter gesetzt für " + passwortGruppe_ + ", Userlist: " + userlist);
                }
            } else {
                dialogs_.ShowMessage(NichtErfuelltText(password));
            }
        }
        // Wiped on every path once the form has closed, whether set, refused or cancelled.
        Loeschen(password);
    }
    // Reached on every path, including no members and too many members, so polling always resumes.
    PollingWiederherstellen();
    log_.Log("Password2_TimerTimer FINISH");
}

// ---- single-pupil flow ---------------------------------------------------

void Passwords::IT_PWDeinzelClick() {
    log_.Log("Password Einzel START");
    timers_.BeideStoppen();
    std::string klasse, name;
    // Both group and name must be non-blank after trimming before the server is asked.
    if (forms_ && forms_->EinzelPassForm1(klasse, name)) {
        passwortGruppe_ = TrimCopy(klasse);
        // Kept untrimmed; NamensAnfang trims and lowercases it when the answer arrives.
        namensEingabe_ = name;
        if (!passwortGruppe_.empty() && !TrimCopy(name).empty()) {
            log_.Log("Befehl GKLI fuer Einzel-Password wird ausgeführt.");
            Frage(flow::GetPassEinzelListe, cmd::GKLI, passwortGruppe_);
        } else {
            dialogs_.ShowMessage("Daten unvollstängig ... ABBRUCH!");
            PollingWiederherstellen();
        }
    } else {
        PollingWiederherstellen();
    }
    log_.Log("Password Einzel END");
}

// A member matches when it starts with the lowercased input. The comparison is case-sensitive, so
// "mue" matches "mueller" but not "Mueller".
void Passwords::Password3_TimerTimer() {
    log_.Log("Password3 Timer Einzel START");
    Password3_Timer.Stop();
    server_.EndExchange(flow::GetPassEinzelListe);
    timers_.BeideStoppen();
    const std::string anfang = NamensAnfang(namensEingabe_);
    std::vector<std::string> treffer;
    for (const std::string& m : Liste(mitgliederAntwort_))
        if (m.compare(0, anfang.size(), anfang) == 0) treffer.push_back(m);
    if (treffer.empty()) {
        dialogs_.ShowMessage("Kein Schüler zu den Daten gefunden ... ABBRUCH!");
    } else if (forms_) {
        // A single match is preselected; with several, -1 means the user must pick one, checked
        // right after the form closes.
        int selected = treffer.size() == 1 ? 0 : -1;
        std::string password;
        if (forms_->EinzelPassForm2(passwortGruppe_, treffer, selected, password)) {
            if (selected < 0 || selected >= static_cast<int>(treffer.size())) {
                dialogs_.ShowMessage("Kein Name ausgewählt ... ABBRUCH!");
            } else if (password.empty()) {
                dialogs_.ShowMessage("Passwort fehlt ... ABBRUCH!");
            } else if (RichtlinieErfuellt(password)) {
                const std::string user = treffer[static_cast<std::size_t>(selected)];
                const DialogButton b =
                    dialogs_.Ask("Passwort Änderung", "WARNING!\r\rMöchten Sie für " + user + " das Passwort setzen?",
                                 {{DialogButton::Yes, "Setzen"}, {DialogButton::Cancel, "Abbrechen"}},
                                 DialogButton::Cancel);
                if (b == DialogButton::Yes) {
                    Setze(user, password);
                    log_.Log("Passwort gesetzt für " + user);
                }
            } else {
                dialogs_.ShowMessage(NichtErfuelltText(password));
            }
        }
        Loeschen(password);
    }
    PollingWiederherstellen();
    log_.Log("Password3 Timer Einzel END");
}

Passwords::Passwords(ActionContext& c) : Passwords(c.settings, c.room, c.link, c.timers, c.dialogs, c.log) {}

// Both password flows are menu-only. The chooser and the password forms arrive later, and the
// flows need them to show their choices.
void Passwords::Register(ActionRegistry& r) {
    r.Menu(MenuId::IT_PWDKlasse, [this] { IT_PWDKlasseClick(); });
    r.Menu(MenuId::IT_PWDeinzel, [this] { IT_PWDeinzelClick(); });
    r.Form<ChooserPort>([this](ChooserPort* c) { SetChooser(c); });
    r.Form<PasswordFormPort>([this](PasswordFormPort* f) { SetForms(f); });
}

}  // namespace kora
