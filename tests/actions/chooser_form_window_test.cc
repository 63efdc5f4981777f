// SPDX-License-Identifier: GPL-3.0-or-later
// The chooser dialog TAuswahlForm: items as plain text (an underscore stays
// an underscore), the height rule, preselection, the result, and the
// placement on the main window's edge. Under Xvfb.
#include "actions/gtk/chooser_form.h"
#include "base/gtk/work_area.h"
#include "tests/gtk/console_rig.h"
#include "tests/gtk/gtk_test_support.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kora {
namespace {

using test::RunFor;
using test::RunUntil;

// Builds a request with the room chooser's caption, label and confirm text. A preselect of -1
// means no item starts selected, as the preselection test shows through Selected() returning -1.
// Tests that need the WLAN chooser or a placement change the fields of the returned copy.
AuswahlRequest Anfrage(std::vector<std::string> items, int preselect = -1) {
    AuswahlRequest r;
    r.caption = "Computerräume";
    r.label = "Bitte wählen Sie einen zu steuernden Raum aus:";
    r.confirm = "Wechseln";
    r.items = std::move(items);
    r.preselect = preselect;
    return r;
}

// The text a radio item shows.
std::string Gezeigt(Gtk::RadioButton& b) {
    // The text is read from the radio button's child label. If the child is not a Gtk::Label, an
    // empty string comes back, so a wrong widget shows up as a failed comparison rather than a
    // crash.
    auto* l = dynamic_cast<Gtk::Label*>(b.get_child());
    return l ? std::string(l->get_text()) : std::string();
}

// The expected numbers follow one rule. The group starts at 10 + 14 + 8 = 32 and is 20 per item
// plus 30, never less than one item's 50: 3 items give 90 and 40 items give 830. The dialog adds
// 82 more: the 32 above, the 10 gap, the 30 button and the 10 margin below. With max 500, 40 items
// are clamped to a group of 500 - 82 = 418 and scroll. With max 100 the group stays at 50, so the
// dialog is 132 and still scrolls.
TEST(ChooserLayout, HeightRule) {
    struct Case {
        int items, max;
        int group, dialog;
        bool scrolls;
    } cases[] = {
        {0, 0, 50, 24 + 8 + 50 + 10 + 30 + 10, false},  // at least one item's height
        {1, 0, 50, 24 + 8 + 50 + 10 + 30 + 10, false},
        {3, 0, 90, 24 + 8 + 90 + 10 + 30 + 10, false},
        {40, 0, 830, 24 + 8 + 830 + 10 + 30 + 10, false},
        {40, 500, 500 - 82, 500, true},  // limited by the screen: the items scroll
        {40, 100, 50, 24 + 8 + 50 + 10 + 30 + 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        // The 14 and 30 passed here reappear as the 14 in groupTop and the 30 in the dialog
        // height. A max of 0 leaves the height unclamped in every case above.
        const AuswahlLayout l = AuswahlBemessen(c.items, 14, 30, c.max);
        EXPECT_EQ(l.groupTop, 10 + 14 + 8);
        EXPECT_EQ(l.groupHeight, c.group);
        EXPECT_EQ(l.buttonTop, l.groupTop + l.groupHeight + 10);
        EXPECT_EQ(l.dialogHeight, c.dialog);
        EXPECT_EQ(l.scrolls, c.scrolls);
    }
}

TEST(ChooserForm, UnderscoresShowLiterallyAndTheFormFollowsTheHeightRule) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    // The three starting items hold underscores and markup, which must show as typed. Resizing
    // cuts the list to one item for n = 1 and pads it with R4 to R12 for n = 12.
    for (int n : {1, 3, 12}) {
        SCOPED_TRACE(n);
        std::vector<std::string> items{"10_a", "R__1_", "<b>R3</b>"};
        for (int i = 3; i < n; ++i) items.push_back("R" + std::to_string(i + 1));
        items.resize(static_cast<std::size_t>(n));
        TAuswahlForm form(Anfrage(items));
        form.show();
        // The loop is run so that GTK allocates sizes before any position or height is measured.
        RunFor(150);
        ASSERT_EQ(form.items.size(), static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) EXPECT_EQ(Gezeigt(*form.items[static_cast<std::size_t>(i)]), items[i]);
        EXPECT_EQ(form.get_title(), "Computerräume");
        EXPECT_EQ(form.Label1.get_text(), "Bitte wählen Sie einen zu steuernden Raum aus:");
        EXPECT_EQ(form.bt_setzen.get_label(), "Wechseln");

        const test::Placed group = test::PlacedIn(form.rg_Auswahl, form);
        const test::Placed setzen = test::PlacedIn(form.bt_setzen, form);
        const test::Placed abbrechen = test::PlacedIn(form.bt_abbrechen, form);
        // This matches the height rule for n of at least 1: 12 items give 270.
        EXPECT_EQ(group.height, 20 * n + 30);
        EXPECT_EQ(setzen.y, group.y + group.height + 10);
        EXPECT_EQ(abbrechen.y, setzen.y);
        // The dialog ends 10 pixels below the buttons, with no extra space.
        EXPECT_EQ(form.get_allocated_height(), setzen.y + setzen.height + 10);
        // Every item lies inside the group.
        const test::Placed letztes = test::PlacedIn(*form.items.back(), form);
        // Checks that the last item's bottom does not overflow the group frame.
        EXPECT_LE(letztes.y + letztes.height, group.y + group.height);
        form.hide();
    }
}

TEST(ChooserForm, PreselectionAndResult) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    {
        TAuswahlForm ohne(Anfrage({"R1", "R2"}));
        // Without a preselection nothing is selected. With preselect 2 the third item is selected.
        EXPECT_EQ(ohne.Selected(), -1);
        TAuswahlForm mit(Anfrage({"R1", "R2", "R3"}, 2));
        EXPECT_EQ(mit.Selected(), 2);
    }
    // This chooser is built without a main window, so no edge placement applies.
    GtkChooser chooser;
    struct Case {
        int preselect;
        int click;           // item to select, -1: none
        bool confirm;        // bt_setzen, else bt_abbrechen
        AuswahlResult want;
    } cases[] = {{-1, 1, true, {true, 1}},
                 {-1, -1, true, {true, -1}},
                 {0, -1, true, {true, 0}},
                 {0, 2, false, {false, 2}}};
    // The second case shows that confirming with nothing selected still returns confirmed with -1.
    // The result's selection is compared only when the dialog was confirmed.
    for (const auto& c : cases) {
        bool showing = false;
        // The callback runs while Auswahl is still inside its call. Showing() must therefore be
        // true there and false once Auswahl has returned.
        test::WhenDialogAppears([&](Gtk::Window& d) {
            auto& form = dynamic_cast<TAuswahlForm&>(d);
            showing = chooser.Showing();
            // Activating a radio button selects that item, as a user click would.
            if (c.click >= 0) form.items[static_cast<std::size_t>(c.click)]->set_active(true);
            (c.confirm ? form.bt_setzen : form.bt_abbrechen).clicked();
        });
        const AuswahlResult r = chooser.Auswahl(Anfrage({"R1", "R2", "10_a"}, c.preselect));
        EXPECT_TRUE(showing);
        EXPECT_FALSE(chooser.Showing());
        EXPECT_EQ(r.confirmed, c.want.confirmed);
        if (r.confirmed) {
            EXPECT_EQ(r.selected, c.want.selected);
        }
    }
}

