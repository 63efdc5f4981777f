// SPDX-License-Identifier: GPL-3.0-or-later
// The administrator items "KD Passwort" and "VNC Passwort": store a new
// pupil-PC service password or a VNC text password on the server.
#include "protocol/codes.h"
#include "protocol/request.h"
#include "protocol/scramble.h"
#include "serverlink/server_link.h"
#include "serverlink/service_password.h"

#include <exception>

namespace kora {

bool ServerLink::RechteWarnung() {
    if (credentials_.Benutzer == "global-admin") return true;
    auto answer = dialogs_.Ask("Warnung!",
                               "Sie haben ggf. nicht die notwendigen Rechte am Server, bitte als global-admin "
                               "anmelden!\r\rMöchten Sie trotzdem fortfahren?",
                               {{DialogButton::Ok, ""}, {DialogButton::Cancel, ""}}, DialogButton::Ok);
    return answer != DialogButton::Cancel;
}

void ServerLink::IT_KDPassClick() {
    if (!RechteWarnung()) return;
    auto answer = dialogs_.Ask("Koradaemon / Koradienst - Passwort neu setzen:",
                               std::string("Es wird ein neues KD-Passwort mit md5-Hash erzeugt und zum Server "
                                           "übertragen.") +
                                   "\r" + "\r" + "Danach ggf. den neuen md5-Hash an die Clients verteilen!",
                               {{DialogButton::Yes, ""}, {DialogButton::Cancel, ""}}, DialogButton::Yes);
    if (answer != DialogButton::Yes) return;
    // Nothing may escape this menu handler: an exception leaving a toolkit
    // signal handler ends the program.
    std::string passwort;
    try {
        passwort = DienstPasswortQuelle ? DienstPasswortQuelle() : NeuesDienstPasswort();
    } catch (const std::exception& e) {
        Log(std::string("FEHLER: KD-Passwort: ") + e.what());
    } catch (...) {
        Log("FEHLER: KD-Passwort: unbekannter Fehler");
    }
    if (passwort.empty()) {
        dialogs_.ShowMessage("Fehler: Es konnte kein sicheres Zufallspasswort erzeugt werden.");
        return;
    }
    const std::string hash = Md5Hex(passwort);
    Secret(passwort);
    Secret(hash);
    Sende_Server_Befehl("", JSON_Server_Werte2(credentials_, cmd::SKDP, "KDPW",
                                               XorBase64Encode(passwort, credentials_.ServerKey,
                                                               credentials_.UseServerKey),
                                               "KDP5", hash));
    dialogs_.ShowMessage("Die beiden Dateien wurden gesendet.\r\rDer neue md5-Hash muss nun ggf. an Clients "
                         "verteilt werden.");
}

void ServerLink::IT_VNCPassClick() {
    if (!RechteWarnung()) return;
    // The prompt asks for the password in clear text, and the entry shows it
    // so: a typo would set a wrong password on every PC. It is still never
    // logged (told to the log as a secret below).
    auto value = dialogs_.Input("X11VNC Passwort: " + config.VNCTextWinPfad,
                                std::string("Bitte geben Sie das X11VNC Passwort im Klartext ein.") + "\r" +
                                    "Das Passwort wird dann zum Server übertragen.",
                                "", false);
    if (!value) return;
    Secret(*value);
    const std::string scrambled =
        XorBase64Encode(TauschePaare(*value), credentials_.ServerKey, credentials_.UseServerKey);
    Secret(scrambled);
    Sende_Server_Befehl("", JSON_Server_Werte2(credentials_, cmd::SVTP, "VNCTextPW", scrambled, "", ""));
    dialogs_.ShowMessage("Das kodierte VNC Text-Passwort wurde zum Server übertragen.");
}

}  // namespace kora
