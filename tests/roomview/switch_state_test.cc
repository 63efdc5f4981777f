// SPDX-License-Identifier: GPL-3.0-or-later
// The switch model of the tool bar: sides, enabled states, waiting, WLAN,
// the room status, and what it announces.
#include "roomview/switch_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kora {
namespace {

// Records every function the model announces as changed, and for each room-status announcement the
// status text read at that moment. Both connections are dropped in the destructor, so no later
// emission reaches a destroyed Recorder.
struct Recorder {
    explicit Recorder(SwitchState& m) {
        changed = m.signal_changed().connect([this](ToolFunction f) { functions.push_back(f); });
        // m is captured by reference and read when the signal fires, so the recorded text is the
        // status already stored.
        status = m.signal_room_status().connect([this, &m] { statuses.push_back(m.RoomStatus()); });
    }
    ~Recorder() {
        changed.disconnect();
        status.disconnect();
    }
    std::vector<ToolFunction> functions;
    std::vector<std::string> statuses;
    sigc::connection changed, status;
};

using F = ToolFunction;

// A new model shows green for every function, with both sides disabled and nothing waiting. WLAN
// starts in Choose, which shows the blue choose button and hides the green and red ones.
TEST(SwitchState, StartsGreenDisabledNotWaitingWithWlanToChoose) {
    SwitchState m;
    for (F f : kToolFunctions) {
        EXPECT_EQ(m.Shown(f), Side::Green) << Number(f);
        EXPECT_FALSE(m.Enabled(f, Side::Green)) << Number(f);
        EXPECT_FALSE(m.Enabled(f, Side::Red)) << Number(f);
        EXPECT_FALSE(m.Waiting(f)) << Number(f);
    }
    EXPECT_EQ(m.Wlan(), WlanState::Choose);
    EXPECT_EQ(m.RoomStatus(), "");
    EXPECT_TRUE(m.ButtonShown(ButtonId::BT_I_green));
    EXPECT_FALSE(m.ButtonShown(ButtonId::BT_I_red));
    EXPECT_TRUE(m.ButtonShown(ButtonId::bt_wlan_blau));
    EXPECT_FALSE(m.ButtonShown(ButtonId::bt_wlan_green));
    EXPECT_FALSE(m.ButtonShown(ButtonId::bt_wlan_red));
}

// Two-button functions map both ways between function, side and button. Single-button functions
// have only a green side, so their red lookup yields no button.
TEST(SwitchState, IdentifiersMapToTheirButtons) {
    const struct {
        F function;
        ButtonId green;
        std::optional<ButtonId> red;
    } cases[] = {
        {F::Internet, ButtonId::BT_I_green, ButtonId::BT_I_red},
        {F::Intranet, ButtonId::BT_IR_green, ButtonId::BT_IR_red},
        {F::URLFilter, ButtonId::BT_U_aktiv, ButtonId::BT_U_frei},
        {F::ScreenLock, ButtonId::BT_L_green, ButtonId::BT_L_red},
        {F::Drucker, ButtonId::BT_D_Green, ButtonId::BT_D_red},
        {F::WLAN, ButtonId::bt_wlan_blau, ButtonId::bt_wlan_red},
        {F::Austeilen, ButtonId::BT_Austeilen, std::nullopt},
        {F::Einsammeln, ButtonId::BT_Einsammeln, std::nullopt},
        {F::Nachricht, ButtonId::BT_Nachricht, std::nullopt},
        {F::Power, ButtonId::BT_Power, std::nullopt},
        {F::Befehl, ButtonId::BT_Befehl, std::nullopt},
        {F::PCList, ButtonId::BT_unten, ButtonId::BT_oben},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Number(c.function));
        EXPECT_EQ(ButtonOf(c.function, Side::Green), c.green);
        EXPECT_EQ(ButtonOf(c.function, Side::Red), c.red);
        EXPECT_EQ(FunctionOf(c.green), c.function);
        EXPECT_EQ(SideOf(c.green), Side::Green);
        if (c.red) {
            EXPECT_EQ(FunctionOf(*c.red), c.function);
            EXPECT_EQ(SideOf(*c.red), Side::Red);
        }
        // Number and FunctionOf round-trip for every function in the table.
        EXPECT_EQ(FunctionOf(Number(c.function)), c.function);
    }
    // bt_wlan_green is not what ButtonOf gives for WLAN's green side, yet it still maps back to
    // WLAN, green side.
    EXPECT_EQ(FunctionOf(ButtonId::bt_wlan_green), F::WLAN);
    EXPECT_EQ(SideOf(ButtonId::bt_wlan_green), Side::Green);
    // 0 and 13 give no function.
    EXPECT_FALSE(FunctionOf(0).has_value());
    EXPECT_FALSE(FunctionOf(13).has_value());
}

