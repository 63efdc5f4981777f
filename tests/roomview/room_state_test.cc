// SPDX-License-Identifier: GPL-3.0-or-later
#include "roomview/room_state.h"

#include "room_view_fixture.h"
#include "tests/support/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kora {
namespace {

using test::FuellePCs;
using test::RecordingLog;
using test::RecordingSink;

// Each pair is an input and whether IstIPv4 must accept it. The cases expect exactly four decimal
// fields, each 0..255 (255 passes, 256 fails). Three or five fields, an empty field, a leading
// zero as in "0127", a sign, surrounding spaces and a host name are all refused.
TEST(RoomState, IPv4Check) {
    const std::vector<std::pair<std::string, bool>> faelle{
        {"127.0.1.1", true},      {"10.32.1.1", true},        {"255.255.255.255", true},
        {"0.0.0.0", true},        {"127.0.1", false},         {"127.0.1.256", false},
        {"127.0.1.1.5", false},   {" 127.0.1.1", false},      {"127.0.1.1 ", false},
        {"pc01.schule.lan", false}, {"", false},              {"1..2.3", false},
        {"0127.0.0.1", false},    {"127.0.0.-1", false},
    };
    for (const auto& [text, gueltig] : faelle) {
        // Streaming the text names the failing input in the test output.
        EXPECT_EQ(IstIPv4(text), gueltig) << text;
    }
}

// PCZeileUebernehmen sorts each list line three ways. A row whose address equals MeineIP is not
// stored, but its name goes to EigenerPCName. A non-IPv4 address is refused. Anything else becomes
// a row.
TEST(RoomState, PCListLinesSkipOwnPCAndRefuseBadAddresses) {
    Settings roomSettings;
    RoomState room{roomSettings};
    room.MeineIP = "127.0.0.5";
    using Z = RoomState::Zeilenart;
    EXPECT_EQ(room.PCZeileUebernehmen("pc01", "127.0.1.1", "00:11:22:33:44:01"), Z::Zeile);
    EXPECT_EQ(room.PCZeileUebernehmen("lehrer", "127.0.0.5", "00:11:22:33:44:99"), Z::EigenerPC);
    // A host name in the address field is refused, not looked up.
    EXPECT_EQ(room.PCZeileUebernehmen("pc02", "pc02.schule.lan", ""), Z::Abgelehnt);
    EXPECT_EQ(room.PCZeileUebernehmen("pc03", "127.0.1.3", ""), Z::Zeile);

    EXPECT_EQ(room.EigenerPCName, "lehrer");
    // Only the two stored rows appear, in the order they were taken. The user, client and display
    // columns exist for them but stay empty until something fills them.
    EXPECT_EQ(room.PCNamen(), (std::vector<std::string>{"pc01", "pc03"}));
    EXPECT_EQ(room.PCIPs(), (std::vector<std::string>{"127.0.1.1", "127.0.1.3"}));
    EXPECT_EQ(room.PCMACs(), (std::vector<std::string>{"00:11:22:33:44:01", ""}));
    EXPECT_EQ(room.BenutzerServer(), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(room.BenutzerClient(), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(room.DisplayListe(), (std::vector<std::string>{"", ""}));
}

// AddPC takes rows up to kMaxPCZeilen and then refuses one more without growing. TruncatePCs then
// cuts every parallel column, LayoutX included, to the new count.
TEST(RoomState, TableIsBoundedAndTruncates) {
    Settings roomSettings;
    RoomState room{roomSettings};
    for (int i = 0; i < kMaxPCZeilen; ++i) {
        ASSERT_TRUE(room.AddPC("pc", "127.0.2." + std::to_string(i + 1), ""));
    }
    EXPECT_FALSE(room.AddPC("pc", "127.0.3.1", ""));
    EXPECT_EQ(room.Anzahl(), kMaxPCZeilen);

    // The counter is set before the cut so the test can see TruncatePCs reset it to -1.
    room.kanal.getinfo_zaehler = 50;
    room.TruncatePCs(30);
    EXPECT_EQ(room.Anzahl(), 30);
    EXPECT_EQ(room.BenutzerServer().size(), 30u);
    EXPECT_EQ(room.LayoutX.size(), 30u);
    EXPECT_EQ(room.kanal.getinfo_zaehler, -1);
    // ClearPCs leaves no row at all, as opposed to truncating to a count.
    room.ClearPCs();
    EXPECT_EQ(room.Anzahl(), 0);
}

// What a tile without picture waits for, row by row: a new row waits, an
// answer clears the caption, silence is "keine Antwort", silence after a
// power-off "ausgeschaltet" until the PC answers again; rows that go keep
// nothing.
TEST(RoomState, TileStateFollowsThePollAndThePowerOff) {
    // Each row starts as "wartet" until the first poll result for it arrives.
    Settings s;
    RoomState room(s);
    room.AddPC("pc1", "127.0.3.1", "");
    room.AddPC("pc2", "127.0.3.2", "");
    EXPECT_EQ(room.KachelText(0), "wartet");
    const struct {
        const char* schritt;
        std::function<void()> tun;
        const char* text;
    } faelle[] = {
        {"silent", [&] { room.PCNichtErreicht(0); }, "keine Antwort"},
        {"answers", [&] { room.PCGeantwortet(0); }, ""},
        {"power-off sent, still answering", [&] { room.PCsAusschalten({"127.0.3.1", "127.0.9.9"}); }, ""},
        {"silent after the power-off", [&] { room.PCNichtErreicht(0); }, "ausgeschaltet"},
        {"back", [&] { room.PCGeantwortet(0); }, ""},
        {"silent again", [&] { room.PCNichtErreicht(0); }, "keine Antwort"},
    };
    for (const auto& f : faelle) {
        f.tun();
        EXPECT_EQ(room.KachelText(0), f.text) << f.schritt;
        // A poll result for one row never changes another row's caption.
        EXPECT_EQ(room.KachelText(1), "wartet") << f.schritt << ": the other row is untouched";
    }
    // Row 1 is powered off, dropped and added again with the same name and address. Its later
    // silence must read "keine Antwort", so the power-off mark went away with the old row.
    room.PCAusschalten(1);
    room.TruncatePCs(1);
    room.AddPC("pc2", "127.0.3.2", "");
    room.PCNichtErreicht(1);
    EXPECT_EQ(room.KachelText(1), "keine Antwort") << "a new row carries no old power-off";
    // Index 7 is past both rows: the call does nothing and KachelText still gives "wartet".
    room.PCNichtErreicht(7);  // no such row
    EXPECT_EQ(room.KachelText(7), "wartet");
}

TEST(RoomState, UserColumns) {
    Settings roomSettings;
    RoomState room{roomSettings};
    FuellePCs(room, 3);
    room.SetBenutzerServer(0, "anna");
    // "-" stored as a server user counts as no user, so the column goes back to "".
    room.SetBenutzerServer(0, "-");
    EXPECT_EQ(room.BenutzerServer()[0], "");
    room.SetBenutzerServer(7, "niemand");  // out of range: ignored

    // Each case is one client reply: the user, its registration word, whether the reply is stored,
    // and the client column afterwards.
    struct Fall {
        const char* benutzer;
        const char* reg;
        bool gespeichert;
        const char* client;
    };
    const std::vector<Fall> faelle{
        {"bob", "reg", true, "bob"},
        {"bob", "REG", true, "bob"},
        {"bob", "unreg", true, "bob*"},
        {"bob", "", true, "bob*"},
        {"???", "reg", false, ""},
        {"", "reg", false, ""},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(std::string(f.benutzer) + "/" + f.reg);
        // Client and display are reset before every case, so a value left by the previous case
        // cannot make a refused reply look stored.
        room.SetBenutzerClient(1, "");
        room.SetDisplay(1, "");
        EXPECT_EQ(room.ClientAntwort(1, f.benutzer, f.reg, ":0"), f.gespeichert);
        EXPECT_EQ(room.BenutzerClient()[1], f.client);
        EXPECT_EQ(room.DisplayListe()[1], f.gespeichert ? ":0" : "");
        EXPECT_EQ(room.Angemeldet(1), f.gespeichert);
    }
}

// One row of the label table: three Settings switches, row 0's server and client user, and what
// CLB_PC_setKennung must hand the sink. An empty optional means that text is not sent at all.
struct KennungFall {
    const char* name;
    const char* server;
    const char* client;
    bool nurNutzer;
    bool offline;
    bool grid;  // else list
    std::optional<std::string> menu;
    std::optional<std::string> liste;
    std::optional<std::string> checkBox;
    bool kachelLeeren;
};

TEST(RoomState, LabelsTable) {
    const std::vector<KennungFall> faelle{
        {"server user wins over client user", "anna", "bob*", false, false, false, "anna",
         "pc01 (anna)", std::nullopt, false},
        {"client user only", "", "bob*", false, false, false, "bob*", "pc01 (bob*)", std::nullopt, false},
        {"nobody", "", "", false, false, false, "pc01", "pc01", std::nullopt, false},
        {"grid: long caption", "anna", "", false, false, true, "anna", std::nullopt, "pc01 (anna)", false},
        {"grid: user names only", "anna", "", true, false, true, "anna", std::nullopt, "anna", false},
        {"grid, user names only, nobody: name, silver tile", "", "", true, false, true, "pc01",
         std::nullopt, "pc01", true},
        {"offline: no PC menu", "anna", "", false, true, false, std::nullopt, "pc01 (anna)",
         std::nullopt, false},
    };
    // Each case builds its own Settings and RoomState, because the room reads the settings it was
    // constructed with.
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Settings cfg;
        cfg.NurNutzernamenAnzeigen = f.nurNutzer;
        cfg.OfflineMode = f.offline;
        cfg.GetScreenAbfragen = f.grid;
        RoomState room(cfg);
        RecordingSink sink;
        room.SetSink(&sink);
        FuellePCs(room, 2);
        room.SetBenutzerServer(0, f.server);
        room.SetBenutzerClient(0, f.client);
        // List and checkbox texts are only sent for a built view. With an empty status,
        // BT_untenClick builds a list, or a grid when GetScreenAbfragen is set.
        room.BT_untenClick("");  // builds the list or the grid

        room.CLB_PC_setKennung(0);
        // One call yields exactly one KennungAnzeige, whatever the case.
        ASSERT_EQ(sink.kennungen.size(), 1u);
        const KennungAnzeige& a = sink.kennungen[0];
        EXPECT_EQ(a.index, 0);
        EXPECT_EQ(a.menuText, f.menu);
        EXPECT_EQ(a.listenText, f.liste);
        EXPECT_EQ(a.checkBoxText, f.checkBox);
        EXPECT_EQ(a.kachelLeeren, f.kachelLeeren);
    }
}

// With no view built, only the menu text is sent. Index 1, one past the only row, and -1 send
// nothing.
TEST(RoomState, LabelWithoutViewAndOutOfRange) {
    Settings roomSettings;
    RoomState room{roomSettings};
    RecordingSink sink;
    room.SetSink(&sink);
    FuellePCs(room, 1);
    room.CLB_PC_setKennung(0);
    ASSERT_EQ(sink.kennungen.size(), 1u);
    EXPECT_EQ(sink.kennungen[0].menuText, "pc01");
    EXPECT_FALSE(sink.kennungen[0].listenText.has_value());
    EXPECT_FALSE(sink.kennungen[0].checkBoxText.has_value());

    room.CLB_PC_setKennung(1);
    room.CLB_PC_setKennung(-1);
    EXPECT_EQ(sink.kennungen.size(), 1u);
}

// With verbose on, each call logs a START line with its index and an END line. This holds even for
// index 3, which has no row.
TEST(RoomState, VerboseLabelTrace) {
    Settings cfg;
    cfg.verbose = 1;
    RoomState room(cfg);
    RecordingLog log;
    room.SetLog(&log);
    FuellePCs(room, 1);
    room.CLB_PC_setKennung(0);
    room.CLB_PC_setKennung(3);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"CLB_PC_setKennung START (0)", "CLB_PC_setKennung END",
                                                   "CLB_PC_setKennung START (3)", "CLB_PC_setKennung END"}));
    // The room keeps reading the same Settings object, so turning verbose off afterwards silences
    // the next call.
    cfg.verbose = 0;  // the room reads the settings it was given
    log.lines.clear();
    room.CLB_PC_setKennung(0);
    EXPECT_TRUE(log.lines.empty());
}

