// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/gtk/chooser_form.h"

#include "base/gtk/work_area.h"

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>

#include "base/text_util.h"

namespace kora {

namespace {

// The height in pixels of each radio item. The constructor uses it for each button's size request,
// and AuswahlBemessen uses it for the group height, so the two always agree.
constexpr int kItemHoehe = 20;
constexpr int kMinBreite = 320;
// The widest the chooser gets: longer names are cut with "…" and shown
// whole in their tooltip.
constexpr int kMaxBreite = 560;
// The label width in characters before the text is cut with an ellipsis. It is also the length in
// characters above which the full name goes into the tooltip.
constexpr int kMaxZeichen = 60;
// The lowest group height AuswahlBemessen allows when it shrinks the group to fit the screen's
// limit.
constexpr int kMinGruppe = 50;

// Radio items fit the 20 pixels the layout gives each of them.
Glib::RefPtr<Gtk::CssProvider> ItemCss() {
    // Created on the first call and then shared by every radio item of every form. The CSS removes
    // the theme's minimum height and vertical padding.
    static Glib::RefPtr<Gtk::CssProvider> css = [] {
        auto p = Gtk::CssProvider::create();
        p->load_from_data("radiobutton { min-height: 0; padding-top: 0; padding-bottom: 0; }");
        return p;
    }();
    return css;
}

// Returns the natural width the widget asks for; the minimum width is read and dropped.
int NatuerlicheBreite(Gtk::Widget& w) {
    int min = 0, nat = 0;
    w.get_preferred_width(min, nat);
    return nat;
}

int NatuerlicheHoehe(Gtk::Widget& w) {
    int min = 0, nat = 0;
    w.get_preferred_height(min, nat);
    return nat;
}

}  // namespace

// Works from top to bottom: label, 8 pixels, group, 10 pixels, buttons, 10 pixels. For example,
// with 3 items, a label 17 high and buttons 30 high: groupTop = 10+17+8 = 35, groupHeight = 60+30
// = 90, buttonTop = 135 and dialogHeight = 175.
AuswahlLayout AuswahlBemessen(int items, int labelHeight, int buttonHeight, int maxDialogHeight) {
    AuswahlLayout l;
    l.groupTop = l.labelTop + labelHeight + 8;
    l.groupHeight = kItemHoehe * std::max(items, 1) + 30;
    l.buttonTop = l.groupTop + l.groupHeight + 10;
    l.dialogHeight = l.buttonTop + buttonHeight + 10;
    // Only the group shrinks, by the overflow. For example, with 20 items the dialog would be 515
    // high; with a limit of 400 the group drops from 430 to 315, so buttonTop = 360 and
    // dialogHeight = 400. The kMinGruppe floor can still leave a small dialog above the limit.
    if (maxDialogHeight > 0 && l.dialogHeight > maxDialogHeight) {
        l.groupHeight = std::max(kMinGruppe, l.groupHeight - (l.dialogHeight - maxDialogHeight));
        l.buttonTop = l.groupTop + l.groupHeight + 10;
        l.dialogHeight = l.buttonTop + buttonHeight + 10;
        l.scrolls = true;
    }
    return l;
}

TAuswahlForm::TAuswahlForm(const AuswahlRequest& request, int maxDialogHeight)
    : Gtk::Dialog(RepairUtf8(request.caption), true) {
    set_resizable(false);
    Label1.set_use_markup(false);
    Label1.set_use_underline(false);
    Label1.set_text(RepairUtf8(request.label));
    Label1.set_xalign(0);
    bt_setzen.set_label(RepairUtf8(request.confirm));
    bt_setzen.set_use_underline(false);

    // none_ is not added to any container here. It only joins the group, so that every visible
    // item can be off at once.
    Gtk::RadioButton::Group group = none_.get_group();
    for (const std::string& item : request.items) {
        // With a plain label (mnemonic false) GTK takes no keyboard marker.
        const std::string name = RepairUtf8(item);
        auto b = std::make_unique<Gtk::RadioButton>(group, name, false);
        // The child is the label GTK made from name. The tooltip test counts UTF-8 characters, not
        // bytes.
        if (auto* text = dynamic_cast<Gtk::Label*>(b->get_child())) {
            text->set_ellipsize(Pango::ELLIPSIZE_END);
            text->set_max_width_chars(kMaxZeichen);
            if (g_utf8_strlen(name.c_str(), -1) > kMaxZeichen) b->set_tooltip_text(name);
        }
        // Application priority lets these rules win over the theme's radiobutton rules.
        b->get_style_context()->add_provider(ItemCss(), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        b->set_size_request(-1, kItemHoehe);
        itemBox_.pack_start(*b, Gtk::PACK_SHRINK);
        items.push_back(std::move(b));
    }
    // A preselect that is out of range, -1 included, activates none_, and then Selected returns
    // -1.
    if (request.preselect >= 0 && request.preselect < static_cast<int>(items.size()))
        items[static_cast<std::size_t>(request.preselect)]->set_active(true);
    else
        none_.set_active(true);

    itemBox_.set_margin_start(8);
    itemBox_.set_margin_top(6);
    itemBox_.set_margin_bottom(6);
    // The nesting is itemBox_ inside scroll_ inside the frame rg_Auswahl inside fixed_. The
    // positions given to put are provisional; the move calls below set the final ones.
    scroll_.add(itemBox_);
    rg_Auswahl.add(scroll_);
    fixed_.put(Label1, 10, 10);
    fixed_.put(rg_Auswahl, 10, 0);
    fixed_.put(bt_abbrechen, 0, 0);
    fixed_.put(bt_setzen, 0, 0);
    get_content_area()->set_border_width(0);
    get_content_area()->set_spacing(0);
    get_content_area()->pack_start(fixed_, Gtk::PACK_EXPAND_WIDGET);
    // no_show_all keeps show_all_children from showing the action area again. Both buttons sit in
    // fixed_ instead.
    get_action_area()->set_no_show_all(true);
    get_action_area()->hide();

    // Measured inside the dialog, where the widgets have their style
    // (hidden widgets measure nothing).
    show_all_children();
    const int buttonH = std::max(NatuerlicheHoehe(bt_setzen), NatuerlicheHoehe(bt_abbrechen));
    // For example, a label 250 wide gives 320, the minimum. An item 540 wide gives 600, which is
    // capped at kMaxBreite, 560.
    int breite = std::max(kMinBreite, NatuerlicheBreite(Label1) + 20);
    for (const auto& b : items) breite = std::max(breite, NatuerlicheBreite(*b) + 60);
    breite = std::min(breite, kMaxBreite);
    layout_ = AuswahlBemessen(static_cast<int>(items.size()), NatuerlicheHoehe(Label1), buttonH, maxDialogHeight);
    // A vertical scrollbar appears only when AuswahlBemessen had to shrink the group.
    scroll_.set_policy(Gtk::POLICY_NEVER, layout_.scrolls ? Gtk::POLICY_AUTOMATIC : Gtk::POLICY_EXTERNAL);
    rg_Auswahl.set_size_request(breite - 20, layout_.groupHeight);
    fixed_.move(Label1, 10, layout_.labelTop);
    fixed_.move(rg_Auswahl, 10, layout_.groupTop);
    // Each button is at least 90 wide and as tall as the taller of the two.
    const int wA = std::max(NatuerlicheBreite(bt_abbrechen), 90);
    const int wS = std::max(NatuerlicheBreite(bt_setzen), 90);
    bt_abbrechen.set_size_request(wA, buttonH);
    bt_setzen.set_size_request(wS, buttonH);
    fixed_.move(bt_abbrechen, breite - 10 - wA, layout_.buttonTop);
    // Abbrechen sits 10 pixels from the right edge and the confirm button sits 10 pixels to its
    // left. For example, with breite 320, wA 90 and wS 100: Abbrechen is at x 220 and the confirm
    // button at x 110.
    fixed_.move(bt_setzen, breite - 20 - wA - wS, layout_.buttonTop);
    fixed_.set_size_request(breite, layout_.dialogHeight);

    bt_setzen.signal_clicked().connect([this] { response(Gtk::RESPONSE_YES); });
    bt_abbrechen.signal_clicked().connect([this] { response(Gtk::RESPONSE_CANCEL); });
    bt_setzen.set_can_default(true);
    bt_setzen.grab_default();
}

// Returns the index of the first active item, or -1 while the hidden none_ holds the selection.
int TAuswahlForm::Selected() const {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i]->get_active()) return static_cast<int>(i);
    return -1;
}

