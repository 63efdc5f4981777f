// SPDX-License-Identifier: GPL-3.0-or-later
// The console with the keyboard alone: keys typed into the composed
// program's windows (no pointer, no direct calls on controls) select two
// PCs on the tile grid, lock their screens, send them a message through the
// message form and open a tile's PC menu, whose first entry is chosen; the
// wire is read from korasim's journal. Also the shortcuts window lists
// every shortcut the actions registered.
#include <gtest/gtest.h>

#include <gtkmm/shortcutsshortcut.h>

#include <set>

#include "protocol/codes.h"
#include "tests/gtk/gtk_test_support.h"
#include "tests/gtk/keys_rig.h"
#include "tests/support/event_loop.h"

namespace kora {
namespace {

using test::Key;
using test::RunFor;
using test::RunUntil;

int FocusedTile(THauptfenster& w) {
    for (std::size_t i = 0; i < w.Tiles.size(); ++i)
        if (w.get_focus() == w.Tiles[i].check.get()) return static_cast<int>(i);
    return -1;
}

std::set<std::string> Pcs(const std::vector<nlohmann::json>& requests) {
    std::set<std::string> pcs;
    for (const auto& r : requests) pcs.insert(r.value("pc", ""));
    return pcs;
}

TEST(KeyboardWindow, KeysAloneSelectTwoPcsLockThemSendAMessageAndOpenATileMenu) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    test::KeysRig rig("korask-keystest");
    ASSERT_TRUE(rig.Ready());
    THauptfenster& w = rig.window();
    const auto& names = rig.program().console()->room().PCNamen();

    // Tab walks from the tool bar to the tiles.
    for (int n = 0; n < 60 && FocusedTile(w) < 0; ++n) Key(w, GDK_KEY_Tab);
    const int first = FocusedTile(w);
    ASSERT_GE(first, 0) << "Tab never reached a tile";
    ASSERT_LT(first + 1, static_cast<int>(w.Tiles.size()) - 1);

