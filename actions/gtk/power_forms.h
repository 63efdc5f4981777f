// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The power actions' windows:
//   TPowerwahlform "Aktion auswählen": the label, the radio group RG with
//     "Logout", "Reboot", "Power off", "Wake On LAN" (none chosen when it
//     opens), "Ausführen" (default) and "Abbrechen"; modal for the main
//     window and placed horizontally like the message forms;
//   TWeckenForm "Wake On LAN": while the room wakes, the progress and the
//     button "Wecken abbrechen"; not modal, the window goes on.
#include "actions/power.h"
#include "base/connections.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/window.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace kora {

class TPowerwahlform : public Gtk::Dialog {
public:
    TPowerwahlform();
    // The chosen item's index, -1 when none is chosen.
    int Gewaehlt() const;
    // Chooses item i (-1: none).
    void Waehle(int i);

    Gtk::Label label;
    std::array<Gtk::RadioButton, 4> RG;
    Gtk::Button* BT_OK = nullptr;
    Gtk::Button* BT_abbrechen = nullptr;

private:
    Gtk::RadioButton keine_;  // active while nothing is chosen; never shown
    Gtk::Box box_{Gtk::ORIENTATION_VERTICAL, 4};
};

class TWeckenForm : public Gtk::Window {
public:
    TWeckenForm();
    Gtk::Label Fortschritt;
    Gtk::Button BT_Abbrechen{"Wecken abbrechen"};
    std::function<void()> stop;

private:
    Gtk::Box box_{Gtk::ORIENTATION_VERTICAL, 10};
};

class GtkPowerForms : public PowerFormPort {
public:
    explicit GtkPowerForms(Gtk::Window* parent = nullptr) : parent_(parent) {}
    void SetParent(Gtk::Window* parent) { parent_ = parent; }

    int Powerwahl(Placement placement) override;
    void WeckenFortschritt(const std::string& text, std::function<void()> stop) override;
    void WeckenEnde() override;

    // The progress window while the room wakes, else null (for tests).
    TWeckenForm* Wecken() { return wecken_.get(); }
    // Called with the chooser once it shows (tests and screenshots answer it).
    std::function<void(TPowerwahlform&)> OnShown;

private:
    Gtk::Window* parent_;
    std::unique_ptr<TWeckenForm> wecken_;
    // Ended progress windows, deleted on the next idle turn.
    std::vector<std::unique_ptr<TWeckenForm>> beendet_;
    Connections connections_;  // last: ends before the windows go
};

}  // namespace kora