// Each case is an outside name and the one-line plain text expected from Klartext. Markup stays
// literal. Tab, newline, CR, NUL and DEL each become one space. A stray or cut-off multibyte
// sequence becomes one fixed three-byte sequence.
TEST(RoomState, OutsideNamesBecomePlainText) {
    const std::vector<std::pair<std::string, std::string>> faelle{
        {"<b>anna</b> & co", "<b>anna</b> & co"},  // stays literal: labels are never markup
        {"an\nna\tx\r", "an na x "},
        {std::string("a\0b", 3), "a b"},
        {"m\xC3\xBCller", "m\xC3\xBCller"},
        {"bad\xFF", "bad\xEF\xBF\xBD"},
        {"cut\xC3", "cut\xEF\xBF\xBD"},
        {"evil\xE2\x80\xAEgpj.exe", "evilgpj.exe"},  // right-to-left override dropped
        {"x\x7F", "x "},
    };
    for (const auto& [ein, aus] : faelle) {
        EXPECT_EQ(Klartext(ein), aus) << ein;
    }
    // Long text is cut to kMaxAnzeigeZeichen. A second argument sets another limit, counted in
    // characters rather than bytes: of three two-byte characters, two pass.
    EXPECT_EQ(Klartext(std::string(200, 'a')).size(), kMaxAnzeigeZeichen);
    EXPECT_EQ(Klartext("\xC3\xBC\xC3\xBC\xC3\xBC", 2), "\xC3\xBC\xC3\xBC");

    Settings roomSettings;

    RoomState room{roomSettings};
    // Only the labels from KennungFuer pass through Klartext: ESC turns into a space in both kurz
    // and the "name (user)" form lang. The table itself keeps the bytes as received.
    room.AddPC("pc<b>01", "127.0.1.1", "");
    room.SetBenutzerServer(0, "<i>x</i>\x1b[31m");
    const Kennung k = room.KennungFuer(0);
    EXPECT_EQ(k.kurz, "<i>x</i> [31m");
    EXPECT_EQ(k.lang, "pc<b>01 (<i>x</i> [31m)");
    EXPECT_EQ(room.BenutzerServer()[0], "<i>x</i>\x1b[31m");  // stored as received
}