TEST(SwitchState, EachChangeIsAnnouncedOnceAndNoChangeNotAtAll) {
    SwitchState m;
    Recorder r(m);
    m.Show(F::Internet, Side::Red);
    m.Show(F::Internet, Side::Red);  // already
    m.Enable(F::Drucker, Side::Green, true);
    m.Enable(F::Drucker, Side::Green, true);  // already
    m.EnableBoth(F::Drucker, true);           // the red side changes
    m.EnableBoth(F::Drucker, true);           // already
    m.SetWaiting(F::ScreenLock, true);
    m.SetWaiting(F::ScreenLock, true);  // already
    m.SetWlan(WlanState::On);
    m.Show(F::WLAN, Side::Green);  // On is a green state: no change
    m.Show(F::WLAN, Side::Red);
    // Six announcements: Internet to red, Drucker green enabled, Drucker red enabled by
    // EnableBoth, ScreenLock waiting, WLAN to On, and WLAN to red. Every repeat, and the green
    // Show while On, adds none.
    EXPECT_EQ(r.functions, (std::vector<F>{F::Internet, F::Drucker, F::Drucker, F::ScreenLock, F::WLAN, F::WLAN}));
    // Showing the red side of WLAN turns it Off.
    EXPECT_EQ(m.Wlan(), WlanState::Off);
    EXPECT_EQ(m.Shown(F::WLAN), Side::Red);
    m.Show(F::WLAN, Side::Green);
    // Going back to green from Off lands on Choose, not On.
    EXPECT_EQ(m.Wlan(), WlanState::Choose);
}

