// SPDX-License-Identifier: GPL-3.0-or-later
// The room actions of the console, in the order they are made. Each is made
// from the context every action is given and names its buttons, menu
// entries and forms itself (Register); adding an action is one line here.
#include "actions/files.h"
#include "actions/lock_switches.h"
#include "actions/messages.h"
#include "actions/passwords.h"
#include "actions/power.h"
#include "actions/remote_view.h"
#include "actions/room_switch.h"
#include "actions/wlan.h"
#include "app/console.h"

namespace kora {

namespace {

template <class A>
void Add(std::vector<std::unique_ptr<RoomAction>>& list, ActionContext& context) {
    list.push_back(std::make_unique<A>(context));
}

}  // namespace

void KoraConsole::AddActions() {
    Add<RemoteView>(actions_, *context_);
    Add<LockSwitches>(actions_, *context_);
    Add<Messages>(actions_, *context_);
    Add<Power>(actions_, *context_);
    Add<RoomSwitch>(actions_, *context_);
    Add<Files>(actions_, *context_);
    Add<Wlan>(actions_, *context_);
    Add<Passwords>(actions_, *context_);
}

}  // namespace kora