// AddPC refuses a name or MAC holding newline, CR or NUL, and refuses an empty name, leaving the
// table empty. A name with a hyphen and a space is still accepted.
TEST(RoomState, RowsWithControlCharactersInNameOrMacAreRefused) {
    Settings roomSettings;
    RoomState room{roomSettings};
    EXPECT_FALSE(room.AddPC("x\nprecommand=touch /tmp/p", "127.0.1.1", ""));
    EXPECT_FALSE(room.AddPC("pc01", "127.0.1.1", "00:11\r:22"));
    EXPECT_FALSE(room.AddPC("", "127.0.1.1", ""));
    EXPECT_FALSE(room.AddPC(std::string("pc\0" "1", 4), "127.0.1.1", ""));
    EXPECT_EQ(room.Anzahl(), 0);
    EXPECT_TRUE(room.AddPC("pc-01 Fenster", "127.0.1.1", "00:11:22:33:44:55"));
}

// The colour follows the shown text: the bare PC name gets kFarbeListeName, a text with a user in
// brackets gets kFarbeListeBenutzer.
TEST(RoomState, ListItemColour) {
    Settings roomSettings;
    RoomState room{roomSettings};
    FuellePCs(room, 1);
    EXPECT_EQ(room.ListenTextFarbe(0, "pc01"), kFarbeListeName);
    EXPECT_EQ(room.ListenTextFarbe(0, "pc01 (anna)"), kFarbeListeBenutzer);
}

