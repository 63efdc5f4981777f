// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Command codes (the value of "BEFEHL") and the flow names the server link
// keeps in its awaited-exchange slot. Receivers compare codes exactly, so
// code always uses these constants instead of spelling them again.
#include <string_view>

namespace kora::cmd {

// Requests to the school server's console service.
inline constexpr char GKEY[] = "GKEY";  // fetch the scrambling key (no credentials)
inline constexpr char AUTH[] = "AUTH";  // log the teacher on
inline constexpr char GTOK[] = "GTOK";  // renew the log-on token (BENUTZER and PASS, never TOKEN)
inline constexpr char GCLR[] = "GCLR";  // list the computer rooms (no credentials)
inline constexpr char GKDP[] = "GKDP";  // fetch the pupil-PC service password
inline constexpr char GVTP[] = "GVTP";  // fetch the VNC password as text
inline constexpr char GVPP[] = "GVPP";  // fetch the VNC password file content
inline constexpr char GRST[] = "GRST";  // room status
inline constexpr char SRST[] = "SRST";  // reset the room, then room status
inline constexpr char GROO[] = "GROO";  // PC list of a room
inline constexpr char GDST[] = "GDST";  // printer state of a room
inline constexpr char GLIN[] = "GLIN";  // who is logged in where
inline constexpr char GGRP[] = "GGRP";  // groups of the teacher
inline constexpr char GKLI[] = "GKLI";  // members of a group
inline constexpr char SPWD[] = "SPWD";  // set pupils' passwords
inline constexpr char SKDP[] = "SKDP";  // store a new pupil-PC service password
inline constexpr char SVTP[] = "SVTP";  // store the VNC text password
inline constexpr char INON[] = "INON";  // release Internet (server and PC)
inline constexpr char INOF[] = "INOF";  // block Internet (server and PC)
inline constexpr char IRON[] = "IRON";  // release intranet
inline constexpr char IROF[] = "IROF";  // block intranet
inline constexpr char UFON[] = "UFON";  // URL filter on
inline constexpr char UFOF[] = "UFOF";  // URL filter off
inline constexpr char DRON[] = "DRON";  // release printers
inline constexpr char DROF[] = "DROF";  // block printers
inline constexpr char SLPU[] = "SLPU";  // lock screens with a clock, through the server
inline constexpr char SLPC[] = "SLPC";  // lock screens, through the server
inline constexpr char SUPC[] = "SUPC";  // unlock screens, through the server
inline constexpr char LOPC[] = "LOPC";  // log out PCs, through the server
inline constexpr char REPC[] = "REPC";  // reboot PCs, through the server
inline constexpr char POPC[] = "POPC";  // power off PCs, through the server
inline constexpr char RWOL[] = "RWOL";  // wake the room's PCs
inline constexpr char NAPC[] = "NAPC";  // message on PCs, through the server
inline constexpr char EXPC[] = "EXPC";  // command or web page on PCs, through the server
inline constexpr char AARA[] = "AARA";  // distribute files
inline constexpr char EARC[] = "EARC";  // collect files and delete them at the users
inline constexpr char EARA[] = "EARA";  // collect files and keep them at the users
inline constexpr char WLON[] = "WLON";  // release WLAN for a group
inline constexpr char WLOF[] = "WLOF";  // block WLAN for a group
inline constexpr char DISC[] = "DISC";  // the console ends its connection
inline constexpr char GIPS[] = "GIPS";  // debug menu single requests
inline constexpr char GDRU[] = "GDRU";
inline constexpr char GDAT[] = "GDAT";

// Requests to the service on a pupil PC.
inline constexpr char GINF[] = "GINF";      // info poll
inline constexpr char GSCR[] = "GSCR";      // info poll with thumbnail
inline constexpr char SHOT[] = "SHOT";      // single screenshot (SCREENSIZE)
inline constexpr char STARTE[] = "STARTE";  // start sending the JPEG bytes
inline constexpr char ENDE[] = "ENDE";      // end of the byte transfer
inline constexpr char SPER[] = "SPER";      // lock screen
inline constexpr char SPEU[] = "SPEU";      // lock screen with a clock
inline constexpr char FREI[] = "FREI";      // release screen
inline constexpr char LOUT[] = "LOUT";      // log out
inline constexpr char REBO[] = "REBO";      // reboot
inline constexpr char POFF[] = "POFF";      // power off
inline constexpr char NACH[] = "NACH";      // show a message (TEXT)
inline constexpr char BEFE[] = "BEFE";      // run a command or open a web page (TEXT)

// Pupil-PC requests after which the connection stays open for a reply; the
// console closes the connection right after writing any other PC request.
constexpr bool ClientErwartetAntwort(std::string_view befehl) {
    return befehl == GINF || befehl == GSCR || befehl == SHOT || befehl == STARTE;
}

}  // namespace kora::cmd

namespace kora::flow {

// Values of the server link's awaited-exchange slot that name a flow
// rather than the code sent.
inline constexpr char GetPC_start[] = "GetPC-start";            // GROO of the main room
inline constexpr char GetZweitraum[] = "GetZweitraum";          // GROO of the second room
inline constexpr char GLIN2[] = "GLIN2";                        // GLIN of the main room, second room follows
inline constexpr char Austeilen_start[] = "Austeilen-start";    // GLIN before distributing files
inline constexpr char Einsammeln_start[] = "Einsammeln-start";  // GLIN before collecting files
inline constexpr char GetPasswordGruppen[] = "GetPasswordGruppen";  // GGRP for the class-password dialog
inline constexpr char GetPasswordListe[] = "GetPasswordListe";      // GKLI for the class-password dialog
inline constexpr char GetPassEinzelListe[] = "GetPassEinzelListe";  // GKLI for the single-pupil dialog
inline constexpr char BEENDE[] = "BEENDE";                      // SRST at program end

// Pupil-PC channel slot values used by the screenshot transfer.
inline constexpr char EMPFANGE[] = "EMPFANGE";
inline constexpr char Save_Screenshot[] = "Save-Screenshot";

}  // namespace kora::flow