TEST(SwitchState, ButtonsShowAndEnableAsTheModelSays) {
    // Model state -> (button, shown, enabled).
    struct Case {
        const char* name;
        void (*setup)(SwitchState&);
        ButtonId button;
        bool shown;
        bool enabled;
    };
    const Case cases[] = {
        {"green enabled", [](SwitchState& m) { m.EnableBoth(F::Internet, true); }, ButtonId::BT_I_green, true, true},
        {"red hidden", [](SwitchState& m) { m.EnableBoth(F::Internet, true); }, ButtonId::BT_I_red, false, true},
        {"red shown", [](SwitchState& m) { m.Show(F::Intranet, Side::Red); }, ButtonId::BT_IR_red, true, false},
        {"green hidden", [](SwitchState& m) { m.Show(F::Intranet, Side::Red); }, ButtonId::BT_IR_green, false, false},
        {"waiting is disabled",
         [](SwitchState& m) {
             m.EnableBoth(F::ScreenLock, true);
             // Waiting overrides enabled: the green button stays shown but reports disabled.
             m.SetWaiting(F::ScreenLock, true);
         },
         ButtonId::BT_L_green, true, false},
        {"one side enabled",
         [](SwitchState& m) {
             m.Show(F::PCList, Side::Red);
             // Only the red side is shown and enabled, so BT_unten is hidden and disabled while
             // BT_oben is shown and enabled.
             m.Enable(F::PCList, Side::Red, true);
         },
         ButtonId::BT_unten, false, false},
        {"the other side", [](SwitchState& m) {
             m.Show(F::PCList, Side::Red);
             m.Enable(F::PCList, Side::Red, true);
         },
         ButtonId::BT_oben, true, true},
        {"WLAN on", [](SwitchState& m) { m.SetWlan(WlanState::On); }, ButtonId::bt_wlan_green, true, false},
        {"WLAN on hides choose", [](SwitchState& m) { m.SetWlan(WlanState::On); }, ButtonId::bt_wlan_blau, false,
         false},
        {"WLAN off", [](SwitchState& m) { m.SetWlan(WlanState::Off); }, ButtonId::bt_wlan_red, true, false},
        {"locks", [](SwitchState& m) { m.EnableLocks(true); }, ButtonId::BT_D_red, false, true},
        {"locks leave the screens", [](SwitchState& m) { m.EnableLocks(true); }, ButtonId::BT_L_green, true, false},
        {"screen group", [](SwitchState& m) { m.EnableScreenGroup(true); }, ButtonId::BT_Befehl, true, true},
        {"screen group red", [](SwitchState& m) { m.EnableScreenGroup(true); }, ButtonId::BT_L_red, false, true},
        {"screen group leaves the locks", [](SwitchState& m) { m.EnableScreenGroup(true); }, ButtonId::BT_I_green,
         true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SwitchState m;
        c.setup(m);
        // A hidden button still reports its own enabled state, as the "red hidden" case shows.
        EXPECT_EQ(m.ButtonShown(c.button), c.shown);
        EXPECT_EQ(m.ButtonEnabled(c.button), c.enabled);
    }
}

TEST(SwitchState, RoomStatusSetsTheNetworkSwitchesKeepsTheTextAndAnnouncesIt) {
    struct Case {
        const char* status;
        Side internet, intranet, urlFilter;
    };
    // Before each case: internet red, intranet green, URL filter red.
    const Case cases[] = {
        {"R101,on,off,on,45", Side::Green, Side::Red, Side::Green},
        {"R101,OFF,On,oFf,45", Side::Red, Side::Green, Side::Red},
        {"R101,on", Side::Green, Side::Green, Side::Red},  // missing items leave the sides
        {"R101,x,,ja,45", Side::Red, Side::Green, Side::Red},
        {"\"Raum 1, oben\",on,on,on,45", Side::Green, Side::Green, Side::Green},  // a quoted name is one item
        {"", Side::Red, Side::Green, Side::Red},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        SwitchState m;
        m.Show(F::Internet, Side::Red);
        m.Show(F::URLFilter, Side::Red);
        m.Show(F::Drucker, Side::Red);
        // The recorder connects after the setup, so only the reset's own announcements are
        // recorded.
        Recorder r(m);
        // For example, "R101,OFF,On,oFf,45" sets internet red, intranet green and URL filter red,
        // ignoring case. Items such as "x", an empty item or "ja" leave their side unchanged.
        m.ResetRaumButtons(c.status);
        EXPECT_EQ(m.Shown(F::Internet), c.internet);
        EXPECT_EQ(m.Shown(F::Intranet), c.intranet);
        EXPECT_EQ(m.Shown(F::URLFilter), c.urlFilter);
        EXPECT_EQ(m.Shown(F::Drucker), Side::Red) << "printers are not in the room status";
        for (F f : {F::Internet, F::Intranet, F::URLFilter}) {
            // All three network switches end enabled on both sides, whatever the status.
            EXPECT_TRUE(m.Enabled(f, Side::Green)) << Number(f);
            EXPECT_TRUE(m.Enabled(f, Side::Red)) << Number(f);
        }
        // The printer is neither set nor enabled by the reset.
        EXPECT_FALSE(m.Enabled(F::Drucker, Side::Green));
        EXPECT_EQ(m.RoomStatus(), c.status);
        EXPECT_EQ(r.statuses, std::vector<std::string>{c.status});
    }
}

TEST(SwitchState, RoomStatusIsLoggedAsTheResetOfTheButtons) {
    struct Lines : LogPort {
        void Log(const std::string& text) override { lines.push_back(text); }
        std::vector<std::string> lines;
    } log;
    SwitchState m;
    // With a log attached, the reset writes only a START line and an END line.
    m.ResetRaumButtons("R1,on,on,on,5", &log);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"ResetRaumButtons START", "ResetRaumButtons END"}));
}

}  // namespace
}  // namespace kora