TEST(RoomState, ExpandAndCollapseListOnline) {
    Settings roomSettings;
    RoomState room{roomSettings};
    FuellePCs(room, 3);

    // While the status is one of these three, a click returns Nichts and leaves the view
    // collapsed.
    for (const char* status : {"GetPC-start", "GRST", "SRST"}) {
        EXPECT_EQ(room.BT_untenClick(status).schritt, AufklappSchritt::Nichts) << status;
    }
    EXPECT_FALSE(room.Ausgeklappt());

    // The first click with an empty status builds the list and ticks every row. Its plan asks to
    // stop the login timer, start polling and run the logins timer. The getinfo timer is not
    // started for a list.
    AufklappPlan plan = room.BT_untenClick("");
    EXPECT_EQ(plan.schritt, AufklappSchritt::ListeAufbauen);
    EXPECT_TRUE(plan.loginTimerStoppen);
    EXPECT_TRUE(plan.pollingStarten);
    EXPECT_TRUE(plan.timerLogins);
    EXPECT_FALSE(plan.timerGetinfo);
    EXPECT_TRUE(room.ListeSichtbar());
    EXPECT_TRUE(room.Ausgeklappt());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(room.Haken(i));

    room.SetHaken(1, false);
    // "GLIN" is not one of the blocking statuses, so the click collapses. The list stays built and
    // row 1 stays unticked.
    EXPECT_EQ(room.BT_untenClick("GLIN").schritt, AufklappSchritt::Einklappen);
    EXPECT_FALSE(room.Ausgeklappt());
    EXPECT_TRUE(room.ListeSichtbar());  // survives the collapse
    EXPECT_FALSE(room.Haken(1));

    // Expanding again only shows the existing list (ListeZeigen) and does not tick all rows again.
    plan = room.BT_untenClick("");
    EXPECT_EQ(plan.schritt, AufklappSchritt::ListeZeigen);
    EXPECT_FALSE(room.Haken(1));
}