AuswahlResult GtkChooser::Auswahl(const AuswahlRequest& request) {
    // Refuses to nest: a call made while a form is running returns a value-initialized result.
    if (showing_) return {};
    // The dialog stays on the screen: its height is limited to the work
    // area of the monitor the main window is on.
    int maxH = 0;
    if (auto display = Gdk::Display::get_default()) {
        Glib::RefPtr<Gdk::Monitor> monitor;
        // Looks for a monitor in this order: the parent window's monitor, the primary monitor,
        // then the first one. Without a display or a monitor, maxH stays 0, which means no limit.
        if (parent_ && parent_->get_window()) monitor = display->get_monitor_at_window(parent_->get_window());
        if (!monitor) monitor = display->get_primary_monitor();
        if (!monitor && display->get_n_monitors() > 0) monitor = display->get_monitor(0);
        if (monitor) {
            Gdk::Rectangle area;
            monitor->get_workarea(area);
            maxH = std::max(0, area.get_height() - 60);
        }
    }
    TAuswahlForm form(request, maxH);
    if (parent_) {
        form.set_transient_for(*parent_);
        const Placement placement = request.placement;
        if (placement != Placement::None) {
            // The edge in line with the main window's once the form has its
            // size; vertically just below the tool bar.
            form.signal_map().connect([this, &form, placement] {
                int px = 0, py = 0, pw = 0, ph = 0, w = 0, h = 0;
                parent_->get_position(px, py);
                parent_->get_size(pw, ph);
                form.get_size(w, h);
                MoveInsideWorkArea(form, placement == Placement::RightEdge ? px + pw - w : px, py + ph);
            });
        } else {
            form.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
            KeepInsideWorkArea(form);
        }
    } else {
        form.set_position(Gtk::WIN_POS_CENTER);
    }
    // Showing() reports true for the whole of the blocking run.
    showing_ = true;
    const int response = form.run();
    showing_ = false;
    // The selection is read even after a cancel; the flag tells the caller whether the confirm
    // button answered.
    return AuswahlResult{response == Gtk::RESPONSE_YES, form.Selected()};
}

}  // namespace kora
