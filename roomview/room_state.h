// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The room the teacher manages and its PCs, without any toolkit.
//
// RoomState holds which room it is, the PC table (six parallel columns,
// one row per pupil PC, main room first, then the second room), the tick
// state of every PC, the view flags of the PC list and the thumbnail grid,
// and the exchange state of the PC channel. The GTK window mirrors it: it
// builds its list items and thumbnails from this state and receives label
// changes and view clearing through a RoomViewSink.
//
// Everything runs on the main loop; nothing here is thread-safe.
#include "base/log_port.h"
#include "roomview/switch_state.h"
#include "settings/settings.h"

#include <sigc++/signal.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kora {

// Rows of the PC table. Per-PC menu entries are tagged row + 100 × action,
// so a row index must stay below 100.
inline constexpr int kMaxPCZeilen = 99;

// Longest name or user shown in a label, in characters.
inline constexpr std::size_t kMaxAnzeigeZeichen = 64;

// Colours of the room view (RGB).
inline constexpr std::uint32_t kFarbeSilber = 0xC0C0C0;      // tile without picture
inline constexpr std::uint32_t kFarbeHimmelblau = 0xA6CAF0;  // own-PC tile
inline constexpr std::uint32_t kFarbeGesperrt = 0xB00000;    // the locked badge (white text on it)
inline constexpr std::uint32_t kFarbePanel = 0xC0DCC0;       // button row and grid background
inline constexpr std::uint32_t kFarbeListeName = 0x000000;   // list item without user
inline constexpr std::uint32_t kFarbeListeBenutzer = 0x0000FF;  // list item with user
inline constexpr const char* kGesperrtText = " GESPERRT ";

// Makes an outside text fit for a label: valid UTF-8 (invalid bytes become
// U+FFFD), control characters become blanks, invisible format characters
// (such as direction overrides) are dropped, and at most maxZeichen
// characters are kept. The result is plain text, never markup.
std::string Klartext(const std::string& text, std::size_t maxZeichen = kMaxAnzeigeZeichen);

// Strict dotted IPv4 address: four decimal numbers 0..255.
bool IstIPv4(const std::string& text);

// What a PC's tile without a picture stands for; the tile keeps its colour
// and shows the caption of the state (KachelText).
enum class KachelZustand {
    Wartet,         // not asked yet since the table was read: "wartet"
    Geantwortet,    // the PC took the last poll's connection: no caption
    KeineAntwort,   // it did not: "keine Antwort"
    Ausgeschaltet,  // it did not, after a power-off was sent to it: "ausgeschaltet"
};
// The caption of a state ("" for Geantwortet).
const char* KachelText(KachelZustand zustand);

// The label of a PC: short = user (or name), long = "name (user)" (or name).
struct Kennung {
    std::string kurz;
    std::string lang;
    bool mitBenutzer = false;
};

// What CLB_PC_setKennung shows; an empty member means that control is not
// touched.
struct KennungAnzeige {
    int index = -1;
    std::optional<std::string> menuText;      // caption of PCMenuItem[i]
    std::optional<std::string> listenText;    // CLB_PC item i
    std::optional<std::string> checkBoxText;  // caption of ThumbCheckBox[i]
    bool kachelLeeren = false;                // LoescheBild(i, silver, not locked)
};

// Implemented by the GTK window; every call has a do-nothing default.
class RoomViewSink {
public:
    virtual ~RoomViewSink() = default;
    // A PC's label changed.
    virtual void KennungAnzeigen(const KennungAnzeige& /*anzeige*/) {}
    // The list (liste) or the grid (screens) was cleared: remove its items
    // or tiles; the room view counts as collapsed afterwards.
    virtual void AnsichtGeleert(bool /*liste*/, bool /*screens*/) {}
    // The core changed tick states (selection buttons); re-read Haken(i).
    virtual void HakenGeaendert() {}
};

// State of the exchange with the pupil PCs, owned by the PC channel.
struct PCKanalZustand {
    std::string SendeStatus_client;  // "", "GINF", "GSCR", "SHOT", "EMPFANGE", "Save-Screenshot", code
    std::string SendeStatus_screen;  // "GSCR" or "SHOT" while JPEG bytes arrive
    bool VerbindungsaufbauLaeuft = false;
    std::string ClientNachricht;     // text to write once the connection is up
    int getinfo_zaehler = -1;        // row of the running poll, -1 = cycle at rest
    bool PCErreicht = true;
    bool ScreenGesperrt = false;
    std::int64_t EmpfangsDateigroesse = 0;
    std::string ScreenshotTmpDatei;
    // A command parked while the channel was busy (IPs one per line).
    std::string WarteBefehl;
    std::string WarteDaten;
    std::string WarteIPs;
};

