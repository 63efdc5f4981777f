// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/gtk/power_forms.h"

#include "base/gtk/work_area.h"

#include "base/text_util.h"

#include <glibmm/main.h>

#include <algorithm>

namespace kora {

TPowerwahlform::TPowerwahlform()
    : Gtk::Dialog("Aktion auswählen", true), label("Bitte wählen Sie eine Aktion für \nden Raum aus:") {
    set_resizable(false);
    label.set_use_markup(false);
    label.set_xalign(0);
    box_.set_border_width(12);
    box_.pack_start(label, Gtk::PACK_SHRINK, 4);
    // The four items join the group of keine_, which is never packed, so activating it clears
    // every visible choice.
    auto gruppe = keine_.get_group();
    for (int i = 0; i < 4; ++i) {
        auto& rb = RG[static_cast<std::size_t>(i)];
        rb.set_group(gruppe);
        // Item labels come from Power::Tabelle for indices 0 to 3, and use_underline is off so the
        // labels show literally.
        rb.set_label(Power::Tabelle(i).wahl);
        rb.set_use_underline(false);
        rb.set_margin_start(12);
        box_.pack_start(rb, Gtk::PACK_SHRINK);
    }
    keine_.set_active(true);
    get_content_area()->pack_start(box_, Gtk::PACK_EXPAND_WIDGET);
    BT_abbrechen = add_button("Abbrechen", Gtk::RESPONSE_CANCEL);
    BT_OK = add_button("Ausführen", Gtk::RESPONSE_OK);
    set_default_response(Gtk::RESPONSE_OK);
    show_all_children();
}

int TPowerwahlform::Gewaehlt() const {
    for (int i = 0; i < 4; ++i)
        if (RG[static_cast<std::size_t>(i)].get_active()) return i;
    return -1;
}

// Any index outside 0..3, -1 included, activates keine_ and so leaves nothing chosen.
void TPowerwahlform::Waehle(int i) {
    if (i >= 0 && i < 4)
        RG[static_cast<std::size_t>(i)].set_active(true);
    else
        keine_.set_active(true);
}

TWeckenForm::TWeckenForm() : Fortschritt("") {
    set_title("Wake On LAN");
    set_resizable(false);
    // Without a close button the window ends only through WeckenEnde; "Abbrechen" and Escape only
    // call stop.
    set_deletable(false);
    set_border_width(14);
    Fortschritt.set_use_markup(false);
    Fortschritt.set_width_chars(28);
    box_.pack_start(Fortschritt, Gtk::PACK_SHRINK);
    box_.pack_start(BT_Abbrechen, Gtk::PACK_SHRINK);
    add(box_);
    BT_Abbrechen.signal_clicked().connect([this] {
        if (stop) stop();
    });
    // Escape is "Abbrechen".
    signal_key_press_event().connect([this](GdkEventKey* ev) {
        if (ev->keyval != GDK_KEY_Escape) return false;
        BT_Abbrechen.clicked();
        return true;
    });
    show_all_children();
}

int GtkPowerForms::Powerwahl(Placement placement) {
    TPowerwahlform form;
    if (parent_) {
        form.set_transient_for(*parent_);
        // On map, the form's real size is known: RightEdge gives x = px + pw - w, lining up the
        // right edges, for example 100 + 800 - 300 = 600; otherwise the left edges line up.
        // Vertically it is centred on the parent, never above the parent's top (offset at least
        // 0).
        form.signal_map().connect([this, &form, placement] {
            int px = 0, py = 0, pw = 0, ph = 0, w = 0, h = 0;
            parent_->get_position(px, py);
            parent_->get_size(pw, ph);
            form.get_size(w, h);
            const int x = placement == Placement::RightEdge ? px + pw - w : px;
            MoveInsideWorkArea(form, x, py + std::max(0, (ph - h) / 2));
        });
    } else {
        form.set_position(Gtk::WIN_POS_CENTER);
    }
    // Every chooser opens with nothing chosen, whatever was picked the last time.
    form.Waehle(-1);
    form.show();
    if (OnShown) OnShown(form);
    const int response = form.run();
    // OK with no item chosen also returns -1, the same as cancelling.
    return response == Gtk::RESPONSE_OK ? form.Gewaehlt() : -1;
}

void GtkPowerForms::WeckenFortschritt(const std::string& text, std::function<void()> stop) {
    // One progress window serves all calls until WeckenEnde; the parent is set only when it is
    // created.
    if (!wecken_) {
        wecken_ = std::make_unique<TWeckenForm>();
        if (parent_) wecken_->set_transient_for(*parent_);
    }
    // Each call replaces the stop callback, so the button always stops the latest run.
    wecken_->stop = std::move(stop);
    wecken_->Fortschritt.set_text(RepairUtf8(text));
    wecken_->show();
}

void GtkPowerForms::WeckenEnde() {
    if (!wecken_) return;
    // The end may come from the window's own button: it goes once that
    // handler has returned.
    wecken_->hide();
    // Only the first ended window schedules an idle; returning false runs it once, and it deletes
    // every window gathered by then.
    if (beendet_.empty()) connections_ += Glib::signal_idle().connect([this] {
        beendet_.clear();
        return false;
    });
    // Moving out leaves wecken_ null, so the next WeckenFortschritt builds a new window.
    beendet_.push_back(std::move(wecken_));
}

}  // namespace kora