// OfflineMode still builds the list but starts no polling. The next click collapses as online.
TEST(RoomState, ExpandOfflineDoesNotPoll) {
    Settings cfg;
    cfg.OfflineMode = true;
    RoomState room(cfg);
    FuellePCs(room, 2);
    const AufklappPlan plan = room.BT_untenClick("");
    EXPECT_EQ(plan.schritt, AufklappSchritt::ListeAufbauen);
    EXPECT_FALSE(plan.pollingStarten);
    EXPECT_EQ(room.BT_untenClick("").schritt, AufklappSchritt::Einklappen);
}

// GetScreenAbfragen builds a grid of tiles instead of a list. Without a stored layout, the tile
// size is taken from ThumbnailWidth and ThumbnailHeight.
TEST(RoomState, BuildGridWithoutAndWithStoredLayout) {
    Settings cfg;
    cfg.GetScreenAbfragen = true;
    cfg.GetinfoAbfragen = true;
    cfg.ThumbnailWidth = 250;
    cfg.ThumbnailHeight = 180;
    RoomState room(cfg);
    FuellePCs(room, 4);
    room.EigenerPCName = "lehrer";

    AufklappPlan plan = room.BT_untenClick("");
    EXPECT_EQ(plan.schritt, AufklappSchritt::ScreensAufbauen);
    EXPECT_TRUE(plan.timerGetinfo);
    EXPECT_TRUE(room.ScreensSichtbar());
    EXPECT_FALSE(room.LayoutAktiv());
    EXPECT_EQ(room.ThumbBreite, 250);
    EXPECT_EQ(room.ThumbHoehe, 180);
    EXPECT_EQ(room.AnzahlThumbnails(), 4);
    // Without a layout, the own-PC tile index is 0. With the stored layout below, it is 1.
    EXPECT_EQ(room.EigenerPCTile(), 0);
    EXPECT_EQ(room.EinAusBlendenText(), "Ausblenden");

    // Collapse, then expand: the grid already exists, so it is shown (ScreensZeigen), not rebuilt.
    room.BT_untenClick("");
    EXPECT_EQ(room.BT_untenClick("").schritt, AufklappSchritt::ScreensZeigen);

    // CLB_Clear drops the grid, so the next click rebuilds it and consults LeseLayout.
    room.CLB_Clear();
    // A LeseLayout that returns true supplies tile size, positions for the four rows and a place
    // for the own PC. That turns LayoutAktiv on and adds a tile captioned with the own name after
    // two spaces.
    room.LeseLayout = [](RoomState& r) {
        r.ThumbBreite = 120;
        r.ThumbHoehe = 100;
        r.LayoutX = {10, 140, 270, 400};
        r.LayoutY = {20, 20, 20, 20};
        r.EigenerPCX = 300;
        r.EigenerPCY = 200;
        return true;
    };
    EXPECT_EQ(room.BT_untenClick("").schritt, AufklappSchritt::ScreensAufbauen);
    EXPECT_TRUE(room.LayoutAktiv());
    EXPECT_EQ(room.ThumbBreite, 120);
    EXPECT_EQ(room.EigenerPCTile(), 1);
    EXPECT_EQ(room.EigenerPCKachelText(), "  lehrer");
    // Index 4 is the tile after the four PC rows, the own PC's, and it carries no tick.
    EXPECT_FALSE(room.Haken(4));  // the own-PC tile has no tick
}