// What expanding or collapsing the room view does.
enum class AufklappSchritt {
    Nichts,           // the PC list is being rebuilt by the server link
    Einklappen,       // hide button row, list and grid; window to the tool-bar height
    ListeAufbauen,    // create one checked list item per row (labels: KennungFuer)
    ListeZeigen,      // show the existing list again with the remembered size
    ScreensAufbauen,  // create the tiles (see ThumbBreite, AnzahlThumbnails, EigenerPCTile)
    ScreensZeigen,    // show the existing grid again with the remembered size
};

struct AufklappPlan {
    AufklappSchritt schritt = AufklappSchritt::Nichts;
    bool loginTimerStoppen = false;  // stop Timer_LoginsAbfragen before building
    // Afterwards (online only): Timer_LoginsAbfragen enabled = timerLogins,
    // Timer_GetinfoAbfragen enabled = timerGetinfo, one login poll now.
    bool pollingStarten = false;
    bool timerLogins = false;
    bool timerGetinfo = false;
};

class RoomState {
public:
    // The room reads the owner's settings; they outlive it.
    explicit RoomState(const Settings& settings);
    RoomState(const RoomState&) = delete;
    RoomState& operator=(const RoomState&) = delete;

    void SetSink(RoomViewSink* sink) { sink_ = sink; }
    void SetLog(LogPort* log) { log_ = log; }
    LogPort* Log() const { return log_; }

    const Settings& settings() const { return settings_; }

    // The "Eigener PC" submenu of the PC menu: PCMenueEigenerPCVisible,
    // until an LMN7 server switches it off for the rest of the run.
    bool EigenerPCMenue() const { return settings_.PCMenueEigenerPCVisible && !eigenerPCMenueAus_; }
    void EigenerPCMenueAus() { eigenerPCMenueAus_ = true; }

    // Room identity.
    std::string MeineIP;
    std::string Raumname;
    std::string Zweitraum;
    bool RaumBekannt = false;
    std::string EigenerPCName;
    int AnzahlPCErstraum = 0;
    std::vector<std::string> RaumListe;

    PCKanalZustand kanal;

    // The tool-bar switches: which button of each pair shows, enabled,
    // waiting, WLAN, the last room status.
    SwitchState switches;

    // StartWithScreens, taken over once by the first menu update with a
    // known room.
    bool startWithScreensOffen = false;
    // The administrator's menu made the window grow once already.
    bool konfigMenueGewachsen = false;

    // A poll reply said whether the screen of the PC in row is locked
    // (announced by the channel and the concurrent refresh).
    sigc::signal<void(int, bool)>& signal_screen_reported() { return screenReported_; }

    // ---- PC table ----------------------------------------------------
    int Anzahl() const { return static_cast<int>(namen_.size()); }
    const std::vector<std::string>& PCNamen() const { return namen_; }
    const std::vector<std::string>& PCIPs() const { return ips_; }
    const std::vector<std::string>& PCMACs() const { return macs_; }
    const std::vector<std::string>& BenutzerServer() const { return benutzerServer_; }
    const std::vector<std::string>& BenutzerClient() const { return benutzerClient_; }
    const std::vector<std::string>& DisplayListe() const { return display_; }

    // Appends a row with empty user and display columns. Refused (false)
    // when the IP is not a dotted IPv4 address or the table is full. A
    // built view is cleared first (CLB_Clear): views always match the rows.
    bool AddPC(const std::string& name, const std::string& ip, const std::string& mac);
    // One line of a PC list (name, IP, MAC): the teacher's own PC (IP equal
    // to MeineIP) only names EigenerPCName, every other PC gets a row.
    enum class Zeilenart { Zeile, EigenerPC, Abgelehnt };
    Zeilenart PCZeileUebernehmen(const std::string& name, const std::string& ip,
                                 const std::string& mac);
    // Empties the table (and clears a built view first).
    void ClearPCs();
    // Cuts the table back to its first n rows (second room removed).
    void TruncatePCs(int n);

    // User columns. A server login reported as "-" is stored as empty.
    // They do not relabel the PC: call CLB_PC_setKennung afterwards.
    void SetBenutzerServer(int i, const std::string& benutzer);
    void SetBenutzerClient(int i, const std::string& benutzer);
    void SetDisplay(int i, const std::string& display);
    // The PC's own answer (GINF/GSCR): an empty or "???" user changes
    // nothing; otherwise the user (with "*" appended when reg, lower-cased,
    // is not "reg") and the display are stored. Returns whether anything
    // was stored.
    bool ClientAntwort(int i, const std::string& benutzer, const std::string& reg,
                       const std::string& display);
    // A PC counts as logged in when the server or the PC names a user.
    bool Angemeldet(int i) const;

