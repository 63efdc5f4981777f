// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The result window ("Ergebnisse der Aktionen"): the teacher's last
// actions, newest first, with their summary and the PCs each did not
// reach; "Erneut senden" repeats the chosen action to those PCs only.
// It follows the action log while it is open.
#include "actions/action_log.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>

namespace kora {

class OutcomeWindow : public Gtk::Window {
public:
    explicit OutcomeWindow(ActionLog& log);
    ~OutcomeWindow() override;

    // Re-reads the action log (newest first); keeps the chosen action.
    void Refresh();
    // Chooses the action with that id (for tests and the status line).
    void Choose(std::uint64_t id);
    // "Erneut senden" for the chosen action.
    void ResendClicked();

    Gtk::Button& ResendButton() { return resend_; }
    // The rows as shown: time, action, result, unreached PCs.
    std::vector<std::vector<std::string>> Rows() const;

private:
    struct Columns : Gtk::TreeModelColumnRecord {
        Columns() {
            add(id);
            add(time);
            add(action);
            add(result);
            add(unreached);
        }
        Gtk::TreeModelColumn<std::uint64_t> id;
        Gtk::TreeModelColumn<Glib::ustring> time, action, result, unreached;
    };
    std::uint64_t Chosen() const;
    void UpdateButton();

    ActionLog& log_;
    Columns cols_;
    Glib::RefPtr<Gtk::ListStore> store_;
    Gtk::Box box_{Gtk::ORIENTATION_VERTICAL, 6};
    Gtk::ScrolledWindow scroll_;
    Gtk::TreeView view_;
    Gtk::Label hint_;
    Gtk::Box buttons_{Gtk::ORIENTATION_HORIZONTAL, 6};
    Gtk::Button resend_{"Erneut senden"};
    Gtk::Button close_{"Schließen"};
    sigc::connection recorded_;
};

}  // namespace kora
