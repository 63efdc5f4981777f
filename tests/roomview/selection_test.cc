// SPDX-License-Identifier: GPL-3.0-or-later
#include "roomview/selection.h"

#include "room_view_fixture.h"
#include "roomview/comma_text.h"
#include "roomview/pc_menu.h"
#include "tests/support/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kora {
namespace {

using test::FuellePCs;
using test::RecordingLog;
using test::RecordingSink;

TEST(Selection, ExpandedListWithItemsZeroAndTwoTicked) {
    // The room is built on this Settings object, which outlives it here. Further down, settings
    // changed after construction still take effect, so the room reads them and does not keep a
    // snapshot.
    Settings roomSettings;
    RoomState room{roomSettings};
    FuellePCs(room, 3);
    // Expanding builds the list with every row ticked, which is why unticking row 1 alone leaves
    // rows 0 and 2.
    room.BT_untenClick("");
    room.SetHaken(1, false);
    EXPECT_EQ(getSelectedIPs(room), (std::vector<std::string>{"127.0.1.1", "127.0.1.3"}));
}

TEST(Selection, NoViewMeansEveryPCAndCollapsedViewKeepsTicks) {
    Settings roomSettings;
    RoomState room{roomSettings};
    FuellePCs(room, 3);
    // With no view built there are no ticks to read, so every PC counts and the result equals the
    // full IP list.
    EXPECT_EQ(getSelectedIPs(room), room.PCIPs());

    room.BT_untenClick("");
    room.SetHaken(0, false);
    // The second click on the same button collapses the list. The tick removed from row 0
    // survives, so rows 1 and 2 stay selected.
    room.BT_untenClick("");  // collapse
    EXPECT_EQ(getSelectedIPs(room), (std::vector<std::string>{"127.0.1.2", "127.0.1.3"}));

    // A new PC list clears the views: everybody counts again.
    room.ClearPCs();
    // With the views gone, the two new PCs both count again and the result is the whole, now
    // shorter, IP list.
    FuellePCs(room, 2);
    EXPECT_EQ(getSelectedIPs(room), room.PCIPs());
}

TEST(Selection, GridTicksWorkLikeListTicks) {
    Settings cfg;
    // With screen polling on, the ticks of the thumbnail grid feed the selection the same way the
    // list's ticks do.
    cfg.GetScreenAbfragen = true;
    RoomState room(cfg);
    FuellePCs(room, 3);
    room.BT_untenClick("");
    room.SetHaken(2, false);
    // Unticking tile 2 leaves tiles 0 and 1, mirroring the list case.
    EXPECT_EQ(getSelectedIPs(room), (std::vector<std::string>{"127.0.1.1", "127.0.1.2"}));
}

TEST(Selection, SelectedUsersAreServerUsersWithoutDomain) {
    Settings roomSettings;
    RoomState room{roomSettings};
    FuellePCs(room, 5);
    // The debug form below keeps the domain prefix. The ticked-view form drops everything up to
    // the backslash.
    room.SetBenutzerServer(0, "SCHULE\\anna");
    room.SetBenutzerServer(1, "bernd");
    room.SetBenutzerClient(2, "carla*");  // known to the PC only: never counted
    room.SetBenutzerServer(3, "dora");
    // A name with blanks is quoted as one comma-text item in both forms.
    room.SetBenutzerServer(4, "emil mit blank");

    // Without a view: the debug form for every row.
    EXPECT_EQ(getSelectedUser(room), "SCHULE\\anna(0),bernd(1),(2),dora(3),\"emil mit blank(4)\"");

    // Once the view is built, only ticked rows with a server user count. Row 2 has just a client
    // user and row 3 is unticked, so three names remain, without indices.
    room.BT_untenClick("");
    room.SetHaken(3, false);
    EXPECT_EQ(getSelectedUser(room), "anna,bernd,\"emil mit blank\"");

    // Unticking every row leaves no user and an empty result.
    BT_KeineClick(room);
    EXPECT_EQ(getSelectedUser(room), "");
}

TEST(Selection, SelectionButtons) {
    Settings roomSettings;
    RoomState room{roomSettings};
    RecordingSink sink;
    // The sink counts tick-change notifications in hakenGeaendert, which the later expectations
    // check.
    room.SetSink(&sink);
    FuellePCs(room, 4);
    room.SetBenutzerServer(0, "anna");
    room.SetBenutzerClient(2, "carla*");  // "Angemeldet" counts the PC's own report

    BT_alleClick(room);  // no view built: nothing to tick
    // The click made before any view existed raised no notification.
    EXPECT_EQ(sink.hakenGeaendert, 0);

    room.BT_untenClick("");
    BT_KeineClick(room);
    EXPECT_EQ(getSelectedIPs(room), std::vector<std::string>{});
    BT_AngemeldetClick(room);
    EXPECT_EQ(getSelectedIPs(room), (std::vector<std::string>{"127.0.1.1", "127.0.1.3"}));
    BT_alleClick(room);
    EXPECT_EQ(getSelectedIPs(room), room.PCIPs());
    // The three clicks on the built view (Keine, Angemeldet and Alle) brought the count from 0 to
    // 3.
    EXPECT_EQ(sink.hakenGeaendert, 3);

    // The buttons act on the view the configuration chooses: the grid is
    // not built, so nothing changes.
    roomSettings.GetScreenAbfragen = true;
    // roomSettings is changed after the room was built, and the room follows it. The buttons now
    // look for the grid, which was never built, so the list keeps every tick and all IPs stay
    // selected.
    BT_KeineClick(room);
    EXPECT_EQ(getSelectedIPs(room), room.PCIPs());
}

TEST(Selection, StatusLine) {
    Settings roomSettings;
    RoomState room{roomSettings};
    room.Raumname = "R101";
    // The text is two blanks, then "user in room". While the room is not known, "(No Classroom)"
    // is appended.
    EXPECT_EQ(AktualisiereToolbar(room, "lehrer"), "  lehrer in R101 (No Classroom)");
    room.RaumBekannt = true;
    EXPECT_EQ(AktualisiereToolbar(room, "lehrer"), "  lehrer in R101");
    room.Zweitraum = "R102";
    // A second room is shown as "(+ name)" after the first.
    EXPECT_EQ(AktualisiereToolbar(room, "lehrer"), "  lehrer in R101 (+ R102)");
    // A given message replaces the whole user-and-room text, keeping only the two leading blanks.
    EXPECT_EQ(AktualisiereToolbar(room, "lehrer", "Get PC List ..."), "  Get PC List ...");
    room.Raumname = "R1\n<b>01</b>";
    room.Zweitraum.clear();
    // The newline in the room name becomes a blank. The markup passes through as plain characters.
    EXPECT_EQ(AktualisiereToolbar(room, "lehrer"), "  lehrer in R1 <b>01</b>");

    roomSettings.StatusBarVisible = false;
    // With the status bar hidden, no text is produced at all, for the message form too.
    EXPECT_FALSE(AktualisiereToolbar(room, "lehrer").has_value());
    EXPECT_FALSE(AktualisiereToolbar(room, "lehrer", "Get PC List ...").has_value());
}

using M = MenuId;

// One row of the menu table. The three flags set up the room and the input; sichtbar and aktiv
// list the expected visible and enabled values; unberuehrt lists menus whose change must carry
// neither value.
struct MenueFall {
    const char* name;
    bool offline;
    bool admin;
    bool raumBekannt;
    std::vector<std::pair<M, bool>> sichtbar;
    std::vector<std::pair<M, bool>> aktiv;
    std::vector<M> unberuehrt;  // neither visibility nor enabled state touched
};

TEST(Selection, AktualisiereMenueOnlineOfflineAdminNotAdmin) {
    const std::vector<MenueFall> faelle{
        {"online, admin, room known",
         false,
         true,
         true,
         {{M::IT_Raeume, false}, {M::Menu_Konfig, true}, {M::IT_KDPass, true}, {M::IT_VNCPass, true},
          {M::IT_Layout, true}},
         {{M::IT_Raumwechseln, true}, {M::IT_Prog_Konfig, true}, {M::IT_KDPass, true},
          {M::IT_VNCPass, true}, {M::IT_Zweitraum, true}, {M::IT_Reset, true}, {M::IT_freigeben, true},
          {M::IT_logout, true}, {M::IT_Reboot, true}, {M::IT_Poweroff, true}, {M::IT_nachricht, true},
          {M::IT_Befehl, true}, {M::IT_WOL, true}, {M::Menu_PC, true}},
         {M::IT_WLAN, M::IT_StopTimer, M::IT_Getscreen}},
        {"online, not admin, room unknown",
         false,
         false,
         false,
         {{M::IT_Raeume, false}, {M::IT_KDPass, false}, {M::IT_VNCPass, false}, {M::IT_Layout, false}},
         {{M::IT_Raumwechseln, true}, {M::IT_Prog_Konfig, true}, {M::IT_Reset, false},
          {M::IT_WOL, false}, {M::IT_freigeben, false}, {M::IT_logout, false}, {M::IT_Reboot, false},
          {M::IT_Poweroff, false}},
         {M::Menu_Konfig, M::IT_Zweitraum, M::IT_nachricht, M::IT_Befehl}},
        {"offline, admin",
         true,
         true,
         false,
         {{M::IT_Raeume, true}, {M::IT_Zweitraum, false}, {M::IT_freigeben, false}, {M::IT_WLAN, false},
          {M::IT_KDPass, true}, {M::IT_VNCPass, true}, {M::IT_Layout, true}, {M::IT_Getscreen, false},
          {M::IT_Einzelbefehle, false}},
         {{M::IT_nachricht, true}, {M::IT_Befehl, true}, {M::IT_logout, true}, {M::IT_Reboot, true},
          {M::IT_Poweroff, true}, {M::IT_WOL, true}, {M::IT_Raumwechseln, false},
          {M::IT_Prog_Konfig, true}, {M::IT_KDPass, true}, {M::IT_VNCPass, true}, {M::IT_Layout, true},
          {M::IT_Raeume, true}, {M::IT_StopTimer, false}},
         {M::Menu_Konfig, M::Menu_PC, M::IT_Reset}},
        {"offline, not admin",
         true,
         false,
         true,
         {{M::IT_Raeume, true}, {M::IT_KDPass, false}, {M::IT_VNCPass, false}, {M::IT_Layout, false}},
         {{M::IT_nachricht, true}, {M::IT_Raumwechseln, false}, {M::IT_StopTimer, false}},
         {M::IT_Prog_Konfig, M::Menu_PC}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Settings cfg;
        cfg.OfflineMode = f.offline;
        // PCMenueSperrVisible is the same in every case, so only the three table flags vary
        // between cases.
        cfg.PCMenueSperrVisible = true;
        RoomState room(cfg);
        room.RaumBekannt = f.raumBekannt;
        RecordingLog log;
        room.SetLog(&log);
        MenueEingabe e;
        e.istAdmin = f.admin;
        // Each menu's change holds optional visible and enabled values. An empty optional means
        // the menu is left as it was.
        const MenueModell m = AktualisiereMenue(room, e);
        for (const auto& [id, wert] : f.sichtbar) {
            EXPECT_EQ(m.aenderungen.Menu(id).visible, wert) << MenuName(id);
        }
        for (const auto& [id, wert] : f.aktiv) {
            EXPECT_EQ(m.aenderungen.Menu(id).enabled, wert) << MenuName(id);
        }
        for (M id : f.unberuehrt) {
            EXPECT_FALSE(m.aenderungen.Menu(id).visible.has_value()) << MenuName(id);
            EXPECT_FALSE(m.aenderungen.Menu(id).enabled.has_value()) << MenuName(id);
        }
        // The login poll timer gets a value when online and stays unset when offline.
        EXPECT_EQ(m.TimerLoginsAbfragen.has_value(), !f.offline);
        EXPECT_EQ(log.lines.front(), "AktualisiereMenue START");
        EXPECT_EQ(log.lines.back(), "AktualisiereMenue END");
    }
}

// The same room is updated several times, so what the room remembers between calls is tested as
// well as each result.
TEST(Selection, AktualisiereMenuePCMenuPollingAndScreensAtStart) {
    Settings cfg;
    cfg.PCMenueEigenerPCVisible = true;
    cfg.GetinfoAbfragen = true;
    cfg.StartWithScreens = true;
    RoomState room(cfg);
    RecordingLog log;
    room.SetLog(&log);

    // Room unknown, no LMN7: only the own-PC menu is in use, Menu_PC hidden.
    MenueModell m = AktualisiereMenue(room, {});
    // Empty braces pass a default-built MenueEingabe. While the room is unknown, Menu_PC is
    // hidden.
    EXPECT_EQ(m.aenderungen.Menu(M::Menu_PC).visible, false);
    EXPECT_EQ(m.TimerLoginsAbfragen, true);
    EXPECT_EQ(m.TimerGetinfoAbfragen, true);
    // Screens are not started while the room is unknown, even though StartWithScreens is set.
    EXPECT_FALSE(m.ScreensStarten);

    // Room known: the own-PC menu keeps Menu_PC visible; screens start once.
    room.RaumBekannt = true;
    m = AktualisiereMenue(room, {});
    EXPECT_EQ(m.aenderungen.Menu(M::Menu_PC).visible, true);
    EXPECT_TRUE(m.ScreensStarten);
    EXPECT_TRUE(log.Contains("Thumbnails werden aktiviert ..."));
    // A further call on the same room returns false, so the room remembers that the screens were
    // started.
    EXPECT_FALSE(AktualisiereMenue(room, {}).ScreensStarten);

    // LMN7 switches the own-PC menu off for good.
    MenueEingabe lmn7;
    lmn7.LMN7Umgebung = true;
    m = AktualisiereMenue(room, lmn7);
    EXPECT_TRUE(m.PCMenueEigenerPCAus);
    // The switch-off reaches the room itself: EigenerPCMenue now reports false.
    EXPECT_FALSE(room.EigenerPCMenue());
    EXPECT_EQ(m.aenderungen.Menu(M::Menu_PC).visible, false);
    // Menu_PC is hidden but left enabled.
    EXPECT_EQ(m.aenderungen.Menu(M::Menu_PC).enabled, true);
}

// Each call returns how much the window must grow for the administrator menu bar.
TEST(Selection, AdministratorMenuGrowsTheWindowOnce) {
    MenueEingabe admin;
    admin.istAdmin = true;

    Settings roomSettings;

    RoomState room{roomSettings};
    admin.MenueHoehe = 0;
    // The first call on a fresh room, with no menu height counted yet, asks for 23.
    EXPECT_EQ(AktualisiereMenue(room, admin).FensterHoeheZuwachs, 23);
    // The same room asks for nothing on the next call, so the growth happens once per room.
    EXPECT_EQ(AktualisiereMenue(room, admin).FensterHoeheZuwachs, 0);

    // A menu bar already counted in the window height is not counted twice.
    Settings mitLeisteSettings;
    RoomState mitLeiste{mitLeisteSettings};
    admin.MenueHoehe = 23;
    // This is a fresh room, but the input reports the bar's 23 as already counted, so nothing is
    // added.
    EXPECT_EQ(AktualisiereMenue(mitLeiste, admin).FensterHoeheZuwachs, 0);

    // Unity has no menu-bar height.
    Settings unitySettings;
    RoomState unity{unitySettings};
    admin.MenueHoehe = 0;
    admin.MenueHoeheStd = 0;
    // With MenueHoeheStd at 0 there is nothing to add, even on a fresh room with MenueHoehe at 0.
    EXPECT_EQ(AktualisiereMenue(unity, admin).FensterHoeheZuwachs, 0);
}

TEST(Selection, ResetRaumButtons) {
    // Entry n belongs to function n. A value of 0 marks a function without a place, as the end of
    // the test shows by zeroing entry 2.
    std::array<int, kAnzahlFunktionen + 1> alle{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    struct Fall {
        const char* status;
        std::optional<bool> internet, intranet, filter;  // normal button shown
    };
    // Items 1 to 3 after the room name set internet, intranet and URL filter. "on" and "off" in
    // any case pick a side; any other text, an empty item or a missing item leaves the pair unset.
    const std::vector<Fall> faelle{
        {"R101,on,off,on,30", true, false, true},
        {"R101,off,ON,Off,45", false, true, false},
        {"R101,an,,on,0", std::nullopt, std::nullopt, true},
        {"R101,on", true, std::nullopt, std::nullopt},  // short status: the rest unchanged
        {"", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.status);
        RecordingLog log;
        // The log pointer is optional; the call further down passes none.
        const RaumButtonsModell m = ResetRaumButtons(f.status, alle, &log);
        // Every call stops the room-reset timer, whatever the status.
        EXPECT_TRUE(m.resetRaumTimerStoppen);
        EXPECT_EQ(log.lines, (std::vector<std::string>{"ResetRaumButtons START", "ResetRaumButtons END"}));
        const std::vector<std::tuple<ButtonId, ButtonId, std::optional<bool>>> paare{
            {ButtonId::BT_I_green, ButtonId::BT_I_red, f.internet},
            {ButtonId::BT_IR_green, ButtonId::BT_IR_red, f.intranet},
            {ButtonId::BT_U_aktiv, ButtonId::BT_U_frei, f.filter},
        };
        for (const auto& [normal, alt, an] : paare) {
            SCOPED_TRACE(ButtonName(normal));
            const ControlChange n = m.aenderungen.Button(normal);
            const ControlChange a = m.aenderungen.Button(alt);
            // Both buttons of every pair with a place are enabled, even when their visibility
            // stays unset.
            EXPECT_EQ(n.enabled, true);
            EXPECT_EQ(a.enabled, true);
            EXPECT_EQ(n.visible, an);
            // The other button is shown exactly when the normal one is hidden. With no value for
            // the normal one, it stays unset too.
            EXPECT_EQ(a.visible, an ? std::optional<bool>(!*an) : std::nullopt);
        }
    }

    // Functions without a place are left alone.
    std::array<int, kAnzahlFunktionen + 1> ohneIntranet = alle;
    ohneIntranet[2] = 0;
    const RaumButtonsModell m = ResetRaumButtons("R101,on,on,on,30", ohneIntranet);
    EXPECT_FALSE(m.aenderungen.Button(ButtonId::BT_IR_green).enabled.has_value());
    EXPECT_FALSE(m.aenderungen.Button(ButtonId::BT_IR_red).visible.has_value());
    // Three pairs of two buttons make six changes; without the intranet pair, four are left.
    EXPECT_EQ(m.aenderungen.buttons.size(), 4u);
}

TEST(Selection, ControlGroups) {
    // With false, false the group disables its eight buttons; true, false enables them; with the
    // second argument true, nothing is produced.
    const ControlChanges sperr = SperrButtonsAktiv(false, false);
    EXPECT_EQ(sperr.buttons.size(), 8u);
    for (const auto& [id, c] : sperr.buttons) {
        EXPECT_EQ(c.enabled, false) << ButtonName(id);
        EXPECT_FALSE(c.visible.has_value());
        // ButtonFunktion never yields 4 for these buttons, so function 4's pair lies outside this
        // group.
        EXPECT_NE(ButtonFunktion(id), 4);
    }
    EXPECT_EQ(SperrButtonsAktiv(true, false).Button(ButtonId::BT_D_red).enabled, true);

    // The screen group enables the screen-lock pair, the message, power and command buttons, and
    // the logout, reboot, power-off and WOL menu items.
    const ControlChanges bild = BildschirmButtonsAktiv(true, false);
    for (ButtonId id : {ButtonId::BT_L_red, ButtonId::BT_L_green, ButtonId::BT_Nachricht,
                        ButtonId::BT_Power, ButtonId::BT_Befehl}) {
        EXPECT_EQ(bild.Button(id).enabled, true) << ButtonName(id);
    }
    for (M id : {M::IT_logout, M::IT_Reboot, M::IT_Poweroff, M::IT_WOL}) {
        EXPECT_EQ(bild.Menu(id).enabled, true) << MenuName(id);
    }
    // The message menu item is not in this group, so its enabled value stays unset.
    EXPECT_FALSE(bild.Menu(M::IT_nachricht).enabled.has_value());

    // Offline: nothing changes.
    for (const ControlChanges& c : {SperrButtonsAktiv(true, true), BildschirmButtonsAktiv(false, true)}) {
        EXPECT_TRUE(c.buttons.empty());
        for (const auto& m : c.menus) EXPECT_FALSE(m.enabled.has_value());
    }
}

TEST(Selection, PCListButtonsFollowTheExpandedState) {
    Settings roomSettings;
    RoomState room{roomSettings};
    FuellePCs(room, 1);
    // The second argument says whether the tool bar has a place for these buttons.
    ControlChanges c = PCListKnoepfe(room, true);
    EXPECT_EQ(c.Button(ButtonId::BT_unten).visible, true);
    EXPECT_EQ(c.Button(ButtonId::BT_oben).visible, false);

    room.BT_untenClick("");
    // Expanded, the pair swaps and the collapse button is enabled.
    c = PCListKnoepfe(room, true);
    EXPECT_EQ(c.Button(ButtonId::BT_unten).visible, false);
    EXPECT_EQ(c.Button(ButtonId::BT_oben).visible, true);
    EXPECT_EQ(c.Button(ButtonId::BT_oben).enabled, true);

    // Without a tool-bar place neither ever shows (screens at start).
    c = PCListKnoepfe(room, false);
    EXPECT_EQ(c.Button(ButtonId::BT_unten).visible, false);
    EXPECT_EQ(c.Button(ButtonId::BT_oben).visible, false);

    roomSettings.OfflineMode = true;
    // Offline mode, read from roomSettings after construction, hides both buttons even with a
    // place and an expanded list.
    c = PCListKnoepfe(room, true);
    EXPECT_EQ(c.Button(ButtonId::BT_unten).visible, false);
    EXPECT_EQ(c.Button(ButtonId::BT_oben).visible, false);
}

TEST(Selection, PerPCMenuEntries) {
    Settings cfg;
    // Default settings hide the PC menu item and give no PC actions, while the tile popup still
    // has two entries.
    EXPECT_FALSE(PCMenuItemSichtbar(cfg));
    EXPECT_TRUE(PcActionEntries(cfg).empty());
    // Thumbnail popup: lock and release by default.
    auto t = TileActionEntries(cfg);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].caption, "Sperren");
    EXPECT_EQ(t[1].aktion, PCAktion::Freigeben);

    cfg.PCMenueVNCVisible = true;
    cfg.PCMenuePowerVisible = true;
    cfg.PCMenueShotVisible = true;
    // The three switches give six entries: two from VNC, three from power and one from the
    // screenshot, in this order.
    const auto p = PcActionEntries(cfg);
    std::vector<std::string> captions;
    for (const auto& e : p) captions.push_back(e.caption);
    EXPECT_EQ(captions, (std::vector<std::string>{"Zeigen", "Verbinden", "Logout", "Reboot", "Power Off",
                                                  "Screen Shot"}));
    EXPECT_TRUE(p[0].enabled);
    std::vector<PCAktion> aktionen;
    for (const auto& e : p) aktionen.push_back(e.aktion);
    // Captions and actions line up one to one, in the same order.
    EXPECT_EQ(aktionen, (std::vector<PCAktion>{PCAktion::Zeigen, PCAktion::Verbinden, PCAktion::Logout,
                                               PCAktion::Reboot, PCAktion::PowerOff, PCAktion::ScreenShot}));

    // VNC entries of the popup follow the same availability.
    cfg = Settings{};
    cfg.ScreenMenueVNCVisible = true;
    // With cfg reset, only the popup's VNC switch is on, and "Zeigen" heads the popup, enabled.
    t = TileActionEntries(cfg);
    EXPECT_EQ(t[0].caption, "Zeigen");
    EXPECT_TRUE(t[0].enabled);
}

TEST(CommaText, SplitAndJoin) {
    // Splitting treats commas and blanks outside quotes as separators and trims blanks around
    // items. A doubled quote inside quotes becomes one quote, an unclosed quote runs to the end,
    // empty text gives no items, and a trailing comma gives an empty last item.
    const std::vector<std::pair<std::string, std::vector<std::string>>> faelle{
        {"R101,on,off,on,45", {"R101", "on", "off", "on", "45"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {",a", {"", "a"}},
        {" a , b ", {"a", "b"}},
        {"a b", {"a", "b"}},
        {"\"x y\",\"say \"\"hi\"\"\"", {"x y", "say \"hi\""}},
        {"\"open", {"open"}},
        {"", {}},
    };
    for (const auto& [text, items] : faelle) {
        EXPECT_EQ(KommaTextTeilen(text), items) << text;
    }
    const std::vector<std::string> items{"anna", "b c", "d,e", "f\"g", ""};
    // Joining quotes any item that holds a blank, comma or quote and doubles its inner quotes. An
    // empty item stays empty, so the text ends in a comma.
    EXPECT_EQ(KommaTextVerbinden(items), "anna,\"b c\",\"d,e\",\"f\"\"g\",");
    // Splitting the joined text gives back the same items.
    EXPECT_EQ(KommaTextTeilen(KommaTextVerbinden({"anna", "b c", "d,e", "f\"g"})),
              (std::vector<std::string>{"anna", "b c", "d,e", "f\"g"}));
}

}  // namespace
}  // namespace kora