    // None, then the focused tile and its right neighbour ticked.
    Key(w, GDK_KEY_a, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
    for (int i = 0; i < rig.program().console()->room().AnzahlThumbnails(); ++i)
        ASSERT_FALSE(rig.program().console()->room().Haken(i)) << i;
    Key(w, GDK_KEY_space);
    Key(w, GDK_KEY_Right);
    const int second = FocusedTile(w);
    ASSERT_EQ(second, first + 1) << "the right arrow moves to the next tile";
    Key(w, GDK_KEY_space);
    std::set<std::string> chosen;
    for (int i = 0; i < rig.program().console()->room().AnzahlThumbnails(); ++i)
        if (rig.program().console()->room().Haken(i)) chosen.insert(names[static_cast<std::size_t>(i)]);
    ASSERT_EQ(chosen, (std::set<std::string>{names[static_cast<std::size_t>(first)],
                                             names[static_cast<std::size_t>(second)]}));

    // Ctrl+L: the screens of the two PCs, no other.
    Key(w, GDK_KEY_l, GDK_CONTROL_MASK);
    ASSERT_TRUE(RunUntil([&] { return rig.PcRequests(cmd::SPEU).size() >= 2; }, 8000));
    ASSERT_TRUE(rig.Settle());
    RunFor(200);
    EXPECT_EQ(Pcs(rig.PcRequests(cmd::SPEU)), chosen);
    EXPECT_EQ(rig.PcRequests(cmd::SPEU).size(), 2u);

    // Ctrl+M: the message form; typed, Tab to "Senden", Return.
    bool typed = false, reachedSend = false, opened = false;
    test::WhenDialogAppears([&](Gtk::Window& d) {
        opened = true;
        auto& form = dynamic_cast<TNachrichtenForm&>(d);
        test::Type(d, "Pause");
        typed = form.Nachricht_Memo.get_buffer()->get_text() == "Pause";
        for (int n = 0; n < 10 && d.get_focus() != form.BT_Senden; ++n) Key(d, GDK_KEY_Tab);
        reachedSend = d.get_focus() == form.BT_Senden;
        Key(d, GDK_KEY_Return);
    });
    Key(w, GDK_KEY_m, GDK_CONTROL_MASK);
    ASSERT_TRUE(RunUntil([&] { return rig.PcRequests(cmd::NACH).size() >= 2; }, 8000))
        << "form opened " << opened << ", typed " << typed << ", reached \"Senden\" " << reachedSend;
    EXPECT_TRUE(typed);
    EXPECT_TRUE(reachedSend);
    ASSERT_TRUE(rig.Settle());
    RunFor(200);
    const auto messages = rig.PcRequests(cmd::NACH);
    EXPECT_EQ(Pcs(messages), chosen);
    for (const auto& m : messages) EXPECT_EQ(m["members"].value("TEXT", ""), "Pause");

    // The menu key opens the focused tile's PC menu; Return takes its
    // first entry ("Sperren"), for that PC alone.
    ASSERT_EQ(FocusedTile(w), second);
    Gtk::Menu& popup = *w.Tiles[static_cast<std::size_t>(second)].popup;
    Key(w, GDK_KEY_Menu);
    ASSERT_TRUE(RunUntil([&] { return popup.get_visible(); }, 3000));
    ASSERT_EQ(w.Tiles[static_cast<std::size_t>(second)].popupItems[0]->get_label(), "Sperren");
    Key(popup, GDK_KEY_Return);
    ASSERT_TRUE(RunUntil([&] { return rig.PcRequests(cmd::SPEU).size() == 3; }, 8000));
    EXPECT_EQ(rig.PcRequests(cmd::SPEU).back().value("pc", ""), names[static_cast<std::size_t>(second)]);
    EXPECT_FALSE(popup.get_visible());

    // Shift+F10 does the same; Escape closes the menu without a choice.
    Key(w, GDK_KEY_F10, GDK_SHIFT_MASK);
    ASSERT_TRUE(RunUntil([&] { return popup.get_visible(); }, 3000));
    Key(popup, GDK_KEY_Escape);
    EXPECT_TRUE(RunUntil([&] { return !popup.get_visible(); }, 3000));
    RunFor(300);
    EXPECT_EQ(rig.PcRequests(cmd::SPEU).size(), 3u);
}

TEST(KeyboardWindow, TheShortcutsWindowListsEveryShortcutAndOpensWithCtrlQuestionMark) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    test::KeysRig rig("korask-keystest2");
    ASSERT_TRUE(rig.Ready());
    THauptfenster& w = rig.window();
    Key(w, GDK_KEY_question, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
    ASSERT_NE(w.ShortcutsFenster(), nullptr);
    ASSERT_TRUE(RunUntil([&] { return w.ShortcutsFenster()->get_visible(); }, 3000));

    // Every key the window or an action answers is a line of the window.
    std::set<std::string> listed;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
        if (auto* s = dynamic_cast<Gtk::ShortcutsShortcut*>(&widget))
            listed.insert(s->property_accelerator().get_value());
        if (auto* c = dynamic_cast<Gtk::Container*>(&widget))
            for (Gtk::Widget* child : c->get_children()) walk(*child);
    };
    walk(*w.ShortcutsFenster());
    std::set<std::string> expected = {"<Control>a", "<Control><Shift>a", "F5", "<Control>q", "<Control>question",
                                      "F1", "Menu", "<Shift>F10", "space", "Escape", "Return", "Tab"};
    const ActionRegistry& r = *rig.program().console()->registry();
    ASSERT_FALSE(r.ButtonShortcuts().empty());
    ASSERT_FALSE(r.MenuShortcuts().empty());
    for (const auto& [id, k] : r.ButtonShortcuts()) expected.insert(k.accel);
    for (const auto& [id, k] : r.MenuShortcuts()) expected.insert(k.accel);
    for (const auto& key : expected) EXPECT_TRUE(listed.count(key)) << key << " is not listed";

    Key(*w.ShortcutsFenster(), GDK_KEY_Escape);
    EXPECT_TRUE(RunUntil([&] { return !w.ShortcutsFenster()->get_visible(); }, 3000));
}

}  // namespace
}  // namespace kora