TEST(RoomState, ClearRemovesViewsAndSelectsAllAgain) {
    Settings cfg;
    RoomState room(cfg);
    RecordingSink sink;
    RecordingLog log;
    room.SetSink(&sink);
    room.SetLog(&log);
    FuellePCs(room, 3);

    room.BT_untenClick("");
    room.SetHaken(0, false);
    // Clearing a built list hides and collapses it, reports (list, no grid) to the sink once and
    // logs a START/END pair.
    room.CLB_Clear();
    EXPECT_FALSE(room.ListeSichtbar());
    EXPECT_FALSE(room.Ausgeklappt());
    EXPECT_FALSE(room.AnsichtAufgebaut());
    EXPECT_EQ(sink.geleert, (std::vector<std::pair<bool, bool>>{{true, false}}));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"CLB-Clear START", "CLB-Clear END"}));

    // Grid: cleared with its own lines, tile counts reset.
    cfg.GetScreenAbfragen = true;
    // cfg is read through the room, so this click now builds a grid. Its clear logs the tile count
    // 3 and resets the count to 0.
    room.BT_untenClick("");
    log.lines.clear();
    room.CLB_Clear();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Screen-Bilder-Clear START (3)", "Screen-Bilder-Clear END"}));
    EXPECT_EQ(room.AnzahlThumbnails(), 0);

    // Nothing built: nothing to clear, nothing logged.
    log.lines.clear();
    // A second clear finds no view and logs nothing.
    room.CLB_Clear();
    EXPECT_TRUE(log.lines.empty());
}

// Adding or truncating rows while a view is built clears that view and tells the sink, so a view
// never shows rows the table has changed under it.
TEST(RoomState, ChangingRowsClearsABuiltView) {
    Settings roomSettings;
    RoomState room{roomSettings};
    RecordingSink sink;
    room.SetSink(&sink);
    FuellePCs(room, 2);
    room.BT_untenClick("");
    ASSERT_TRUE(room.ListeSichtbar());

    room.AddPC("pc03", "127.0.1.3", "");
    EXPECT_FALSE(room.ListeSichtbar());
    EXPECT_EQ(sink.geleert.size(), 1u);

    // The list is rebuilt first, so the truncation has a view to clear.
    room.BT_untenClick("");
    room.TruncatePCs(1);
    EXPECT_FALSE(room.ListeSichtbar());
    EXPECT_EQ(sink.geleert.size(), 2u);
}

// StartWithScreens is copied into startWithScreensOffen when the room is constructed; the default
// Settings leave it false.
TEST(RoomState, StartWithScreensIsTakenOver) {
    Settings cfg;
    cfg.StartWithScreens = true;
    EXPECT_TRUE(RoomState(cfg).startWithScreensOffen);
    const Settings standard;
    EXPECT_FALSE(RoomState(standard).startWithScreensOffen);
}

}  // namespace
}  // namespace kora