    // ---- What a tile waits for ---------------------------------------------
    // Every row starts as Wartet. The poll reports each connection; a
    // power-off sent to a PC makes its next missing answer "ausgeschaltet".
    KachelZustand Kachel(int i) const;  // i out of range: Wartet
    std::string KachelText(int i) const { return kora::KachelText(Kachel(i)); }
    void PCGeantwortet(int i);
    void PCNichtErreicht(int i);
    void PCAusschalten(int i);
    // The rows of the addresses a power-off was sent to.
    void PCsAusschalten(const std::vector<std::string>& ips);

    // ---- Labels ----------------------------------------------------------
    Kennung KennungFuer(int i) const;  // i out of range: empty texts
    // Recomputes PC i's label and tells the sink where to show it.
    void CLB_PC_setKennung(int i);
    // Colour of list item i: blue when its text carries a user, else black.
    std::uint32_t ListenTextFarbe(int i, const std::string& text) const;
    // Caption of the own-PC tile's check box.
    std::string EigenerPCKachelText() const { return "  " + Klartext(EigenerPCName); }

    // ---- Views -----------------------------------------------------------
    bool ListeSichtbar() const { return listeSichtbar_; }
    bool ScreensSichtbar() const { return screensSichtbar_; }
    bool AnsichtAufgebaut() const { return listeSichtbar_ || screensSichtbar_; }
    bool Ausgeklappt() const { return ausgeklappt_; }
    int AnzahlThumbnails() const { return anzahlThumbnails_; }
    int EigenerPCTile() const { return eigenerPCTile_; }
    bool LayoutAktiv() const { return layoutAktiv_; }

    // Tile size in force (image ThumbHoehe - 20, check box 20 below it).
    int ThumbBreite = 200;
    int ThumbHoehe = 150;
    // Column count of the last automatic grid layout; 0 forces a relayout.
    int GridSpalten = 0;

    // Hidden mode: only ticked tiles are shown.
    bool NurAngehakteZeigen() const { return nurAngehakte_; }
    std::string EinAusBlendenText() const { return nurAngehakte_ ? "Alle einblenden" : "Ausblenden"; }
    void BT_EinAusBlendenClick();

    // Ticks (selection). Valid while a view is built; the GTK list and
    // check boxes mirror them and report the teacher's clicks with SetHaken.
    bool Haken(int i) const;
    void SetHaken(int i, bool an);
    void AlleHaken(bool an);                  // every row
    void HakenNachAnmeldung();                // logged-in rows only
    bool HatCheckBox(int i) const;            // row i has a tick in the current view

    // Stored thumbnail layout of the room, filled by the layout reader.
    // LeseLayout returns whether the room has a stored layout; without a
    // reader no room has one.
    std::function<bool(RoomState&)> LeseLayout;
    std::vector<int> LayoutX;
    std::vector<int> LayoutY;
    int EigenerPCX = 0;
    int EigenerPCY = 0;
    bool EigenerPCImLayout = false;
    int LayoutBreite = 0;
    int LayoutHoehe = 0;

    // Expand or collapse (BT_unten, BT_oben, BT_CBPC). sendeStatus: the
    // server link's exchange under way.
    AufklappPlan BT_untenClick(const std::string& sendeStatus);
    // Expand even when already expanded (screens at start).
    AufklappPlan Ausklappen(const std::string& sendeStatus);
    // Removes list and grid; they are rebuilt on the next expand.
    void CLB_Clear();

private:
    bool GueltigerIndex(int i) const { return i >= 0 && i < Anzahl(); }
    void Verbose(const std::string& text) const;
    void LogText(const std::string& text) const;
    void NachTabellenAenderung();

    const Settings& settings_;
    sigc::signal<void(int, bool)> screenReported_;
    RoomViewSink* sink_ = nullptr;
    LogPort* log_ = nullptr;
    bool eigenerPCMenueAus_ = false;

    std::vector<std::string> namen_;
    std::vector<std::string> ips_;
    std::vector<std::string> macs_;
    std::vector<std::string> benutzerServer_;
    std::vector<std::string> benutzerClient_;
    std::vector<std::string> display_;
    std::vector<KachelZustand> kachel_;
    std::vector<char> ausgeschaltet_;  // a power-off was sent since the last answer
    std::vector<char> haken_;

    bool listeSichtbar_ = false;
    bool screensSichtbar_ = false;
    bool ausgeklappt_ = false;
    bool nurAngehakte_ = false;
    bool layoutAktiv_ = false;
    int anzahlThumbnails_ = 0;
    int eigenerPCTile_ = 0;
};

}  // namespace kora
