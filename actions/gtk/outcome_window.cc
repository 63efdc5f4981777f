// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/gtk/outcome_window.h"

#include <atkmm/object.h>

namespace kora {

namespace {

// "2026-12-14T13:05:09+01:00" -> "13:05:09"
std::string ClockTime(const std::string& iso) {
    // Without a 'T' the whole text is returned unchanged; otherwise up to eight characters after
    // the 'T' are taken, so "2026-12-14T13:05:09+01:00" gives "13:05:09", and a shorter tail is
    // returned as it is.
    const auto t = iso.find('T');
    return t == std::string::npos ? iso : iso.substr(t + 1, 8);
}

// Collects one line per target whose outcome is neither reached nor ServerSent, as "name (target)
// – outcome text", or only the target when it has no name; the result is empty when every target
// was reached.
std::string Unreached(const ActionRecord& r) {
    std::string out;
    for (const auto& t : r.targets) {
        if (IsReached(t.outcome) || t.outcome == Outcome::ServerSent) continue;
        if (!out.empty()) out += "\n";
        out += (t.name.empty() ? t.target : t.name + " (" + t.target + ")") + " – " + OutcomeText(t.outcome);
    }
    return out;
}

}  // namespace

OutcomeWindow::OutcomeWindow(ActionLog& log) : log_(log) {
    set_title("Ergebnisse der Aktionen");
    set_default_size(840, 360);
    set_border_width(8);
    store_ = Gtk::ListStore::create(cols_);
    view_.set_model(store_);
    view_.append_column("Zeit", cols_.time);
    view_.append_column("Aktion", cols_.action);
    view_.append_column("Ergebnis", cols_.result);
    view_.append_column("Nicht erreicht", cols_.unreached);
    // Only the four appended columns exist in the view, so the id column stays in the model and is
    // never shown.
    for (int c = 0; c < 4; ++c) view_.get_column(c)->set_resizable(true);
    view_.set_enable_search(false);
    view_.get_accessible()->set_name("Ergebnisse der Aktionen");
    view_.get_selection()->signal_changed().connect([this] { UpdateButton(); });
    scroll_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    scroll_.set_vexpand(true);
    scroll_.add(view_);
    hint_.set_text("\"Erneut senden\" schickt die gewählte Aktion nur an die PCs, die sie nicht erreicht hat.");
    hint_.set_xalign(0);
    hint_.set_line_wrap(true);
    resend_.signal_clicked().connect([this] { ResendClicked(); });
    close_.signal_clicked().connect([this] { hide(); });
    signal_key_press_event().connect([this](GdkEventKey* ev) {
        if (ev->keyval != GDK_KEY_Escape) return false;
        hide();
        return true;
    });
    buttons_.pack_end(close_, Gtk::PACK_SHRINK);
    buttons_.pack_end(resend_, Gtk::PACK_SHRINK);
    box_.pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);
    box_.pack_start(hint_, Gtk::PACK_SHRINK);
    box_.pack_start(buttons_, Gtk::PACK_SHRINK);
    add(box_);
    // The connection is kept so that the destructor can disconnect it, and the log then no longer
    // calls Refresh on a destroyed window.
    recorded_ = log_.signal_recorded().connect([this](const ActionRecord&) { Refresh(); });
    Refresh();
    show_all_children();
}

OutcomeWindow::~OutcomeWindow() { recorded_.disconnect(); }

std::uint64_t OutcomeWindow::Chosen() const {
    // get_selection is not const, hence the cast; an empty selection yields 0, which every caller
    // here treats as "nothing chosen".
    auto it = const_cast<Gtk::TreeView&>(view_).get_selection()->get_selected();
    return it ? static_cast<std::uint64_t>((*it)[cols_.id]) : 0;
}

void OutcomeWindow::Refresh() {
    // The id is read before the store is cleared, because clearing drops the selection.
    const std::uint64_t chosen = Chosen();
    store_->clear();
    const auto& records = log_.Records();
    // Walks the records from the last one back, so the last record in Records() becomes the top
    // row.
    for (auto r = records.rbegin(); r != records.rend(); ++r) {
        auto row = *store_->append();
        row[cols_.id] = r->id;
        row[cols_.time] = ClockTime(r->time);
        std::string action = r->action;
        if (!r->excerpt.empty()) action += " („" + r->excerpt + "“)";
        row[cols_.action] = action;
        const std::string summary = Summary(*r);
        // Skips as many characters as the action text has, plus two more, since the action already
        // has its own column; for action "Logout" the result starts at character 8 of the summary.
        row[cols_.result] = summary.substr(r->action.size() + 2);
        row[cols_.unreached] = Unreached(*r);
    }
    // When the chosen record is no longer in the log, no row matches and nothing stays selected.
    if (chosen) Choose(chosen);
    UpdateButton();
}

void OutcomeWindow::Choose(std::uint64_t id) {
    for (const auto& row : store_->children()) {
        if (static_cast<std::uint64_t>(row[cols_.id]) == id) {
            view_.get_selection()->select(row);
            break;
        }
    }
    UpdateButton();
}

void OutcomeWindow::UpdateButton() {
    // With nothing chosen, Find gets 0; the button is enabled only for an existing record that is
    // Resendable.
    const ActionRecord* r = log_.Find(Chosen());
    resend_.set_sensitive(r && r->Resendable());
}

void OutcomeWindow::ResendClicked() {
    const std::uint64_t id = Chosen();
    // With no row chosen, nothing is resent, but the button state is still refreshed.
    if (id) log_.Resend(id);
    UpdateButton();
}

std::vector<std::vector<std::string>> OutcomeWindow::Rows() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& row : store_->children()) {
        out.push_back({Glib::ustring(row[cols_.time]), Glib::ustring(row[cols_.action]),
                       Glib::ustring(row[cols_.result]), Glib::ustring(row[cols_.unreached])});
    }
    return out;
}

}  // namespace kora