TEST(ChooserForm, EachRequestBringsItsOwnCaptionAndTheFormSitsOnTheMainWindowsEdge) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    Gtk::Window main;
    // The main window is asked for 500x80 at (300,40). Its real position and size are read back
    // after the loop runs, because the window manager may place it differently.
    main.set_default_size(500, 80);
    main.move(300, 40);
    main.show();
    RunFor(200);
    int px = 0, py = 0, pw = 0, ph = 0;
    main.get_position(px, py);
    main.get_size(pw, ph);
    // The chooser is given the main window, so requests can be placed against its edges.
    GtkChooser chooser(&main);

    AuswahlRequest wlan = Anfrage({"10_a", "5b"});
    wlan.caption = "WLAN Freigabe";
    wlan.label = "Welche Gruppe wollen Sie managen?";
    wlan.confirm = "Festlegen";
    wlan.placement = Placement::LeftEdge;
    // This request keeps the room chooser's caption from Anfrage. It shows that the WLAN request
    // shown first does not leave its caption on the shared chooser.
    AuswahlRequest raum = Anfrage({"R1", "R2"});
    raum.placement = Placement::RightEdge;
    struct Seen {
        std::string title, confirm;
        int x = 0, y = 0, w = 0;
    };
    std::vector<Seen> seen;
    // Each request opens one dialog. Its title, confirm label and geometry are recorded, and then
    // it is cancelled.
    for (const AuswahlRequest* r : {&wlan, &raum}) {
        test::WhenDialogAppears([&](Gtk::Window& d) {
            auto& form = dynamic_cast<TAuswahlForm&>(d);
            // Running the loop inside the callback lets the dialog be placed before its position
            // is read.
            RunFor(150);
            Seen s;
            s.title = form.get_title();
            s.confirm = form.bt_setzen.get_label();
            int h = 0;
            form.get_position(s.x, s.y);
            form.get_size(s.w, h);
            seen.push_back(s);
            form.bt_abbrechen.clicked();
        });
        chooser.Auswahl(*r);
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].title, "WLAN Freigabe");
    EXPECT_EQ(seen[0].confirm, "Festlegen");
    EXPECT_EQ(seen[0].x, px) << "left edge on the main window's left edge";
    EXPECT_EQ(seen[1].title, "Computerräume") << "the room chooser keeps its caption after the WLAN chooser";
    EXPECT_EQ(seen[1].confirm, "Wechseln");
    // With RightEdge, the dialog's right edge meets the main window's right edge, and its top sits
    // directly below the main window.
    EXPECT_EQ(seen[1].x + seen[1].w, px + pw) << "right edge on the main window's right edge";
    EXPECT_EQ(seen[1].y, py + ph);
}

