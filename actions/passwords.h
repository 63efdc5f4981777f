// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// New passwords for pupils on the school server: for chosen members of one
// of the teacher's classes or project groups ("Ganze Klasse"), or for one
// pupil found by class and the first letters of the surname ("Einzelner
// Schüler"). The console collects the choice and the new password, checks
// the password against the policy on every keystroke, asks for
// confirmation and sends one SPWD request; the server does the change.
//
// Each flow is a chain: menu click → server request (GGRP, GKLI) → answer →
// a 300 ms timer that shows the dialog. The pupil-PC polling is stopped
// while a flow runs and restored at each of its ends, also when the server
// never answers. Requests wait for a free link (ServerLink::WhenFree), so
// that a token renewal under way is never taken for the answer.
//
// The new password is never logged, never shown again after sending, and
// the forms empty their password field when they close; in the logged
// request "NEWPASS" is masked.
#include "actions/action.h"
#include "actions/chooser.h"
#include "base/dialog_port.h"
#include "base/log_port.h"
#include "base/timer.h"
#include "serverlink/reply_table.h"
#include "settings/settings.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kora {

class PollTimers;
class RoomState;
class ServerLink;

// The password policy: at least seven bytes; every byte an upper-case
// letter A-Z, a lower-case letter a-z, a digit 0-9 or one of the special
// characters ! § + - @ # $ % & * ( ) [ ] { } (the § by its two UTF-8 bytes);
// at least three of these four classes. Any other character (a blank, an
// umlaut, a dot, an underscore, ...) fails it.
bool RichtlinieErfuellt(std::string_view passwort);
// The rules of the policy that passwort breaks, one line each ("\r"
// between them; the password itself is never part of it); empty when it
// meets the policy.
std::string RichtlinienGrund(std::string_view passwort);
// The result text under the password ("\r" between its lines): met, or
// not met with the rules that fail.
std::string RichtlinienText(std::string_view passwort);
// The start of a surname as the single-pupil search compares it: trimmed,
// A-Z lower-cased, other characters unchanged.
std::string NamensAnfang(std::string_view eingabe);

// The three dialogs, as the window shows them. Texts are plain text. Each
// empties its password field when it closes; the caller wipes the returned
// password after use.
class PasswordFormPort {
public:
    virtual ~PasswordFormPort() = default;
    // TPasswordForm "Passwörter neu setzen" for group with its members,
    // the select-all box unchecked, the members checked as checked says
    // and the password field holding password (both empty at first; kept
    // when the form is shown again). Returns true for "Passwort Setzen"
    // (enabled only when the policy is met); checked holds one flag per
    // member, password the text typed.
    virtual bool PasswordForm(const std::string& gruppe, const std::vector<std::string>& mitglieder,
                              std::vector<bool>& checked, std::string& password) = 0;
    // TEinzelPassForm1 "Passwort eines Schülers setzen" with both fields
    // empty; true for "Suchen", klasse and name hold the texts typed.
    virtual bool EinzelPassForm1(std::string& klasse, std::string& name) = 0;
    // TEinzelPassForm2 for the matching pupils of klasse, selected (-1 =
    // none) preselected; true for "Passwort Setzen" (enabled only with a
    // pupil selected and the policy met).
    virtual bool EinzelPassForm2(const std::string& klasse, const std::vector<std::string>& schueler, int& selected,
                                 std::string& password) = 0;
};

class Passwords : public RoomAction {
public:
    // Built from the context every action is given (the program's way).
    explicit Passwords(ActionContext& c);
    void Register(ActionRegistry& r) override;
    Passwords(const Settings& settings, RoomState& room, ServerLink& server, PollTimers& timers, DialogPort& dialogs,
              LogPort& log);
    ~Passwords();
    Passwords(const Passwords&) = delete;
    Passwords& operator=(const Passwords&) = delete;

    // The window's chooser and forms; without them the flows end as cancelled.
    void SetChooser(ChooserPort* chooser) { chooser_ = chooser; }
    void SetForms(PasswordFormPort* forms) { forms_ = forms; }

    // "Ganze Klasse".
    void IT_PWDKlasseClick();
    // "Einzelner Schüler".
    void IT_PWDeinzelClick();

    // The most members the class flow handles.
    static constexpr std::size_t kMaxMitglieder = 35;

    const std::string& PasswortGruppe() const { return passwortGruppe_; }

private:
    void Password_TimerTimer();
    void Password2_TimerTimer();
    void Password3_TimerTimer();
    // Sends a request of a flow once the link is free.
    void Frage(const char* slot, const char* befehl, std::string raum);
    // Sends SPWD once the link is free; the password is wiped after.
    void Setze(std::string userlist, std::string& password);
    void PollingWiederherstellen();

    const Settings& settings_;
    RoomState& room_;
    ServerLink& server_;
    PollTimers& timers_;
    DialogPort& dialogs_;
    LogPort& log_;
    ChooserPort* chooser_ = nullptr;
    PasswordFormPort* forms_ = nullptr;

    std::string gruppenAntwort_;     // GruppenAntwort
    std::string mitgliederAntwort_;  // MitgliederAntwort
    std::string passwortGruppe_;     // PasswortGruppe
    std::string namensEingabe_;      // Ed_Name of TEinzelPassForm1
    Timer Password_Timer;
    Timer Password2_Timer;
    Timer Password3_Timer;
    std::vector<ReplyRegistration> replies_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kora
