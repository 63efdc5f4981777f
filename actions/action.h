// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a room action is given and how it makes itself known.
//
// ActionContext: what every action needs (settings, log, room, server link,
// its window, the pupil-PC channel, the polling timers, the dialogs, the
// lock switches' view, the action log) and the one "sent to server" signal,
// which the owner connects once to the action log.
//
// RoomAction: the base of every action. Its Register names, in one place,
// the tool-bar buttons and menu entries it answers, the forms it takes, the
// signals of what it sent to the server and what it does when the program
// closes. The owner keeps the list of actions and their ActionRegistry; the
// window forwards every click by its id, the owner looks the id up.
//
// FormSet: the forms of the program, keyed by their port type
// (MessageFormPort, ChooserPort, ...). The composition root fills it in one
// list; each action takes the forms it registered for.
#include <glibmm/main.h>
#include <sigc++/signal.h>

#include <functional>
#include <map>
#include <string>
#include <typeindex>
#include <vector>

#include "base/dialog_port.h"
#include "base/log_port.h"
#include "roomview/pc_menu.h"
#include "roomview/toolbar_layout.h"
#include "settings/settings.h"

namespace kora {

class ActionLog;
class ClientChannel;
class LockSwitchView;
class PollTimers;
class RoomState;
class ServerLink;
class ServerLinkUi;

// A code sent to the server and the targets it names.
using ServerSentSignal = sigc::signal<void(const std::string&, const std::vector<std::string>&)>;

struct ActionContext {
    const Settings& settings;
    LogPort& log;
    RoomState& room;
    ServerLink& link;
    ServerLinkUi& ui;
    ClientChannel& channel;
    PollTimers& timers;
    DialogPort& dialogs;
    LockSwitchView& lockView;
    ActionLog& actionLog;
    // The program's folder (with a trailing "/"), the teacher's home folder
    // (network), the local home ($HOME) and the system user.
    std::string programDir;
    std::string homeDir;
    std::string localHome;
    std::string user;
    Glib::RefPtr<Glib::MainContext> mainContext;
    // Every action's "sent to server", in one signal.
    ServerSentSignal serverSent;
};

// The forms of the program by port type; a port not put is null.
class FormSet {
public:
    template <class Port>
    FormSet& Put(Port* form) {
        forms_[std::type_index(typeid(Port))] = form;
        return *this;
    }
    // Takes over every form the other set has.
    FormSet& Add(const FormSet& other) {
        for (const auto& [type, form] : other.forms_) forms_[type] = form;
        return *this;
    }
    template <class Port>
    Port* Get() const {
        auto it = forms_.find(std::type_index(typeid(Port)));
        return it == forms_.end() ? nullptr : static_cast<Port*>(it->second);
    }

private:
    std::map<std::type_index, void*> forms_;
};

// A keyboard shortcut of a button or menu entry: the key in the toolkit's
// accelerator notation ("<Control>m") and what it does, as the shortcuts
// window lists it.
struct KeyShortcut {
    std::string accel;
    std::string title;
};

class ActionRegistry {
public:
    explicit ActionRegistry(ServerSentSignal& serverSent) : serverSent_(serverSent) {}
    ActionRegistry(const ActionRegistry&) = delete;
    ActionRegistry& operator=(const ActionRegistry&) = delete;

    // ---- what an action registers ----
    // A tool-bar button and a menu entry (main menus and popups).
    void Button(ButtonId id, std::function<void()> click) { buttons_[id] = std::move(click); }
    void Menu(MenuId id, std::function<void()> click) { menus_[id] = std::move(click); }
    // The per-PC entries (menu "PC" and the thumbnail popups), the own-PC
    // submenu (its tag 1..6) and the offline "Monitore Sperren" (0) and
    // "Monitore Freigeben" (1).
    void PcEntry(std::function<void(PCMenuTag)> click) { pc_ = std::move(click); }
    void OwnPcEntry(std::function<void(int)> click) { ownPc_ = std::move(click); }
    void ScreenButtons(std::function<void(int)> click) { screens_ = std::move(click); }
    // A shortcut for a tool-bar button or a menu entry. It does what a click
    // does, confirmation included, and only while the control is shown and
    // enabled; both buttons of a switch pair may take the same key.
    void Shortcut(ButtonId id, std::string accel, std::string title) {
        buttonKeys_[id] = KeyShortcut{std::move(accel), std::move(title)};
    }
    void Shortcut(MenuId id, std::string accel, std::string title) {
        menuKeys_[id] = KeyShortcut{std::move(accel), std::move(title)};
    }
    // The form of port type Port, handed over when the program has it.
    template <class Port>
    void Form(std::function<void(Port*)> take) {
        forms_.push_back([take = std::move(take)](const FormSet& set) {
            if (Port* p = set.Get<Port>()) take(p);
        });
    }
    // What the action sent to the server goes to the one "sent to server".
    void ServerSent(ServerSentSignal& sent) {
        sent.connect([this](const std::string& code, const std::vector<std::string>& targets) {
            serverSent_.emit(code, targets);
        });
    }
    // Run when the program closes (timers stopped, files removed).
    void OnClose(std::function<void()> close) { closing_.push_back(std::move(close)); }
    // Asked before the program closes; false keeps it open.
    void CloseQuery(std::function<bool()> ask) { closeQueries_.push_back(std::move(ask)); }

    // ---- what the owner asks ----
    // Runs the handler of the id; false when none is registered.
    bool Click(ButtonId id) const { return Run(buttons_, id); }
    bool Click(MenuId id) const { return Run(menus_, id); }
    bool Has(ButtonId id) const { return buttons_.count(id) > 0; }
    bool Has(MenuId id) const { return menus_.count(id) > 0; }
    const std::map<ButtonId, KeyShortcut>& ButtonShortcuts() const { return buttonKeys_; }
    const std::map<MenuId, KeyShortcut>& MenuShortcuts() const { return menuKeys_; }
    void PcClick(PCMenuTag tag) const {
        if (pc_) pc_(tag);
    }
    void OwnPcClick(int tag) const {
        if (ownPc_) ownPc_(tag);
    }
    void ScreenButtonClick(int tag) const {
        if (screens_) screens_(tag);
    }
    void HandForms(const FormSet& set) const {
        for (const auto& f : forms_) f(set);
    }
    void Close() const {
        for (const auto& c : closing_) c();
    }
    // Every action agrees that the program may close (the first refusal ends the asking).
    bool MayClose() const {
        for (const auto& q : closeQueries_)
            if (!q()) return false;
        return true;
    }

private:
    template <class Map, class Id>
    static bool Run(const Map& map, Id id) {
        auto it = map.find(id);
        if (it == map.end()) return false;
        it->second();
        return true;
    }

    ServerSentSignal& serverSent_;
    std::map<ButtonId, std::function<void()>> buttons_;
    std::map<MenuId, std::function<void()>> menus_;
    std::map<ButtonId, KeyShortcut> buttonKeys_;
    std::map<MenuId, KeyShortcut> menuKeys_;
    std::function<void(PCMenuTag)> pc_;
    std::function<void(int)> ownPc_;
    std::function<void(int)> screens_;
    std::vector<std::function<void(const FormSet&)>> forms_;
    std::vector<std::function<void()>> closing_;
    std::vector<std::function<bool()>> closeQueries_;
};

class RoomAction {
public:
    virtual ~RoomAction() = default;
    // Names the action's buttons, menu entries, forms and signals.
    virtual void Register(ActionRegistry& r) = 0;
};

}  // namespace kora