// The room chooser opened below a main window as tall as the screen, with a
// 300-character group name: its width is bounded (the name cut, whole in
// the tooltip) and the whole dialog lies inside the monitor's work area.
TEST(ChooserForm, ALongNameAndATallMainWindowKeepTheChooserInsideTheWorkArea) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    Gtk::Window main;
    main.set_default_size(1400, 900);
    main.move(150, 40);
    main.show();
    RunFor(200);
    // This is the work area of the monitor under a point inside the main window, which sits at
    // (150,40). A zero height would make the bounds checks below meaningless.
    const Gdk::Rectangle area = WorkAreaAt(160, 50);
    ASSERT_GT(area.get_height(), 0);
    GtkChooser chooser(&main);
    // The name is 7 + 293 = 300 characters long.
    const std::string lang = "Gruppe_" + std::string(293, 'x');
    // The bounds must hold for both edge placements and for no placement at all.
    for (Placement p : {Placement::RightEdge, Placement::LeftEdge, Placement::None}) {
        AuswahlRequest r = Anfrage({"10a", lang});
        r.placement = p;
        int x = 0, y = 0, w = 0, h = 0;
        std::string tip, kurz;
        test::WhenDialogAppears([&](Gtk::Window& d) {
            auto& form = dynamic_cast<TAuswahlForm&>(d);
            RunFor(150);
            form.get_position(x, y);
            form.get_size(w, h);
            tip = form.items[1]->get_tooltip_text();
            // is_ellipsized reports whether Pango cut the label's text to fit the width it was
            // given.
            if (auto* l = dynamic_cast<Gtk::Label*>(form.items[1]->get_child()))
                kurz = l->get_layout()->is_ellipsized() ? "cut" : "whole";
            const test::Placed setzen = test::PlacedIn(form.bt_setzen, form);
            // The confirm button must still lie fully inside the bounded width.
            EXPECT_LE(setzen.x + setzen.width, w);
            form.bt_abbrechen.clicked();
        });
        chooser.Auswahl(r);
        SCOPED_TRACE(static_cast<int>(p));
        // The long name must not widen the dialog past 560 pixels, whatever the placement.
        EXPECT_LE(w, 560);
        EXPECT_EQ(tip, lang);
        EXPECT_EQ(kurz, "cut");
        EXPECT_GE(x, area.get_x());
        EXPECT_GE(y, area.get_y());
        EXPECT_LE(x + w, area.get_x() + area.get_width());
        EXPECT_LE(y + h, area.get_y() + area.get_height());
    }
}

TEST(WorkArea, AWindowIsMovedInsideTheAreaAsLittleAsPossible) {
    // The area spans x 100 to 1100 and y 20 to 820. In the second case, 900 + 300 passes 1100, so
    // x becomes 1100 - 300 = 800, and 700 + 200 passes 820, so y becomes 620.
    const Gdk::Rectangle area(100, 20, 1000, 800);
    struct Case {
        int x, y, w, h, left, top;
    };
    const Case cases[] = {
        {200, 100, 300, 200, 200, 100},  // inside: stays
        {900, 700, 300, 200, 800, 620},  // over the right and bottom edges
        {0, 0, 300, 200, 100, 20},       // over the left and top edges
        {500, 500, 1200, 900, 100, 20},  // larger than the area: its top-left corner
    };
    for (const Case& c : cases) {
        // InsideArea returns the new top-left corner as a pair.
        const auto [left, top] = InsideArea(area, c.x, c.y, c.w, c.h);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(top, c.top);
    }
}

TEST(ChooserForm, AListTallerThanTheScreenScrollsAndKeepsItsButtonsOnTheScreen) {
    ASSERT_NO_FATAL_FAILURE(test::EnsureGtk());
    std::vector<std::string> items;
    for (int i = 0; i < 80; ++i) items.push_back("Raum_" + std::to_string(i));
    // The second argument caps the dialog at 600 pixels. Unclamped, 80 items would need a group of
    // 20 * 80 + 30 = 1630, so the items have to scroll.
    TAuswahlForm form(Anfrage(items), 600);
    form.show();
    RunFor(150);
    EXPECT_TRUE(form.Layout().scrolls);
    const test::Placed setzen = test::PlacedIn(form.bt_setzen, form);
    EXPECT_LE(form.get_allocated_height(), 600);
    EXPECT_EQ(form.get_allocated_height(), setzen.y + setzen.height + 10);
    // Even when clamped, the form still builds all 80 items, and the last shows its full name.
    EXPECT_EQ(Gezeigt(*form.items[79]), "Raum_79");
}

}  // namespace
}  // namespace kora
